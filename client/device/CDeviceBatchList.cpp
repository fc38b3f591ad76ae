/*
 * Shows the devices of a batch operation, one per row, and keeps each row's outcome in the row
 * itself. The name cell carries the device id, the hidden result column marks success, and the
 * state cell's user data holds an error code or the skip marker. Rows are added first; during a
 * run they are marked failed or skipped, and Summary turns the marks into one closing text.
 * ResetUnfinished clears the marks of rows not yet done, so that a run can be repeated for those
 * alone.
 */
#include "client/device/CDeviceBatchList.h"

#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/DeviceTypes.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"

#include <QHeaderView>
#include <QStyle>

#include <algorithm>

namespace {

// Shares the state cell's user data with the codes given to SetFailed, so it must differ from all
// of them.
constexpr int kOutcomeSkipped = -1;

} // namespace

CDeviceBatchList::CDeviceBatchList(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName("1157");
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setColumnCount(5);
    header()->resizeSection(kName, 130); // a plate with its icon, uncut
    header()->resizeSection(kModel, 110);
    header()->resizeSection(kProgress, 70);
    header()->resizeSection(kState, 530);
    // Hidden but still in use: IsDone reads its text.
    setColumnHidden(kResult, true);
}

void CDeviceBatchList::SetHeadings()
{
    // The order must match the column constants; the empty last heading belongs to the hidden
    // result column.
    setHeaderLabels({LangText(39907), LangText(39904), LangText(kProgressText), LangText(39909), QString()});
}

QString CDeviceBatchList::ModelText(int deviceType)
{
    return deviceType == kDevTypeRecorder3512   ? LangText(39801)
           : deviceType == kDevTypeRecorder3515 ? LangText(39802)
                                                : QString();
}

bool CDeviceBatchList::Contains(int deviceId) const
{
    for (int row = 0; row < RowCount(); ++row)
        if (DeviceOfRow(row) == deviceId)
            return true;
    return false;
}

void CDeviceBatchList::AddDeviceRow(const CVDvsDevice& device, const QString& state)
{
    auto* row = new QTreeWidgetItem(
        {QString::fromStdString(device.GetName()), ModelText(device.GetDevType()), QString(), state, QString()});
    row->setIcon(kName, DeviceTreeIcons().value(device.GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline));
    row->setData(kName, Qt::UserRole, device.GetId());
    addTopLevelItem(row);
    WidenNameColumnFor(this, kName, row->text(kName));
}

// Only ever widens the column. With a 100-pixel text, a 16-pixel icon and a focus margin of 2, the
// margins are 4 * 3 + 4 = 16 and the wanted width is 132, so a column of 130 grows by 2.
void WidenNameColumnFor(QTreeWidget* list, int column, const QString& text)
{
    QStyle* style = list->style();
    const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    // The cell's margins on both sides of the icon and of the text.
    const int margins = 4 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 4;
    const int wanted = list->fontMetrics().horizontalAdvance(text) + icon + margins;
    if (list->columnWidth(column) < wanted)
        list->setColumnWidth(column, wanted);
}

int CDeviceBatchList::DeviceOfRow(int row) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(kName, Qt::UserRole).toInt() : 0;
}

bool CDeviceBatchList::IsDone(int row) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    return item && item->text(kResult) == kSuccess;
}

void CDeviceBatchList::ResetUnfinished(const QString& state)
{
    for (int row = 0; row < RowCount(); ++row) {
        if (IsDone(row))
            continue;
        topLevelItem(row)->setText(kProgress, QString());
        topLevelItem(row)->setText(kState, state);
        // Without this an old skip marker or offline code would still be counted by Summary after
        // the next run.
        topLevelItem(row)->setData(kState, Qt::UserRole, QVariant());
    }
}

void CDeviceBatchList::SetFailed(int row, int code)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return;
    item->setText(kProgress, QString());
    item->setText(kState, QString::fromStdString(GetErrorCodeText(code)));
    item->setData(kState, Qt::UserRole, code);
}

void CDeviceBatchList::SetSkipped(int row, const QString& state)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return;
    item->setText(kState, state);
    item->setData(kState, Qt::UserRole, kOutcomeSkipped);
}

bool CDeviceBatchList::IsSkipped(int row) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    return item && item->data(kState, Qt::UserRole) == kOutcomeSkipped;
}

QString CDeviceBatchList::Summary(int allDoneText, int someText, int someOfflineText, int onlyOfflineText) const
{
    int counted = 0, done = 0, offline = 0;
    for (int row = 0; row < RowCount(); ++row) {
        const QVariant outcome = topLevelItem(row)->data(kState, Qt::UserRole);
        if (outcome == kOutcomeSkipped)
            continue;
        ++counted;
        done += IsDone(row) ? 1 : 0;
        offline += outcome == kCodeDeviceOffline ? 1 : 0;
    }
    // Checked first, so an empty list or one with only skipped rows (0 of 0) reports all done.
    // With five rows, one skipped, two done and one offline, counted is 4 and the someOfflineText
    // gets 2, 4 and 1; were the fourth offline too, 2 + 2 = 4 would choose onlyOfflineText.
    if (done == counted)
        return LangText(allDoneText);
    if (offline > 0)
        return LangText(done + offline == counted ? onlyOfflineText : someOfflineText)
            .arg(done)
            .arg(counted)
            .arg(offline);
    return LangText(someText).arg(done).arg(counted);
}

void CDeviceBatchList::RemoveSelectedRows()
{
    // Goes from the bottom up, because taking a row out shifts the index of those below it.
    // takeTopLevelItem hands the item over to the caller, hence the delete.
    for (int row = RowCount() - 1; row >= 0; --row)
        if (topLevelItem(row)->isSelected())
            delete takeTopLevelItem(row);
}
