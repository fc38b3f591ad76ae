/*
 * Shows one pending alarm at a time in read-only fields and sends its acknowledgement.
 * LoadCurrentAlarm takes the list's first alarm, remembers its address and key, and passes it to
 * Show. OnOK compares the key again, clears m_current and sends; the fields then stay as they are
 * until LoadCurrentAlarm runs again, called from outside or after a failed send. Controls are
 * found by object name, which is the control id as text.
 */
#include "client/alarm/widgets/CDlgAlarmAck.h"

#include "client/alarm/widgets/AlarmTexts.h"
#include "client/core/CurrentFormatSettings.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/IAlarmListModel.h"
#include "platform/ui/widgets/PostClose.h"
#include "serverclient/include/VaderId.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Field control id, label control id, label text.
struct Field {
    int id;
    int labelId;
    int textId;
    bool multiLine;
};
// Each row gives one label and one field, in display order. Show fills the fields by these ids, so
// an id changed here has to change there too.
constexpr Field kFields[] = {
    {1478, 1477, 39784, false}, {1480, 1479, 39789, false}, {1482, 1481, 80161, false},
    {1196, 1256, 20001, false}, {1004, 1483, 20002, false}, {1005, 1484, 20004, true},
    {1469, 1485, 20008, false}, {1007, 1486, 20009, false}, {1000, 1261, 20013, true},
};

} // namespace

CDlgAlarmAck::CDlgAlarmAck(CVMgrDevice& devices, const IFormatLookup& lookup, IAlarmListModel* alarms,
                           IAlarmAckHost* host, QWidget* parent)
    : QDialog(parent), m_devices(devices), m_lookup(lookup), m_alarms(alarms), m_host(host)
{
    setObjectName("292");
    setWindowTitle(LangQ(80407));
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (const Field& field : kFields) {
        auto* label = new QLabel(LangQ(field.textId), this);
        label->setObjectName(QString::number(field.labelId));
        grid->addWidget(label, row, 0, Qt::AlignTop);
        QWidget* edit;
        if (field.multiLine) {
            auto* text = new QPlainTextEdit(this);
            text->setReadOnly(true);
            text->setFixedHeight(60);
            edit = text;
        } else {
            auto* line = new QLineEdit(this);
            line->setReadOnly(true);
            edit = line;
        }
        edit->setObjectName(QString::number(field.id));
        edit->setMinimumWidth(320);
        grid->addWidget(edit, row++, 1);
    }
    auto* ok = new QPushButton(LangQ(80407), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    grid->addWidget(ok, row, 1, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // Registered before the first load, so the host already knows the dialog when LoadCurrentAlarm
    // runs.
    if (m_host) {
        m_host->SetAlarmAckDialog(this);
        m_registered = true;
    }
    LoadCurrentAlarm();
}

CDlgAlarmAck::~CDlgAlarmAck()
{
    Unregister();
}

void CDlgAlarmAck::Unregister()
{
    // m_registered makes sure the host is told null at most once, and not at all if it was never
    // given this dialog.
    if (m_registered && m_host)
        m_host->SetAlarmAckDialog(nullptr);
    m_registered = false;
}

// Reads either kind of edit; an unknown id, or one of another widget type, gives an empty string.
QString CDlgAlarmAck::FieldText(int id) const
{
    QWidget* widget = findChild<QWidget*>(QString::number(id));
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        return text->toPlainText();
    return {};
}

void CDlgAlarmAck::LoadCurrentAlarm()
{
    m_current = m_alarms ? m_alarms->GetFirstAlarm() : nullptr;
    m_currentKey = m_current ? m_alarms->PendingAlarmKey(m_current) : 0;
    if (!m_current) {
        // Closed from the event loop, as a posted close would be.
        PostClose(this);
        return;
    }
    // The list hands out untyped pointers, which must point to _IDNAlarmInfo records.
    Show(*static_cast<const _IDNAlarmInfo*>(m_current));
}

// Fills the fields from the record. Company, line, longitude and latitude are the only ones that
// can stay unset below, so just these four are emptied first; the others are written on every
// path.
void CDlgAlarmAck::Show(const _IDNAlarmInfo& record)
{
    auto set = [this](int id, const std::string& text) {
        QWidget* widget = findChild<QWidget*>(QString::number(id));
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->setText(QString::fromStdString(text));
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            plain->setPlainText(QString::fromStdString(text));
    };
    // Nothing of the previous alarm stays: fields this alarm does not fill
    // are emptied.
    for (int id : {1480, 1482, 1469, 1007})
        set(id, std::string());
    // An alarm whose device is not in the model is still shown, with the id text from its record
    // in place of the name.
    CVDvsDevice* device = m_devices.FindDeviceByIdnoField(record.idNo, sizeof(record.idNo));
    FormatDevice formatDevice;
    if (device) {
        set(1478, device->GetName());
        set(1480, rec::Text(&device->GetInfo(), rec::kDevCompany));
        set(1482, rec::Text(&device->GetInfo(), rec::kDevLine));
        formatDevice = MakeFormatDevice(*device);
    } else {
        set(1478, rec::Text(&record, rec::kAlarmIdno));
    }
    SYSTEMTIME time{};
    DecodePackedTime(record.alarmTime, &time);
    set(1196, FormatDateTime(time));
    const FormatSettings settings = CurrentFormatSettings();
    std::string title, description;
    // Null is passed for an unknown device, since formatDevice is then only default-built.
    GetAlarmDescText(record, &title, &description, device ? &formatDevice : nullptr, m_lookup, settings);
    set(1004, title);
    set(1005, description);
    std::string longitude, latitude;
    // When no position text can be made, both fields keep the empty text set above.
    if (FormatGpsLngLat(record.gps, &longitude, &latitude)) {
        set(1469, longitude);
        set(1007, latitude);
    }
    set(1000, GetGpsStatusText(record.gps, false, settings));
}

void CDlgAlarmAck::OnOK()
{
    // A second OK before the reply finds no current alarm.
    if (!m_current)
        return;
    // Only the alarm shown is confirmed: one that left the list meanwhile
    // (its record freed, perhaps another at its address) is not, and the
    // next pending alarm is shown in its place.
    if (m_alarms && m_alarms->PendingAlarmKey(m_current) != m_currentKey) {
        LoadCurrentAlarm();
        return;
    }
    const auto* record = static_cast<const _IDNAlarmInfo*>(m_current);
    // Cleared before the send, not after: if the host calls LoadCurrentAlarm from inside
    // SendAlarmAck, the alarm set there is not wiped out.
    m_current = nullptr;
    // A command that could not be queued leaves the alarm shown.
    if (m_host && m_host->SendAlarmAck(record) != 0)
        LoadCurrentAlarm();
}
