#include "client/alarm/widgets/CDlgAlarmVideo.h"

#include "base/TickClock.h"
#include "client/alarm/widgets/AlarmTexts.h"
#include "client/core/CZuqClientApp.h"
#include "client/model/CVDvsDevice.h"
#include "client/services/IPreviewPane.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/WindowLoops.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <utility>

CDlgAlarmVideo::CDlgAlarmVideo(std::unique_ptr<IAlarmVideoPage> page, IAlarmVideoHost* host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_page(std::move(page)), m_host(host), m_timers([this](UINT id) { OnTimer(id); })
{
    setObjectName("162");
    setWindowTitle(LangQ(39690));
    // It comes up on its own, while the operator works elsewhere: it never
    // takes the keyboard then, only when the operator clicks it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Its own buttons, cells and close box work while a dialog of the client
    // runs a loop of its own: the live video of an alarm is never held up by
    // the dialog the operator happens to have open.
    LetUseDuringWindowLoops(this);
    LetCloseDuringWindowLoops(this);
    resize(640, 500);
    if (m_page && m_page->Window()) {
        m_page->Window()->setParent(this);
        m_page->SetSplitMode(2);
        m_page->Window()->show();
        m_page->Window()->setGeometry(rect());
    }
    if (m_host)
        m_host->SetAlarmVideoMode(false);
    m_timers.SetTimer(kTimerClose, kTimerPeriodMs);
    m_pump = new QTimer(this);
    m_pump->setInterval(200);
    connect(m_pump, &QTimer::timeout, this, [this] {
        m_timers.Poll();
        ShowHeld(); // also after a box that was no modal window
    });
    m_pump->start();
}

CDlgAlarmVideo::~CDlgAlarmVideo()
{
    m_pump->stop();
    if (m_watchedModal)
        m_watchedModal->removeEventFilter(this);
    // The page's window is a child: it goes before the page object.
    if (m_page && m_page->Window())
        m_page->Window()->setParent(nullptr);
    m_page.reset();
}

IPreviewPage* CDlgAlarmVideo::GetPage()
{
    return dynamic_cast<IPreviewPage*>(m_page.get());
}

void CDlgAlarmVideo::ShowAlarmVideo(CVDvsDevice* device, int channel, int stream)
{
    if (device)
        ShowAlarmVideo(device->GetId(), channel, stream);
}

void CDlgAlarmVideo::ShowAlarmVideo(int deviceId, int channel, int mainStream)
{
    // Inside a modal window's loop nothing opens: the channel waits, and
    // after the ones already waiting.
    QWidget* modal = nullptr;
    if (MustWait(&modal)) {
        Hold({deviceId, channel, mainStream}, modal);
        return;
    }
    if (!m_held.empty()) {
        Hold({deviceId, channel, mainStream}, nullptr);
        ShowHeld();
        return;
    }
    Show(deviceId, channel, mainStream);
}

bool CDlgAlarmVideo::MustWait(QWidget** modal) const
{
    // A window that runs a loop of its own (a question, a dialog run
    // modally), or a dialog the operator is using: the alarm video never
    // comes up above it.
    QWidget* open = InnermostWindowLoop();
    if (!open)
        open = QApplication::activeModalWidget();
    if (!open)
        open = DialogInUse();
    *modal = open && open != this ? open : nullptr;
    // A box of the message-box service whose loop runs counts too, whether
    // or not it is a modal window of this application, and an open menu
    // (a window shown now would close it): the pump's timer looks again.
    return *modal || IsMessageBoxLoopRunning() || QApplication::activePopupWidget();
}

QWidget* CDlgAlarmVideo::DialogInUse() const
{
    QWidget* active = QApplication::activeWindow();
    if (!active && m_returningTo && static_cast<int32_t>(GetTickCount() - m_returningUntil) < 0)
        active = m_returningTo;
    if (!active || active == this || active == parentWidget() || !active->isVisible())
        return nullptr;
    return qobject_cast<QDialog*>(active);
}

void CDlgAlarmVideo::Hold(const Held& held, QWidget* modal)
{
    // The same channel once, at its latest place; the oldest give way when
    // too many wait (only four cells show them).
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(),
                                [&](const Held& h) {
                                    return h.deviceId == held.deviceId && h.channel == held.channel &&
                                           h.mainStream == held.mainStream;
                                }),
                 m_held.end());
    if (m_held.size() >= kMaxHeld)
        m_held.erase(m_held.begin());
    m_held.push_back(held);
    if (modal)
        WatchModal(modal);
}

// The modal window's hiding is the moment to look again (the pump's timer
// looks too, in case no window was there to watch).
void CDlgAlarmVideo::WatchModal(QWidget* modal)
{
    if (m_watchedModal == modal)
        return;
    if (m_watchedModal)
        m_watchedModal->removeEventFilter(this);
    m_watchedModal = modal;
    modal->installEventFilter(this);
}

bool CDlgAlarmVideo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedModal && event->type() == QEvent::Hide) {
        m_watchedModal->removeEventFilter(this);
        const QWidget* parent = m_watchedModal->parentWidget();
        m_returningTo = parent ? parent->window() : nullptr;
        m_returningUntil = GetTickCount() + kKeyboardReturnMs;
        m_watchedModal = nullptr;
        // Once the closing window has left its loop and the window it
        // blocked took the focus back.
        QTimer::singleShot(0, this, [this] { ShowHeld(); });
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgAlarmVideo::ShowHeld()
{
    if (m_held.empty())
        return;
    QWidget* modal = nullptr;
    if (MustWait(&modal)) {
        if (modal)
            WatchModal(modal); // another one, below the one that closed
        return;
    }
    const std::vector<Held> held = std::exchange(m_held, {});
    for (const Held& h : held)
        Show(h.deviceId, h.channel, h.mainStream);
}

void CDlgAlarmVideo::BringToFrontSoon()
{
    if (std::exchange(m_frontPending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_frontPending = false;
        QWidget* modal = nullptr;
        if (!isVisible() || MustWait(&modal))
            return;
        if (IsClientActive())
            raise();
        else
            QApplication::alert(this);
    });
}

bool CDlgAlarmVideo::IsClientActive()
{
    return QApplication::activeWindow() != nullptr;
}

bool CDlgAlarmVideo::event(QEvent* event)
{
    // Clicked while a dialog runs a loop of its own: the window system has
    // raised this window above the dialog, which is put back on top (without
    // taking the keyboard), so the video never covers the dialog in use.
    if (event->type() == QEvent::WindowActivate)
        KeepUnderOpenLoop();
    return QDialog::event(event);
}

void CDlgAlarmVideo::KeepUnderOpenLoop()
{
    QWidget* loop = InnermostWindowLoop();
    // A window opened from this one stays above it anyway.
    for (QWidget* widget = loop; widget; widget = widget->parentWidget())
        if (widget == this)
            return;
    if (!loop)
        return;
    QPointer<QWidget> above(loop);
    QTimer::singleShot(0, this, [above] {
        if (above && above->isVisible())
            above->raise();
    });
}

void CDlgAlarmVideo::Show(int deviceId, int channel, int mainStream)
{
    // Every linked alarm brings the window to the front, not only the one
    // that shows it, and never takes the keyboard: the operator's typing and
    // clicks stay where they were meant to go.
    if (isHidden() || isMinimized()) {
        // Brought to the front only while the operator works in the client;
        // while another program has the keyboard the window comes up without
        // covering it and asks for the operator's attention instead.
        const bool clientActive = IsClientActive();
        if (m_host && clientActive)
            m_host->RestoreMainWindow();
        showNormal();
        if (clientActive)
            raise();
        else
            QApplication::alert(this);
    } else {
        BringToFrontSoon();
    }
    if (!m_page || m_page->FindCell(deviceId, channel, mainStream) >= 0)
        return;
    m_page->PlayInNextCell(deviceId, channel, mainStream);
    const int busy = m_page->CountBusyFirstCells();
    if (busy == 1) {
        m_page->ToggleMaximize();
        m_page->Maximize();
    } else if (busy > 1) {
        m_page->SetSplitMode(2);
    }
    if (m_host)
        m_host->SetAlarmVideoMode(true);
}

void CDlgAlarmVideo::OnTimer(UINT)
{
    if (theApp.GetAlarmCkClose() == 0 || !m_page)
        return;
    m_page->CloseTimedOutCells(theApp.GetAlarmCloseSec());
    if (m_page->CountBusyFirstCells() == 0 && isVisible())
        hide();
}

void CDlgAlarmVideo::reject()
{
    hide();
    if (m_page)
        m_page->CloseAllCells();
}

void CDlgAlarmVideo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    PlaceBottomRight();
    // The window manager adds its frame after the show: placed again then.
    QTimer::singleShot(150, this, [this] { PlaceBottomRight(); });
}

void CDlgAlarmVideo::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (m_host)
        m_host->SetAlarmVideoMode(false);
}

void CDlgAlarmVideo::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_page && m_page->Window())
        m_page->Window()->setGeometry(rect());
}

// The whole frame within the screen's work area, in its bottom-right corner.
void CDlgAlarmVideo::PlaceBottomRight()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const int x = area.right() + 1 - frame.width();
    const int y = area.bottom() + 1 - frame.height();
    move(std::max(area.left(), x), std::max(area.top(), y));
}
