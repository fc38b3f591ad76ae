#include "client/karvela/CLoadThread.h"

#include "base/CodePage.h"
#include "client/core/LangMessageBox.h"
#include "common/CAutoLock.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kKindDevice = 0;
constexpr int kKindRecord = 1; // a group in the device list, a record elsewhere
constexpr int kKindFailed = 2;
constexpr int kKindDone = 3;
constexpr size_t kMarkNameOffset = 4;
constexpr size_t kMarkNameBytes = 100; // the name field of the map-mark record

} // namespace

CLoadThread::CLoadThread() = default;

CLoadThread::~CLoadThread()
{
    StopDevDown();
    StopArmShieldDown();
    StopMapTabDown();
}

void CLoadThread::PostProgress(int stage, intptr_t value)
{
    m_owner.Post(LoadProgress{stage, value});
}

// The library hands a failure's code as the record pointer's value.
void CLoadThread::PostFailure(LoadPart part, const void* record)
{
    const int code = static_cast<int>(reinterpret_cast<uintptr_t>(record) & 0xFF);
    PostProgress(kLoadStageFailed, LoadFailureValue(part, code));
}

QString LoadFailureText(intptr_t value)
{
    const int part = static_cast<int>((value >> 8) & 0xFF);
    const int code = static_cast<int>(value & 0xFF);
    const int what = part == static_cast<int>(LoadPart::Shields) ? 91701
                     : part == static_cast<int>(LoadPart::Marks) ? 91702
                                                                 : 91700;
    QString why;
    if (code == VADERID_ERR_LOGIN_SERVER)
        why = LangText(91703);
    else if (code == VADERID_ERR_UNKNOWN_RESULT)
        why = LangText(91704);
    else
        why = LangText(91705).arg(code);
    // A Latin colon is followed by a space; a full-width one is not.
    const QString head = LangText(what);
    return head.endsWith(QLatin1Char(':')) ? head + QLatin1Char(' ') + why : head + why;
}

int CLoadThread::StartDevDown(Mode mode)
{
    StopDevDown();
    m_mode = mode;
    PostProgress(kLoadStageStarted);
    VADERID_DEVOpenDevDown(m_devDown.Receive());
    VADERID_DEVRegDevDownCB(m_devDown.Get(), this, &CLoadThread::DevDownCallback);
    return VADERID_DEVStartDevDown(m_devDown.Get(), 2, -1);
}

int CLoadThread::StartArmShieldDown()
{
    StopArmShieldDown();
    {
        CAutoLock lock(&m_shieldLock);
        m_shields.clear();
    }
    PostProgress(kLoadStageStarted);
    VADERID_DEVOpenArmShieldDown(m_shieldDown.Receive());
    VADERID_DEVRegArmShieldDownCB(m_shieldDown.Get(), this, &CLoadThread::ArmShieldDownCallback);
    return VADERID_DEVStartArmShieldDown(m_shieldDown.Get());
}

int CLoadThread::StartMapTabDown()
{
    StopMapTabDown();
    {
        CAutoLock lock(&m_markLock);
        m_marks.clear();
    }
    PostProgress(kLoadStageStarted);
    VADERID_DEVOpenMapTabDown(m_markDown.Receive());
    VADERID_DEVRegMapTabDownCB(m_markDown.Get(), this, &CLoadThread::MapTabDownCallback);
    return VADERID_DEVStartMapTabDown(m_markDown.Get());
}

void CLoadThread::StopDevDown()
{
    // Stop waits for the download thread, so no handler runs afterwards.
    m_devDown.Reset();
    ClearDevices();
}

void CLoadThread::StopArmShieldDown()
{
    m_shieldDown.Reset();
}

void CLoadThread::StopMapTabDown()
{
    m_markDown.Reset();
}

void CLoadThread::ClearDevices()
{
    CAutoLock lock(&m_devLock);
    m_list.devices.clear();
    m_list.groups.clear();
    m_handedOver = false;
}

void CLoadThread::DevDownCallback(int kind, const void* record, void* loader)
{
    static_cast<CLoadThread*>(loader)->OnDevRecord(kind, record);
}

void CLoadThread::ArmShieldDownCallback(int kind, const void* record, void* loader)
{
    static_cast<CLoadThread*>(loader)->OnArmShieldRecord(kind, record);
}

void CLoadThread::MapTabDownCallback(int kind, const void* record, void* loader)
{
    static_cast<CLoadThread*>(loader)->OnMapTabRecord(kind, record);
}

void CLoadThread::OnDevRecord(int kind, const void* record)
{
    if ((kind == kKindDevice || kind == kKindRecord) && !record)
        return;
    if (kind == kKindDevice) {
        _tagDeviceInfo info;
        std::memcpy(&info, record, sizeof(info));
        CAutoLock lock(&m_devLock);
        // A second record of the same id is dropped; the first one stays.
        m_list.devices.emplace(info.deviceId, info);
    } else if (kind == kKindRecord) {
        _tagDeviceGroup info;
        std::memcpy(&info, record, sizeof(info));
        CAutoLock lock(&m_devLock);
        m_list.groups.emplace(info.groupId, info); // the first one stays
    } else if (kind == kKindFailed) {
        PostFailure(LoadPart::Devices, record);
    } else if (kind == kKindDone) {
        HandOverDevices();
        PostProgress(kLoadStageDevices);
    }
}

void CLoadThread::HandOverDevices()
{
    CAutoLock lock(&m_devLock);
    if (m_mode == Mode::Login) {
        // The store may take the records out of the list as it copies them
        // (their memory then serves its copies); a second end of the same
        // download hands nothing over again (an emptied list would empty
        // the model).
        if (m_handedOver)
            return;
        m_handedOver = true;
        GetLoadStore().TakeDeviceList(m_list);
        m_list = DeviceListData{};
        return;
    }
    // Re-login: the collected list itself goes to the pane (no second copy
    // of 10,000 records beside it) and is freed here, on the download
    // thread, once the store has read it. Left in the loader, it would be
    // freed by the window thread when the re-login dialog closes: giving
    // 13 MB of small blocks back to the allocator there held the window for
    // hundreds of milliseconds. A second end of the same download hands
    // nothing over again (the list is gone; an empty one would empty the tree).
    if (m_handedOver)
        return;
    m_handedOver = true;
    auto list = std::make_unique<DeviceListData>(std::move(m_list));
    m_list = DeviceListData{};
    GetLoadStore().PostDeviceList(m_devListTarget, std::move(list));
}

void CLoadThread::OnArmShieldRecord(int kind, const void* record)
{
    if (kind == kKindRecord) {
        if (!record)
            return;
        int32_t type = 0;
        std::memcpy(&type, record, sizeof(type));
        CAutoLock lock(&m_shieldLock);
        m_shields.push_back(type);
    } else if (kind == kKindFailed) {
        PostFailure(LoadPart::Shields, record);
    } else if (kind == kKindDone) {
        std::vector<int32_t> copy;
        {
            CAutoLock lock(&m_shieldLock);
            copy = m_shields;
        }
        GetLoadStore().SetShieldList(std::move(copy));
        PostProgress(kLoadStageShields);
    }
}

void CLoadThread::OnMapTabRecord(int kind, const void* record)
{
    if (kind == kKindRecord) {
        if (!record)
            return;
        MapMarkRecord mark;
        std::memcpy(&mark, record, sizeof(mark));
        const char* name = reinterpret_cast<const char*>(&mark) + kMarkNameOffset;
        const std::string key = AnsiFieldToUtf8(name, kMarkNameBytes);
        CAutoLock lock(&m_markLock);
        m_marks.emplace(key, mark); // a repeated name keeps the first mark
    } else if (kind == kKindFailed) {
        PostFailure(LoadPart::Marks, record);
    } else if (kind == kKindDone) {
        auto copy = std::make_shared<std::map<std::string, MapMarkRecord>>();
        {
            CAutoLock lock(&m_markLock);
            *copy = m_marks;
        }
        // Dropped with the receiver when the loader is destroyed first.
        QMetaObject::invokeMethod(
            &m_receiver,
            [this, copy] {
                GetLoadStore().SetMapMarks(std::move(*copy));
                PostProgress(kLoadStageMarks);
            },
            Qt::QueuedConnection);
    }
}

size_t CLoadThread::DeviceCount()
{
    CAutoLock lock(&m_devLock);
    return m_list.devices.size();
}

size_t CLoadThread::GroupCount()
{
    CAutoLock lock(&m_devLock);
    return m_list.groups.size();
}

size_t CLoadThread::ShieldCount()
{
    CAutoLock lock(&m_shieldLock);
    return m_shields.size();
}

size_t CLoadThread::MarkCount()
{
    CAutoLock lock(&m_markLock);
    return m_marks.size();
}
