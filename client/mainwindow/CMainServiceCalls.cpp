/*
 * Passes requests from the client on to the services in m_services, adding the choice of target
 * and guards against reentry. Settings meant for all video cells go through ForEachCellPage, those
 * for one cell through SelectedCellPage, and device dialogs are chosen by device type. The modal
 * windows hold a busy flag while they run, and a request that finds it set is dropped, not queued.
 */
#include "client/mainwindow/CMainServiceCalls.h"

#include "base/TickClock.h"
#include "client/model/CVDvsDevice.h"

#include <cstdint>

namespace {
constexpr int kJT808DeviceType = 0x6201;
constexpr int kPreviewPages = 16;
} // namespace

// Visits preview pages 0 to 15 and then the alarm video page. Pages that do not exist are skipped,
// so callers need no null check.
void CMainServiceCalls::ForEachCellPage(const std::function<void(IPreviewPage*)>& call)
{
    for (int i = 0; i < kPreviewPages; ++i) {
        if (IPreviewPage* page = m_services.preview->GetPage(i))
            call(page);
    }
    if (IPreviewPage* page = m_services.alarmVideo->GetPage())
        call(page);
}

IPreviewPage* CMainServiceCalls::SelectedCellPage()
{
    // In alarm video mode the preview's current page is not a fallback: if the alarm page is null,
    // the callers do nothing.
    if (m_alarmVideoMode)
        return m_services.alarmVideo->GetPage();
    return m_services.preview->GetCurrentPage();
}

void CMainServiceCalls::MuteAllCells()
{
    ForEachCellPage([](IPreviewPage* page) { page->MuteAll(); });
}

void CMainServiceCalls::SetVolumeAllCells(int volume)
{
    ForEachCellPage([volume](IPreviewPage* page) { page->SetVolumeAll(volume); });
}

void CMainServiceCalls::ApplyPlayModeToAllCells()
{
    ForEachCellPage([](IPreviewPage* page) { page->ApplyDisplayModeAll(); });
}

void CMainServiceCalls::ApplyAspectToAllCells()
{
    ForEachCellPage([](IPreviewPage* page) { page->ApplyDisplayRatioAll(); });
}

void CMainServiceCalls::ApplyDelayToAllCells()
{
    ForEachCellPage([](IPreviewPage* page) { page->ApplyDelayAll(); });
}

void CMainServiceCalls::SendPtzToSelectedCell(int action, int value, int speed)
{
    if (IPreviewPage* page = SelectedCellPage())
        page->SendPtzToSelected(action, value, speed);
}

void CMainServiceCalls::SetSelectedCellColor(int brightness, int contrast, int hue, int saturation)
{
    if (IPreviewPage* page = SelectedCellPage())
        page->SetSelectedCellColor(brightness, contrast, hue, saturation);
}

void CMainServiceCalls::ShowVoIP(VoiceKind kind)
{
    m_services.voice->ShowPane(kind);
}

void CMainServiceCalls::PrepareVoice(VoiceKind kind)
{
    m_services.voice->PrepareSwitch(kind);
}

int CMainServiceCalls::StopTalkAndMonitor()
{
    return m_services.voice->StopTalkAndMonitor() ? 1 : 0;
}

void CMainServiceCalls::StopVoice(VoiceKind kind)
{
    m_services.voice->StopVoice(kind);
}

// The add flag picks the call and the arguments that count: with it, scope and device are passed,
// in that swapped order, and kind and channel are ignored; without it, scope is ignored.
void CMainServiceCalls::StartVoice(VoiceKind kind, int deviceId, int scope, bool add, int channel)
{
    if (add)
        m_services.voice->AddBroadcastTargets(scope, deviceId);
    else
        m_services.voice->AddTarget(kind, deviceId, channel);
}

void CMainServiceCalls::StopVoiceOfDevice(VoiceKind kind, int deviceId, int channel)
{
    m_services.voice->RemoveTarget(kind, deviceId, channel);
}

int CMainServiceCalls::GetVolume() const
{
    // Keeps the low 16 bits: 0x00640064 becomes 0x64, that is 100.
    return m_services.voice->Volume() & 0xFFFF;
}

void CMainServiceCalls::OpenParamConfig(CVDvsDevice* device)
{
    if (!device)
        return;
    // This device type has its own parameter dialog, opened by the device's id; OpenDevInfo passes
    // the idno instead. Other types hand over the device itself.
    if (device->GetDevType() == kJT808DeviceType)
        m_services.deviceDialogs->RunJT808Param(device->GetId());
    else
        m_services.deviceDialogs->RunParamConf(device);
}

void CMainServiceCalls::OpenDevInfo(CVDvsDevice* device)
{
    if (!device)
        return;
    if (device->GetDevType() == kJT808DeviceType)
        m_services.deviceDialogs->RunDevInfo808(device->GetIdno());
    else
        m_services.deviceDialogs->ShowDevInfo(device);
}

void CMainServiceCalls::AddToEquipmentPromote(int kind, int id)
{
    m_services.deviceDialogs->AddToEquipmentPromote(kind, id);
}

int CMainServiceCalls::ShowEquipmentPromote()
{
    return m_services.deviceDialogs->ShowEquipmentPromote() ? 1 : 0;
}

void CMainServiceCalls::ShowViewManager(QWidget* parent, int page)
{
    // This service may be null, and it has a flag of its own, so an open user log or snapshot does
    // not block it.
    if (!m_services.viewManager || m_viewManagerRunning)
        return;
    m_viewManagerRunning = true;
    m_services.viewManager->Run(parent, page);
    m_viewManagerRunning = false;
}

void CMainServiceCalls::ShowUserLog(QWidget* parent, int page)
{
    // The flag is shared with CaptureSnapshot: while either window runs, a request for the other
    // is ignored as well.
    if (m_modalBusy)
        return;
    m_modalBusy = true;
    m_services.userLog->Run(parent, page);
    m_modalBusy = false;
}

void CMainServiceCalls::CaptureSnapshot(QWidget* parent, int deviceId, int channel)
{
    if (m_modalBusy)
        return;
    m_modalBusy = true;
    m_services.snapshots->Capture(parent, deviceId, channel);
    m_modalBusy = false;
}

void CMainServiceCalls::CloseCellsWhenIdle(DWORD windowActivityTick, int idleSeconds)
{
    const int seconds = idleSeconds;
    // Zero or a negative limit turns idle closing off.
    if (seconds <= 0)
        return;
    // Unsigned difference: the idle time is right across the counter's wrap.
    const DWORD last = m_services.lastActivityTick ? m_services.lastActivityTick() : windowActivityTick;
    // With last at 0xFFFFFF00 and the counter now at 0x00000100, the difference is 0x200, or 512
    // ms.
    const DWORD idle = GetTickCount() - last;
    // The product is taken in 64 bits: 5,000,000 seconds is 5,000,000,000 ms, which would wrap in
    // 32 bits and close the cells too early. With a limit of 60, an idle time of 59,999 ms returns
    // and 60,000 goes on.
    if (static_cast<uint64_t>(idle) < static_cast<uint64_t>(seconds) * 1000u)
        return;
    // Covers preview pages 0 to 3; the alarm video page is left as it is.
    for (int i = 0; i < 4; ++i) {
        IPreviewPage* page = m_services.preview->GetPage(i);
        if (!page)
            continue;
        page->CloseAllCells();
        if (page->IsTreePolling())
            page->StopTreePolling();
    }
}
