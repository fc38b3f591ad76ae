/*
 * Collects the vehicles reported for a region, one row each, and refreshes the time shown in a row
 * when a new status arrives. Reports come either directly or as posted messages that event()
 * delivers to the same handler. A row is tied to its vehicle by the device id stored in its first
 * column, not by its position.
 */
#include "client/map/CDlgMapSelectVehicle.h"

#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/PostedEvent.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kDeviceRole = Qt::UserRole + 1;

} // namespace

CDlgMapSelectVehicle::CDlgMapSelectVehicle(CVMgrDevice& devices, QWidget* parent)
    : QDialog(parent), m_devices(devices), m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("CDlgMapSelectVehicle"));
    setWindowTitle(QString::fromStdString(GetLangText(20044)));
    resize(440, 360);
    m_list->setObjectName(QStringLiteral("List1112"));
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QString::fromStdString(GetLangText(20006)), QString::fromStdString(GetLangText(84301)),
                             QString::fromStdString(GetLangText(84302))});
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 120);
    m_list->setColumnWidth(2, 160);
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; "
                                         "border-bottom: 1px solid #d0d0d0; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_list);
}

CDlgMapSelectVehicle::~CDlgMapSelectVehicle() = default;

bool CDlgMapSelectVehicle::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgMapSelectVehicle::OnRegionVehicle(int deviceId, int index)
{
    // The pair -1, -1 ends a report: the title then gets the number of rows actually listed, which
    // leaves out unknown devices.
    if (deviceId == -1 && index == -1) {
        setWindowTitle(QStringLiteral("%1--[%2 %3]")
                           .arg(QString::fromStdString(GetLangText(20044)))
                           .arg(m_list->topLevelItemCount())
                           .arg(QString::fromStdString(GetLangText(84351))));
        return;
    }
    // Index 1 starts a new result. The list is cleared before the device lookup, so old rows go
    // even when the first device is unknown.
    if (index == 1)
        m_list->clear();
    CVDvsDevice* device = m_devices.FindDevice(deviceId);
    if (!device)
        return;
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(device->GetName()));
    item->setData(0, kDeviceRole, deviceId);
    item->setText(1, QString::fromStdString(rec::Text(&device->GetInfo(), rec::kDevSim)));
    // The new row is the last one, so its number is passed on and no search is needed. The time
    // column stays blank if the status has no valid position.
    UpdateVehicleState(device, device->GetStatus().gps, m_list->topLevelItemCount() - 1);
}

void CDlgMapSelectVehicle::UpdateVehicleState(CVDvsDevice* device, const _IDNGpsStatus& status, int row)
{
    // Bit 0 of status1 must be set; without it the row keeps the time of the last position that
    // had it.
    if (!device || !(status.status1 & 1))
        return;
    // A row of -1 means the caller doesn't know it. The loop ends at the first match because row
    // is then no longer -1; a vehicle outside the list leaves it at -1 and the test below returns.
    if (row == -1)
        for (int i = 0; i < m_list->topLevelItemCount() && row == -1; ++i)
            if (m_list->topLevelItem(i)->data(0, kDeviceRole).toInt() == device->GetId())
                row = i;
    if (row < 0 || row >= m_list->topLevelItemCount())
        return;
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    m_list->topLevelItem(row)->setText(2, QString::fromStdString(FormatSystemTime(time)));
}
