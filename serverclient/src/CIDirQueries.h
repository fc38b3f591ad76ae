// The query handles: alarms, acknowledged alarms, other-normal records by
// kind, the user log and a vehicle's track. Each is a CIDirRecv session
// with its own request (main type 4) and row handling.
//
// Conditions are copied at start, on the caller's thread, before the
// session thread runs. Row callbacks run on the session thread without a
// lock, and only when both the function and the user pointer are set.
#pragma once

#include "protocol/QueryPackets.h"
#include "serverclient/src/CIDirRecv.h"

#include <string>

// The (user, function) pair of a row callback, copied out under a lock so
// a setter on the caller's thread never tears it.
template <typename Fn>
class CRowCallback {
public:
    void Set(void* user, Fn function)
    {
        std::lock_guard<CMutexLock> lock(m_lock);
        m_user = user;
        m_function = function;
    }
    // False when either is missing.
    bool Get(void** user, Fn* function)
    {
        std::lock_guard<CMutexLock> lock(m_lock);
        *user = m_user;
        *function = m_function;
        return m_user && m_function;
    }

private:
    CMutexLock m_lock;
    void* m_user = nullptr;
    Fn m_function = nullptr;
};

// Reads count 32-byte id-no fields (at most 31 bytes of text each).
std::vector<std::string> ReadIdNoList(const char* idNos, int count);

class CIDirAlarmQuery : public CIDirRecv {
public:
    CIDirAlarmQuery(int page, int pageSize, bool extended);
    ~CIDirAlarmQuery() override;
    int SetDataCallback(void* user, AlarmQueryDataCallback function);
    int StartQuery(const char* idNos, int deviceCount, const uint32_t* types, int typeCount,
                   const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end);

protected:
    bool ConnectAndRequest(int* code, int* retry) override;
    void OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length) override;
    bool IsFinished() override { return m_ended; }

private:
    bool m_extended;
    QueryConditions m_conditions;
    CRowCallback<AlarmQueryDataCallback> m_rows;
};

class CIDirAckAlarmQuery : public CIDirRecv {
public:
    CIDirAckAlarmQuery(int page, int pageSize);
    ~CIDirAckAlarmQuery() override;
    int SetDataCallback(void* user, AlarmQueryDataCallback function);
    int StartQuery(const char* idNos, int deviceCount, const uint32_t* types, int typeCount, int selection,
                   const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end);

protected:
    bool ConnectAndRequest(int* code, int* retry) override;
    void OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length) override;
    bool IsFinished() override { return m_ended; }

private:
    QueryConditions m_conditions;
    CRowCallback<AlarmQueryDataCallback> m_rows;
};

// Base of the queries whose request and reply command depend on a kind.
class CIDirDBLogQuery : public CIDirRecv {
protected:
    virtual uint16_t RequestCommand() const = 0;
    virtual uint16_t ReplyCommand() const = 0;
    virtual void OnQueryRecord(uint32_t kind, const uint8_t* record, size_t length) = 0;
    void OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length) override;
    bool IsFinished() override { return m_ended; }
};

class CIDirOtherNomalQuery : public CIDirDBLogQuery {
public:
    // kind: the query kind (17 when 0 is given); value: for kinds 5 and 22.
    CIDirOtherNomalQuery(int kind, int value, int page, int pageSize);
    ~CIDirOtherNomalQuery() override;
    int SetDataCallback(void* user, OtherNomalDataCallback function);
    int SetUserLogInfo(int value1, int value2, int value3);
    // 1 while running or for a kind without a request.
    int StartQuery(const char* idNos, int deviceCount, const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end);

protected:
    bool ConnectAndRequest(int* code, int* retry) override;
    uint16_t RequestCommand() const override;
    uint16_t ReplyCommand() const override;
    void OnQueryRecord(uint32_t kind, const uint8_t* record, size_t length) override;

private:
    uint32_t m_kind;
    QueryConditions m_conditions;
    CRowCallback<OtherNomalDataCallback> m_rows;
};

// The user log: its conditions are user ids and packed times that no
// request of the server carries, so every attempt connects, closes again
// and fails; the query ends with (1, 23) and delivers no rows.
class CIDirUsrLog : public CIDirRecv {
public:
    CIDirUsrLog();
    CIDirUsrLog(int page, int pageSize);
    ~CIDirUsrLog() override;
    int SetDataCallback(void* user, OtherNomalDataCallback function);
    int StartQuery(const uint32_t* values, int count, const uint32_t* beginPair, const uint32_t* endPair);

protected:
    bool ConnectAndRequest(int* code, int* retry) override;

private:
    bool m_paged = false;
    uint32_t m_page = 0, m_pageSize = 0;
    std::vector<uint32_t> m_values;
    uint32_t m_begin[2] = {0, 0}, m_end[2] = {0, 0};
    CRowCallback<OtherNomalDataCallback> m_rows;
};

class CIVehiTrack : public CIDirRecv {
public:
    CIVehiTrack();
    ~CIVehiTrack() override;
    int SetDataCallback(void* user, TrackDataCallback function);
    int StartQuery(const char* idNo, const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end, uint32_t first,
                   uint32_t second, uint16_t third, uint8_t fourth);

protected:
    bool ConnectAndRequest(int* code, int* retry) override;
    void OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length) override;
    bool IsFinished() override { return m_ended; }

private:
    TrackConditions m_conditions;
    CRowCallback<TrackDataCallback> m_rows;
};
