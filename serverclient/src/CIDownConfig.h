// Configuration downloads from the login server: one TCP request and one
// reply whose body holds every record, run on a thread of its own, the
// records handed one by one to a ConfigDownCallback.
//
// The thread makes up to the reconnect count of attempts: connect (10 s),
// exchange (send 10 s, receive 15 s). A failed connection or exchange is
// tried again at once (code 1 when all fail); a server refusal is not
// (the mapped code). On success the records are delivered, then (3, 0);
// on failure (2, code). A reply whose counts reach beyond its body, one
// that cannot be read (wrong command, surplus bytes) or one announced
// larger than the kind accepts (MaxConfigReplyBytes: a device list of up
// to 200,000 devices) gives (2, 9) at once, before any record is
// delivered and without another attempt. A stop during the work ends the
// thread without the final message.
//
// The device list is read as it arrives (ExchangeDevList): its records are
// delivered while the reply comes, and a reply that fails after the first
// of them (broken off, surplus bytes) gives (2, 9) after those records,
// without another attempt; the final message alone says the list is whole.
//
// Records and the final message are delivered only when both the callback
// and the user pointer are set, on the download thread, without a lock of
// this library.
//
// Threads: the exports run on the caller's thread; the callback pair and
// the kind's request data are guarded by m_lock.
#pragma once

#include "common/CMutexLock.h"
#include "net/CWakeableThread.h"
#include "net/NetExchange.h"
#include "net/NetSocket.h"
#include "protocol/ConfigPackets.h"
#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The outcome of one device-list exchange.
struct DevListOutcome {
    enum class End {
        Done,       // every record delivered
        Link,       // no connection, no answer, nothing delivered: worth another try
        Unreadable, // refused for its size or bytes, or broken off after records
        Refused,    // the server's result byte (code: its mapped code)
    };
    End end = End::Link;
    int code = 1; // 0 done, 1 link, 9 unreadable, else the mapped refusal
};
// The device-list exchange on a connected socket, the reply read as it
// arrives (CDevListReader): each record goes to deliver (kind 1 a group, 0
// a device) as soon as it is whole; deliver returning false stops the
// reading. The body is never held whole.
DevListOutcome ExchangeDevList(SOCKET socket, const ExchangeRequest& request, DWORD sendTimeoutMs,
                               DWORD receiveTimeoutMs, DWORD startTick, DWORD totalMs, int wakeFd,
                               const std::function<bool(int kind, const uint8_t* record)>& deliver);

class CIDownConfig {
public:
    explicit CIDownConfig(ConfigKind kind) : m_kind(kind) {}
    // Stops a running download first.
    virtual ~CIDownConfig();
    CIDownConfig(const CIDownConfig&) = delete;
    CIDownConfig& operator=(const CIDownConfig&) = delete;

    ConfigKind Kind() const { return m_kind; }
    void SetCallback(void* user, ConfigDownCallback function);
    // 1 when the thread runs already or cannot start; else 0.
    int Start();
    // 1 when nothing ran; else stops the thread (waiting for it) and 0.
    int Stop();

protected:
    // The body of the request.
    virtual std::vector<uint8_t> RequestBody();
    // The exchange on the connected socket: 0 done (code set), 1 try
    // again. By default the whole reply is read, then DeliverRecords.
    virtual int Exchange(SOCKET socket, const ExchangeRequest& request, int* code);
    // Hands the records of a successful reply to the callback: 0, or the
    // code of a reply that cannot be read (nothing delivered then).
    virtual int DeliverRecords(const std::vector<uint8_t>& body);
    // Calls the callback when both it and the user pointer are set.
    void Emit(int kind, const void* recordOrCode);
    bool Stopping() const { return m_worker.WaitStopEvent(0); }
    int WakeFd() const { return m_worker.WakeFd(); }

    CMutexLock m_lock; // guards the callback pair and the kind's request data

private:
    uint32_t Work();
    // One attempt: 0 done (code set), 1 try again.
    int Attempt(int* code);

    const ConfigKind m_kind;
    void* m_user = nullptr;
    ConfigDownCallback m_function = nullptr;
    CWakeableThread m_worker;
};

class CIDownConfigDev : public CIDownConfig {
public:
    CIDownConfigDev() : CIDownConfig(ConfigKind::DevList) {}
    ~CIDownConfigDev() override { Stop(); }

protected:
    std::vector<uint8_t> RequestBody() override { return BuildDevListRequest(); }
    int Exchange(SOCKET socket, const ExchangeRequest& request, int* code) override;
};

class CIDownConfigArmShield : public CIDownConfig {
public:
    CIDownConfigArmShield() : CIDownConfig(ConfigKind::ArmShield) {}
    ~CIDownConfigArmShield() override { Stop(); }
};

class CIDownConfigMapTab : public CIDownConfig {
public:
    CIDownConfigMapTab() : CIDownConfig(ConfigKind::MapTab) {}
    ~CIDownConfigMapTab() override { Stop(); }
};

class CIDownConfigStudentInfo : public CIDownConfig {
public:
    CIDownConfigStudentInfo() : CIDownConfig(ConfigKind::StudentInfo) {}
    ~CIDownConfigStudentInfo() override { Stop(); }
};

class CIDownConfigLastStatusInfo : public CIDownConfig {
public:
    CIDownConfigLastStatusInfo() : CIDownConfig(ConfigKind::LastStatusInfo) {}
    ~CIDownConfigLastStatusInfo() override { Stop(); }
    // Keeps a copy of count id-nos of 32 bytes each.
    void SetDevices(const char* idNos, int count);

protected:
    std::vector<uint8_t> RequestBody() override;

private:
    std::vector<uint8_t> m_idNos; // guarded by m_lock
    uint32_t m_count = 0;
};

class CISetConfigMapTab : public CIDownConfig {
public:
    // Keeps a copy of count records of 4520 bytes and the value.
    CISetConfigMapTab(const void* records, int count, int value);
    ~CISetConfigMapTab() override { Stop(); }

protected:
    std::vector<uint8_t> RequestBody() override;
    int DeliverRecords(const std::vector<uint8_t>&) override { return 0; }

private:
    std::vector<uint8_t> m_records;
    uint32_t m_count;
    uint32_t m_value;
};
