/*
 * LivraneCallbacks.h - the session handle and the callback types of the
 * live-media library's live and snapshot sessions.
 *
 * LivraneMedia.h declares the functions that take them; the session class
 * needs only the types, so it includes this header and not the interface.
 */
#ifndef LIVRANE_CALLBACKS_H
#define LIVRANE_CALLBACKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* LVR_HANDLE;

/* Status callback: (status, user). */
typedef void (*LVR_LiveMsgCallback)(int status, void* user);
/* Data callback: one frame (data valid only during the call, length in
 * bytes, frame tag, time stamp in microseconds as low and high words,
 * user). */
typedef void (*LVR_LiveDataCallback)(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh,
                                     void* user);

/* Snapshot message callback: (code, user); the codes are listed in
 * LivraneMedia.h. */
typedef void (*LVR_SnapshotMsgCallback)(int code, void* user);
/* One piece of the picture file: data (valid only during the call), its
 * length and its offset in the file. Pieces may come out of order and
 * overlap. */
typedef void (*LVR_SnapshotDataCallback)(const char* data, int length, int offset, void* user);

#ifdef __cplusplus
}
#endif

#endif /* LIVRANE_CALLBACKS_H */
