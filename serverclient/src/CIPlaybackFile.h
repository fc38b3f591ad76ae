// Playback of a recording from the server: the data server sends
// PlaybackRecord frames, each handed to the record callback (48-byte
// sub-header, media data) under its lock. The caller seeks (code 0, the
// position in seconds from the begin) and holds or resumes the sending
// (code 1 with 0 or 1) through Control.
#pragma once

#include "serverclient/src/CIDataRecv.h"

class CIPlaybackFile : public CIDataRecv {
public:
    CIPlaybackFile();
    ~CIPlaybackFile() override;
    // 1 while running; else fills the block and starts, 0.
    int StartPlayback(const char* idNo, int channel, int value, int year, int month, int day, int beginSecond,
                      int endSecond);
    // Any thread. 0 when the 16-byte control frame went out on an open
    // connection within 500 ms; 1 otherwise.
    int Control(int code, int value);

protected:
    void OnRecordFrame(const uint8_t* subHeader, const uint8_t* data, size_t length) override;
};
