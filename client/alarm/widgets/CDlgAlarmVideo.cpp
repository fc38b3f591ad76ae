#include "client/alarm/widgets/CDlgAlarmVideo.h"

#include "client/alarm/widgets/AlarmTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/core/CZuqClientApp.h"
#include "client/services/IPreviewPane.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

CDlgAlarmVideo::CDlgAlarmVideo(std::unique_ptr<IAlarmVideoPage> page, IAlarmVideoHost* host, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_page(std::move(page)), m_host(host), m_timers([this](UINT id) { OnTimer(id); })
{
    setObjectName("162");
    setWindowTitle(LangQ(39690));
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
    connect(m_pump, &QTimer::timeout, this, [this] { m_timers.Poll(); });
    m_pump->start();
}

CDlgAlarmVideo::~CDlgAlarmVideo()
{
    m_pump->stop();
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
    // Every linked alarm brings the window to the front, not only the one
    // that shows it. It takes the keyboard only from the main window (or
    // when no window of the client has it): a dialog or another window the
    // operator types in keeps it.
    QWidget* active = QApplication::activeWindow();
    const bool keepFocus = active && active != this && active != parentWidget();
    if (isHidden() || isMinimized()) {
        if (m_host)
            m_host->RestoreMainWindow();
        setAttribute(Qt::WA_ShowWithoutActivating, keepFocus);
        showNormal();
    }
    raise();
    if (!keepFocus)
        activateWindow();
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
