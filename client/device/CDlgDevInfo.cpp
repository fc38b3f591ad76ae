/*
 * Shows a recorder's stored record beside the status it reports when asked. ShowDevice remembers
 * the device's idno, fills the record fields and calls OnRefresh, which sends the status request
 * and empties the old values. The reply enters at OnReplyCB, is posted to the dialog and reaches
 * OnReply through event(). m_idno ties the steps together: it addresses the request and decides
 * whether a reply still belongs to the device on show.
 */
#include "client/device/CDlgDevInfo.h"

#include "client/device/DeviceDialogKit.h"
#include "client/model/CVMgrDevice.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace devkit;

namespace {

// Builds a flat list from pairs of text id and column width in pixels. The caller's order is the
// column order, which the rows added in OnReply have to follow.
QTreeWidget* List(QWidget* parent, const char* name, std::initializer_list<std::pair<int, int>> columns)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    QStringList titles;
    for (auto [text, width] : columns)
        titles << T(text);
    list->setHeaderLabels(titles);
    int i = 0;
    for (auto [text, width] : columns)
        list->header()->resizeSection(i++, width);
    return list;
}

} // namespace

CDlgDevInfo::CDlgDevInfo(const CClientModel& model, QWidget* parent)
    : CDeviceDropDialog(parent), m_model(model), m_live(this)
{
    setObjectName("208");
    setWindowTitle(T(39781));
    auto* record = new QGroupBox(T(39806), this);
    record->setObjectName("1193");
    auto* recordForm = new QFormLayout(record);
    AddRecordFields(recordForm, false);
    auto* status = new QGroupBox(T(39807), this);
    status->setObjectName("1194");
    auto* form = new QFormLayout;
    // The names given here are the numbers by which FieldOf finds the fields again, so a name and
    // its uses must change together.
    Field(form, 39794, "1169");
    Field(form, 39795, "1164");
    Field(form, 83422, "1166");
    Field(form, 39808, "1173");
    Field(form, 39810, "1189");
    Field(form, 39813, "1001");
    Field(form, 39812, "1000");
    Field(form, 39811, "1190");
    Field(form, 39817, "1002");
    Field(form, 39809, "1005");
    m_disks = List(this, "1186", {{39798, 50}, {39799, 88}, {39800, 115}});
    m_channels = List(this, "1187", {{39797, 90}, {39822, 80}, {39823, 95}});
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->addLayout(form);
    statusLayout->addWidget(m_disks);
    statusLayout->addWidget(m_channels);
    m_status = new QLabel(this);
    m_status->setObjectName("1170");
    QPushButton* refresh = Button(this, "1004", 39818);
    QPushButton* close = Button(this, "2", 10003);
    auto* columns = new QHBoxLayout;
    columns->addWidget(record);
    columns->addWidget(status);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    connect(refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    // The dialog is hidden, not destroyed, so it can be shown again with its contents.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // Both module fields start with the text that OnReply uses for a module that is absent.
    FieldOf(1189)->setText(T(39825));
    FieldOf(1190)->setText(T(39825));
}

CDlgDevInfo::~CDlgDevInfo()
{
    m_live.Release();
}

// Searches the nested group boxes too and gives null for an unknown number. The callers here use
// the result unchecked, so they may pass only numbers created in the constructor.
QLineEdit* CDlgDevInfo::FieldOf(int control) const
{
    return findChild<QLineEdit*>(QString::number(control));
}

void CDlgDevInfo::AddDevices(int kind, int id)
{
    // Drops of any other kind are ignored.
    if (kind == 3)
        ShowDevice(id);
}

void CDlgDevInfo::ShowDevice(int deviceId)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device)
        return;
    // The idno is set before OnRefresh, which sends its request to it.
    m_idno = device->GetIdno();
    FillRecordFields(this, device->GetInfo());
    OnRefresh();
}

void CDlgDevInfo::ClearStatus()
{
    m_disks->clear();
    m_channels->clear();
    // Fields 1189 and 1190 are not in this list; they keep their text until the next readable
    // reply sets them.
    for (int control : {1001, 1000, 1002, 1173, 1169, 1005, 1164, 1166})
        FieldOf(control)->clear();
}

// The old values are cleared even when the request is refused, so the status line with the error
// does not stand beside earlier figures.
void CDlgDevInfo::OnRefresh()
{
    const int code = VADERID_MCReadDevStatus(m_idno.c_str(), m_live.User(), &OnReplyCB);
    m_status->setText(code != 0 ? T(39805) + CodeText(code) : T(39803));
    ClearStatus();
}

void CDlgDevInfo::OnReplyCB(_IDNMngCmdMsg* message, void* user)
{
    PostReplyTo<CDlgDevInfo, CDlgDevInfo>(message, user);
}

bool CDlgDevInfo::event(QEvent* event)
{
    return DeliverPosted(event) || CDeviceDropDialog::event(event);
}

void CDlgDevInfo::OnReply(const _IDNMngCmdMsg* message)
{
    // The operator may have moved to another recorder since the request; a late reply for the
    // former one is dropped here and leaves the fields untouched.
    if (!message || ReplyIdno(message) != m_idno)
        return;
    if (message->errorCode != 0) {
        m_status->setText(T(39805) + CodeText(message->errorCode));
        return;
    }
    DeviceStatus s;
    // A body that cannot be read is reported in the status line, and m_last keeps the status read
    // before it.
    if (!ReadDeviceStatus(reinterpret_cast<const uint8_t*>(message->result[1]), kDeviceStatusBytes, &s)) {
        m_status->setText(T(39805) + T(83381));
        return;
    }
    m_last = s;
    m_status->setText(T(39804));
    FieldOf(1169)->setText(Q(s.version));
    // A count of zero is shown as an empty field, not as 0.
    FieldOf(1173)->setText(s.disks == 0 ? QString() : QString::number(s.disks));
    FieldOf(1164)->setText(s.type == 0x6001 ? T(39801) : s.type == 0x6101 ? T(39802) : QString());
    FieldOf(1166)->setText(QString::number(s.channels));
    FieldOf(1189)->setText(T(s.mobile ? 39824 : 39825));
    // The network type and address are filled only when the module is present; otherwise they stay
    // empty from OnRefresh. A type without a text leaves its field empty as well.
    if (s.mobile) {
        const std::string type = NetworkTypeText(s.networkType);
        if (!type.empty())
            FieldOf(1001)->setText(Q(type));
        FieldOf(1000)->setText(Q(s.mobileAddress));
    }
    FieldOf(1190)->setText(T(s.wifi ? 39824 : 39825));
    if (s.wifi)
        FieldOf(1002)->setText(Q(s.wifiAddress));
    FieldOf(1005)->setText(QString::number(s.transfers));
    // Rows are numbered from 1, so diskValues[0] appears as disk 1. The list owns the items
    // created here and deletes them in clear().
    for (size_t i = 0; i < s.diskValues.size(); ++i)
        new QTreeWidgetItem(m_disks, {QString::number(i + 1), Q(Hundredths(s.diskValues[i].first)),
                                      Q(Hundredths(s.diskValues[i].second))});
    // The device is looked up afresh, since it may have left the model while the reply was on its
    // way. The channel names come from it, so without it the channel list stays empty.
    CVDvsDevice* device = m_model.devices.FindDeviceByIdno(m_idno);
    if (!device)
        return;
    // The rows follow the channel count in the model, not the count in the reply, which is shown
    // in field 1166.
    for (int c = 0; c < device->GetChannelCount(); ++c)
        new QTreeWidgetItem(m_channels, {Q(device->GetChannelName(c)), T(ChannelBit(s.mask1, c) ? 39820 : 39821),
                                         T(ChannelBit(s.mask2, c) ? 39820 : 39821)});
}
