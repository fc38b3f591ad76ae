/*
 * Livrane.h - our stand-in for the maker's live-media library.
 *
 * Shared by the client and the server client library, as the original is:
 * the server client library tells it the server, the session id and the
 * link address type of the current login, and the client's live media use
 * them later. This layer holds only that shared state so far; live media
 * sessions come with the live-video work.
 *
 * Threads: every function may be called from any thread.
 * Texts are UTF-8.
 */
#ifndef LIVRANE_H
#define LIVRANE_H

#include <stdint.h>

#if defined(LIVRANE_BUILDING)
#define LIVRANE_API __attribute__((visibility("default")))
#else
#define LIVRANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Initialises the library with the caller's value; 0. */
LIVRANE_API int IRP_Initialize(uint32_t value);
/* Forgets the login state; 0. */
LIVRANE_API int IRP_UnInitialize(void);
/* The server of the current login (address at most 79 bytes); 0. */
LIVRANE_API int IRP_SetServerAddr(const char* address, int port);
/* The session id of the current login (at most 39 bytes); 0. */
LIVRANE_API int IRP_SetSessionID(const char* sessionId);
/* The link address type sent with media requests; 0. */
LIVRANE_API int IRP_SetLinkAddrType(int type);

/* What the library knows now. address holds at least 80 bytes, sessionId
 * at least 40; either may be null. Returns 1 once initialised, else 0. */
LIVRANE_API int IRP_GetLoginState(char* address, int* port, char* sessionId, int* linkAddrType);

/* Every call above is reported, as one text line such as
 * "IRP_SetServerAddr 127.0.0.1 8500", to the trace callback (null: none).
 * The callback runs on the caller's thread. */
typedef void (*LivraneTraceCallback)(const char* line, void* user);
LIVRANE_API void IRP_SetCallTrace(LivraneTraceCallback callback, void* user);

#ifdef __cplusplus
}
#endif

#endif /* LIVRANE_H */
