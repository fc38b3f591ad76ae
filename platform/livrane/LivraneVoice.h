/*
 * LivraneVoice.h - the live-media library's voice sessions.
 *
 * Voice monitoring plays the audio of a device channel (or of the
 * device's own microphone, channel 98) through the audio output; a
 * talk-back also captures the operator's voice from the audio input and
 * sends it to the device as G.726 at 40 kbit/s, while it plays what the
 * device sends. Both speak our own protocol with the login server's media
 * service (PROTOCOL.md, commands 11 and 13). Steps: open, set the message
 * callback, start; later stop and close.
 *
 * Status values of the message callback: 0 the session runs (the first
 * voice arrived); -2 the server refused, the connection failed, broke or
 * was cut; -9 the device is offline or has no such channel; -13 and -14
 * (talk-back) the device refused the talk-back. A failed session stays
 * failed until it is stopped and started again.
 *
 * A session starts with its sound off and the volume at 100: the caller
 * turns the sound on (LVR_Set...Sound) and sets the volume. The audio
 * output and input are the process's one audio layer; ZUQ_AUDIO=null
 * gives the silent output and a tone source in place of the microphone.
 *
 * Threads: as for live sessions (LivraneMedia.h). Start opens the audio
 * output (and input) on the caller's thread and Stop closes them there.
 */
#ifndef LIVRANE_VOICE_H
#define LIVRANE_VOICE_H

#include "platform/livrane/LivraneMedia.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*LVR_VoiceMsgCallback)(int status, void* user);

/* Makes a voice monitoring session (not started) for the device's id-no
 * (at most 31 bytes used) and channel (0-based, or 98 for the device's
 * microphone); stream, mode and reserved are kept for the interface's
 * sake (0, 0, 1). 0 with *session set; 1 for a null argument or a
 * negative channel. */
LIVRANE_API int LVR_OpenVoiceMonitor(const char* idNo, int channel, int stream, int mode, int reserved,
                                     LVR_HANDLE* session);
/* The callback; (0, 0) removes it. 0; 1 for an unknown session. */
LIVRANE_API int LVR_SetVoiceMonitorMsgCB(LVR_HANDLE session, void* user, LVR_VoiceMsgCallback callback);
/* Connects and asks for the voice. 0; 1 for an unknown session or one
 * already started. */
LIVRANE_API int LVR_StartVoiceMonitor(LVR_HANDLE session);
/* 0; 1 for an unknown session or one not started. */
LIVRANE_API int LVR_StopVoiceMonitor(LVR_HANDLE session);
/* Stops and frees the session. 0; 1 for an unknown session. */
LIVRANE_API int LVR_CloseVoiceMonitor(LVR_HANDLE session);
/* Sound on (non-zero) or off. 0; 1 for an unknown session. */
LIVRANE_API int LVR_SetVoiceMonitorSound(LVR_HANDLE session, int on);
/* Volume 0..100 (clamped). 0; 1 for an unknown session. */
LIVRANE_API int LVR_SetVoiceMonitorVolume(LVR_HANDLE session, int volume);

/* Makes a talk-back session (not started) with the device (id-no, at most
 * 31 bytes used), channel (0-based) and a reserved value (0). 0 with
 * *session set; 1 for a null argument or a negative channel. */
LIVRANE_API int LVR_OpenTalkback(const char* idNo, int channel, int reserved, LVR_HANDLE* session);
LIVRANE_API int LVR_SetTalkbackMsgCB(LVR_HANDLE session, void* user, LVR_VoiceMsgCallback callback);
LIVRANE_API int LVR_StartTalkback(LVR_HANDLE session);
LIVRANE_API int LVR_StopTalkback(LVR_HANDLE session);
LIVRANE_API int LVR_CloseTalkback(LVR_HANDLE session);
LIVRANE_API int LVR_SetTalkbackSound(LVR_HANDLE session, int on);
LIVRANE_API int LVR_SetTalkbackVolume(LVR_HANDLE session, int volume);

/* Diagnostics for tests and measurements: every block of samples a voice
 * session hands to the audio output (direction 0; timeUs the time stamp
 * the server gave the voice frame) or takes from the audio input before
 * coding it (direction 1; timeUs the time it was taken, which also goes
 * out as the frame's time stamp) is shown to the tap, on the session's or
 * the input's thread. Times are microseconds since 1970 (UTC). (0, 0)
 * removes it; once the call has returned the old tap is never called
 * again. */
typedef void (*LVR_VoiceTapCallback)(LVR_HANDLE session, int direction, const int16_t* samples, int count,
                                     uint64_t timeUs, void* user);
LIVRANE_API void LVR_SetVoiceTap(LVR_VoiceTapCallback callback, void* user);

#ifdef __cplusplus
}
#endif

#endif /* LIVRANE_VOICE_H */
