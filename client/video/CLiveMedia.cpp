/*
 * Binds the process-wide stream registry and voice sessions into one CLiveMedia.
 */
#include "client/video/CLiveMedia.h"

#include "client/video/CVideoDataRecv.h"

CLiveMedia CLiveMedia::Process()
{
    return CLiveMedia{*CVideoDataRecv::GetInstance(), CVoiceSessions::Process()};
}
