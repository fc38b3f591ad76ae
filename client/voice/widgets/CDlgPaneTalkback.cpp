/*
 * Runs the talk-back pane: one device at a time, with one row for its status. StartTalk ends the
 * previous talk, starts the new session and adds the row only when that has worked. Posted
 * statuses reach OnStatus, which writes them into the row or, when the device refuses, ends the
 * talk through StopTalk.
 */
#include "client/voice/widgets/CDlgPaneTalkback.h"

#include "client/controls/CWaitCursor.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/IPreviewHost.h"
#include "client/voice/widgets/IVoicePaneOwner.h"

#include <QAction>
#include <QMenu>

CDlgPaneTalkback::CDlgPaneTalkback(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner,
                                   QWidget* parent)
    : CDlgPaneVoice(model, voice, owner, 1092, {{21004, 80}, {21005, 175}, {21006, 103}}, parent)
{
    m_voice.talkback.SetNotify(this);
}

CDlgPaneTalkback::~CDlgPaneTalkback()
{
    if (m_voice.talkback.IsRunning())
        m_voice.talkback.Stop();
}

void CDlgPaneTalkback::StartTalk(int deviceId)
{
    if (m_owner && !m_owner->PrepareSwitch(VoiceKind::Talkback))
        return;
    if (FindRow(deviceId) >= 0)
        return; // already talking with it
    // Comes before the device is looked up, so the previous talk ends even when the new one cannot
    // start.
    StopTalk();
    CWaitCursor wait;
    CVDvsDevice* device = FindDevice(deviceId);
    if (!device)
        return;
    CVoiceTalkback& talk = m_voice.talkback;
    talk.SetNotify(this);
    if (talk.Start(device->GetIdno().c_str(), 0) != 0) {
        ShowLangMessage(21002, this);
        return;
    }
    m_deviceId = deviceId;
    const int row = m_list->InsertItem(m_list->GetItemCount(), QString::fromStdString(device->GetName()));
    m_list->SetItemText(row, 2, GroupName(device));
    GetPreviewHost()->MuteAllCells();
    talk.SetSound();
    talk.SetVolume(m_owner ? m_owner->Volume() & 0xFFFF : 75);
    // The row carries the device id, by which FindRow recognises a repeated request above.
    m_list->SetRowData(row, deviceId);
}

// Works without a session too: the session's Stop then just returns 1, and the list and m_deviceId
// are reset.
void CDlgPaneTalkback::StopTalk()
{
    m_voice.talkback.Stop();
    m_list->DeleteAllItems();
    m_deviceId = -1;
}

void CDlgPaneTalkback::OnStatus(int status)
{
    // A posted status can arrive after StopTalk has emptied the list.
    if (!m_voice.talkback.IsRunning() || m_list->GetItemCount() == 0)
        return;
    if (status == 0) {
        m_list->SetItemText(0, 1, LangText(21008));
        m_list->SetRowWarning(0, FALSE);
        return;
    }
    if (status == -13 || status == -14) {
        // The device refused: one warning line, a notice, and the talk-back ends.
        const std::string text = m_list->GetItemText(0, 0).toStdString() + ":" + GetLangText(25029);
        // Without an event line only the popup appears.
        if (_tagEventInfo* line = NewEventLine(104, text, true))
            GetPreviewHost()->AddSystemEvent(line);
        GetPreviewHost()->ShowPopupMessage(text, GetLangText(25023));
        // Comes last, as it deletes the row from which the device's name was read.
        StopTalk();
        return;
    }
    // Other failures only mark the row; the session stays open until it is stopped.
    m_list->SetItemText(0, 1, status == -2 ? LangText(10081) : QString::fromStdString(GetErrorCodeText(status)));
    m_list->SetRowWarning(0, TRUE);
}

void CDlgPaneTalkback::FillMenu(QMenu* menu)
{
    QAction* stop = menu->addAction(LangText(16016));
    stop->setData(32851);
    connect(stop, &QAction::triggered, this, [this] { StopTalk(); });
}
