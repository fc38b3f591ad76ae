#include "client/model/CMgrParseAddress.h"

#include "common/CSingletonSlot.h"
#include "platform/miravel/Miravel.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "platform/ui/WindowMessage.h"
#include "base/Utf16.h"

#include <cstdlib>
#include <new>

namespace {

CSingletonSlot<CMgrParseAddress> g_instance;

double TextToDouble(const std::string& text)
{
    return strtod(text.c_str(), nullptr);
}

bool IsWorkerSource(int source)
{
    return source == 1 || source == 3;
}

} // namespace

CMgrParseAddress::~CMgrParseAddress()
{
    StopWorker();
}

CMgrParseAddress* CMgrParseAddress::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CMgrParseAddress(); });
}

void CMgrParseAddress::ReleaseInstance()
{
    g_instance.Release();
}

void CMgrParseAddress::SetNotify(QObject* window, UINT message)
{
    m_notifyMessage.store(message, std::memory_order_relaxed);
    m_notifyWindow.store(window, std::memory_order_release);
}

void CMgrParseAddress::SetAddressMap(AddressMapQuery query)
{
    std::lock_guard<std::mutex> lock(m_mapLock);
    m_addressMap = std::move(query);
}

bool CMgrParseAddress::LookUpAddressMap(double longitude, double latitude, std::string* address)
{
    std::lock_guard<std::mutex> lock(m_mapLock);
    if (!m_addressMap)
        return false;
    *address = m_addressMap(longitude, latitude);
    return true;
}

int CMgrParseAddress::StartWorker()
{
    if (!IsWorkerSource(theUIConfig.UI_ParseAddress_Type) || m_thread.IsRunning())
        return 0;
    return m_thread.StartThread([this] { return Work(); }) ? 1 : 0;
}

int CMgrParseAddress::StopWorker()
{
    if (!m_thread.IsRunning())
        return 0;
    // The map viewer bounds every call, so the worker ends within one wait
    // and one call.
    m_thread.StopThread(INFINITE);
    return 1;
}

int CMgrParseAddress::Request(int requestId, const std::string& longitude, const std::string& latitude)
{
    int source = theUIConfig.UI_ParseAddress_Type;
    if (IsWorkerSource(source)) {
        // A request no worker would serve would block every later one.
        if (!m_thread.IsRunning() || m_busy.load(std::memory_order_acquire) != 0)
            return 0;
        m_requestId = requestId;
        m_longitude = longitude;
        m_latitude = latitude;
        m_source = source;
        m_gpsFix = theApp.GetGpsFix();
        m_busy.store(1, std::memory_order_release);
        return 1;
    }
    if (source == 2) {
        std::string address;
        if (!LookUpAddressMap(TextToDouble(longitude), TextToDouble(latitude), &address))
            return 0;
        PostResult(requestId, longitude, latitude, true, address);
        return 1;
    }
    return 0;
}

uint32_t CMgrParseAddress::Work()
{
    while (!m_thread.WaitStopEvent(m_waitMs)) {
        if (m_notifyWindow.load(std::memory_order_acquire) && m_busy.load(std::memory_order_acquire) != 0)
            Serve();
    }
    return 0;
}

void CMgrParseAddress::Serve()
{
    char address[kMapAddressBytes] = {};
    int result = 1;
    if (m_source == 1)
        result = MAP_GetAddressByLonLatGoogle(m_gpsFix, TextToDouble(m_longitude), TextToDouble(m_latitude), address,
                                              sizeof address);
    else if (m_source == 3)
        result = MAP_GetAddressByLonLatBaidu(m_gpsFix, TextToDouble(m_longitude), TextToDouble(m_latitude), address,
                                             sizeof address);
    bool found = result == 0 && address[0] != 0;
    PostResult(m_requestId, m_longitude, m_latitude, found, found ? address : "");
    m_busy.store(0, std::memory_order_release);
}

bool CMgrParseAddress::PostResult(int requestId, const std::string& longitude, const std::string& latitude, bool found,
                                  const std::string& address)
{
    auto* block = new _tagParsedAddress{};
    block->requestId = requestId;
    WriteUtf16LEField(longitude, block->longitude, 260);
    WriteUtf16LEField(latitude, block->latitude, 260);
    block->found = found ? 1 : 0;
    WriteUtf16LEField(address, block->address, 260);
    QObject* window = m_notifyWindow.load(std::memory_order_acquire);
    UINT message = m_notifyMessage.load(std::memory_order_relaxed);
    if (!PostWindowMessage(window, message, reinterpret_cast<uintptr_t>(block), 0, [block] { delete block; })) {
        delete block;
        return false;
    }
    return true;
}
