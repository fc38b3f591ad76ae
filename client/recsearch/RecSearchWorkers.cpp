/*
 * Runs searches and downloads on library handles and passes their results on as posts to a window.
 * Start opens a handle, registers the static callbacks with the worker itself as user pointer,
 * then starts the work; each callback casts that pointer back and calls the worker's own posting
 * method. Local recordings are first converted to the server's entry layout, so both kinds of
 * search deliver the same type. A window has to be set with Init before Start, or the early posts
 * have no receiver.
 */
#include "client/recsearch/RecSearchWorkers.h"

#include "base/CodePage.h"
#include "recording/include/Ostrana.h"

#include <cstring>
#include <ctime>

// The user pointer is cast to the base class, so Start has to register the worker as a
// CRecWorkerBase-compatible pointer; the virtual PostState then picks the search or download
// message.
void CRecWorkerBase::StateCallback(int type, int value, void* user)
{
    if (user)
        static_cast<CRecWorkerBase*>(user)->PostState(type, value);
}

void CSearch::PostState(int type, int code)
{
    m_window.Post(RecSearchState{type, code});
}

void CSearch::FileCallback(const _IDNRecFileInfo* entry, void* user)
{
    if (user && entry)
        static_cast<CSearch*>(user)->PostFile(*entry);
}

void CSearch::PostFile(const _IDNRecFileInfo& entry)
{
    // The test spares the copy when no window is set. The entry is copied because the callback
    // lends it by pointer, while the post is handled later on another thread.
    if (m_window)
        m_window.Post(std::make_unique<_IDNRecFileInfo>(entry));
}

// The caller owns the returned worker. A local search ignores fileType, as its constructor fixes
// it at 2.
CSearch* CreateSearch(int location, int fileType)
{
    switch (location) {
    case kRecLocationDevice:
    case kRecLocationStorage:
    case kRecLocationDownload:
        return new CNetSearch(location, fileType);
    case kRecLocationLocal:
        return new CLocalRecSearch();
    default:
        return nullptr;
    }
}

// ---- Network search ------------------------------------------------------------

CNetSearch::~CNetSearch()
{
    // Stop is called in this destructor because the derived part is gone by the time the base
    // destructor runs.
    Stop();
}

int CNetSearch::Start(const char* idNo, int channel, int recordType, int year, int month, int day, int beginSecond,
                      int endSecond)
{
    VADERID_DLOpenSrchFileEx(m_handle.Receive(), idNo ? idNo : "", m_location, m_fileType);
    VADERID_HANDLE handle = m_handle.Get();
    // Both callbacks are set before the search starts, so no early state or file is missed.
    VADERID_DLSetSearchMsgCB(handle, this, &CRecWorkerBase::StateCallback);
    VADERID_DLSetSearchFileCB(handle, this, &CSearch::FileCallback);
    return VADERID_DLStartSearchFile(handle, year, month, day, recordType, channel, beginSecond, endSecond);
}

void CNetSearch::Stop()
{
    if (!m_handle)
        return;
    // The handle is closed before the window is cleared. Since the window is dropped, a new Start
    // on this worker needs Init again to post anything; the local search keeps its window.
    m_handle.Reset();
    m_window = {}; // later callbacks post nothing
}

// ---- Local search ----------------------------------------------------------------

CLocalRecSearch::~CLocalRecSearch()
{
    Stop();
}

int CLocalRecSearch::Start(const char* idNo, int channel, int recordType, int year, int month, int day, int beginSecond,
                           int endSecond)
{
    IREC_OpenSearchHandle(m_handle.Receive());
    void* handle = m_handle.Get();
    IREC_SetSearchMsgCB(handle, this, &CLocalRecSearch::SearchMsgCallback);
    IREC_SetSearchDataCB(handle, this, &CLocalRecSearch::SearchDataCallback);
    return IREC_StartSearch(handle, idNo ? idNo : "", channel, recordType, year, month, day, beginSecond, endSecond);
}

void EndLocalSearch(void* handle)
{
    // The stop has to come first: the search thread still uses the handle and the worker behind it
    // until this returns.
    IREC_StopSearch(handle); // waits for the search thread
    IREC_CloseSearchHandle(handle);
}

void CLocalRecSearch::Stop()
{
    m_handle.Reset();
}

void CLocalRecSearch::SearchMsgCallback(int, int, void* user)
{
    // A finished and a stopped search both end the panel's search.
    if (user)
        static_cast<CLocalRecSearch*>(user)->PostState(3, 0);
}

void CLocalRecSearch::SearchDataCallback(const _tagRecFileInfo* record, void* user)
{
    if (user && record)
        static_cast<CLocalRecSearch*>(user)->OnRecFile(*record);
}

void CLocalRecSearch::OnRecFile(const _tagRecFileInfo& record)
{
    PostFile(LocalRecordToEntry(record));
}

namespace {

// Converts a local wall-clock time to a time_t. The struct tm fields count years from 1900 and
// months from 0, so March 2024 becomes 124 and 2. An unset year gives 0, and mktime gives -1 for a
// time it cannot represent.
time_t LocalTimeOf(const SYSTEMTIME& t)
{
    if (t.wYear <= 1899)
        return 0;
    struct tm parts = {};
    parts.tm_year = t.wYear - 1900;
    parts.tm_mon = t.wMonth - 1;
    parts.tm_mday = t.wDay;
    parts.tm_hour = t.wHour;
    parts.tm_min = t.wMinute;
    parts.tm_sec = t.wSecond;
    parts.tm_isdst = -1; // the system decides daylight saving
    return mktime(&parts);
}

// Seconds since local midnight, or -1 when the time cannot be converted; 01:02:05 gives 3725.
int SecondsOfDay(time_t t)
{
    struct tm parts;
    if (t == static_cast<time_t>(-1) || !localtime_r(&t, &parts))
        return -1;
    return parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
}

} // namespace

_IDNRecFileInfo LocalRecordToEntry(const _tagRecFileInfo& record)
{
    _IDNRecFileInfo entry;
    // Fields not assigned below stay zero, and so does the date when the start time cannot be
    // converted.
    memset(&entry, 0, sizeof(entry));
    const time_t start = LocalTimeOf(record.start);
    const time_t end = LocalTimeOf(record.end);
    struct tm parts;
    if (start != static_cast<time_t>(-1) && localtime_r(&start, &parts)) {
        entry.year = static_cast<uint32_t>(parts.tm_year + 1900);
        entry.month = static_cast<uint32_t>(parts.tm_mon + 1);
        entry.day = static_cast<uint32_t>(parts.tm_mday);
    }
    entry.beginSecond = static_cast<uint32_t>(SecondsOfDay(start));
    entry.endSecond = static_cast<uint32_t>(SecondsOfDay(end));
    // The record's path has room for 259 bytes, the entry's for 255 and its
    // terminator: cut there, never inside a character.
    const size_t pathBytes = strnlen(record.path, sizeof(record.path));
    Utf8ToAnsiField(AnsiToUtf8(std::string_view(record.path, pathBytes)), entry.path, sizeof(entry.path));
    entry.channel = static_cast<uint32_t>(record.channel);
    entry.fileSize = static_cast<uint32_t>(record.fileSize);
    entry.recordType = record.recordType;
    // Kind 2 makes the time column show begin and end; kind 1 would show the begin alone.
    entry.fileKind = 2;
    return entry;
}

// ---- Download ------------------------------------------------------------------------

void CDownFile::PostState(int type, int code)
{
    m_window.Post(RecDownloadState{type, code});
}

// The result is turned round: the library reports success as 0, this method as 1.
int CDownFile::Start(const _IDNRecFileInfo& entry, const std::string& targetPath)
{
    VADERID_DLOpenDownFileEx(m_handle.Receive(), m_fileKind);
    VADERID_HANDLE handle = m_handle.Get();
    VADERID_DLSetDFileMsgCB(handle, this, &CRecWorkerBase::StateCallback);
    // The library opens the local file by its name on this machine (UTF-8).
    if (VADERID_DLStartDownFile(handle, &entry, targetPath.c_str()) == 0)
        return 1;
    m_handle.Reset(); // a download that never started stops at once
    return 0;
}

int CDownFile::Stop()
{
    if (!m_handle)
        return 0;
    m_handle.Reset();
    return 1;
}
