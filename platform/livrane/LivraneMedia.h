/*
 * LivraneMedia.h - the live-media library's media context and live
 * sessions.
 *
 * The media context is the process-wide object that the decoder front end
 * and the local recording library are given at the client's start; it
 * lives from the first LVR_GetMediaContext until LVR_Shutdown.
 *
 * A live session receives one stream (main or sub) of one device channel
 * from the media service of the logged-in server (PROTOCOL.md), with the
 * server address and session id the server client library set through
 * IRP_SetServerAddr and IRP_SetSessionID. Steps: LVR_OpenLive, set the
 * message and data callbacks, LVR_StartLive; later LVR_StopLive and
 * LVR_CloseLive.
 *
 * Threads: every function may be called from any thread, but not from
 * inside a callback of the same session. The callbacks run on the
 * session's own thread, one at a time. A callback replaced or removed
 * (user 0, callback 0) is never called again once the setting call has
 * returned. LVR_StopLive and LVR_CloseLive wake the session's thread and
 * wait only for it to notice (and for a callback already running).
 *
 * Status values of the message callback: 0 the stream runs (frames flow);
 * -2 the server refused, the connection failed or broke; -9 the device is
 * offline or has no such channel.
 */
#ifndef LIVRANE_MEDIA_H
#define LIVRANE_MEDIA_H

#include "platform/livrane/Livrane.h"
#include "platform/livrane/LivraneCallbacks.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The media context (created on first use); reserved must be 0, any other
 * value gives null. */
LIVRANE_API void* LVR_GetMediaContext(int reserved);
/* Closes every live session still open, releases the media context and
 * forgets the login state; a later LVR_GetMediaContext makes a new one.
 * 0; 1 when nothing was to release. */
LIVRANE_API int LVR_Shutdown(void);
/* 1 while a media context exists. */
LIVRANE_API int LVR_HasMediaContext(void);

/* The session handle and the callback types: LivraneCallbacks.h. */

/* Makes a session (not started) for the device's id-no (at most 31 bytes
 * used), channel (0-based), stream (0 main, 1 sub), connection mode and
 * a reserved value (1). 0 with *session set; 1 for a null argument or a
 * negative channel or a stream other than 0 and 1. */
LIVRANE_API int LVR_OpenLive(const char* idNo, int channel, int stream, int connectMode, int reserved,
                             LVR_HANDLE* session);
/* The callbacks; (0, 0) removes one. 0; 1 for an unknown session. */
LIVRANE_API int LVR_SetLiveMsgCB(LVR_HANDLE session, void* user, LVR_LiveMsgCallback callback);
LIVRANE_API int LVR_SetLiveDataCB(LVR_HANDLE session, void* user, LVR_LiveDataCallback callback);
/* Connects and asks for the stream (reserved: 0). 0; 1 for an unknown
 * session or one already started. */
LIVRANE_API int LVR_StartLive(LVR_HANDLE session, int reserved);
/* Ends the connection and waits for the session thread. 0; 1 for an
 * unknown session, one not started or one whose connection had ended
 * already (refused, failed). */
LIVRANE_API int LVR_StopLive(LVR_HANDLE session);
/* Stops and frees the session; the handle is invalid afterwards. 0; 1 for
 * an unknown session. */
LIVRANE_API int LVR_CloseLive(LVR_HANDLE session);
/* Asks the device for the stream's audio (enable non-zero). 0; 1 for an
 * unknown session. */
LIVRANE_API int LVR_EnableAudio(LVR_HANDLE session, int enable);
/* The received bit rate of the last second, in kbit/s (0 while nothing
 * arrives). 0; 1 for an unknown session or a null out. */
LIVRANE_API int LVR_GetBitRate(LVR_HANDLE session, int* kbps);

/* Snapshot sessions: the device takes one picture of a channel and the
 * file comes through the server in pieces (PROTOCOL.md). Steps:
 * LVR_OpenSnapshot, the two callbacks, LVR_StartSnapshot; later
 * LVR_StopSnapshot and LVR_CloseSnapshot. Threads as for live sessions.
 *
 * Message callback codes: -12 the picture is complete; -2 the server
 * refused or the connection failed or broke; -9 the device is offline or
 * has no such channel; any other non-zero code is the device's failure.
 * Pieces of the picture may come out of order and overlap. */

/* Makes a snapshot session (not started) for the device's id-no and
 * channel (0-based). 0 with *session set; 1 for a null argument or a
 * negative channel. */
LIVRANE_API int LVR_OpenSnapshot(LVR_HANDLE* session, const char* idNo, int channel);
LIVRANE_API int LVR_SetSnapshotMsgCB(LVR_HANDLE session, void* user, LVR_SnapshotMsgCallback callback);
LIVRANE_API int LVR_SetSnapshotDataCB(LVR_HANDLE session, void* user, LVR_SnapshotDataCallback callback);
/* 0; 1 for an unknown session or one already started. */
LIVRANE_API int LVR_StartSnapshot(LVR_HANDLE session);
/* 0; 1 for an unknown session or one not running. */
LIVRANE_API int LVR_StopSnapshot(LVR_HANDLE session);
/* Stops and frees the session. 0; 1 for an unknown session. */
LIVRANE_API int LVR_CloseSnapshot(LVR_HANDLE session);

#ifdef __cplusplus
}
#endif

#endif /* LIVRANE_MEDIA_H */
