/*
 * Builds the voice window and keeps the rules on which voice sessions may run together. Sessions
 * are started through the panes, and a pane asks back through PrepareSwitch before it starts one;
 * that call puts the question to the operator and stops what is in the way. The toolbar only
 * changes the pane on view, so hidden panes keep their sessions. The window's own broadcast pane
 * and the navigation pane's count as one broadcast and are cleared together. Closing stops all
 * kinds, after a question if needed, and hides the window.
 */
#include "client/voice/widgets/CDlgVoIP.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/LangMessageBox.h"
#include "client/voice/CVoiceSessions.h"
#include "client/voice/widgets/CDlgPaneBcast.h"
#include "client/voice/widgets/CDlgPaneMonitor.h"
#include "client/voice/widgets/CDlgPaneTalkback.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int kCommands[3] = {32853, 32854, 32855}; // broadcast, talk-back, monitoring
constexpr int kTexts[3] = {25022, 25023, 25024};
constexpr int IDOK_ = 1;
} // namespace

CDlgVoIP::CDlgVoIP(const CClientModel& model, const CVoiceSessions& voice, IVoiceWindowHost& host, QWidget* parent)
    : QDialog(parent, Qt::Window), m_model(model), m_voice(voice), m_host(host)
{
    setObjectName("163");
    setWindowTitle(LangText(25021));
    m_toolbar = new QToolBar(this);
    m_toolbar->setIconSize(QSize(16, 15));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            m_toolbar->addSeparator();
        m_actions[i] = m_toolbar->addAction(LangText(kTexts[i]));
        m_actions[i]->setToolTip(LangText(kTexts[i]));
        m_actions[i]->setCheckable(true);
        m_actions[i]->setData(kCommands[i]);
        // Kinds count from 1 and the arrays from 0: index 1, talk-back, becomes kind 2.
        const auto kind = static_cast<VoiceKind>(i + 1);
        connect(m_actions[i], &QAction::triggered, this, [this, i, kind] {
            // A click has already flipped the check mark, and ShowPane returns early for the pane
            // on view, so the mark is set again; otherwise a second click would leave the shown
            // pane unchecked.
            ShowPane(kind);
            m_actions[i]->setChecked(m_shown == kind);
        });
    }
    // The volume pop-up drops from here: the volume bar it belongs under
    // is not part of this client, and this is where voice is handled.
    m_toolbar->addSeparator();
    m_volume = m_toolbar->addAction(LangText(25052));
    m_volume->setToolTip(LangText(25052));
    connect(m_volume, &QAction::triggered, this, [this] {
        QWidget* button = m_toolbar->widgetForAction(m_volume);
        const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
        m_host.ShowVolume(at);
    });
    m_bcast = new CDlgPaneBcast(m_model, m_voice, this, this);
    m_talk = new CDlgPaneTalkback(m_model, m_voice, this, this);
    m_monitor = new CDlgPaneMonitor(m_model, m_voice, this, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    for (QWidget* pane :
         {static_cast<QWidget*>(m_bcast), static_cast<QWidget*>(m_talk), static_cast<QWidget*>(m_monitor)})
        layout->addWidget(pane, 1);
    resize(380, 260);
    ShowPane(VoiceKind::Broadcast);
}

CDlgVoIP::~CDlgVoIP()
{
    // The panes end their sessions while the window they ask is whole.
    delete m_navBcast;
    // A deleted child leaves its parent's list, so QWidget's destructor does not delete these a
    // second time.
    delete m_monitor;
    delete m_talk;
    delete m_bcast;
}

void CDlgVoIP::ShowPane(VoiceKind kind)
{
    // m_shown is empty at first and equals no kind, so the constructor's call goes on and sets up
    // the panes.
    if (kind == m_shown)
        return;
    m_shown = kind;
    m_bcast->setVisible(kind == VoiceKind::Broadcast);
    m_talk->setVisible(kind == VoiceKind::Talkback);
    m_monitor->setVisible(kind == VoiceKind::Monitor);
    const QWidget* panes[3] = {m_bcast, m_talk, m_monitor};
    // isHidden tells the pane's own state even while the window is not shown; isVisible would be
    // false for all three then.
    for (int i = 0; i < 3; ++i)
        m_actions[i]->setChecked(!panes[i]->isHidden());
}

void CDlgVoIP::ShowVoIP(VoiceKind kind)
{
    if (!isVisible()) {
        const QWidget* over = parentWidget();
        const QRect area = over && over->isVisible() ? over->geometry()
                                                     : (QGuiApplication::primaryScreen()
                                                            ? QGuiApplication::primaryScreen()->availableGeometry()
                                                            : QRect(0, 0, 1024, 768));
        // Centre on centre: in the 1024 x 768 fallback the middle is (511, 383), a 380 x 260
        // window's is (189, 129), so it moves to (322, 254).
        move(area.center() - rect().center());
        show();
    }
    ShowPane(kind);
}

QAction* CDlgVoIP::ToolAction(VoiceKind kind) const
{
    return m_actions[VoicePaneIndex(kind)];
}

bool CDlgVoIP::IsBroadcastRunning() const
{
    // The broadcast has no session of its own: its lists are what runs.
    return m_voice.broadcast.IsRunning() || m_bcast->List()->GetItemCount() > 0 ||
           (m_navBcast && m_navBcast->List()->GetItemCount() > 0);
}

// Broadcast and monitoring may run side by side, so either has only a talk-back to end. A
// talk-back must end both: it asks about a broadcast but stops monitoring without a question, and
// a refusal comes before that, leaving monitoring on.
int CDlgVoIP::PrepareSwitch(VoiceKind kind)
{
    if (kind == VoiceKind::Broadcast || kind == VoiceKind::Monitor) {
        if (m_voice.talkback.IsRunning()) {
            if (AskLangOkCancel(25027, this) != IDOK_)
                return 0;
            StopTalkback();
        }
        return 1;
    }
    if (kind == VoiceKind::Talkback) {
        if (IsBroadcastRunning()) {
            if (AskLangOkCancel(25028, this) != IDOK_)
                return 0;
            StopBroadcast();
        }
        StopMonitor();
    }
    return 1;
}

int CDlgVoIP::StopTalkAndMonitor()
{
    // Only a running talk-back raises the question; a refusal leaves both kinds as they are.
    if (m_voice.talkback.IsRunning() && AskLangOkCancel(25027, this) != IDOK_)
        return 0;
    StopTalkback();
    StopMonitor();
    return 1;
}

void CDlgVoIP::StopBroadcast()
{
    m_bcast->Clear();
    if (m_navBcast)
        m_navBcast->Clear();
}

void CDlgVoIP::StopTalkback()
{
    m_talk->StopTalk();
}

void CDlgVoIP::StopMonitor()
{
    m_monitor->StopAll();
}

void CDlgVoIP::AddTarget(VoiceKind kind, int deviceId, int channel)
{
    switch (kind) {
    case VoiceKind::Broadcast:
        m_bcast->AddDevice(deviceId);
        break;
    case VoiceKind::Talkback:
        m_talk->StartTalk(deviceId);
        break;
    case VoiceKind::Monitor:
        m_monitor->StartMonitor(deviceId, channel);
        break;
    }
}

void CDlgVoIP::AddBroadcastTargets(int scope, int id)
{
    m_bcast->AddDevices(scope, id);
}

void CDlgVoIP::RemoveTarget(VoiceKind kind, int deviceId, int channel)
{
    switch (kind) {
    case VoiceKind::Broadcast:
        m_bcast->RemoveDevice(deviceId);
        break;
    case VoiceKind::Talkback:
        // A request for a device other than the one talked with must not end the current talk.
        if (m_talk->GetDeviceId() == deviceId)
            m_talk->StopTalk();
        break;
    case VoiceKind::Monitor:
        m_monitor->StopChannel(deviceId, channel);
        break;
    }
}

CDlgPaneBcast* CDlgVoIP::GetNavBcastPane()
{
    if (!m_navBcast) {
        m_navBcast = new CDlgPaneBcast(m_model, m_voice, this);
        m_navBcast->setObjectName("CDlgPaneBcast");
    }
    return m_navBcast;
}

// QDialog brings Esc and the close box here. Returning early keeps the window open, and at most
// one question is asked, the broadcast's first.
void CDlgVoIP::reject()
{
    if (IsBroadcastRunning()) {
        if (AskLangOkCancel(25026, this) != IDOK_)
            return;
    } else if (m_voice.talkback.IsRunning()) {
        if (AskLangOkCancel(25025, this) != IDOK_)
            return;
    }
    StopBroadcast();
    StopTalkback();
    StopMonitor();
    hide();
}
