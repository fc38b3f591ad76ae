/*
 * Starts and stops listening to one device channel and shows it as a row. StartMonitor asks the
 * owner, ends what ran before, starts the session and only then adds the row, the sound and the
 * owner's mark. A row's data is a key into m_rows, which holds the device and channel, so
 * RemoveRow can clear the right mark. Posted statuses reach OnStatus and go into the first row.
 */
#include "client/voice/widgets/CDlgPaneMonitor.h"

#include "client/controls/CWaitCursor.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/IPreviewHost.h"
#include "client/voice/widgets/IVoicePaneOwner.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr int kDeviceMicrophone = 98;

// Channels count from 0 but are shown from 1: channel 3 without a name becomes "CH4". The
// microphone is handled first, or it could show as "CH99".
QString ChannelText(CVDvsDevice* device, int channel)
{
    if (channel == kDeviceMicrophone)
        return LangText(25051);
    const std::string name = device->GetChannelName(channel);
    return name.empty() ? QString("CH%1").arg(channel + 1) : QString::fromStdString(name);
}

} // namespace

CDlgPaneMonitor::CDlgPaneMonitor(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner,
                                 QWidget* parent)
    : CDlgPaneVoice(model, voice, owner, 1094, {{25044, 60}, {25045, 115}, {25046, 100}, {25047, 82}}, parent)
{
}

CDlgPaneMonitor::~CDlgPaneMonitor()
{
    // Through RemoveRow, so that the owner's marks are cleared as well; the owner must still be
    // usable at this point.
    while (m_list->GetItemCount() > 0)
        RemoveRow(0);
    if (m_voice.monitor.IsRunning())
        m_voice.monitor.Stop();
}

void CDlgPaneMonitor::StartMonitor(int deviceId, int channel)
{
    if (m_owner && !m_owner->PrepareSwitch(VoiceKind::Monitor))
        return;
    if (IsMonitored(deviceId, channel))
        return; // already listened to
    // After the check above, so asking again for the same channel does not interrupt it. If the
    // new start fails, the earlier session is gone and the list stays empty.
    StopAll();
    CVoiceMonitor& monitor = m_voice.monitor;
    if (!monitor.IsRunning()) {
        CWaitCursor wait;
        monitor.SetNotify(this);
        if (monitor.Start(deviceId, channel) != 0) {
            ShowLangMessage(25049, this);
            return;
        }
    }
    CWaitCursor wait;
    CVDvsDevice* device = FindDevice(deviceId);
    if (!device) {
        // The device left the model meanwhile: nothing would show the
        // session, so it does not run on unseen.
        monitor.Stop();
        return;
    }
    const int row = m_list->InsertItem(m_list->GetItemCount(), QString::fromStdString(device->GetName()));
    m_list->SetItemText(row, 1, ChannelText(device, channel));
    m_list->SetItemText(row, 3, GroupName(device));
    GetPreviewHost()->MuteAllCells();
    monitor.SetSound(1);
    // The low 16 bits of the owner's volume, or 75 without an owner.
    monitor.SetVolume(m_owner ? m_owner->Volume() & 0xFFFF : 75);
    // Row data is a single int and the target is a pair, so the row gets a key, counted up and not
    // used again by this pane.
    const int key = m_nextKey++;
    m_rows[key] = {deviceId, channel};
    m_list->SetRowData(row, key);
    if (m_owner)
        m_owner->SetMonitorMark(deviceId, channel, 1);
}

void CDlgPaneMonitor::RemoveRow(int row)
{
    const int key = m_list->GetRowData(row);
    m_voice.monitor.Stop();
    auto it = m_rows.find(key);
    if (it != m_rows.end()) {
        // The mark is cleared before the erase, which makes the iterator invalid.
        if (m_owner)
            m_owner->SetMonitorMark(it->second.first, it->second.second, 0);
        m_rows.erase(it);
    }
    m_list->DeleteItem(row);
}

void CDlgPaneMonitor::StopAll()
{
    while (m_list->GetItemCount() > 0)
        RemoveRow(0);
    CVoiceMonitor& monitor = m_voice.monitor;
    if (monitor.IsRunning())
        monitor.Stop();
}

void CDlgPaneMonitor::StopChannel(int deviceId, int channel)
{
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        auto it = m_rows.find(m_list->GetRowData(row));
        if (it != m_rows.end() && it->second == std::make_pair(deviceId, channel)) {
            RemoveRow(row);
            // Ends the loop, since the removal has shifted the row numbers.
            return;
        }
    }
}

bool CDlgPaneMonitor::IsMonitored(int deviceId, int channel) const
{
    for (const auto& [key, target] : m_rows)
        if (target == std::make_pair(deviceId, channel))
            return true;
    // Also covers a session without a row. The running check matters because an idle monitor still
    // matches device 0, channel -1.
    return m_voice.monitor.IsRunning() && m_voice.monitor.IsChannel(deviceId, channel);
}

void CDlgPaneMonitor::OnStatus(int status)
{
    // A status is posted and may arrive after its row was removed.
    if (m_list->GetItemCount() == 0)
        return;
    const int text = status == 0 ? 25041 : (status == -2 ? 10081 : 25050);
    m_list->SetItemText(0, 2, LangText(text));
    m_list->SetRowWarning(0, status != 0);
}

void CDlgPaneMonitor::FillMenu(QMenu* menu)
{
    QAction* stop = menu->addAction(LangText(25043));
    stop->setData(32868);
    connect(stop, &QAction::triggered, this, [this] { StopAll(); });
}
