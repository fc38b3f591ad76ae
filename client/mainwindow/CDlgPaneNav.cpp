/*
 * Stacks a tab strip, four pages sharing one rectangle, a splitter and a camera pane into one
 * navigation column, and wraps that column in a frame one pixel wide. Tab clicks go through
 * OnCommand to SelectTab, which changes visibility only. Resizes, splitter drags and the camera
 * toggle all end in RecalcLayout, which recomputes every rectangle from the current width, the
 * expanded flag and the wanted camera height. The strip, pages and splitter must therefore exist
 * before the first layout, which the constructor runs last.
 */
#include "client/mainwindow/CDlgPaneNav.h"

#include "client/controls/CCxToolbar.h"
#include "client/controls/CSplitterControl.h"
#include "client/controls/ColorRef.h"
#include "client/core/CUIConfig.h"
#include "client/core/LangTexts.h"
#include "client/mainwindow/CommandIcons.h"
#include "client/services/CMainServices.h"
#include "client/treepane/CDlgPaneDev.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {

QString Text(int id)
{
    return QString::fromStdString(GetLangText(id));
}

// Lets an empty service slot pass as null, so the constructor can fill each page slot without
// testing it first.
QWidget* PaneWindow(IPaneWindow* pane)
{
    return pane ? pane->Window() : nullptr;
}

} // namespace

CDlgPaneNav::CDlgPaneNav(IDevPaneOwner* owner, const CClientModel& model, const CMainServices* services,
                         int cameraExpanded, QWidget* parent)
    : QWidget(parent), m_services(services), m_camExpanded(cameraExpanded != 0)
{
    setObjectName("CDlgPaneNav");
    CreateToolBar();
    m_kitFrame = new CXTPFrame(this);
    m_kitFrame->setObjectName(QString::number(kKitFrameId));
    m_kitFrame->setGeometry(rect());
    m_kitFrame->hide();
    m_paneDev = new CDlgPaneDev(owner, model, services, this);
    m_channelGroups.Fill(PaneWindow(services ? services->channelGroups : nullptr), this, "CDlgPaneChannelGroup");
    m_mapMarks.Fill(PaneWindow(services ? services->mapMarks : nullptr), this, "CDlgPaneMyMapInfo");
    m_alarmPane.Fill(services && services->alarmPane ? services->alarmPane->Window() : nullptr, this, "CDlgPaneAlarm");
    m_camera.Fill(PaneWindow(services ? services->cameraPane : nullptr), this, "CDlgPaneCam");
    m_bcast.Fill(PaneWindow(services ? services->broadcastPane : nullptr), this, "CDlgPaneBcast");
    m_bcast.Get()->hide();
    for (int tab = 1; tab < 4; ++tab)
        GetPage(tab)->hide();
    m_paneDev->show();
    m_camera.Get()->show();
    m_camSplitter = new CSplitterControl(this);
    m_camSplitter->Create(0, QRect(0, 0, 100, 10), this, kCamSplitterId);
    m_camSplitter->SetOnMoved([this](int delta) { OnCamSplitterMoved(delta); });
    // A placeholder range; RecalcLayout sets the real one whenever the splitter is visible.
    m_camSplitter->SetRange(50, 50);
    RecalcLayout();
}

// Deletes the panes while this object's members are still alive. The strip and the splitter are
// left to the QWidget base, which deletes remaining children only after the members are gone.
CDlgPaneNav::~CDlgPaneNav()
{
    delete m_paneDev;
    m_paneDev = nullptr;
    m_camera.Release();
    m_bcast.Release();
    delete m_kitFrame;
    m_kitFrame = nullptr;
    m_channelGroups.Release();
    m_mapMarks.Release();
    m_alarmPane.Release();
}

void CDlgPaneNav::CreateToolBar()
{
    // The tab strip: one button per page command, laid out left to right
    // (a strip never hides a tab in an overflow menu).
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QString::number(kToolBarId));
    auto* row = new QHBoxLayout(m_toolBar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    const int texts[4] = {66006, 66007, 69100, 80083};
    // Read once, at construction. A hidden tab still gets its action and button, so the index
    // stays the same across the commands, actions, buttons and pages.
    const bool shown[4] = {true, true, theUIConfig.map_hide_all == 0, theUIConfig.UI_DevTreeControl_AlarmClassify != 0};
    for (int tab = 0; tab < 4; ++tab) {
        auto* action = new QAction(MakeCommandIcon(kTabCommands[tab]), Text(texts[tab]), this);
        action->setObjectName(QString::number(kTabCommands[tab]));
        action->setCheckable(true);
        action->setToolTip(Text(texts[tab]));
        action->setStatusTip(Text(texts[tab]));
        action->setVisible(shown[tab]);
        connect(action, &QAction::triggered, this, [this, tab] { OnCommand(kTabCommands[tab]); });
        m_tabActions[tab] = action;
        auto* button = new QToolButton(m_toolBar);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 15));
        // The device tree and channel group tabs show icon and caption.
        button->setToolButtonStyle(tab < 2 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        button->setVisible(shown[tab]);
        row->addWidget(button);
        m_tabButtons[tab] = button;
    }
    row->addStretch(1);
    m_tabActions[0]->setChecked(true);
}

QWidget* CDlgPaneNav::GetPage(int tab) const
{
    switch (tab) {
    case 0:
        return m_paneDev;
    case 1:
        return m_channelGroups.Get();
    case 2:
        return m_mapMarks.Get();
    case 3:
        return m_alarmPane.Get();
    default:
        return nullptr;
    }
}

QAction* CDlgPaneNav::GetTabAction(int tab) const
{
    return tab >= 0 && tab < 4 ? m_tabActions[tab] : nullptr;
}

// An index outside 0 to 3 leaves the current tab as it is. Setting the check marks here does not
// emit triggered, so OnCommand is not entered again.
void CDlgPaneNav::SelectTab(int tab)
{
    if (tab < 0 || tab > 3)
        return;
    for (int i = 0; i < 4; ++i) {
        if (QWidget* page = GetPage(i))
            page->setVisible(i == tab);
        // A click on the current tab has already toggled its checkable action off; this checks it
        // again, so one tab always stays marked.
        m_tabActions[i]->setChecked(i == tab);
    }
    m_tab = tab;
}

// A command missing from the tab table changes nothing.
void CDlgPaneNav::OnCommand(int command)
{
    for (int tab = 0; tab < 4; ++tab) {
        if (kTabCommands[tab] == command)
            SelectTab(tab);
    }
}

void CDlgPaneNav::ToggleCamPane()
{
    m_camExpanded = !m_camExpanded;
    RecalcLayout();
}

// A null rectangle, such as a default-constructed one, repaints the whole camera pane.
void CDlgPaneNav::InvalidateCamPane(const QRect& rect, bool)
{
    if (QWidget* camera = m_camera.Get())
        rect.isNull() ? camera->update() : camera->update(rect);
}

void CDlgPaneNav::RecalcLayout()
{
    if (!m_toolBar)
        return;
    // Must precede the size hint below, because the button styles it chooses can change the
    // strip's height.
    FitTabCaptions();
    const int barHeight = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, 0, width(), barHeight);
    m_geometry = ComputeNavPaneLayout(rect(), barHeight, m_camExpanded, m_camHeight);
    for (int tab = 0; tab < 4; ++tab) {
        // Hidden pages are placed too, so SelectTab needs no new layout.
        if (QWidget* page = GetPage(tab))
            page->setGeometry(m_geometry.pages);
    }
    if (QWidget* camera = m_camera.Get())
        camera->setGeometry(m_geometry.camera);
    m_camSplitter->setGeometry(m_geometry.splitter);
    m_camSplitter->setVisible(m_geometry.splitterVisible);
    if (m_geometry.splitterVisible)
        m_camSplitter->SetRange(m_geometry.range.before, m_geometry.range.after);
}

// The captions of the device tree and channel group tabs show while the
// strip has room for them whole; a narrower pane drops the channel groups'
// caption first, then the device tree's (each keeps its icon and tooltip),
// rather than cutting them.
void CDlgPaneNav::FitTabCaptions()
{
    // Starts again from full captions, so a pane that has grown wider gets them back.
    for (int tab = 0; tab < 2; ++tab)
        if (m_tabButtons[tab])
            m_tabButtons[tab]->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // For example, if the strip needs 260 pixels with both captions and 200 without the channel
    // groups' one, a width of 210 drops that caption, then stops at tab 0 because 200 fits.
    for (int tab = 1; tab >= 0; --tab) {
        // A style change only schedules a new layout; without activating it here, the size hint
        // could still be that of the previous style.
        m_toolBar->layout()->activate();
        if (m_toolBar->sizeHint().width() <= width() || !m_tabButtons[tab])
            break;
        m_tabButtons[tab]->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

void CDlgPaneNav::OnCamSplitterMoved(int delta)
{
    // A positive delta shrinks the camera pane: a height of 200 with a delta of 30 becomes 170,
    // and a delta of 250 stops at 0.
    m_camHeight = std::max(m_camHeight - delta, 0);
    RecalcLayout();
    repaint();
}

void CDlgPaneNav::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

// ---- CDlgControl --------------------------------------------------------------------

CDlgControl::CDlgControl(IDevPaneOwner* owner, const CClientModel& model, const CMainServices* services,
                         int cameraExpanded, QWidget* parent)
    : QWidget(parent), m_paneNav(new CDlgPaneNav(owner, model, services, cameraExpanded, this))
{
    setObjectName("CDlgControl");
}

CDlgControl::~CDlgControl()
{
    delete m_paneNav;
    m_paneNav = nullptr;
}

void CDlgControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Leaves one pixel free on each side, where paintEvent draws the frame; a child covering it
    // would hide the line.
    if (m_paneNav)
        m_paneNav->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void CDlgControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(127, 157, 185));
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle's width and height.
    // For a widget 200 wide, the reduced width of 199 puts the right edge on column 199, the last
    // visible one.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
