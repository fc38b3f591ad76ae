/*
 * Runs one page of live video: a toolbar and sixteen cells, of which the layout shows some.
 * OnInitDialog makes both, and LayoutCells then places the cells from the strip, maximize and
 * split-mode state and from m_firstCell, the slot shown first; slot numbers wrap round at the end.
 * Toolbar and menu commands arrive in OnCommand and are run by m_commands, while SelectCell moves
 * the highlight and brings the toolbar into line. Channels reach a cell by request or through tree
 * polling, which a timer moves on through a list of channels.
 */
#include "client/video/CDlgPaneView.h"

#include "base/TickClock.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/IPreviewHost.h"
#include "client/video/CPVFrameWnd.h"
#include "client/video/ViewCommandIds.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>

#include <utility>

namespace {

struct ToolItem {
    int command;
    int caption; // 0: none
    int tip;     // 0: none
};

// The toolbar's controls in order (0 marks a separator). Captions and
// tooltips of the split buttons follow the cell menu's texts.
const ToolItem kToolItems[] = {
    {viewcmd::kSplitButton, 33071, 33071},
    {viewcmd::kSplit1, 33072, 16024},
    {viewcmd::kSplit4, 16025, 16025},
    {viewcmd::kSplit6, 16082, 16082},
    {viewcmd::kSplit8, 33073, 16083},
    {viewcmd::kSplit9, 33074, 16026},
    {viewcmd::kSplit16, 33069, 16027},
    {viewcmd::kPagePrevious, 33070, 16059},
    {viewcmd::kPageNext, 39509, 16060},
    {0, 0, 0},
    {viewcmd::kAspectButton, 39005, 39005},
    {0, 0, 0},
    {viewcmd::kPlayModeButton, 39510, 39508},
    {0, 0, 0},
    {viewcmd::kSnapshotButton, 16045, 16045},
    {viewcmd::kDeviceSnapshot, 33031, 33031},
    {0, 0, 0},
    {viewcmd::kSound, 33075, 16011},
    {viewcmd::kTalkButton, 33077, 16015},
    {0, 0, 0},
    {viewcmd::kStartButton, 33104, 33104},
    {viewcmd::kStopButton, 33105, 33105},
};

// Where each icon id's image sits in the toolbar's strip of images.
const std::pair<int, int> kToolImageIndex[] = {
    {viewcmd::kSplitButton, 0},     {viewcmd::kSplit1, 1},          {viewcmd::kSplit4, 2},
    {viewcmd::kSplit6, 3},          {viewcmd::kSplit8, 4},          {viewcmd::kSplit9, 5},
    {viewcmd::kSplit16, 6},         {viewcmd::kPagePrevious, 7},    {viewcmd::kPageNext, 8},
    {viewcmd::kAspectButton, 9},    {viewcmd::kPlayModeButton, 10}, {viewcmd::kSnapshotButton, 11},
    {viewcmd::kDeviceSnapshot, 12}, {viewcmd::kSound, 13},          {viewcmd::kTalkButton, 14},
    {viewcmd::kStartButton, 15},    {viewcmd::kStopButton, 16},     {viewcmd::kSoundOnIcon, 17},
    {viewcmd::kTalkOffIcon, 18},
};
constexpr int kToolImageWidth = 16, kToolImageHeight = 15;

// The buttons that strip mode hides; UpdateSplitButtons walks this list, so a new split button
// belongs here as well as in kToolItems.
const int kSplitCommands[] = {viewcmd::kSplit1, viewcmd::kSplit4, viewcmd::kSplit6,
                              viewcmd::kSplit8, viewcmd::kSplit9, viewcmd::kSplit16};

QString Text(int id)
{
    return QString::fromStdString(GetLangText(id));
}

// The command travels in the action's data, from which the menus' handlers read it back; the
// object name carries the same number. The caller may go on to make the returned action checkable.
QAction* MenuItem(QMenu* menu, int command, int textId)
{
    QAction* action = menu->addAction(Text(textId));
    action->setObjectName(QString::number(command));
    action->setData(command);
    return action;
}

} // namespace

CDlgPaneView::CDlgPaneView(const CClientModel& model, const CLiveMedia& media, int pageNumber, int embedded,
                           QWidget* parent)
    : QWidget(parent), m_model(model), m_media(media), m_embedded(embedded), m_pageNumber(pageNumber)
{
    setObjectName(QStringLiteral("CDlgPaneView"));
    const int64_t now = GetTime64();
    // Each slot starts from the present time, so a busy cell that got no stamp of its own is
    // measured by CloseTimedOutCells from the making of the page and not from zero.
    m_startTimes.fill(now);
}

CDlgPaneView::~CDlgPaneView()
{
    // The cells stop their players before the page goes.
    for (CPVFrameWnd*& cell : m_cells) {
        delete cell;
        cell = nullptr;
    }
}

// Modes 1 to 4 are square grids of mode times mode cells; 5 and 6 have one big cell with small
// ones beside and below it, 6 and 8 in all. An unknown mode gives 0, which outside strip mode
// makes IsCellVisible answer no for each slot.
int CDlgPaneView::CellCountOfMode(int mode)
{
    switch (mode) {
    case 1:
        return 1;
    case 2:
        return 4;
    case 3:
        return 9;
    case 4:
        return 16;
    case 5:
        return 6;
    case 6:
        return 8;
    default:
        return 0;
    }
}

void CDlgPaneView::OnInitDialog()
{
    // Slot 0 stands for the whole set; once it is filled a second call does nothing.
    if (m_cells[0])
        return;
    MakeToolbar();
    for (int i = 0; i < kCellCount; ++i) {
        auto* cell = new CPVFrameWnd(m_model, m_media, this, i, this);
        cell->setObjectName(QString("Cell%1").arg(100 + i));
        cell->hide();
        cell->SetNumberText(std::to_string(i + 1));
        cell->RefreshTitle();
        m_cells[i] = cell;
    }
    m_autoCloseTimer = startTimer(kAutoCloseMs);
    // These come last: UpdateSplitButtons looks up the actions MakeToolbar stored, and LayoutCells
    // tests only slot 0 before it uses all the cells.
    UpdateSplitButtons();
    LayoutCells();
}

// ---- Toolbar -------------------------------------------------------------------------------

void CDlgPaneView::MakeToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("PageToolbar"));
    m_toolImages.load(QString::fromStdString(theApp.GetProgramFolder() + "Theme/Common/toolbar_splitview.png"));
    // Without the images the buttons show their captions only.
    m_toolbar->setToolButtonStyle(m_toolImages.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(kToolImageWidth, kToolImageHeight));
    for (const ToolItem& item : kToolItems) {
        if (!item.command) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction* action = m_toolbar->addAction(item.caption ? Text(item.caption) : QString());
        action->setObjectName(QString::number(item.command));
        action->setData(item.command);
        action->setIcon(ToolImage(item.command));
        if (item.tip)
            action->setToolTip(Text(item.tip));
        connect(action, &QAction::triggered, this, [this, command = item.command] { OnCommand(command); });
        m_actions[item.command] = action;
    }
    // The drop-down menus: their items get the language texts.
    auto attach = [this](int command, QMenu* menu, QToolButton::ToolButtonPopupMode mode) {
        // The action must already be in m_actions, so attach is used only after the loop above.
        // One handler per menu serves its items through their data; 0, as a separator has, is
        // ignored.
        menu->setObjectName(QString("Menu%1").arg(command));
        connect(menu, &QMenu::triggered, this, [this](QAction* action) {
            if (action->data().toInt())
                OnCommand(action->data().toInt());
        });
        m_actions[command]->setMenu(menu);
        // The popup mode belongs to the button, not the action, so the button is fetched from the
        // toolbar. MenuButtonPopup keeps a click on the button as its own command beside the
        // arrow; InstantPopup opens the menu on any click.
        if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(m_actions[command])))
            button->setPopupMode(mode);
    };
    auto* split = new QMenu(this);
    MenuItem(split, viewcmd::kSplit1, 16024);
    MenuItem(split, viewcmd::kSplit4, 16025);
    MenuItem(split, viewcmd::kSplit9, 16026);
    MenuItem(split, viewcmd::kSplit16, 16027);
    attach(viewcmd::kSplitButton, split, QToolButton::MenuButtonPopup);
    auto* mode = new QMenu(this);
    // The marks are set each time the menu opens, since the mode is held by theApp and may have
    // changed since. Mode 1 marks smooth, any other value real time.
    connect(mode, &QMenu::aboutToShow, this, [mode] {
        for (QAction* action : mode->actions())
            action->setChecked(action->data().toInt() ==
                               (theApp.GetViewMode() == 1 ? viewcmd::kPlaySmooth : viewcmd::kPlayRealTime));
    });
    MenuItem(mode, viewcmd::kPlayRealTime, 39501)->setCheckable(true);
    MenuItem(mode, viewcmd::kPlaySmooth, 39502)->setCheckable(true);
    attach(viewcmd::kPlayModeButton, mode, QToolButton::InstantPopup);
    auto* ratio = new QMenu(this);
    connect(ratio, &QMenu::aboutToShow, this, [ratio] {
        const int size = theApp.GetViewSize();
        for (QAction* action : ratio->actions()) {
            const int id = action->data().toInt();
            // Sizes 0, 1 and 2 mark fill, 4:3 and 16:9; another value leaves all three unmarked.
            action->setChecked((id == viewcmd::kAspectFill && size == 0) || (id == viewcmd::kAspect4x3 && size == 1) ||
                               (id == viewcmd::kAspect16x9 && size == 2));
        }
    });
    MenuItem(ratio, viewcmd::kAspectFill, 39503)->setCheckable(true);
    MenuItem(ratio, viewcmd::kAspect4x3, 39504)->setCheckable(true);
    MenuItem(ratio, viewcmd::kAspect16x9, 39505)->setCheckable(true);
    attach(viewcmd::kAspectButton, ratio, QToolButton::InstantPopup);
    auto* snapshot = new QMenu(this);
    MenuItem(snapshot, viewcmd::kSnapshotButton, 16045);
    MenuItem(snapshot, viewcmd::kDeviceSnapshot, 33031);
    attach(viewcmd::kSnapshotButton, snapshot, QToolButton::MenuButtonPopup);
    auto* start = new QMenu(this);
    MenuItem(start, viewcmd::kReopenSelected, 33104);
    MenuItem(start, viewcmd::kReopenAll, 33106);
    attach(viewcmd::kStartButton, start, QToolButton::MenuButtonPopup);
    auto* stop = new QMenu(this);
    MenuItem(stop, viewcmd::kCloseSelected, 33105);
    MenuItem(stop, viewcmd::kCloseAll, 33107);
    stop->addSeparator();
    MenuItem(stop, viewcmd::kForgetSelected, 33108);
    MenuItem(stop, viewcmd::kForgetAll, 33109);
    attach(viewcmd::kStopButton, stop, QToolButton::MenuButtonPopup);
    // Enabled states follow the page as the menus open.
    for (QMenu* menu : {split, snapshot, start, stop})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // A separator has no command, so its id is 0 and it is passed over. The play mode and
            // aspect menus are not in this list: they set check marks instead.
            for (QAction* action : menu->actions())
                if (int id = action->data().toInt())
                    action->setEnabled(IsCommandEnabled(id));
        });

    // Hidden only as a button of its own; the command stays reachable in the snapshot button's
    // menu.
    m_actions[viewcmd::kDeviceSnapshot]->setVisible(false);
    if (theUIConfig.UI_OpenLiveViewSound == 0)
        m_actions[viewcmd::kSound]->setVisible(false);
    if (m_embedded)
        m_toolbar->hide();
}

QIcon CDlgPaneView::ToolImage(int icon) const
{
    for (const auto& [id, index] : kToolImageIndex) {
        if (id != icon)
            continue;
        // An image that would reach past the strip's end gives an empty icon. Sound, at index 13,
        // starts at 208 and needs a strip 224 wide.
        if ((index + 1) * kToolImageWidth > m_toolImages.width() || m_toolImages.height() < kToolImageHeight)
            return QIcon();
        return QIcon(m_toolImages.copy(index * kToolImageWidth, 0, kToolImageWidth, kToolImageHeight));
    }
    return QIcon();
}

QAction* CDlgPaneView::ToolAction(int command) const
{
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CDlgPaneView::SetToolIcon(int command, int icon)
{
    QAction* action = ToolAction(command);
    if (!action)
        return;
    if (command == viewcmd::kSound) {
        if (icon == m_soundIcon)
            return; // redrawn only on a change
        m_soundIcon = icon;
        const bool on = icon == viewcmd::kSoundOnIcon;
        action->setText(Text(on ? 33076 : 16011));
        action->setToolTip(Text(on ? 16012 : 16011));
        action->setProperty("icon", icon);
        action->setIcon(ToolImage(icon));
    } else if (action->property("icon").toInt() != icon) {
        action->setProperty("icon", icon);
        action->setIcon(ToolImage(icon));
    }
}

void CDlgPaneView::UpdateSoundButton(int on)
{
    SetToolIcon(viewcmd::kSound, on ? viewcmd::kSoundOnIcon : viewcmd::kSound);
}

void CDlgPaneView::UpdateSplitButtons()
{
    if (!m_toolbar)
        return;
    m_actions[viewcmd::kSplitButton]->setVisible(false);
    m_actions[viewcmd::kSplitButton]->setEnabled(!m_strip);
    // Paging has no use when all sixteen cells are in view, which is mode 4 without strip or
    // maximize; maximized, it steps from cell to cell.
    const bool scroll = m_strip || m_splitMode != 4 || m_maximized;
    m_actions[viewcmd::kPagePrevious]->setEnabled(scroll);
    m_actions[viewcmd::kPageNext]->setEnabled(scroll);
    for (int command : kSplitCommands)
        m_actions[command]->setVisible(!m_strip);
}

// Brings the buttons into line with the selected cell, and beyond the toolbar has the host follow
// that cell's vehicle and invalidate the camera pane. Needs a preview host in place whenever the
// page has a toolbar.
void CDlgPaneView::UpdateToolbar()
{
    if (!m_toolbar)
        return;
    IPreviewHost* host = GetPreviewHost();
    const bool select = !(host->HasStreetMap() && theUIConfig.select_vehicle_after_devicetree_select == 0);
    CPVFrameWnd* cell = GetSelectedCellWnd();
    const bool live = cell && cell->IsLive();
    m_actions[viewcmd::kSnapshotButton]->setEnabled(live);
    m_actions[viewcmd::kDeviceSnapshot]->setEnabled(live);
    m_actions[viewcmd::kTalkButton]->setEnabled(live);
    // Filled beforehand, so the talk button keeps its usual caption when no cell is selected.
    std::string voiceText = GetLangText(16015);
    const int voiceFlag = cell ? cell->GetVoiceButtonState(&voiceText) : 0;
    m_actions[viewcmd::kTalkButton]->setText(QString::fromStdString(voiceText));
    SetToolIcon(viewcmd::kTalkButton, voiceFlag ? viewcmd::kTalkButton : viewcmd::kTalkOffIcon);
    int deviceId = 0, channel = 0;
    if (cell && cell->GetShownChannel(&deviceId, &channel))
        host->SelectMonitorVehicle(deviceId, select);
    host->InvalidateCamPane();
    UpdateSoundButton(cell ? cell->IsSoundOn() : 0);
    // The snapshot and talk buttons are left out because they were set above by the live state,
    // and this loop would overwrite that; the split button follows UpdateSplitButtons.
    for (const auto& [command, action] : m_actions)
        if (command != viewcmd::kSnapshotButton && command != viewcmd::kDeviceSnapshot &&
            command != viewcmd::kTalkButton && command != viewcmd::kSplitButton)
            action->setEnabled(IsCommandEnabled(command));
}

bool CDlgPaneView::IsCommandEnabled(int command) const
{
    return m_commands.IsEnabled(command);
}

void CDlgPaneView::OnCommand(int command)
{
    m_commands.Run(command);
}

// ---- Cells, layout and selection -------------------------------------------------------------

CPVFrameWnd* CDlgPaneView::GetCell(int index) const
{
    return index >= 0 && index < kCellCount ? m_cells[index] : nullptr;
}

CPVFrameWnd* CDlgPaneView::GetSelectedCellWnd() const
{
    return GetCell(m_selected);
}

int CDlgPaneView::GetVisibleCellCount()
{
    return VisibleCellCount();
}

int CDlgPaneView::VisibleCellCount() const
{
    if (m_strip)
        return 4;
    if (m_maximized)
        return 1;
    return CellCountOfMode(m_splitMode);
}

// m_maximized plays no part here: ScrollCells needs to know whether a slot lies in the split
// layout underneath. In mode 3 with first cell 9 the slots are 9 to 15, 0 and 1.
int CDlgPaneView::IsCellVisible(int index) const
{
    // The cells the layout shows from the first cell on: its own count of
    // cells (6 and 8 for the big-cell modes), not the square of the mode.
    const int n = m_strip ? 4 : CellCountOfMode(m_splitMode);
    for (int i = 0; i < n; ++i)
        if (index == (m_firstCell + i) % kCellCount)
            return 1;
    return 0;
}

// Looks at slots 0 to 3, whatever is scrolled into view: the same four that PlayInNextCell
// searches.
int CDlgPaneView::CountBusyFirstCells()
{
    int busy = 0;
    for (int i = 0; i < 4; ++i)
        if (m_cells[i] && m_cells[i]->IsBusy())
            ++busy;
    return busy;
}

std::vector<int> CDlgPaneView::ShownCells() const
{
    std::vector<int> shown;
    for (int i = 0; i < kCellCount; ++i) {
        // Goes in display order. Maximized, each pass yields the selected slot, and the search in
        // the result keeps it from being listed sixteen times.
        const int index = m_maximized && !m_strip ? m_selected : (m_firstCell + i) % kCellCount;
        if (CPVFrameWnd* cell = GetCell(index);
            cell && !cell->isHidden() && std::find(shown.begin(), shown.end(), index) == shown.end())
            shown.push_back(index);
    }
    return shown;
}

void CDlgPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutCells();
}

void CDlgPaneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(127, 157, 185));
    // Qt draws the outline one pixel beyond the rectangle's size to the right and below; the
    // adjustment keeps it inside the page.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CDlgPaneView::PlaceCell(int index, int left, int top, int right, int bottom)
{
    // Callers pass first cell plus offset without wrapping it, so 9 + 8 lands in slot 1 here.
    CPVFrameWnd* cell = m_cells[index % kCellCount];
    // A page lower than its toolbar gives a bottom above the top, hence the floor of 0.
    cell->setGeometry(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    cell->show();
    cell->update();
}

void CDlgPaneView::HideCellsOutside(int count)
{
    m_visibleCount = count;
    const int b = m_firstCell;
    // Without a wrap the hidden slots lie on both sides of the shown run. With a wrap they form
    // one gap: count 9 and first cell 9 show 9 to 15, 0 and 1, so 2 to 8 are hidden. Count 16 from
    // 0 hides none.
    if (count + b < kCellCount) {
        for (int i = 0; i < b; ++i)
            m_cells[i]->hide();
        for (int i = count + b; i < kCellCount; ++i)
            m_cells[i]->hide();
    } else {
        for (int i = count + b - kCellCount; i < b; ++i)
            m_cells[i]->hide();
    }
}

// k is the number of small cells along a side. For k = 3 the big cell takes two thirds each way,
// cells 1 and 2 stand to its right and 3 to 5 run along the bottom, six in all; k = 4 makes eight.
// The right column ends at right, so it takes the pixels the division drops.
void CDlgPaneView::PlaceBigCells(int k, int left, int top, int right, int bottom)
{
    const int w = (right - left) / k, h = (bottom - top) / k;
    PlaceCell(m_firstCell, left, top, left + (k - 1) * w, top + (k - 1) * h);
    for (int m = 1; m <= k - 1; ++m)
        PlaceCell(m_firstCell + m, left + (k - 1) * w, top + (m - 1) * h, right, top + m * h);
    for (int m = 0; m < k; ++m)
        PlaceCell(m_firstCell + k + m, left + m * w, bottom - h, left + (m + 1) * w, bottom);
}

void CDlgPaneView::LayoutCells()
{
    if (!m_cells[0])
        return;
    // One pixel on each side is left for the frame that paintEvent draws.
    int left = 1, top = 1, right = width() - 1, bottom = height() - 1;
    if (!m_embedded && m_toolbar) {
        const int barHeight = m_toolbar->sizeHint().height();
        m_toolbar->setGeometry(left, top, std::max(right - left, 0), barHeight);
        m_toolbar->show();
        m_toolbar->update();
        top += barHeight;
    }
    // Strip mode is tested first and so wins over a maximized cell; ShownCells and
    // VisibleCellCount use the same order. The last cell runs to the bottom, taking the rows lost
    // in the division by 4.
    if (m_strip) {
        m_visibleCount = 4;
        const int h = (bottom - top) / 4;
        for (int i = 4; i < kCellCount; ++i)
            m_cells[(m_firstCell + i) % kCellCount]->hide();
        for (int i = 0; i < 4; ++i)
            PlaceCell(m_firstCell + i, left, top + i * h, right, i == 3 ? bottom : top + (i + 1) * h);
        return;
    }
    if (m_maximized) {
        for (int i = 0; i < kCellCount; ++i)
            if (i != m_selected)
                m_cells[i]->hide();
        if (m_selected >= 0)
            PlaceCell(m_selected, left, top, right, bottom - 1);
        return;
    }
    if (m_splitMode >= 1 && m_splitMode <= 4) {
        const int n = m_splitMode;
        HideCellsOutside(n * n);
        const int w = (right - left) / n, h = (bottom - top) / n;
        if (w == 0 || h == 0)
            return;
        // The last column and row run to the edge: 998 pixels in three columns give 332, 332 and
        // 334.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                PlaceCell(m_firstCell + n * i + j, left + j * w, top + i * h, j == n - 1 ? right : left + (j + 1) * w,
                          i == n - 1 ? bottom - 1 : top + (i + 1) * h);
    } else if (m_splitMode == 5) {
        HideCellsOutside(6);
        PlaceBigCells(3, left, top, right, bottom);
    } else if (m_splitMode == 6) {
        HideCellsOutside(8);
        PlaceBigCells(4, left, top, right, bottom);
    }
}

// A negative index drops the selection: the old highlight goes and the toolbar is set for no cell.
// Asked again for the slot already selected, it renews the highlight and the toolbar.
void CDlgPaneView::SelectCell(int index)
{
    GetPreviewHost()->SetAlarmVideoMode(m_embedded ? 1 : 0);
    if (QAction* sound = ToolAction(viewcmd::kSound))
        sound->setEnabled(!m_embedded);
    if (index == m_selected) {
        if (index < 0)
            return;
        if (CPVFrameWnd* cell = GetCell(index))
            cell->SetHighlight(1);
    } else {
        if (CPVFrameWnd* old = GetCell(m_selected))
            old->SetHighlight(0);
        m_selected = index;
        if (CPVFrameWnd* cell = GetCell(index))
            cell->SetHighlight(1);
    }
    UpdateToolbar();
}

void CDlgPaneView::SetSplitMode(int mode)
{
    m_splitMode = mode;
    m_firstCell = 0;
    m_maximized = 0;
    // The selection stays only on a cell the new layout shows.
    const int count = CellCountOfMode(mode);
    // m_firstCell is 0 by now, so the new layout shows slots 0 to count - 1. Going from sixteen
    // cells to four with slot 9 selected moves the selection to 0; slot 3 would stay selected.
    if (!(m_selected >= 0 && m_selected < count))
        SelectCell(0);
    UpdateScrollButtons();
    LayoutCells();
}

void CDlgPaneView::ToggleMaximize()
{
    if (m_strip)
        return;
    m_maximized = m_maximized ? 0 : 1;
    UpdateScrollButtons();
    LayoutCells();
}

// Goes one way only, so a repeated call does not undo it as ToggleMaximize would.
void CDlgPaneView::Maximize()
{
    if (m_maximized)
        return;
    m_maximized = 1;
    LayoutCells();
}

void CDlgPaneView::SetStripMode(int strip)
{
    // Set before IsCellVisible, which counts by it. Only state and buttons change here; the cells
    // move at the next LayoutCells.
    m_strip = strip;
    m_firstCell = 0;
    if (!IsCellVisible(m_selected))
        SelectCell(m_firstCell);
    UpdateSplitButtons();
}

void CDlgPaneView::ScrollCells(int forward)
{
    // The view moves on or back by the count of cells shown and wraps at sixteen. In mode 3 the
    // first cell goes from 0 to 9 and then to 2, as 18 is past the end; in strip mode it keeps to
    // 0, 4, 8 and 12.
    const int c = CellCountOfMode(m_splitMode);
    if (m_strip) {
        if (forward) {
            m_firstCell += 4;
            if (m_firstCell > 15)
                m_firstCell = 0;
        } else {
            m_firstCell -= 4;
            if (m_firstCell < 0)
                m_firstCell = 12;
        }
    } else if (m_maximized) {
        // Maximized, the step is one cell, and the split layout underneath is moved only when the
        // new cell falls outside it: in mode 2, from slot 3 forward, slot 4 is chosen and the
        // first cell goes from 0 to 4. Selection comes before LayoutCells, which shows the
        // selected cell.
        const int candidate =
            forward ? (m_selected + 1) % kCellCount : (m_selected <= 0 ? kCellCount - 1 : m_selected - 1);
        if (!IsCellVisible(candidate)) {
            m_firstCell += forward ? c : -c;
            if (m_firstCell > 15)
                m_firstCell -= 16;
            if (m_firstCell < 0)
                m_firstCell += 16;
        }
        SelectCell(candidate);
    } else {
        m_firstCell += forward ? c : -c;
        if (m_firstCell > 15)
            m_firstCell -= 16;
        if (m_firstCell < 0)
            m_firstCell += 16;
    }
    if (!IsCellVisible(m_selected))
        SelectCell(m_firstCell);
    LayoutCells();
}

void CDlgPaneView::SwapCells(int from, int to)
{
    if (!GetCell(from) || !GetCell(to) || from == to)
        return;
    // The cell windows change slots together with their start times, so CloseTimedOutCells goes on
    // measuring the right one. Each window is then given its new index and its number, counted
    // from 1.
    std::swap(m_cells[from], m_cells[to]);
    std::swap(m_startTimes[from], m_startTimes[to]);
    for (int index : {from, to}) {
        m_cells[index]->SetIndex(index);
        m_cells[index]->SetNumberText(std::to_string(index + 1));
        m_cells[index]->update();
    }
    LayoutCells();
    SelectCell(to);
}

// ---- Finding and starting channels --------------------------------------------------------------

int CDlgPaneView::FindCell(int deviceId, int channel, int mainStream, int* number) const
{
    // The number handed back counts from 1, so slot 0 gives 1; PlayInNextCell takes the one off
    // again.
    for (int i = 0; i < kCellCount; ++i) {
        if (m_cells[i] && m_cells[i]->IsPlayingLive(deviceId, channel, mainStream)) {
            if (number)
                *number = i + 1;
            return 1;
        }
    }
    return 0;
}

void CDlgPaneView::PlayInCell(int deviceId, int channel, int position)
{
    // position counts from the first cell shown. The double modulo brings negative sums into
    // range: -1 becomes 15, while 8 with first cell 9 gives 1.
    if (CPVFrameWnd* cell = GetCell(((position + m_firstCell) % kCellCount + kCellCount) % kCellCount))
        cell->StartLivePlay(deviceId, channel, 0);
}

void CDlgPaneView::PlayInSelectedCell(int deviceId, int channel, int mainStream)
{
    CPVFrameWnd* cell = GetSelectedCellWnd();
    if (!cell)
        return;
    if (cell->IsBusy())
        cell->Close();
    cell->StartLivePlay(deviceId, channel, mainStream);
}

int CDlgPaneView::PlayInFreeCell(int deviceId, int channel, int mainStream)
{
    CPVFrameWnd* selected = GetSelectedCellWnd();
    // The selected cell comes first if idle; else the first idle cell not hidden, in slot order.
    // Nothing playing is closed: 0 tells the caller that no cell was free.
    if (selected && !selected->IsBusy()) {
        selected->StartLivePlay(deviceId, channel, mainStream);
        m_startTimes[m_selected] = GetTime64();
        return 1;
    }
    for (int i = 0; i < kCellCount; ++i) {
        CPVFrameWnd* cell = m_cells[i];
        if (cell && !cell->isHidden() && !cell->IsBusy() && i != m_selected) {
            cell->StartLivePlay(deviceId, channel, mainStream);
            return 1;
        }
    }
    return 0;
}

void CDlgPaneView::PlayInNextCell(int deviceId, int channel, int mainStream)
{
    int number = 0;
    int target = -1;
    // A channel already playing is not started again; it only gets a fresh start time. Otherwise
    // the order is the idle selected cell, an idle one of slots 0 to 3, then one of those four in
    // turn.
    if (FindCell(deviceId, channel, mainStream, &number)) {
        target = number - 1;
    } else {
        CPVFrameWnd* selected = GetSelectedCellWnd();
        if (selected && !selected->IsBusy()) {
            target = m_selected;
        } else {
            for (int i = 0; i < 4 && target < 0; ++i)
                if (!m_cells[i]->IsBusy())
                    target = i;
            if (target < 0) {
                // All four are busy, so the one whose turn it is gives way; the turn goes round
                // slots 0 to 3 and replaces them evenly.
                target = m_roundRobin;
                m_cells[target]->Close();
                m_roundRobin = (m_roundRobin + 1) % 4;
            }
        }
        m_cells[target]->StartLivePlay(deviceId, channel, mainStream);
    }
    m_startTimes[target] = GetTime64();
}

void CDlgPaneView::CloseTimedOutCells(int limitSeconds)
{
    // Every busy cell is checked: PlayInNextCell may have used any of them.
    const int64_t now = GetTime64();
    for (int i = 0; i < kCellCount; ++i)
        if (m_cells[i] && m_cells[i]->IsBusy() && now - m_startTimes[i] > limitSeconds)
            m_cells[i]->Close();
}

// The cell at index keeps the channel, and so does a cell that is playing live.
void CDlgPaneView::ForgetChannelInOtherCells(int index, int deviceId, int channel)
{
    for (int i = 0; i < kCellCount; ++i) {
        if (i == index || !m_cells[i])
            continue;
        int remembered = 0, rememberedChannel = 0;
        m_cells[i]->GetRememberedChannel(&remembered, &rememberedChannel);
        if (remembered == deviceId && rememberedChannel == channel && !m_cells[i]->IsLive())
            m_cells[i]->ForgetIfChannel(deviceId, channel);
    }
}

void CDlgPaneView::StopChannel(int deviceId, int channel)
{
    for (CPVFrameWnd* cell : m_cells) {
        if (cell && cell->IsBusy() && cell->IsPlayingLive(deviceId, channel, 0)) {
            // Forgotten as well as closed, so the cell no longer holds the channel; CloseAllCells
            // only closes.
            cell->CloseLive();
            cell->Forget();
        }
    }
}

int CDlgPaneView::PlayRecordInSelectedCell(const void* record)
{
    // A cell does not play stored records: nothing is asked of it.
    (void)record;
    UpdateToolbar();
    return 0;
}

// ---- Titles and marks ---------------------------------------------------------------------------

void CDlgPaneView::RefreshChannelTitle(int deviceId, int channel)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    // Without the device there is no name to build a title from, so the old titles stay.
    if (!device)
        return;
    for (CPVFrameWnd* cell : m_cells) {
        if (cell && cell->IsBusy() && cell->IsPlayingLive(deviceId, channel, 0)) {
            cell->SetTitle(device->GetName() + " - " + device->GetChannelName(channel) + " ");
            cell->update();
        }
    }
}

void CDlgPaneView::SetDeviceCellTitle(int deviceId, const std::string& text)
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell && cell->IsLiveDevice(deviceId))
            cell->SetTitleTip(text);
}

std::string CDlgPaneView::GetSelectedCellTitle() const
{
    CPVFrameWnd* cell = GetSelectedCellWnd();
    return cell ? cell->GetTitleTip() : std::string();
}

int CDlgPaneView::IsChannelPlaying(int deviceId, int channel, int mainStream) const
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell && cell->IsPlaying(deviceId, channel, mainStream))
            return 1;
    return 0;
}

void CDlgPaneView::SetMonitorMark(int deviceId, int channel, int flag)
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->SetMonitorMark(deviceId, channel, flag);
}

void CDlgPaneView::RevalidateCells()
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->RevalidateChannel();
}

// ---- Group polling relays -------------------------------------------------------------------------

bool CDlgPaneView::IsGroupPolled(const std::string& name) const
{
    // The group name alone is not enough; the cell must be in polling mode as well.
    for (CPVFrameWnd* cell : m_cells)
        if (cell && cell->GetMode() == CPVFrameWnd::kPolling && cell->GetGroupName() == name)
            return true;
    return false;
}

void CDlgPaneView::StopGroupPolling(const std::string& name)
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell && cell->GetMode() == CPVFrameWnd::kPolling && cell->GetGroupName() == name)
            cell->StopPollingMode();
}

void CDlgPaneView::OnGroupChannelAdded(const _tagPollEntry& entry, const std::string& name)
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->OnGroupChannelAdded(entry, name);
}

void CDlgPaneView::OnGroupChannelRemoved(int index, const std::string& name)
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->OnGroupChannelRemoved(index, name);
}

void CDlgPaneView::StopEmptyGroupPolling()
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->StopIfGroupEmpty();
}

// ---- Operations on all cells ------------------------------------------------------------------------

void CDlgPaneView::SetVolumeAll(int volume)
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->SetVolume(volume);
}

void CDlgPaneView::SoundOffAll()
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->SoundOff();
    UpdateSoundButton(0);
}

void CDlgPaneView::ApplyDisplayModeAll()
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->LivePlayer().ApplyPlayMode();
}

void CDlgPaneView::ApplyDisplayRatioAll()
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->SetAspect(-1);
}

void CDlgPaneView::ApplyDelayAll()
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell)
            cell->ApplyDelay();
}

void CDlgPaneView::CloseAllCells()
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell && cell->IsBusy())
            cell->Close();
}

void CDlgPaneView::ResetIdleTimers()
{
    for (CPVFrameWnd* cell : m_cells)
        if (cell && cell->IsLive())
            cell->LivePlayer().ResetStartTick();
}

// ---- Tree polling and timers ------------------------------------------------------------------------

void CDlgPaneView::StartTreePolling(int groupId)
{
    // A running poll ends first, even if the new group turns out unknown or without channels; the
    // list is rebuilt from empty.
    StopTreePolling();
    m_treeList.clear();
    m_treePosition = 0;
    CVMgrDevice::DeviceInfoMap devices;
    if (groupId < 0) {
        m_model.devices.GetVideoDevices(&devices);
    } else {
        _tagDeviceGroup record{};
        CVMgrDevice::GroupInfoMap descendants;
        if (!m_model.devices.GetGroupWithChildren(groupId, &record, &descendants))
            return;
        m_model.devices.GetVideoDevicesOfGroups(groupId, descendants, &devices);
    }
    for (const auto& [id, info] : devices) { // ascending device id
        CVDvsDevice* device = m_model.devices.FindDevice(id);
        // A device the model does not find adds nothing. Device 7 with two channels and device 9
        // with one give (7,0), (7,1) and (9,0).
        const int channels = device ? device->GetChannelCount() : 0;
        for (int c = 0; c < channels; ++c)
            m_treeList.push_back({id, c});
    }
    if (m_treeList.empty())
        return;
    m_treePolling = 1;
    StartTreeTimer();
    FillTreePollingCells();
}

void CDlgPaneView::StartTreeTimer()
{
    if (m_treeTimer)
        killTimer(m_treeTimer);
    // The setting is read anew at each round, so a change takes effect from the next one. A value
    // of 0 or less becomes 1, a period of 1000 milliseconds.
    m_treeTimerMs = std::max(theApp.GetPolling(), 1) * 1000;
    m_treeTimer = startTimer(m_treeTimerMs);
}

void CDlgPaneView::FillTreePollingCells()
{
    // Each round closes the busy cells and takes up to m_visibleCount channels on from
    // m_treePosition. Ten channels in four cells run 0 to 3, 4 to 7 and 8 to 9, with two cells
    // left idle in the last round. m_visibleCount comes from the last strip or split layout;
    // maximizing does not change it.
    CloseAllCells();
    for (int i = 0; i < m_visibleCount && m_treePosition < m_treeList.size(); ++i) {
        const _tagPollEntry entry = m_treeList[m_treePosition++];
        if (CPVFrameWnd* cell = m_cells[(m_firstCell + i) % kCellCount])
            cell->StartLivePlay(entry.deviceId, entry.channel, 0);
    }
}

void CDlgPaneView::StopTreePolling()
{
    // Ends the timer and the polling mark only; channels already playing in the cells go on.
    if (m_treeTimer)
        killTimer(m_treeTimer);
    // Clearing the id keeps a later call from killing a timer number that Qt may have given out
    // again.
    m_treeTimer = 0;
    m_treeTimerMs = 0;
    m_treePolling = 0;
}

void CDlgPaneView::OnTimer(int id)
{
    if (id == kTimerAutoClose) {
        // Polling replaces the cells' channels itself, so the automatic close rests while it runs.
        if (m_treePolling)
            return;
        const DWORD limit = static_cast<DWORD>(std::max(theApp.GetVideoCloseLiveView(), 0)) * 1000u;
        for (CPVFrameWnd* cell : m_cells)
            if (cell)
                cell->CheckAutoClose(limit);
    } else if (id == kTimerTreePolling) {
        if (!m_treePolling)
            return;
        // The list starts over only at the next tick, so its last part gets a full round.
        if (m_treePosition >= m_treeList.size())
            m_treePosition = 0;
        FillTreePollingCells();
        StartTreeTimer();
    }
}

void CDlgPaneView::timerEvent(QTimerEvent* event)
{
    // Qt's timer numbers may change with each StartTreeTimer, so they are turned into the page's
    // fixed ids here.
    if (event->timerId() == m_autoCloseTimer)
        OnTimer(kTimerAutoClose);
    else if (event->timerId() == m_treeTimer)
        OnTimer(kTimerTreePolling);
}

// ---- Requests for the selected cell ---------------------------------------------------------------------

void CDlgPaneView::SendPtzCommand(int action, int value, int speed)
{
    CPVFrameWnd* cell = GetSelectedCellWnd();
    int deviceId = 0, channel = 0;
    // Needs a busy selected cell that can name its channel, and below a device the model knows;
    // else the command is dropped silently.
    if (!cell || !cell->IsBusy() || !cell->GetShownChannel(&deviceId, &channel))
        return;
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device)
        return;
    // Speed is handed on ahead of value, the reverse of this method's parameters.
    GetPreviewHost()->SendPtz(device->GetIdno(), channel, action, speed, value);
}

int CDlgPaneView::SetSelectedCellColorValue(int brightness, int contrast, int hue, int saturation)
{
    (void)brightness, (void)contrast, (void)hue, (void)saturation;
    CPVFrameWnd* cell = GetSelectedCellWnd();
    int deviceId = 0, channel = 0;
    // 1 only when a busy cell is selected and can name its channel.
    return cell && cell->IsBusy() && cell->GetShownChannel(&deviceId, &channel) ? 1 : 0;
}
