// One subscription of our subscription library: a TCP connection to the
// login server that asks for pushed alarm, running or transparent data of
// a set of devices and hands each record to the registered function.
//
// The worker connects, subscribes with the device set, then reads frames.
// A new device set goes to the server on the open connection. A refused
// subscription, a closed connection, an Error frame or 30 s without any
// frame close the connection; the worker connects again after 2 s.
// While connected it sends a keep-alive every 5 s. Periods are measured
// with GetTickCount(); real waits are short.
//
// Threads: the ABX_ functions run on the caller's thread; the data
// function runs on the worker without any lock held. After Stop returns,
// no data function runs any more.
#pragma once

#include "net/CWakeableThread.h"
#include "net/NetSocket.h"
#include "platform/abonix/AbonixDataFunction.h"
#include "protocol/CAVParse.h"

#include <mutex>
#include <string>
#include <vector>

class CAbonixSubscription {
public:
    static constexpr DWORD kKeepAliveMs = 5000;
    static constexpr DWORD kSilenceMs = 30000;
    static constexpr DWORD kRetryMs = 2000;
    static constexpr DWORD kStepMs = 50;
    // The longest sleep of a connected subscription between checks of the
    // keep-alive and silence clocks (injectable, so checked on a real wake).
    static constexpr DWORD kIdleWaitMs = 1000;
    // Bytes one read takes at most (never more than the parser has room for).
    static constexpr size_t kReadChunkBytes = 64 * 1024;
    // After a read that emptied the socket, the pause that lets the rest of
    // a burst gather before the next read.
    static constexpr DWORD kGatherMs = 20;

    explicit CAbonixSubscription(uint32_t kind) : m_kind(kind) {}
    ~CAbonixSubscription();

    void SetServer(const char* address, int port);
    void SetDevices(const void* entries, int count);
    void SetDataFunction(void* object, AbonixDataFunction function);
    // 0 when the worker started; 1 when it runs already or cannot start.
    int Start();
    // 0 when a worker was stopped; 1 when none ran.
    int Stop();

private:
    uint32_t Work();
    // Runs one connection until it fails or a stop is asked.
    void RunConnection(SOCKET socket);
    bool Subscribe(SOCKET socket);
    bool HandleFrames(SOCKET socket);
    void Deliver(uint32_t kind, uint32_t value, const uint8_t* payload, size_t length);

    const uint32_t m_kind;
    std::mutex m_mutex; // guards the fields below
    std::string m_address;
    int m_port = 0;
    std::vector<uint8_t> m_entries;
    uint32_t m_count = 0;
    bool m_devicesChanged = false;
    void* m_object = nullptr;
    AbonixDataFunction m_function = nullptr;

    CAVParse m_parse{102400};
    CWakeableThread m_worker;
};
