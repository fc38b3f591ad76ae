/*
 * LivraneMedia.h - the live-media library's media context and shut-down.
 *
 * The media context is the process-wide object that the decoder front end
 * and the local recording library are given at the client's start; it
 * lives from the first LVR_GetMediaContext until LVR_Shutdown. Live media
 * sessions join it with the live-video work.
 *
 * Threads: any thread.
 */
#ifndef LIVRANE_MEDIA_H
#define LIVRANE_MEDIA_H

#include "Livrane.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The media context (created on first use); reserved must be 0, any other
 * value gives null. */
LIVRANE_API void* LVR_GetMediaContext(int reserved);
/* Releases the media context and forgets the login state; a later
 * LVR_GetMediaContext makes a new one. 0; 1 when nothing was to release. */
LIVRANE_API int LVR_Shutdown(void);
/* 1 while a media context exists. */
LIVRANE_API int LVR_HasMediaContext(void);

#ifdef __cplusplus
}
#endif

#endif /* LIVRANE_MEDIA_H */
