/*
 * Turns each playback request into a call of one of two libraries: the server client library for
 * the remote session, Dexalon for decoding and drawing. It holds no state of its own. Sessions and
 * decoders travel as plain pointers that the caller keeps, passes back to the later calls and
 * finally gives to CloseSession or DestroyDecoder. Opening and starting a session are separate
 * steps, as are creating a decoder and feeding it frames.
 */
#include "client/recsearch/CRealPlaybackBackend.h"

#include "platform/dexalon/Dexalon.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

void* CRealPlaybackBackend::OpenSession(void* user, MsgCallback msg, DataCallback data)
{
    VADERID_HANDLE session = nullptr;
    VADERID_PBOpenPlayback(&session);
    // Both callbacks are set before the handle is returned, so they are in place by the time
    // StartSession can be called with it.
    VADERID_PBSetPlaybackMsgCallBack(session, user, msg);
    VADERID_PBSetPlaybackDataCallBack(session, user, data);
    return session;
}

void CRealPlaybackBackend::StartSession(void* session, const char* idNo, int channel, int year, int month, int day,
                                        int beginSecond, int endSecond)
{
    VADERID_PBStartPlayback(session, idNo, channel, 0, year, month, day, beginSecond, endSecond);
}

void CRealPlaybackBackend::ControlSession(void* session, int code, int value)
{
    VADERID_PBControlPlayback(session, code, value);
}

void CRealPlaybackBackend::CloseSession(void* session)
{
    vaderid::EndPlayback(session);
}

void* CRealPlaybackBackend::CreateDecoder(void* window, int speedStep, void* user, UserDataCallback callback)
{
    DXL_HANDLE decoder = nullptr;
    // The caller gets null when creation fails or yields no handle; the setup below needs a real
    // decoder.
    if (DXL_CreateDecoder(nullptr, &decoder) != 0 || !decoder)
        return nullptr;
    DXL_OpenStream(decoder, 0, 0, 2097152);
    DXL_SetWindow(decoder, window);
    DXL_SetPlayMode(decoder, DXL_PLAY_PLAYBACK);
    DXL_SetSpeed(decoder, speedStep);
    DXL_SoundOn(decoder);
    DXL_SetUserDataCB(decoder, user, callback);
    return decoder;
}

int CRealPlaybackBackend::ConvertFrameType(uint32_t tag)
{
    // Stays 0 when the conversion writes no type.
    int type = 0;
    DXL_ConvertFrameType(nullptr, tag, &type);
    return type;
}

int CRealPlaybackBackend::InputFrame(void* decoder, const void* data, int length, int type, uint32_t timeLow,
                                     uint32_t timeHigh)
{
    return DXL_InputFrame(decoder, data, length, type, timeLow, timeHigh);
}

void CRealPlaybackBackend::ResetBuffer(void* decoder)
{
    DXL_ResetBuffer(decoder);
}

void CRealPlaybackBackend::SetPlayTime(void* decoder, uint32_t ms)
{
    DXL_SetPlayTime(decoder, ms);
}

void CRealPlaybackBackend::Pause(void* decoder, int pause)
{
    DXL_Pause(decoder, pause);
}

void CRealPlaybackBackend::SetSpeed(void* decoder, int step)
{
    DXL_SetSpeed(decoder, step);
}

uint32_t CRealPlaybackBackend::GetPlayTime(void* decoder)
{
    // Preset, so a call that writes no time returns this marker and not a stray value.
    uint32_t ms = kPlaybackNoPlayTimeMs;
    DXL_GetPlayTime(decoder, &ms);
    return ms;
}

void CRealPlaybackBackend::DestroyDecoder(void* decoder)
{
    DXL_DestroyDecoder(decoder);
}
