/*
 * Shows what the device model holds about devices: a two-column pane that follows one selected
 * device, and modal windows that list damaged devices or disk alarms, sum up a group and explain
 * the tree's images. The texts come from the devinfo functions; the code here lays them out in
 * widgets. The pane is filled whole when a device is selected and then updated row by row, but
 * only for records of the device whose id it last stored. The group summary opens the lists on a
 * click, whereas the lists and the summary read the model once, when they are built.
 */
#include "client/treepane/CDlgPopDevInfo.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/export/CExportData.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/DevInfoRows.h"

#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The rows' settings as the client's settings files hold them now.
devinfo::Settings InfoSettings()
{
    // Built anew for each caller, so a changed setting takes effect the next time values are
    // worked out. The speed is formatted through a callback, which leaves the unit and wording to
    // the application object.
    devinfo::Settings settings;
    settings.speedText = [](int16_t speed) { return theApp.FormatSpeed(speed); };
    settings.alarmRows = theUIConfig.label_client_control != 0;
    settings.hiddenAlarmImages = theUIConfig.UI_DevTreeControl_DevTreeNoDispAlarmImage;
    return settings;
}

constexpr int kExportCommand = 32940;

// The hook lives in a function-local static, so it exists from the first call on, whichever of the
// setter and the export comes first. An empty hook means the normal export.
ListExportHook& ExportHook()
{
    static ListExportHook hook;
    return hook;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Sizes the dialog and centres it on the parent's top-level window, else on the screen, else on a
// fixed 1280 x 800 area. For that last area the centre is (639, 399), so a 750 x 500 dialog goes
// to (264, 149).
void CentreOn(QWidget* dialog, QWidget* parent, int width, int height)
{
    dialog->resize(width, height);
    const QRect area = parent ? parent->window()->geometry()
                              : (dialog->screen() ? dialog->screen()->availableGeometry() : QRect(0, 0, 1280, 800));
    dialog->move(area.center() - QPoint(width / 2, height / 2));
}

QTreeWidget* MakeReportList(QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("ctl1353"));
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    // Lets the view take one row's height for all rows instead of measuring each; it holds only
    // while no row needs to be taller than the others.
    list->setUniformRowHeights(true);
    list->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d8d8d8; }"));
    return list;
}

} // namespace

// ---- The device information pane ---------------------------------------------------

CDlgPaneDevInfo::CDlgPaneDevInfo(const IFormatLookup& lookup, QWidget* parent)
    : QWidget(parent), m_lookup(lookup), m_list(MakeReportList(this))
{
    setObjectName(QStringLiteral("CDlgPaneDevInfo"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({LangText(80116), LangText(80117)});
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 125);
    // The last two rows, 15 and 16, hold the alarm and the alarm lamp and exist only with this
    // setting on. Rows are made once, here; the later writers test the same setting.
    const int rows = theUIConfig.label_client_control ? devinfo::kRowCount : devinfo::kRowCount - 2;
    for (int row = 0; row < rows; ++row)
        new QTreeWidgetItem(m_list, {LangText(devinfo::kRowLabels[static_cast<size_t>(row)]), QString()});
    // The labels are never cut: the first column is as wide as the widest.
    m_list->resizeColumnToContents(0);
    m_list->setColumnWidth(0, std::max(80, m_list->columnWidth(0)));
}

void CDlgPaneDevInfo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_list->setGeometry(rect());
}

QString CDlgPaneDevInfo::ValueText(int row) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(1) : QString();
}

// A row the list does not have is skipped without an error, so callers may write past the rows
// that were built, as clearing the pane does when the two alarm rows are absent.
void CDlgPaneDevInfo::SetValue(int row, const std::string& text)
{
    // A value wider than the column (a time, a name, an alarm in a narrow
    // navigation column) is elided; its tooltip shows it whole.
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        item->setText(1, Q(text));
        item->setToolTip(1, Q(text));
    }
}

// Fills every row from the device and remembers its id, which decides whose later updates are
// accepted. Null empties the values but keeps the labels.
void CDlgPaneDevInfo::ShowDevice(CVDvsDevice* device)
{
    if (!device) {
        for (int row = 0; row < devinfo::kRowCount; ++row)
            SetValue(row, std::string());
        // With the id reset, status and alarm updates of the device shown before no longer reach
        // the emptied rows.
        m_deviceId = -1;
        return;
    }
    const devinfo::Values values = devinfo::DeviceValues(*device, m_lookup, InfoSettings());
    const int rows = theUIConfig.label_client_control ? devinfo::kRowCount : devinfo::kRowCount - 2;
    for (int row = 0; row < rows; ++row)
        SetValue(row, values[static_cast<size_t>(row)]);
    m_deviceId = device->GetId();
}

void CDlgPaneDevInfo::UpdateStatus(CVDvsDevice* device, const _IDNVehicleRunning& record)
{
    if (!device || device->GetId() != m_deviceId)
        return;
    const uint32_t status1 = rec::Get<uint32_t>(&record, rec::kRunGps + rec::kGpsStatus1);
    // Bit 0 of the first status word decides whether the record replaces the shown values, unless
    // the setting is 0, which lets each record through. With the setting on, a status of 3
    // refreshes the rows, while 2 leaves the old values and moves only the time in row 14.
    if (theUIConfig.position_display_lastvaliddata == 0 || (status1 & 1)) {
        devinfo::Values values;
        devinfo::StatusValues(record, InfoSettings(), &values);
        // Only rows 9 to 13 are taken from the record; the rows before them keep what ShowDevice
        // wrote.
        for (int row = 9; row <= 13; ++row)
            SetValue(row, values[static_cast<size_t>(row)]);
        // The time is read from the device, not from the record, so it shows what the device holds
        // at the moment of this call.
        SetValue(14, devinfo::StatusTimeText(*device));
        if (theUIConfig.label_client_control) {
            SetValue(15, devinfo::AlarmValue(*device, m_lookup));
            SetValue(16, devinfo::AlarmLampValue(record));
        }
    } else {
        SetValue(14, devinfo::StatusTimeText(*device));
    }
}

void CDlgPaneDevInfo::UpdateAlarmAddress(CVDvsDevice* device)
{
    if (theUIConfig.label_client_control && device && device->GetId() == m_deviceId)
        SetValue(15, devinfo::AlarmValue(*device, m_lookup));
}

// The channel plays no part: selecting a channel shows its device's values, and a selection
// without a device empties the pane.
void CDlgPaneDevInfo::OnDeviceSelected(CVDvsDevice* device, int channel)
{
    (void)channel;
    ShowDevice(device);
}

// ---- The damaged-device and disk-alarm lists ------------------------------------------

void SetListExportHook(ListExportHook hook)
{
    ExportHook() = std::move(hook);
}

// The rows are copied from the model once and the model is not kept, so an open list does not
// follow later changes.
CDlgPopDevInfo::CDlgPopDevInfo(CVMgrDevice& model, int groupId, bool diskAlarm, QWidget* parent)
    : QDialog(parent), m_groupId(groupId), m_diskAlarm(diskAlarm), m_list(new CXListCtrl(this)),
      m_export(new QPushButton(LangText(35016), this))
{
    setObjectName(diskAlarm ? QStringLiteral("CDlgPopDiskAlarmDevInfo") : QStringLiteral("CDlgPopDevInfo"));
    setWindowTitle(LangText(diskAlarm ? 80138 : 80084));
    m_list->setObjectName(QStringLiteral("ctl1353"));
    // Filled once: the list sorts on a title's click.
    m_list->SetSortable(true);
    m_export->setObjectName(QStringLiteral("ctl1230"));
    std::vector<devinfo::ListRow> rows;
    if (!diskAlarm) {
        m_list->InsertColumn(0, LangText(80003), CXListCtrl::LVCFMT_LEFT, 70);
        m_list->InsertColumn(1, LangText(39784), CXListCtrl::LVCFMT_LEFT, 110);
        m_list->InsertColumn(2, LangText(39789), CXListCtrl::LVCFMT_LEFT, 140);
        m_list->InsertColumn(3, LangText(80094), CXListCtrl::LVCFMT_LEFT, 140);
        // Columns 4 and 5 carry row data that is not for the operator, hence no title and no
        // width. The fill loop below writes by position, so the order of the columns must match
        // that of the rows' texts.
        m_list->InsertColumn(4, QString(), CXListCtrl::LVCFMT_LEFT, 0);
        m_list->InsertColumn(5, QString(), CXListCtrl::LVCFMT_LEFT, 0);
        m_list->SetHiddenColumns(4, 5);
        rows = devinfo::DamagedRows(model, groupId);
    } else {
        m_list->InsertColumn(0, LangText(80003), CXListCtrl::LVCFMT_LEFT, 70);
        m_list->InsertColumn(1, LangText(39784), CXListCtrl::LVCFMT_LEFT, 110);
        m_list->InsertColumn(2, LangText(39789), CXListCtrl::LVCFMT_LEFT, 140);
        m_list->InsertColumn(3, LangText(20012), CXListCtrl::LVCFMT_LEFT, 60);
        m_list->InsertColumn(4, LangText(20001), CXListCtrl::LVCFMT_LEFT, 140);
        m_list->InsertColumn(5, LangText(20002), CXListCtrl::LVCFMT_LEFT, 300);
        m_list->InsertColumn(6, QString(), CXListCtrl::LVCFMT_LEFT, 0);
        m_list->InsertColumn(7, QString(), CXListCtrl::LVCFMT_LEFT, 0);
        m_list->SetHiddenColumns(6, 7);
        rows = devinfo::DiskAlarmRows(model, groupId, InfoSettings());
    }
    // Painting is held back during the fill so that a long list is not redrawn for each cell; it
    // must be switched on again afterwards.
    m_list->setUpdatesEnabled(false);
    for (const devinfo::ListRow& row : rows) {
        // Inserting the row sets column 0, so the loop starts at 1. The returned index, not a
        // counter, says which row gets the other cells.
        const int index = m_list->InsertItem(m_list->GetItemCount(), Q(row.columns[0]));
        for (size_t c = 1; c < row.columns.size(); ++c)
            m_list->SetItemText(index, static_cast<int>(c), Q(row.columns[c]));
    }
    m_list->setUpdatesEnabled(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this] { OnListRClick(); });
    connect(m_export, &QPushButton::clicked, this, [this] { Export(); });
    CentreOn(this, parent, 750, 500);
}

// The list ends 35 pixels above the bottom edge and the button starts 30 above it. At a height of
// 500 the list covers 5 to 465 and the button 470 to 495.
void CDlgPopDevInfo::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_list->setGeometry(5, 5, width() - 10, height() - 40);
    m_export->setGeometry(5, height() - 30, 100, 25);
}

void CDlgPopDevInfo::Export()
{
    const std::string title = GetLangText(m_diskAlarm ? 80138 : 80084);
    if (ExportHook()) {
        ExportHook()(this, m_list, title);
        return;
    }
    // The hidden data and state columns are the last two: left out.
    CExportData exporter;
    exporter.Export(m_list->model(), Q(title), this);
}

void CDlgPopDevInfo::OnListRClick()
{
    if (m_list->GetItemCount() == 0)
        return;
    QMenu menu(this);
    menu.addAction(LangText(35016))->setData(kExportCommand);
    QAction* chosen = menu.exec(QCursor::pos());
    // The menu returns null when it is closed without a choice, so the pointer is tested before
    // its data.
    if (chosen && chosen->data().toInt() == kExportCommand)
        Export();
}

// ---- The group summary -----------------------------------------------------------------------

CDlgPopGroupStasticInfo::CDlgPopGroupStasticInfo(CVMgrDevice& model, int groupId, const std::string& name,
                                                 QWidget* parent)
    : QDialog(parent), m_model(model), m_groupId(groupId), m_name(new QLabel(Q(name), this)),
      m_counts(new QLabel(this)), m_alarm(new QLabel(this))
{
    setObjectName(QStringLiteral("CDlgPopGroupStasticInfo"));
    setWindowTitle(LangText(80159));
    m_name->setObjectName(QStringLiteral("ctl1360"));
    m_counts->setObjectName(QStringLiteral("ctl1358"));
    m_alarm->setObjectName(QStringLiteral("ctl1359"));
    // Counted once: the two lines stay as they are while the window is open, but a list opened
    // from them reads the model afresh.
    const devinfo::GroupSummary summary = devinfo::SummarizeGroup(m_model, groupId);
    m_counts->setText(Q(summary.countsText));
    m_alarm->setText(Q(summary.alarmText));
    for (QLabel* label : {m_counts, m_alarm}) {
        label->setCursor(Qt::PointingHandCursor);
        // Labels have no click signal, so their mouse events are caught in eventFilter.
        label->installEventFilter(this);
    }
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_name->setGeometry(10, 10, 560, 22);
    m_counts->setGeometry(10, 40, 560, 22);
    m_alarm->setGeometry(10, 70, 560, 22);
    CentreOn(this, parent, 580, 105);
}

bool CDlgPopGroupStasticInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && (watched == m_counts || watched == m_alarm)) {
        // The alarm line opens the disk-alarm list and the counts line the damaged list, both for
        // the same group. The list is modal, and the release is consumed once it closes.
        CDlgPopDevInfo list(m_model, m_groupId, watched == m_alarm, this);
        list.exec();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns only when the window is closed, so the model has to stay alive until then.
void RunGroupStatistics(QWidget* parent, CVMgrDevice& model, int groupId, const std::string& name)
{
    CDlgPopGroupStasticInfo dialog(model, groupId, name, parent);
    dialog.exec();
}

// ---- The image legend ------------------------------------------------------------------------

CDlgPopImageReadme::CDlgPopImageReadme(QWidget* parent) : QDialog(parent), m_list(MakeReportList(this))
{
    setObjectName(QStringLiteral("CDlgPopImageReadme"));
    setWindowTitle(LangText(80140));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({LangText(80139), LangText(80140)});
    m_list->setColumnWidth(0, 50);
    m_list->setColumnWidth(1, 300);
    m_list->setIconSize(QSize(16, 16));
    struct Row {
        int image;
        int text;
        int shown; // 0 always, 1 damage statistics, 2 maintenance statistics
    };
    // The order here is the order on screen, which is why image 17 stands between 4 and 6. With
    // both statistics settings off, images 6, 15 and 16 drop out and 12 of the 15 rows remain.
    static constexpr Row kRows[] = {{0, 80154, 0},  {1, 80155, 0},  {2, 80141, 0},  {3, 80142, 0},  {4, 80143, 0},
                                    {17, 80445, 0}, {6, 80145, 1},  {7, 80146, 0},  {8, 80147, 0},  {9, 80148, 0},
                                    {12, 80149, 0}, {13, 80150, 0}, {14, 80151, 0}, {15, 80152, 2}, {16, 80153, 2}};
    const QVector<QIcon>& icons = DeviceTreeIcons();
    for (const Row& row : kRows) {
        if ((row.shown == 1 && !theUIConfig.UI_StatisticControl_DevDamageStatistic) ||
            (row.shown == 2 && !theUIConfig.UI_StatisticControl_DevWeiHuStatistic))
            continue;
        auto* item = new QTreeWidgetItem(m_list, {QString(), LangText(row.text)});
        // An image number beyond the loaded icons leaves the row with its text alone instead of
        // reading past the end.
        if (row.image < icons.size())
            item->setIcon(0, icons[row.image]);
    }
    CentreOn(this, parent, 500, 380);
}

void CDlgPopImageReadme::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_list->setGeometry(5, 5, width() - 10, height() - 10);
}

// ---- The main window's commands ---------------------------------------------------------------

void CPopDevInfoCommand::Run(QWidget* parent)
{
    if (m_kind == ImageLegend) {
        CDlgPopImageReadme dialog(parent);
        dialog.exec();
        return;
    }
    // Both list commands share this dialog and differ only in the flag; -1 takes in the devices of
    // all groups.
    CDlgPopDevInfo dialog(m_model, -1, m_kind == DiskAlarm, parent);
    dialog.exec();
}
