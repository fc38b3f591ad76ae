/*
 * Turns the caller's filters into requests to the server and passes the rows that come back to a
 * user callback. A query runs from StartQuery, which fills the conditions and calls Start() last,
 * to ConnectAndRequest, which builds the request with the session id of the current login, and on
 * to the row handler, which drops rows of another kind. The user log departs from this path, as
 * its attempts end in failure without a request. The conditions have no lock, so StartQuery
 * returns 1 and changes nothing while a session is running. The callback pair sits behind the lock
 * in m_rows and can be replaced during a query.
 */
#include "serverclient/src/CIDirQueries.h"

#include "protocol/RowWidening.h"
#include "protocol/WireBytes.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirLogin.h"

#include <cstring>

namespace {

// Copies sizeof(SYSTEMTIME) raw bytes, so both structures must keep the same layout. A null time
// gives all zeros.
SYSTEMTIME CopyTime(const VADERID_SYSTEMTIME* time)
{
    SYSTEMTIME out{};
    if (time)
        memcpy(&out, time, sizeof(out));
    return out;
}

std::vector<uint32_t> CopyTypes(const uint32_t* types, int count)
{
    // The count is tested before the pointer arithmetic below, since a negative count would form
    // an invalid range. Null, zero and negative all mean an empty type list.
    if (!types || count <= 0)
        return {};
    return std::vector<uint32_t>(types, types + count);
}

uint32_t RowKind(const uint8_t* subHeader)
{
    // The kind is the 32-bit value at offset 4, so the sub-header must hold at least 8 bytes.
    return GetU32(subHeader, 4);
}

} // namespace

std::vector<std::string> ReadIdNoList(const char* idNos, int count)
{
    std::vector<std::string> list;
    if (!idNos || count <= 0)
        return list;
    // Fields lie back to back at a fixed stride: with 32-byte fields, entry 2 starts at byte 64
    // and its text takes at most bytes 64 to 94. The caller's buffer must therefore span count
    // full fields. Empty and duplicate entries are kept.
    for (int i = 0; i < count; ++i)
        list.push_back(GetText(reinterpret_cast<const uint8_t*>(idNos), i * kIdNoBytes, kIdNoBytes - 1));
    return list;
}

// ---- Alarms ------------------------------------------------------------------

CIDirAlarmQuery::CIDirAlarmQuery(int page, int pageSize, bool extended) : m_extended(extended)
{
    m_conditions.page = static_cast<uint32_t>(page);
    m_conditions.pageSize = static_cast<uint32_t>(pageSize);
}

CIDirAlarmQuery::~CIDirAlarmQuery()
{
    // Stopping belongs in this destructor, not only in the base: once this body ends,
    // m_conditions, m_rows and the overrides that the session uses are gone.
    StopClose();
}

int CIDirAlarmQuery::SetDataCallback(void* user, AlarmQueryDataCallback function)
{
    // A row that has already fetched the old pair can still be delivered to it after this returns,
    // so the old user object must not be freed on the strength of this call alone.
    m_rows.Set(user, function);
    return 0;
}

int CIDirAlarmQuery::StartQuery(const char* idNos, int deviceCount, const uint32_t* types, int typeCount,
                                const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end)
{
    if (IsRunning())
        return 1;
    m_conditions.idNos = ReadIdNoList(idNos, deviceCount);
    m_conditions.types = CopyTypes(types, typeCount);
    m_conditions.begin = CopyTime(begin);
    m_conditions.end = CopyTime(end);
    return Start();
}

bool CIDirAlarmQuery::ConnectAndRequest(int* code, int* retry)
{
    // The login is read anew on each call, so an attempt made after a new login carries the new
    // session id.
    const LoginServerInfo target = CurrentLoginServer();
    // The expected reply command is the request command plus one, for the plain and the extended
    // query alike.
    return SendRequest(BuildAlarmQueryRequest(target.sessionId.c_str(), m_extended, m_conditions),
                       (m_extended ? kQueryAlarmExtended : kQueryAlarm) + 1, code, retry);
}

void CIDirAlarmQuery::OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length)
{
    void* user;
    AlarmQueryDataCallback function;
    // Get runs only for a matching kind; user and function stay unset otherwise, which is why
    // nothing below may use them before this test.
    if (RowKind(subHeader) != kRowKindAlarm || !m_rows.Get(&user, &function))
        return;
    // The widened row lives on this stack frame, so the callback must copy what it wants to keep.
    uint8_t wide[kAlarmInfoBytes];
    WidenAlarmRow(record, length, wide);
    function(wide, static_cast<int>(sizeof(wide)), user);
}

// ---- Acknowledged alarms -----------------------------------------------------

CIDirAckAlarmQuery::CIDirAckAlarmQuery(int page, int pageSize)
{
    m_conditions.page = static_cast<uint32_t>(page);
    m_conditions.pageSize = static_cast<uint32_t>(pageSize);
}

CIDirAckAlarmQuery::~CIDirAckAlarmQuery()
{
    StopClose();
}

int CIDirAckAlarmQuery::SetDataCallback(void* user, AlarmQueryDataCallback function)
{
    m_rows.Set(user, function);
    return 0;
}

int CIDirAckAlarmQuery::StartQuery(const char* idNos, int deviceCount, const uint32_t* types, int typeCount,
                                   int selection, const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end)
{
    if (IsRunning())
        return 1;
    m_conditions.idNos = ReadIdNoList(idNos, deviceCount);
    m_conditions.types = CopyTypes(types, typeCount); // 0 or less keeps no types
    m_conditions.selection = static_cast<uint32_t>(selection);
    m_conditions.begin = CopyTime(begin);
    m_conditions.end = CopyTime(end);
    return Start();
}

bool CIDirAckAlarmQuery::ConnectAndRequest(int* code, int* retry)
{
    const LoginServerInfo target = CurrentLoginServer();
    return SendRequest(BuildAckAlarmQueryRequest(target.sessionId.c_str(), m_conditions), kQueryAckAlarm + 1, code,
                       retry);
}

void CIDirAckAlarmQuery::OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length)
{
    void* user;
    AlarmQueryDataCallback function;
    if (RowKind(subHeader) != kRowKindAlarm || !m_rows.Get(&user, &function))
        return;
    uint8_t wide[kAckAlarmInfoBytes];
    WidenAckAlarmRow(record, length, wide);
    function(wide, static_cast<int>(sizeof(wide)), user);
}

// ---- Other-normal kinds ------------------------------------------------------

void CIDirDBLogQuery::OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length)
{
    // The kind is passed on unchecked; the derived class compares it with its own.
    OnQueryRecord(RowKind(subHeader), record, length);
}

CIDirOtherNomalQuery::CIDirOtherNomalQuery(int kind, int value, int page, int pageSize)
    : m_kind(kind ? static_cast<uint32_t>(kind) : 17)
{
    m_conditions.value = static_cast<uint32_t>(value);
    m_conditions.page = static_cast<uint32_t>(page);
    m_conditions.pageSize = static_cast<uint32_t>(pageSize);
    for (auto& v : m_conditions.userLog)
        v = 0xFFFFFFFFu; // -1 until set
}

CIDirOtherNomalQuery::~CIDirOtherNomalQuery()
{
    StopClose();
}

int CIDirOtherNomalQuery::SetDataCallback(void* user, OtherNomalDataCallback function)
{
    m_rows.Set(user, function);
    return 0;
}

int CIDirOtherNomalQuery::SetUserLogInfo(int value1, int value2, int value3)
{
    // Written straight into the conditions without a lock, so call this before StartQuery. Passing
    // -1 gives the same value as never setting it.
    m_conditions.userLog[0] = static_cast<uint32_t>(value1);
    m_conditions.userLog[1] = static_cast<uint32_t>(value2);
    m_conditions.userLog[2] = static_cast<uint32_t>(value3);
    return 0;
}

int CIDirOtherNomalQuery::StartQuery(const char* idNos, int deviceCount, const VADERID_SYSTEMTIME* begin,
                                     const VADERID_SYSTEMTIME* end)
{
    // An unknown kind is refused here, before the conditions change or a session starts. The kind
    // is fixed by the constructor, so the lookups made later find the same entry.
    if (IsRunning() || !FindOtherNomalKind(m_kind))
        return 1;
    m_conditions.idNos = ReadIdNoList(idNos, deviceCount);
    m_conditions.begin = CopyTime(begin);
    m_conditions.end = CopyTime(end);
    return Start();
}

uint16_t CIDirOtherNomalQuery::RequestCommand() const
{
    const OtherNomalKind* entry = FindOtherNomalKind(m_kind);
    return entry ? entry->request : 0;
}

uint16_t CIDirOtherNomalQuery::ReplyCommand() const
{
    const OtherNomalKind* entry = FindOtherNomalKind(m_kind);
    return entry ? entry->reply : 0;
}

bool CIDirOtherNomalQuery::ConnectAndRequest(int* code, int* retry)
{
    const LoginServerInfo target = CurrentLoginServer();
    auto request = BuildOtherNomalQueryRequest(target.sessionId.c_str(), m_kind, m_conditions);
    // An empty request means none could be built for this kind; nothing is sent, and the attempt
    // fails with retry set to 0.
    if (request.empty()) {
        *code = VADERID_ERR_NO_ANSWER;
        *retry = 0;
        return false;
    }
    return SendRequest(request, ReplyCommand(), code, retry);
}

void CIDirOtherNomalQuery::OnQueryRecord(uint32_t kind, const uint8_t* record, size_t length)
{
    void* user;
    OtherNomalDataCallback function;
    if (kind != m_kind || !m_rows.Get(&user, &function))
        return;
    // Unlike alarm and track rows, the record is handed over as received, without widening, so its
    // length can vary and the callback must go by the length given.
    function(static_cast<int>(kind), record, static_cast<int>(length), user);
}

// ---- User log ----------------------------------------------------------------

CIDirUsrLog::CIDirUsrLog() = default;

CIDirUsrLog::CIDirUsrLog(int page, int pageSize)
    : m_paged(true), m_page(static_cast<uint32_t>(page)), m_pageSize(static_cast<uint32_t>(pageSize))
{
}

CIDirUsrLog::~CIDirUsrLog()
{
    StopClose();
}

int CIDirUsrLog::SetDataCallback(void* user, OtherNomalDataCallback function)
{
    m_rows.Set(user, function);
    return 0;
}

int CIDirUsrLog::StartQuery(const uint32_t* values, int count, const uint32_t* beginPair, const uint32_t* endPair)
{
    if (IsRunning())
        return 1;
    m_values = CopyTypes(values, count);
    for (int i = 0; i < 2; ++i) {
        // A pair that is not null must point to two values; a null one becomes 0, 0.
        m_begin[i] = beginPair ? beginPair[i] : 0;
        m_end[i] = endPair ? endPair[i] : 0;
    }
    return Start();
}

bool CIDirUsrLog::ConnectAndRequest(int* code, int* retry)
{
    // No request of the server carries these conditions: reach the login
    // server as every query does, then give up.
    *code = VADERID_ERR_NO_ANSWER;
    *retry = 1;
    CSessionSocket probe;
    const LoginServerInfo target = CurrentLoginServer();
    // The result is not looked at, because the attempt fails whether or not the server can be
    // reached.
    probe.Connect(target.address, target.port, kSendTimeoutMs, nullptr);
    probe.Close();
    return false;
}

// ---- Track -------------------------------------------------------------------

CIVehiTrack::CIVehiTrack() = default;

CIVehiTrack::~CIVehiTrack()
{
    StopClose();
}

int CIVehiTrack::SetDataCallback(void* user, TrackDataCallback function)
{
    m_rows.Set(user, function);
    return 0;
}

int CIVehiTrack::StartQuery(const char* idNo, const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end,
                            uint32_t first, uint32_t second, uint16_t third, uint8_t fourth)
{
    if (IsRunning())
        return 1;
    // The length is bounded, so an id that fills its field without a terminator is not read past
    // the end: with 32-byte fields, a 40-character id keeps its first 31. Null gives an empty id.
    m_conditions.idNo = idNo ? std::string(idNo, strnlen(idNo, kIdNoBytes - 1)) : std::string();
    m_conditions.begin = CopyTime(begin);
    m_conditions.end = CopyTime(end);
    m_conditions.first = first;
    m_conditions.second = second;
    m_conditions.third = third;
    m_conditions.fourth = fourth;
    return Start();
}

bool CIVehiTrack::ConnectAndRequest(int* code, int* retry)
{
    const LoginServerInfo target = CurrentLoginServer();
    return SendRequest(BuildTrackQueryRequest(target.sessionId.c_str(), m_conditions), kQueryTrack + 1, code, retry);
}

void CIVehiTrack::OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length)
{
    void* user;
    TrackDataCallback function;
    if (RowKind(subHeader) != kRowKindTrack || !m_rows.Get(&user, &function))
        return;
    _IDNTrackPoint point;
    // The row is widened directly into the bytes of the structure, so the layout of _IDNTrackPoint
    // must match what WidenTrackRow writes. The callback gets no length, and the point is gone
    // once it returns.
    WidenTrackRow(record, length, reinterpret_cast<uint8_t*>(&point));
    function(&point, user);
}
