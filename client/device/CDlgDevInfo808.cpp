/*
 * Holds the dialogs for JT/T 808 terminals: two that query a terminal and show its answer, and
 * several that collect the input for a command. The query dialogs send a record, keep its request
 * handle in m_handle and get the answer as a posted message through event(). The collecting
 * dialogs check their input in accept() and leave it in members. RunJT808Collector opens the one
 * that fits a command, builds the record from those members and sends it.
 */
#include "client/device/CDlgDevInfo808.h"

#include "client/device/DeviceDialogKit.h"
#include "client/model/CVMgrDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace devkit;

namespace {

constexpr int kNoAnswer = 83380;   // the terminal sent no answer body
constexpr int kUnreadable = 83381; // the answer ends before its fields

// Any error other than Echo gets the unreadable text, so callers have to rule out ReplyError::None
// first.
QString ReplyErrorText(ReplyError error)
{
    return T(error == ReplyError::Echo ? kNoAnswer : kUnreadable);
}

// A comma and a space follow each text, the last one included: two ids give "A, B, ". An empty
// list gives an empty string.
QString TextList(const std::vector<int>& ids)
{
    QString text;
    for (int id : ids)
        text += T(id) + ", ";
    return text;
}

// The buttons reach accept() and reject() by virtual call, so a dialog that overrides accept()
// gets to check its input before it closes. With cancel false only OK is made.
QDialogButtonBox* OkCancel(QDialog* dialog, bool cancel = true)
{
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(T(10001), QDialogButtonBox::AcceptRole);
    ok->setObjectName("1");
    if (cancel)
        box->addButton(T(10003), QDialogButtonBox::RejectRole)->setObjectName("2");
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

CVDvsDevice* DeviceById(CVMgrDevice& model, int id)
{
    return model.FindDevice(id);
}

} // namespace

// ---- CDlgDevInfo808 ---------------------------------------------------------------------------

CDlgDevInfo808::CDlgDevInfo808(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this)
{
    setObjectName("287");
    auto* record = new QGroupBox(T(39806), this);
    auto* recordForm = new QFormLayout(record);
    AddRecordFields(recordForm, false);
    auto* terminal = new QGroupBox(T(39807), this);
    auto* form = new QFormLayout(terminal);
    // These names are the keys for FieldOf and are repeated in OnRefresh and OnReply; a name
    // changed here alone would make the lookup return null.
    Field(form, 80331, "termType");
    Field(form, 80332, "maker");
    Field(form, 80333, "model");
    Field(form, 80334, "terminalId");
    Field(form, 80335, "iccid");
    Field(form, 80336, "hardware");
    Field(form, 80337, "firmware");
    Field(form, 80338, "gnss");
    Field(form, 80339, "comm");
    m_status = new QLabel(this);
    m_status->setObjectName("1170");
    QPushButton* refresh = Button(this, "1004", 39818);
    QPushButton* close = Button(this, "2", 10003);
    auto* columns = new QHBoxLayout;
    columns->addWidget(record);
    columns->addWidget(terminal);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    connect(refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgDevInfo808::~CDlgDevInfo808()
{
    // The live scope is released before the request is dropped, and both happen before the widgets
    // that OnReply writes to are destroyed.
    m_live.Release();
    m_handle.Reset();
}

QLineEdit* CDlgDevInfo808::FieldOf(const char* name) const
{
    return findChild<QLineEdit*>(name);
}

int CDlgDevInfo808::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgDevInfo808::OnInitDialog()
{
    setWindowTitle(T(39781));
    // Relies on m_idno being set before DoModal. If the model does not hold that idno, the dialog
    // opens with empty fields and sends no query.
    if (CVDvsDevice* device = m_model.devices.FindDeviceByIdno(m_idno))
        ShowDevice(device->GetId());
}

void CDlgDevInfo808::ShowDevice(int deviceId)
{
    CVDvsDevice* device = DeviceById(m_model.devices, deviceId);
    if (!device)
        return;
    m_idno = device->GetIdno();
    // The record fields come from the model at once, while the terminal's fields wait for the
    // reply to the query sent next.
    FillRecordFields(this, device->GetInfo());
    OnRefresh();
}

void CDlgDevInfo808::OnRefresh()
{
    // The previous request is given up before the new one stores its handle in the same member.
    m_handle.Reset();
    for (const char* name :
         {"termType", "maker", "model", "terminalId", "iccid", "hardware", "firmware", "gnss", "comm"})
        FieldOf(name)->clear();
    CJT808Record record(jt808::kQueryAttributes);
    const int code =
        VADERID_MCConfigData_808(m_idno.c_str(), record.MutableData(), m_live.User(), &OnReplyCB, m_handle.Receive());
    // Code 0 means that the query was handed over and an answer is awaited; any other code is
    // shown as the error.
    m_status->setText(code == 0 ? T(39803) : T(39805) + CodeText(code));
}

void CDlgDevInfo808::OnReplyCB(_IDNMngCmdMsg* message, void* user)
{
    PostReplyTo<CDlgDevInfo808, CDlgDevInfo808>(message, user);
}

bool CDlgDevInfo808::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgDevInfo808::OnReply(const _IDNMngCmdMsg* message)
{
    // The request is over whatever the reply holds, so the handle is released before the checks
    // that may return early.
    m_handle.Reset();
    const CommandReply reply = ReadCommandReply(message);
    // A reply for another idno than the one on show is dropped without touching the status line.
    if (reply.idno != m_idno)
        return;
    if (reply.code != 0) {
        m_status->setText(T(39805) + CodeText(reply.code));
        return;
    }
    TerminalAttributes a;
    const ReplyError error = ReadTerminalAttributes(reply.record, &a);
    // A reply with code 0 can still lack a usable body; the text then tells a missing body from
    // one that is too short.
    if (error != ReplyError::None) {
        m_status->setText(T(39805) + ReplyErrorText(error));
        return;
    }
    m_status->setText(T(39804));
    FieldOf("termType")->setText(TextList(TerminalTypeTextIds(a.type)));
    FieldOf("maker")->setText(Q(a.maker));
    FieldOf("model")->setText(Q(a.model));
    FieldOf("terminalId")->setText(Q(a.terminalId));
    FieldOf("iccid")->setText(Q(a.iccid));
    FieldOf("hardware")->setText(Q(a.hardware));
    FieldOf("firmware")->setText(Q(a.firmware));
    FieldOf("gnss")->setText(TextList(GnssTextIds(a.gnss)));
    FieldOf("comm")->setText(TextList(CommTextIds(a.comm)));
    // Runs last because the fields are fitted to the texts set above.
    FitFieldsToTexts(this);
}

// ---- CDlgJt808DriverIndentity -----------------------------------------------------------------

CDlgJt808DriverIndentity::CDlgJt808DriverIndentity(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this)
{
    setObjectName("298");
    auto* form = new QFormLayout;
    Field(form, 83001, "state");
    Field(form, 83002, "time");
    Field(form, 83003, "result");
    Field(form, 83004, "name");
    Field(form, 83005, "certificate");
    Field(form, 83006, "authority");
    Field(form, 83007, "validity");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The dialog only shows an answer, so it gets an OK button and no Cancel.
    layout->addWidget(OkCancel(this, false));
}

CDlgJt808DriverIndentity::~CDlgJt808DriverIndentity()
{
    m_live.Release();
    m_handle.Reset();
}

QLineEdit* CDlgJt808DriverIndentity::FieldOf(const char* name) const
{
    return findChild<QLineEdit*>(name);
}

int CDlgJt808DriverIndentity::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

// Sends the driver query for m_deviceId, which has to be set before DoModal. An unknown device
// leaves the dialog with its title and empty fields.
void CDlgJt808DriverIndentity::OnInitDialog()
{
    setWindowTitle(T(83000));
    CVDvsDevice* device = DeviceById(m_model.devices, m_deviceId);
    if (!device)
        return;
    m_handle.Reset();
    CJT808Record record(jt808::kQueryDriver);
    const int code =
        VADERID_MCConfigData_808(device->GetIdno().c_str(), record.MutableData(), m_live.User(),
                                 &PostReplyTo<CDlgJt808DriverIndentity, CDlgJt808DriverIndentity>, m_handle.Receive());
    // This method runs before exec(), so a refused query is reported ahead of the dialog itself.
    if (code != 0)
        ShowMessage(CodeText(code), this);
}

bool CDlgJt808DriverIndentity::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgJt808DriverIndentity::OnPosted(CCommandReply<CDlgJt808DriverIndentity> posted)
{
    m_handle.Reset();
    const CommandReply reply = ReadCommandReply(posted.message.get());
    // There is no status line here, so failures are shown in a message and the fields stay empty.
    if (reply.code != 0) {
        ShowMessage(CodeText(reply.code), this);
        return;
    }
    DriverIdentity d;
    const ReplyError error = ReadDriverIdentity(reply.record, &d);
    if (error != ReplyError::None) {
        ShowMessage(ReplyErrorText(error), this);
        return;
    }
    // The text id is computed from the value: state 1 gives 83050 and state 2 gives 83051. The
    // result counts from 83060, so result 0 uses that id itself.
    FieldOf("state")->setText(T(83049 + d.state));
    FieldOf("time")->setText(Q(FormatBodyTime(d.time)));
    FieldOf("result")->setText(T(83060 + d.result));
    // Without driver data in the reply the last four fields are left as they are.
    if (d.hasDriver) {
        FieldOf("name")->setText(Q(d.name));
        FieldOf("certificate")->setText(Q(d.certificate));
        FieldOf("authority")->setText(Q(d.authority));
        FieldOf("validity")->setText(Q(FormatBodyTime(d.validity)));
    }
    FitFieldsToTexts(this);
}

// ---- CDlgJT808DeviceControl -------------------------------------------------------------------

namespace {

// The fields of the terminal control: (control, label).
constexpr std::pair<int, int> kControlFields[] = {
    {1492, 80422}, {1489, 80423}, {1495, 80424}, {1003, 80425}, {1004, 80426}, {1005, 80427},
    {1006, 80428}, {1007, 80429}, {1008, 80430}, {1009, 80431}, {1011, 80432}, {1010, 80433},
};

} // namespace

CDlgJT808DeviceControl::CDlgJT808DeviceControl(QWidget* parent) : QDialog(parent)
{
    setObjectName("293");
    setWindowTitle(T(80414));
    auto* form = new QFormLayout;
    m_commandBox = new QComboBox(this);
    m_commandBox->setObjectName("1490");
    // The seven texts give the indexes 0 to 6, and accept() hands over the index as the command.
    // The text ids must therefore stay in command order.
    for (int id = 80415; id <= 80421; ++id)
        m_commandBox->addItem(T(id));
    form->addRow(T(80435), m_commandBox);
    m_connection = new QComboBox(this);
    m_connection->setObjectName("1053");
    m_connection->addItem(T(80436));
    m_connection->addItem(T(80437));
    form->addRow(T(80434), m_connection);
    for (auto [control, label] : kControlFields) {
        // The control number becomes the object name by which Edit() finds the field. The
        // temporary string lives until the end of this statement, which is long enough for the
        // call.
        QLineEdit* edit = Field(form, label, std::to_string(control).c_str(), false);
        if (control == 1004 || control == 1005 || control == 1010)
            edit->setValidator(new QIntValidator(0, 65535, edit)); // their 16-bit fields
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
    // The signals are connected after the items and fields are made, since filling a box changes
    // its index and OnCommandChanged needs the fields to exist.
    connect(m_commandBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnCommandChanged(); });
    connect(m_connection, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnCommandChanged(); });
    // Neither signal has fired yet, so the fields for the initial choice are set up by hand.
    OnCommandChanged();
}

QLineEdit* CDlgJT808DeviceControl::Edit(int control) const
{
    return findChild<QLineEdit*>(QString::number(control));
}

// Enables the fields that the chosen command uses. Command 0 takes all but 1007. Command 1 takes
// 1492, 1489, 1495, 1003, 1004, 1005, 1007 and 1010, provided that the connection box is at index
// 0. With the box at index 1, or for commands 2 to 6, no field is enabled.
void CDlgJT808DeviceControl::OnCommandChanged()
{
    const int index = m_commandBox->currentIndex();
    const bool server = m_connection->currentIndex() == 0;
    for (auto [control, label] : kControlFields) {
        bool on = false;
        if (index == 0)
            on = control != 1007;
        else if (index == 1)
            on = server && control != 1011 && control != 1006 && control != 1008 && control != 1009;
        Edit(control)->setEnabled(on);
    }
    // The choice of connection matters to command 1 alone.
    m_connection->setEnabled(index == 1);
}

// Gathers the input, has it turned into the parameter text and closes the dialog only if that
// succeeds. Disabled fields are read as well, so it is up to BuildDeviceControlText to use what
// the command needs.
void CDlgJT808DeviceControl::accept()
{
    DeviceControlInput in;
    in.command = m_commandBox->currentIndex();
    in.connection = m_connection->currentIndex();
    const auto text = [this](int control) { return Edit(control)->text().toStdString(); };
    in.dialName = text(1492);
    in.dialUser = text(1489);
    in.dialPassword = text(1495);
    in.address = text(1003);
    in.maker = text(1006);
    in.authCode = text(1007);
    in.hardware = text(1008);
    in.firmware = text(1009);
    in.url = text(1011);
    // An empty field reads as 0. The wider type keeps a large number intact until it is checked.
    in.tcpPort = Edit(1004)->text().toLongLong();
    in.udpPort = Edit(1005)->text().toLongLong();
    in.timeLimit = Edit(1010)->text().toLongLong();
    std::string param;
    const ControlError error = BuildDeviceControlText(in, &param);
    if (error != ControlError::None) {
        // A separator error has a message of its own and the other errors share one. Returning
        // without QDialog::accept() keeps the dialog open with the input in place.
        ShowLangMessage(error == ControlError::Separator ? 83382 : 83383, this);
        return;
    }
    // The results are stored after the check, so they hold a command and a parameter that belong
    // together.
    m_command = in.command;
    m_param = param;
    QDialog::accept();
}

// ---- CDlgJT808VehicleControl, CDlgJT808TelephoneCallBack, CDlgJT808LocationTrack -------------

CDlgJT808VehicleControl::CDlgJT808VehicleControl(QWidget* parent) : QDialog(parent)
{
    setObjectName("294");
    setWindowTitle(T(80438));
    auto* unlock = new QRadioButton(T(80439), this);
    unlock->setObjectName("1506");
    // One button is checked from the start, and radio buttons under one parent exclude each other,
    // so exactly one is on. That is why accept() needs to ask m_lock alone.
    unlock->setChecked(true);
    m_lock = new QRadioButton(T(80440), this);
    m_lock->setObjectName("1507");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(unlock);
    layout->addWidget(m_lock);
    layout->addWidget(OkCancel(this));
}

void CDlgJT808VehicleControl::accept()
{
    // The flag is 1 for the button in m_lock and 0 for the other one.
    m_flag = m_lock->isChecked() ? 1 : 0;
    QDialog::accept();
}

CDlgJT808TelephoneCallBack::CDlgJT808TelephoneCallBack(QWidget* parent) : QDialog(parent)
{
    setObjectName("295");
    setWindowTitle(T(83413));
    auto* call = new QRadioButton(T(80442), this);
    call->setObjectName("1508");
    call->setChecked(true);
    m_listen = new QRadioButton(T(80443), this);
    m_listen->setObjectName("1509");
    auto* form = new QFormLayout;
    m_numberEdit = Field(form, 80444, "1511", false);
    // Input stops at 20 characters; no further check of the number is made in this dialog.
    m_numberEdit->setMaxLength(20);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(call);
    layout->addWidget(m_listen);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

void CDlgJT808TelephoneCallBack::accept()
{
    // The flag is 1 for the button in m_listen and 0 for the preset one.
    m_flag = m_listen->isChecked() ? 1 : 0;
    m_number = m_numberEdit->text().toStdString();
    QDialog::accept();
}

CDlgJT808LocationTrack::CDlgJT808LocationTrack(QWidget* parent) : QDialog(parent)
{
    setObjectName("288");
    setWindowTitle(T(83411));
    auto* form = new QFormLayout;
    m_intervalEdit = Field(form, 80366, "1196", false);
    m_intervalEdit->setValidator(new QIntValidator(0, 65535, m_intervalEdit));
    m_intervalEdit->setText("5");
    m_validityEdit = Field(form, 80367, "1469", false);
    // The upper bound is the largest 32-bit signed int, which matches the toInt() in accept().
    m_validityEdit->setValidator(new QIntValidator(0, 2147483647, m_validityEdit));
    m_validityEdit->setText("60");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

// Checks both numbers again, because a validator does not stop the OK button: an empty field can
// still be submitted, and toInt() then reports failure. Zero passes for either number. On an error
// the dialog stays open and the stored values are unchanged.
void CDlgJT808LocationTrack::accept()
{
    bool ok1 = false, ok2 = false;
    const int interval = m_intervalEdit->text().toInt(&ok1);
    const int validity = m_validityEdit->text().toInt(&ok2);
    if (!ok1 || !ok2 || interval < 0 || interval > 65535 || validity < 0) {
        ShowLangMessage(83383, this);
        return;
    }
    m_interval = interval;
    m_validity = validity;
    QDialog::accept();
}

// ---- CDlgJt808HumanAckAlarm -------------------------------------------------------------------

CDlgJt808HumanAckAlarm::CDlgJt808HumanAckAlarm(QWidget* parent) : QDialog(parent)
{
    setObjectName("289");
    m_list = new QTreeWidget(this);
    m_list->setObjectName("1232");
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({T(35004)});
    m_list->header()->resizeSection(0, 400);
    m_all = new QCheckBox(T(80400), this);
    m_all->setObjectName("1472");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_all);
    layout->addWidget(OkCancel(this));
    connect(m_all, &QCheckBox::toggled, this, [this] { OnSelectAll(); });
}

// m_alarm must be set before this call, as the list is filled from it before the dialog opens.
int CDlgJt808HumanAckAlarm::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgJt808HumanAckAlarm::OnInitDialog()
{
    setWindowTitle(T(83412));
    m_list->clear();
    // Makes a row for each listed bit that is set in m_alarm. With m_alarm = 5, for instance, only
    // the bits 0 and 2 pass the test.
    for (auto [bit, text] : AckAlarmBits()) {
        if (!(m_alarm >> bit & 1u))
            continue;
        auto* item = new QTreeWidgetItem(m_list, {T(text)});
        // The bit number travels with the row, because skipped bits make the row's position differ
        // from it.
        item->setData(0, Qt::UserRole, bit);
        // Setting a check state is what gives the row its check box.
        item->setCheckState(0, Qt::Unchecked);
    }
}

// Copies the state of the box to all rows, so clearing it also removes ticks that were set one by
// one.
void CDlgJt808HumanAckAlarm::OnSelectAll()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, m_all->isChecked() ? Qt::Checked : Qt::Unchecked);
}

// Turns the ticked rows back into a bit mask: ticks on the rows for bits 0 and 3 give 1 | 8 = 9.
// With nothing ticked the mask is 0 and the dialog still closes as accepted.
void CDlgJt808HumanAckAlarm::accept()
{
    m_mask = 0;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            m_mask |= 1u << m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    QDialog::accept();
}

// ---- The collectors' commands -----------------------------------------------------------------

int RunJT808Collector(CVMgrDevice& live, uint32_t command, int deviceId, QWidget* parent)
{
    // The result is -1 when nothing was sent: for an unknown device or command, a cancelled dialog
    // or input that cannot be built. Otherwise it is the code of the send call.
    CVDvsDevice* device = DeviceById(live, deviceId);
    if (!device)
        return -1;
    // The idno is copied because the dialogs below run their own event loop, during which the
    // model may change. The device pointer is not used after this line.
    const std::string idno = device->GetIdno();
    CJT808Record record;
    bool built = false;
    switch (command) {
    // The dialog lives inside its case, so the record has to be built from its members before the
    // block ends. The other cases follow the same pattern.
    case jt808::kTerminalControl: {
        CDlgJT808DeviceControl dialog(parent);
        if (dialog.DoModal() != 1)
            return -1;
        built = BuildDeviceControl(dialog.m_command, dialog.m_param, &record);
        break;
    }
    case jt808::kVehicleControl: {
        CDlgJT808VehicleControl dialog(parent);
        if (dialog.DoModal() != 1)
            return -1;
        built = BuildVehicleControl(dialog.m_flag, &record);
        break;
    }
    case jt808::kCallBack: {
        CDlgJT808TelephoneCallBack dialog(parent);
        if (dialog.DoModal() != 1)
            return -1;
        built = BuildCallBack(static_cast<uint8_t>(dialog.m_flag), dialog.m_number, &record);
        break;
    }
    case jt808::kTrack: {
        CDlgJT808LocationTrack dialog(parent);
        if (dialog.DoModal() != 1)
            return -1;
        built = BuildTrack(dialog.m_interval, dialog.m_validity, &record);
        break;
    }
    case jt808::kAckAlarm: {
        CDlgJt808HumanAckAlarm dialog(parent);
        // The terminal's alarm word as the device's last position holds it.
        dialog.m_alarm = 0xFFFFFFFFu;
        if (dialog.DoModal() != 1)
            return -1;
        built = BuildAckAlarm(0, dialog.m_mask, &record);
        break;
    }
    default:
        return -1;
    }
    // Input can pass the dialog and still not fit into a record; the operator is told so and
    // nothing is sent.
    if (!built) {
        ShowLangMessage(83383, parent);
        return -1;
    }
    // No callback, user or handle is passed, so the terminal's answer is not followed up here and
    // the code covers the sending alone.
    return VADERID_MCConfigData_808(idno.c_str(), record.MutableData(), nullptr, nullptr, nullptr);
}
