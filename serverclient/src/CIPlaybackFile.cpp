/*
 * Fills the request block of a server playback session, starts the session, passes its record
 * frames to the record callback and sends control frames over the same connection. StartPlayback
 * must come first, as Control is refused until the session is receiving.
 */
#include "serverclient/src/CIPlaybackFile.h"

#include <cstring>

CIPlaybackFile::CIPlaybackFile() = default;

CIPlaybackFile::~CIPlaybackFile()
{
    // Stopped here because a base destructor could no longer reach this class's OnRecordFrame.
    Stop();
}

int CIPlaybackFile::StartPlayback(const char* idNo, int channel, int value, int year, int month, int day,
                                  int beginSecond, int endSecond)
{
    if (IsRunning())
        return 1;
    PlaybackFields f;
    f.year = static_cast<uint32_t>(year);
    f.month = static_cast<uint32_t>(month);
    f.day = static_cast<uint32_t>(day);
    f.begin = static_cast<uint32_t>(beginSecond);
    f.end = static_cast<uint32_t>(endSecond);
    // Reads at most 31 characters, so a full field without a terminator is not overrun; null gives
    // an empty id.
    f.idNo = idNo ? std::string(idNo, strnlen(idNo, 31)) : std::string();
    f.channel = static_cast<uint32_t>(channel);
    f.fourth = static_cast<uint32_t>(value);
    m_block = MakePlaybackBlock(f.idNo, f);
    return Start();
}

int CIPlaybackFile::Control(int code, int value)
{
    if (!IsReceiving())
        return 1;
    const auto frame = BuildPlaybackControlFrame(static_cast<uint32_t>(code), static_cast<uint32_t>(value));
    return Socket().SendAll(frame.data(), frame.size(), 500) ? 0 : 1;
}

void CIPlaybackFile::OnRecordFrame(const uint8_t* subHeader, const uint8_t* data, size_t length)
{
    PostRecord(subHeader, data, static_cast<int>(length));
}
