/*
 * Runs a file search as a session, in two variants that share one found-file callback. StartSearch
 * stores the conditions and starts the session; each frame or row that arrives is then parsed,
 * turned into an _IDNRecFileInfo and passed to ReportFile. The vehicle variant skips paths it has
 * already reported and translates the entry's type value, while the server variant reports each
 * parsed row and takes the file kind from the value given at construction. Both copy the date from
 * the search, not from the entry.
 */
#include "serverclient/src/CISearchFile.h"

#include "common/CAutoLock.h"
#include "protocol/QueryPackets.h"
#include "protocol/WireBytes.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirLogin.h"

#include <cstring>

namespace {

void PutField(char* field, size_t fieldBytes, const std::string& text)
{
    PutText(reinterpret_cast<uint8_t*>(field), 0, text, fieldBytes);
}

// Recording type and file kind of a vehicle's entry type value.
void VehicleTypeOf(int32_t typeValue, int32_t* recordType, uint32_t* fileKind)
{
    // The reverse of FileTypeCode, with kind 1 for codes 11 to 13 and kind 2 for 0, 1 and -1. Mode
    // 1 with type 1 is sent as 12 and comes back here as type 1, kind 1. An unknown value becomes
    // type 0, kind 0.
    switch (typeValue) {
    case 0:
        *recordType = 0;
        *fileKind = 2;
        break;
    case 1:
        *recordType = 1;
        *fileKind = 2;
        break;
    case -1:
        *recordType = -1;
        *fileKind = 2;
        break;
    case 11:
        *recordType = 0;
        *fileKind = 1;
        break;
    case 12:
        *recordType = 1;
        *fileKind = 1;
        break;
    case 13:
        *recordType = -1;
        *fileKind = 1;
        break;
    default:
        *recordType = 0;
        *fileKind = 0;
        break;
    }
}

SYSTEMTIME DayTime(int year, int month, int day, int second)
{
    // Second 3661 gives 01:01:01. Nothing carries into the date: 86400 gives hour 24 of the same
    // day.
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(second / 3600);
    t.wMinute = static_cast<WORD>(second / 60 % 60);
    t.wSecond = static_cast<WORD>(second % 60);
    return t;
}

} // namespace

int CISearchFile::SetFileCallback(void* user, SearchFileCallback function)
{
    CAutoLock lock(&m_fileLock);
    m_fileUser = user;
    m_fileFn = function;
    return 0;
}

void CISearchFile::ReportFile(const _IDNRecFileInfo& info)
{
    // Held through the callback, so a SetFileCallback from another thread returns only once a
    // running report has ended, and the old user pointer is then no longer used.
    CAutoLock lock(&m_fileLock);
    if (m_fileFn)
        m_fileFn(&info, m_fileUser);
}

// ---- On the vehicle ----------------------------------------------------------

CISerachFileVehi::CISerachFileVehi(const std::string& idNo, int mode) : CISearchFile(1), m_idNo(idNo), m_mode(mode) {}

CISerachFileVehi::~CISerachFileVehi()
{
    // Must come before the members go: OnDataFrame uses m_fields and m_reported on the session
    // thread.
    CIDataRecv::Stop();
}

int CISerachFileVehi::SetMsgCallback(void* user, SessionMsgCallback function)
{
    // The qualifier is needed: the bare name would call this override again without end.
    return CIDataRecv::SetMsgCallback(user, function);
}

int32_t CISerachFileVehi::FileTypeCode(int mode, int recordType)
{
    // Types other than 0 and 1 fall into the last case: type 5 gives 13 in mode 1 and -1
    // otherwise.
    if (mode == 1)
        return recordType == 0 ? 11 : recordType == 1 ? 12 : 13;
    return recordType == 0 ? 0 : recordType == 1 ? 1 : -1;
}

int CISerachFileVehi::StartSearch(int year, int month, int day, int recordType, int channel, int beginSecond,
                                  int endSecond)
{
    // Tested before anything is written, since a running session still reads m_fields and
    // m_reported.
    if (IsRunning())
        return 1;
    m_fields.channel = static_cast<uint32_t>(channel);
    m_fields.year = static_cast<uint32_t>(year);
    m_fields.month = static_cast<uint32_t>(month);
    m_fields.day = static_cast<uint32_t>(day);
    m_fields.fileTypeCode = FileTypeCode(m_mode, recordType);
    m_fields.begin = static_cast<uint32_t>(beginSecond);
    m_fields.end = static_cast<uint32_t>(endSecond);
    m_block = MakeSearchBlock(m_idNo, m_fields);
    // Lets a repeated search on the same object report the same files again; done before Start,
    // while no session thread uses the set.
    m_reported.clear();
    return Start();
}

int CISerachFileVehi::StopSearch()
{
    return CIDataRecv::Stop();
}

void CISerachFileVehi::OnDataFrame(const uint8_t* subHeader, const uint8_t* data, size_t length)
{
    FileEntry entry;
    // Frames of another kind and entries that do not parse are skipped without ending the search.
    if (GetU32(subHeader, 4) != kDataKindFileEntry || !ParseFileEntry(data, length, &entry))
        return;
    if (!m_reported.insert(entry.path).second)
        return; // the vehicle reported this file already
    _IDNRecFileInfo info{};
    PutField(info.path, sizeof(info.path), entry.path);
    info.year = m_fields.year;
    info.month = m_fields.month;
    info.day = m_fields.day;
    info.beginSecond = entry.begin;
    info.endSecond = entry.end;
    PutField(info.idNo, sizeof(info.idNo), m_idNo);
    info.channel = entry.channel;
    info.fileSize = entry.fileSize;
    VehicleTypeOf(entry.typeValue, &info.recordType, &info.fileKind);
    info.searchKind = 1;
    PutField(info.text, sizeof(info.text), entry.text);
    ReportFile(info);
}

// ---- On the server -----------------------------------------------------------

CISearchFileSvr::CISearchFileSvr(const std::string& idNo, int kind, int value)
    : CISearchFile(static_cast<uint32_t>(kind)), m_idNo(idNo), m_value(value)
{
}

CISearchFileSvr::~CISearchFileSvr()
{
    CIDirRecv::StopClose();
}

int CISearchFileSvr::SetMsgCallback(void* user, SessionMsgCallback function)
{
    return CIDirRecv::SetMsgCallback(user, function);
}

int CISearchFileSvr::StartSearch(int year, int month, int day, int recordType, int channel, int beginSecond,
                                 int endSecond)
{
    if (IsRunning())
        return 1;
    m_year = static_cast<uint32_t>(year);
    m_month = static_cast<uint32_t>(month);
    m_day = static_cast<uint32_t>(day);
    // With value 2, kind 2 selects 1 and kind 3 selects 2; any other pairing selects 3.
    m_conditions.selector = (m_value == 2 && m_searchKind == 2) ? 1 : (m_value == 2 && m_searchKind == 3) ? 2 : 3;
    m_conditions.idNo = m_idNo;
    m_conditions.channel = static_cast<uint32_t>(channel);
    m_conditions.recordType = static_cast<uint32_t>(recordType);
    // Both ends lie on the same date, so one search covers a single day at most.
    m_conditions.begin = DayTime(year, month, day, beginSecond);
    m_conditions.end = DayTime(year, month, day, endSecond);
    return Start();
}

int CISearchFileSvr::StopSearch()
{
    CIDirRecv::StopClose();
    return 0;
}

bool CISearchFileSvr::ConnectAndRequest(int* code, int* retry)
{
    // The session id is read when the request is built, not in StartSearch, so it belongs to the
    // login current at that moment. The expected reply is the request's command plus one.
    return SendRequest(BuildServerSearchRequest(CurrentLoginServer().sessionId.c_str(), m_conditions),
                       kQuerySearchFile + 1, code, retry);
}

void CISearchFileSvr::OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length)
{
    const uint32_t kind = GetU32(subHeader, 4);
    FileEntry entry;
    if ((kind != kRowKindServerFile2 && kind != kRowKindServerFile3) || !ParseFileEntry(record, length, &entry))
        return;
    _IDNRecFileInfo info{};
    PutField(info.path, sizeof(info.path), entry.path);
    info.year = m_year;
    info.month = m_month;
    info.day = m_day;
    info.beginSecond = entry.begin;
    info.endSecond = entry.end;
    PutField(info.idNo, sizeof(info.idNo), m_idNo);
    info.channel = entry.channel;
    info.fileSize = entry.fileSize;
    // Passed on as received, without the translation the vehicle variant applies.
    info.recordType = entry.typeValue;
    info.searchKind = m_searchKind;
    PutField(info.text, sizeof(info.text), entry.text);
    info.fileKind = static_cast<uint32_t>(m_value);
    ReportFile(info);
}
