/*
 * Adapts the AR_ calls to a VDR_ reader. A handle is a heap-allocated CTavrinoFile that owns one
 * reader from AR_OpenFile until AR_CloseFile. Seeks and reads share that reader's position, so the
 * order of calls on a handle matters. A null handle gives 0 from the duration and read calls and
 * -1 from the seeks.
 */
#include "platform/tavrino/Tavrino.h"

#include "platform/vidrane/Vidrane.h"

namespace {
struct CTavrinoFile {
    VDR_HANDLE reader = nullptr;
    bool atFirstKey = false; // a seek to the first key frame is pending
};
} // namespace

AR_HANDLE AR_OpenFile(const char* path)
{
    if (!path)
        return nullptr;
    VDR_HANDLE reader = VDR_CreateReader(path);
    if (!reader)
        return nullptr;
    auto* file = new CTavrinoFile;
    file->reader = reader;
    return file;
}

void AR_CloseFile(AR_HANDLE handle)
{
    auto* file = static_cast<CTavrinoFile*>(handle);
    if (!file)
        return;
    VDR_DestroyReader(file->reader);
    delete file;
}

int AR_Get_Total_Time(AR_HANDLE handle)
{
    auto* file = static_cast<CTavrinoFile*>(handle);
    return file ? VDR_GetDuration(file->reader) : 0;
}

int AR_Seek_FirstIFrame(AR_HANDLE handle)
{
    auto* file = static_cast<CTavrinoFile*>(handle);
    if (!file)
        return -1;
    uint64_t found = 0;
    return VDR_SeekFrame(file->reader, 0, 0, &found);
}

int AR_Seek_IFrame(AR_HANDLE handle, uint64_t timeUs, uint64_t* found)
{
    auto* file = static_cast<CTavrinoFile*>(handle);
    if (!file)
        return -1;
    uint64_t at = 0;
    // The time is passed as its low and high 32-bit halves: 5000000000 goes over as 705032704 and
    // 1.
    const int r = VDR_SeekFrame(file->reader, uint32_t(timeUs), uint32_t(timeUs >> 32), &at);
    if (found)
        *found = at;
    return r;
}

int AR_ReadFrame(AR_HANDLE handle, uint8_t* buffer, int* type, int* keyFlag, uint64_t* timeUs, uint64_t* time2)
{
    auto* file = static_cast<CTavrinoFile*>(handle);
    if (!file || !buffer)
        return 0;
    // Locals take the results, so a caller may pass null for each output it does not need.
    int t = 0, key = 0;
    uint64_t time = 0;
    const int n = VDR_ReadFrame(file->reader, buffer, kTavrinoBufferBytes, &t, &key, &time);
    if (type)
        *type = t;
    if (keyFlag)
        *keyFlag = key;
    if (timeUs)
        *timeUs = time;
    if (time2)
        *time2 = time;
    return n;
}

int AR_ForwardIFrame(AR_HANDLE handle, uint8_t* buffer, int* type, int* keyFlag, uint64_t* timeUs, uint64_t* time2)
{
    // A result of 0 or less ends the search, and a null handle or buffer gives 0 too. Passed-over
    // chunks overwrite buffer and the times, while type and keyFlag change only on a match.
    for (;;) {
        int t = 0, key = 0;
        const int n = AR_ReadFrame(handle, buffer, &t, &key, timeUs, time2);
        if (n <= 0)
            return n;
        if (t == 0 && key) {
            if (type)
                *type = t;
            if (keyFlag)
                *keyFlag = key;
            return n;
        }
    }
}
