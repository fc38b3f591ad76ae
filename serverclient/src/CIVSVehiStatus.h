// The status thread: polls the login server for the status records and
// the service (online) records of a set of devices.
//
// Both polls run at the start; afterwards each runs again once 300 s have
// passed since its last success. A poll that did not succeed (empty set,
// no connection, failed exchange, a refusal, an empty or malformed body)
// is tried again at the next pass, every 2 s. Periods are measured with
// GetTickCount(). Between passes the thread sleeps on its stop event until
// the next one with something to do: the retry pass while a poll is due,
// else the moment the first poll falls due; on a clock installed in place
// of the system's (a test's fake) it looks at the clock again every
// kInstalledClockLookMs, so tests drive it by moving the clock on.
//
// A status reply must hold exactly 85 bytes per requested device (an
// 84-byte row each, then one flag byte each); it is widened to 132-byte
// records followed by the flag bytes and handed to the status callback.
// An online reply must hold exactly 68 bytes per requested device. Any
// other body gives no callback and the poll counts as failed.
//
// Threads: callbacks run on the status thread without a lock of this
// library. The device set and the callback pairs are guarded by m_lock;
// a new set takes effect at the next poll.
#pragma once

#include "common/CMutexLock.h"
#include "net/CWakeableThread.h"
#include "net/NetExchange.h"
#include "net/NetSocket.h"
#include "protocol/StatusPackets.h"
#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <memory>
#include <vector>

class CIVSVehiStatus {
public:
    static constexpr DWORD kPollPeriodMs = 300000;
    static constexpr DWORD kPassPeriodMs = 2000;

    CIVSVehiStatus() = default;
    virtual ~CIVSVehiStatus();
    CIVSVehiStatus(const CIVSVehiStatus&) = delete;
    CIVSVehiStatus& operator=(const CIVSVehiStatus&) = delete;

    void SetStatusCallback(void* user, VehiStatusCallback function);
    void SetOnlineCallback(void* user, DisOnlineStatusCallback function);
    // count id-nos of 32 bytes each; an empty set for count 0 or less.
    void SetDevices(const char* idNos, int count);
    // 1 when the thread runs already or cannot start; else 0.
    int Start();
    // 1 when nothing runs; else stops the thread (waiting for it) and 0.
    int Stop();

private:
    enum class PollKind { Status, Online };
    uint32_t Work();
    // True when the poll succeeded.
    bool Poll(PollKind kind);
    void Hand(PollKind kind, const std::vector<uint8_t>& body, uint32_t count);

    CMutexLock m_lock; // guards the set and the callback pairs
    // The poll's request body for the set, made when the set is given (the
    // same 3.2 MB at 100,000 devices each poll), shared with a poll running.
    std::shared_ptr<const std::vector<uint8_t>> m_request;
    uint32_t m_count = 0;
    // The widened status records handed to the callback, kept from poll to
    // poll (the status thread's alone): megabytes at 100,000 devices.
    StatusBlock m_block;
    // The last reply, its body's memory reused by the next poll (the status
    // thread's alone): the reply of 100,000 devices is 8.5 MB.
    ExchangeReply m_reply;
    void* m_statusUser = nullptr;
    VehiStatusCallback m_statusFunction = nullptr;
    void* m_onlineUser = nullptr;
    DisOnlineStatusCallback m_onlineFunction = nullptr;

    CWakeableThread m_worker;
};
