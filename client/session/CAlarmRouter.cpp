#include "client/session/CAlarmRouter.h"

#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/CVideoRecord.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IAlarmListModel.h"
#include "client/services/IAlarmPane.h"
#include "client/services/IAlarmSound.h"
#include "client/services/IAlarmVideo.h"
#include "client/services/IArmActionStore.h"
#include "client/services/IDeviceDialogs.h"
#include "client/services/IEventPane.h"
#include "client/services/IMonitorListModel.h"
#include "client/services/IPreviewPane.h"
#include "client/session/CStatusRouter.h"
#include "client/session/IAlarmRouterHost.h"
#include "platform/ui/CClockTimers.h"

#include <cstddef>
#include <cstdio>

namespace {

uint32_t SecondOfDay()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wHour * 3600u + now.wMinute * 60u + now.wSecond;
}

// The text of a message record of sub value 1 or 2 (an alarm forwarded by
// another platform): its names, numbers, source and state.
std::string ForwardedAlarmText(const _IDNAlarmInfo& record)
{
    constexpr size_t kParam1 = offsetof(_IDNAlarmInfo, param1);
    constexpr size_t kParam2 = offsetof(_IDNAlarmInfo, param2);
    constexpr size_t kParam3 = offsetof(_IDNAlarmInfo, param3);
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), "%s:%s, %s:%s, %s:%d, %s:%d, %s:%s, %s:%s", GetLangText(80240).c_str(),
                  AlarmText(record, kParam2).c_str(), GetLangText(80241).c_str(), AlarmText(record, kParam3).c_str(),
                  GetLangText(80242).c_str(), AlarmInt(record, kParam1 + 8), GetLangText(80243).c_str(),
                  AlarmInt(record, kParam1 + 12), GetLangText(80244).c_str(),
                  GetAlarmSourceText(record.subValue).c_str(), GetLangText(80252).c_str(),
                  GetAlarmStateText(AlarmInt(record, kParam1 + 24)).c_str());
    return buffer;
}

} // namespace

CAlarmRouter::CAlarmRouter(const CClientModel& model, const Panes& panes, CStatusRouter& status, IAlarmRouterHost& host,
                           CClockTimers& timers, UINT linkedRecordTimer)
    : m_model(model), m_panes(panes), m_status(status), m_host(host), m_timers(timers),
      m_linkedRecordTimer(linkedRecordTimer)
{
    m_status.SetOnlineLinkage([this](CVDvsDevice* device, bool online) { OnDeviceOnline(device, online); });
}

CAlarmRouter::~CAlarmRouter()
{
    m_status.SetOnlineLinkage(nullptr);
}

CVDvsDevice* CAlarmRouter::FindByIdno(const char* field, size_t width) const
{
    return m_model.devices.FindDeviceByIdnoField(field, width);
}

// ---- Alarm records -------------------------------------------------------------------------

void CAlarmRouter::OnAlarmRecord(std::unique_ptr<_IDNAlarmInfo> record)
{
    if (!record)
        return;
    CVDvsDevice* device = FindByIdno(record->idNo, sizeof(record->idNo));
    if (!device)
        return;
    const int type = record->alarmType;
    if (type == kAlarmTypeOnline || type == kAlarmTypeOffline) {
        m_status.OnOnlineRecord(std::move(record), device);
        return;
    }
    if (type == kAlarmTypeMessage) {
        OnMessageRecord(record.get(), device);
        return;
    }
    // A question of the linkage turns the event loop, in which a new device
    // list may replace the device: it is looked up again after it.
    if (CAlarmLinkage::StartsLinkage(type)) {
        RunLinkage(*record, device);
        if (!(device = FindByIdno(record->idNo, sizeof(record->idNo))))
            return;
    }
    m_panes.alarmPane->OnAlarmRecord(type, device);
    const bool kept = m_panes.alarmList->AddAlarm(record.get());
    if (kept)
        record.release(); // the alarm list owns it now
    m_panes.monitorList->RefreshMonitorVehicle(device, kept ? 1 : 0);
}

void CAlarmRouter::OnMessageRecord(_IDNAlarmInfo* record, CVDvsDevice* device)
{
    std::string text;
    if (record->subValue == 1 || record->subValue == 2)
        text = ForwardedAlarmText(*record);
    IDeviceDialogs* dialogs = m_panes.deviceDialogs;
    if (record->subValue >= 55 && record->subValue <= 58 && dialogs->IsUploadDialogOpen()) {
        dialogs->OnUploadAlarmInfo(record);
        return;
    }
    device->SetLastMsgText(text);
    m_panes.preview->SetDeviceCellTitle(device, text);
    m_panes.eventPane->AddMessageRow(record);
}

// ---- Linkage ---------------------------------------------------------------------------------

void CAlarmRouter::RunLinkage(const _IDNAlarmInfo& record, CVDvsDevice* device)
{
    auto action = std::make_unique<_tagArmAction>();
    m_panes.armActions->GetAction(device->GetId(), action.get());
    const std::vector<int32_t> shielded = m_model.alarmShields.GetShieldList();
    const auto plan = CAlarmLinkage::PlanFor(*action, record.alarmType, record.subValue, SecondOfDay(), shielded);
    if (plan)
        ApplyLinkage(*plan, device, &record.gps);
}

void CAlarmRouter::ApplyLinkage(const CAlarmLinkage::Plan& plan, CVDvsDevice* device, const _IDNGpsStatus* alarmStatus)
{
    if (plan.videoPopup) {
        if (plan.channels.empty()) {
            m_panes.alarmVideo->ShowAlarmVideo(device, plan.channel, plan.stream);
        } else {
            for (int channel : plan.channels)
                m_panes.alarmVideo->ShowAlarmVideo(device, channel, plan.stream);
        }
    }
    // The stored name is one file of the alarm sound folder, never a path out of it.
    if (plan.sound && !plan.soundFile.empty())
        PlayAlarmSound(m_soundFolder + CleanPathComponent(FieldText(plan.soundFile.data(), plan.soundFile.size())),
                       plan.soundRepeat);
    if (plan.mapFocus) {
        m_panes.monitorList->AddMonitorVehicle(device, false, false);
        if (alarmStatus)
            m_panes.monitorList->SelectMonitorVehicleAt(device->GetId(), *alarmStatus);
        else
            m_panes.monitorList->SelectMonitorVehicle(device->GetId(), true);
    }
    if (!plan.record)
        return;
    if (plan.channels.empty()) {
        StartLinkedRecording(device, plan.channel, plan.recordSeconds);
        return;
    }
    for (int channel : plan.channels) {
        if (channel == -1)
            break;
        if (m_model.records.GetCount() >= CLinkedRecordings::kMaxRecordings) {
            ShowRecordingLimit();
            return;
        }
        StartLinkedRecording(device, channel, plan.recordSeconds);
    }
}

void CAlarmRouter::OnDeviceOnline(CVDvsDevice* device, bool online)
{
    // The action record decides whether the change counts; its item is all
    // zero, so neither a pop-up, a sound, a map focus nor a recording follows.
    if (!device)
        return;
    auto action = std::make_unique<_tagArmAction>();
    m_panes.armActions->GetAction(device->GetId(), action.get());
    (void)online;
    if (!CAlarmLinkage::IsActiveAt(*action, SecondOfDay()))
        return;
    const _tagArmActionItem zero{};
    ApplyLinkage(CAlarmLinkage::FromItem(zero, -1, {}), device, nullptr);
}

// ---- Linked recordings -----------------------------------------------------------------------

// Every linked recording, a single channel included, counts against the
// limit and gets its own deadline. Its files are alarm recordings. An alarm
// while the channel records already moves the deadline on; the notice that
// a linked recording started comes once, when its recording starts.
void CAlarmRouter::StartLinkedRecording(CVDvsDevice* device, int channel, int seconds)
{
    CVideoRecord* records = &m_model.records;
    const int stream = m_linkedStream;
    const bool running = records->IsRecording(device->GetId(), channel, stream);
    if (!running && records->GetCount() >= CLinkedRecordings::kMaxRecordings) {
        ShowRecordingLimit();
        return;
    }
    const bool started = !running && records->StartRecord(device->GetId(), channel, stream, CVideoRecord::kTypeAlarm);
    if (!running && !started)
        return; // nothing records (the other stream of the channel does): no deadline to keep
    m_linked.Add(device->GetId(), channel, stream, seconds, GetTickCount());
    RearmLinkedRecordTimer();
    if (started)
        WriteRecordingLine(device, channel, seconds, true);
}

void CAlarmRouter::RearmLinkedRecordTimer()
{
    const DWORD next = m_linked.MsUntilNext(GetTickCount());
    if (next == INFINITE)
        m_timers.KillTimer(m_linkedRecordTimer);
    else
        m_timers.SetTimer(m_linkedRecordTimer, next);
}

void CAlarmRouter::OnLinkedRecordTimer()
{
    const DWORD now = GetTickCount();
    for (const CLinkedRecordings::Entry& entry : m_linked.TakeExpired(now)) {
        // The ended notice says how long the file ran: later alarms moved
        // its end on.
        if (CVDvsDevice* device = m_model.devices.FindDevice(entry.deviceId))
            WriteRecordingLine(device, entry.channel, CLinkedRecordings::SecondsRun(entry, now), false);
        m_model.records.StopRecord(entry.deviceId, entry.channel, entry.stream);
    }
    RearmLinkedRecordTimer();
}

void CAlarmRouter::WriteRecordingLine(CVDvsDevice* device, int channel, int seconds, bool started)
{
    const std::string name = device->GetName();
    AddEventLine(104,
                 FormatLangText(20091, "%s %s%d %s", name.c_str(), GetLangText(10004).c_str(), channel + 1,
                                GetLangText(started ? 39705 : 39706).c_str()),
                 false);
    char secondsText[256];
    std::snprintf(secondsText, sizeof(secondsText), "%s%d%s", GetLangText(started ? 39708 : 39710).c_str(), seconds,
                  GetLangText(64008).c_str());
    const std::string text = LangLabelValue(39784, name) + "\r\n" +
                             FormatLangText(91192, "%s: %s", device->GetChannelName(channel).c_str(), secondsText);
    m_host.ShowPopupMessage(text, GetLangText(started ? 39707 : 39709));
}

// The notice that the local-recording limit is reached, the limit behind it.
void CAlarmRouter::ShowRecordingLimit()
{
    m_host.ShowNoticeAsync(GetLangText(39704) + " " + std::to_string(CLinkedRecordings::kMaxRecordings));
}

// ---- Sound -------------------------------------------------------------------------------------

bool CAlarmRouter::PlayAlarmSound(const std::string& file, int count)
{
    m_soundFile = file;
    m_soundCount = count;
    m_panes.sound->Stop();
    if (m_soundCount <= 0)
        return true;
    --m_soundCount;
    if (m_panes.sound->Play(m_soundFile, [this](int code) { OnSoundNotify(code); }))
        return true;
    // One line in the event list per failed sound, never a box per alarm.
    m_soundCount = 0;
    AddEventLine(104, GetLangText(30013) + ": " + m_panes.sound->LastError(), true);
    return false;
}

void CAlarmRouter::OnSoundNotify(int code)
{
    if (code != 1)
        return;
    m_panes.sound->Stop();
    if (m_soundCount > 0) {
        --m_soundCount;
        m_panes.sound->Play(m_soundFile, [this](int c) { OnSoundNotify(c); });
    }
}

// ---- Event lines -----------------------------------------------------------------------------

void CAlarmRouter::AddEventLine(int kind, const std::string& text, bool warning)
{
    if (_tagEventInfo* line = NewEventLine(kind, text, warning))
        m_panes.eventPane->AddSystemEvent(line);
}
