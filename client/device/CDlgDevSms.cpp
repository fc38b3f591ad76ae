/*
 * Holds the dialogs for a device's login, its GPS interval, formatting its disk and the commands
 * sent to it by SMS. The login and interval dialogs check their input in accept() and hand values
 * back to the opener, while the others send their command themselves. Formatting also waits for an
 * answer, which comes back as a posted event and closes the dialog. The SMS dialogs join a head,
 * made from login and reply phone, with a part for the chosen command and send it to the SIM
 * stored for the device. The dialog for several devices keeps a login per row and is reset and
 * hidden after use.
 */
#include "client/device/CDlgDevSms.h"

#include "base/CodePage.h"
#include "client/core/CZuqClientApp.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/VehicleFields.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/DevDragData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace devkit;

namespace {

CVDvsDevice* DeviceById(CVMgrDevice& model, int id)
{
    return model.FindDevice(id);
}

// The buttons are tied to QDialog's virtual accept(), so a dialog that overrides it can check its
// fields first and stay open by returning early.
QDialogButtonBox* OkCancel(QDialog* dialog, int okText = 10001)
{
    auto* box = new QDialogButtonBox(dialog);
    box->addButton(T(okText), QDialogButtonBox::AcceptRole)->setObjectName("1");
    box->addButton(T(10003), QDialogButtonBox::RejectRole)->setObjectName("2");
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QPushButton* HelpButton(QDialog* dialog)
{
    QPushButton* help = Button(dialog, "3", 61028);
    QObject::connect(help, &QPushButton::clicked, dialog, [] { OpenSendMessageDoc(); });
    return help;
}

bool IsAddress(const QString& text)
{
    if (text.isEmpty() || text.size() > 63)
        return false;
    for (QChar c : text)
        if (!(c.isLetterOrNumber() || c == '.' || c == '-') || c.unicode() > 127)
            return false;
    return true;
}

// Text that is no number leaves ok false. 0 and 65536 are refused, 1 and 65535 are accepted.
bool IsPort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

} // namespace

// ---- CDlgDevUserInfo --------------------------------------------------------------------------

CDlgDevUserInfo::CDlgDevUserInfo(const CClientModel& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setObjectName("184");
    auto* form = new QFormLayout;
    m_nameEdit = Field(form, 10101, "1012", false);
    m_nameEdit->setMaxLength(10);
    m_passwordEdit = Field(form, 10102, "1013", false);
    m_passwordEdit->setMaxLength(6);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_save = new QCheckBox(T(39732), this);
    m_save->setObjectName("1111");
    m_apply = new QCheckBox(T(39736), this);
    m_apply->setObjectName("1112");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_save);
    layout->addWidget(m_apply);
    layout->addWidget(OkCancel(this));
}

// An empty name is replaced by "admin", while an empty password stays empty. Call it before
// DoModal, which fills the fields from these values.
void CDlgDevUserInfo::SetDevUser(int deviceId, const std::string& name, const std::string& password)
{
    m_deviceId = deviceId;
    m_storedName = name.empty() ? "admin" : name;
    m_storedPassword = password;
}

int CDlgDevUserInfo::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgDevUserInfo::OnInitDialog()
{
    CVDvsDevice* device = DeviceById(m_model.devices, m_deviceId);
    setWindowTitle(T(39731) + (device ? "-" + Q(device->GetName()) : QString()));
    // Covers an opener that did not call SetDevUser, so the name field still starts with the
    // default.
    if (m_storedName.empty())
        m_storedName = "admin";
    m_nameEdit->setText(Q(m_storedName));
    m_passwordEdit->setText(Q(m_storedPassword));
    // The name cannot be empty by now, so the box starts ticked exactly when a password is stored.
    m_save->setChecked(!m_storedName.empty() && !m_storedPassword.empty());
    m_apply->setVisible(m_showApply);
}

bool CDlgDevUserInfo::ApplyToOthers() const
{
    // The tick counts just when the opener asked for the box to be shown.
    return m_showApply && m_apply->isChecked();
}

void CDlgDevUserInfo::accept()
{
    const std::string name = m_nameEdit->text().toStdString();
    const std::string password = m_passwordEdit->text().toStdString();
    // The result is 0 for a valid login, otherwise the id of the text that explains the refusal.
    const int refusal = CheckDevLogin(name, password);
    if (refusal == 39734) {
        // This text needs a number appended, so it is composed here instead of being shown by its
        // id alone.
        ShowMessage(T(39734) + " 6", this);
        return;
    }
    if (refusal) {
        ShowLangMessage(refusal, this);
        return;
    }
    // Writes when the box is ticked and something differs from what was loaded. Clearing the box
    // just skips the write, and a login stored earlier stays.
    if (m_save->isChecked() && (name != m_storedName || password != m_storedPassword))
        m_model.userInfo.Set(m_deviceId, name, password);
    // Set after the checks, so a refused attempt leaves the results as they were.
    m_name = name;
    m_password = password;
    QDialog::accept();
}

// ---- CDlgDevGpsIntervalSet --------------------------------------------------------------------

int& CDlgDevGpsIntervalSet::Kept()
{
    // One value for the whole program run, shared by every instance of this dialog and starting at
    // 0.
    static int kept = 0;
    return kept;
}

CDlgDevGpsIntervalSet::CDlgDevGpsIntervalSet(QWidget* parent) : QDialog(parent)
{
    setObjectName("242");
    setWindowTitle(T(83410));
    auto* form = new QFormLayout;
    m_edit = Field(form, 64000, "1196", false);
    // The validator limits what can be typed, but it lets an empty field stand. The range that
    // counts is tested in accept().
    m_edit->setValidator(new QIntValidator(0, 99999, m_edit));
    m_edit->setText(QString::number(Kept()));
    auto* unit = new QLabel(T(64001), this);
    unit->setObjectName("1252");
    form->addRow(QString(), unit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

void CDlgDevGpsIntervalSet::accept()
{
    int value = 0;
    const int refusal = CheckGpsInterval(m_edit->text().toStdString(), &value);
    if (refusal == 64002) {
        ShowLangMessage(64002, this);
        return;
    }
    if (refusal) {
        // Other refusals are about the range, so the message is built from the two limit constants
        // and follows them if they change.
        ShowMessage(QString("%1 %2~%3").arg(T(64003)).arg(kGpsIntervalMin).arg(kGpsIntervalMax), this);
        return;
    }
    m_interval = value;
    // The next dialog's constructor reads this back, so it opens with the last accepted interval.
    // A cancelled or refused entry does not get here.
    Kept() = value;
    QDialog::accept();
}

// ---- CDlgFormatDisk ---------------------------------------------------------------------------

namespace {

// Touches no widget itself. It posts the reply to the dialog, which receives it in event() and
// handles it in OnPosted.
void FormatResultCB(_IDNMngCmdMsg* message, void* user)
{
    PostReplyTo<CDlgFormatDisk, CDlgFormatDisk>(message, user);
}

} // namespace

// m_password is a function rather than a text, so the login password is fetched when OK is pressed
// and not when the dialog is built.
CDlgFormatDisk::CDlgFormatDisk(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_password([] { return theApp.GetPassword(); }), m_live(this)
{
    setObjectName("273");
    auto* note = new QLabel(T(10027), this);
    note->setObjectName("1019");
    note->setWordWrap(true);
    auto* form = new QFormLayout;
    m_edit = Field(form, 10102, "1013", false);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setMaxLength(128);
    m_status = new QLabel(this);
    m_status->setObjectName("1362");
    m_ok = Button(this, "1", 80176);
    QPushButton* cancel = Button(this, "2", 10003);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgFormatDisk::~CDlgFormatDisk()
{
    // Ends the registration whose User() value went out with the command, before the widgets and
    // members are destroyed.
    m_live.Release();
}

int CDlgFormatDisk::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgFormatDisk::OnInitDialog()
{
    // A device the model does not know just leaves the title without a name.
    CVDvsDevice* device = m_model.devices.FindDeviceByIdno(m_idno);
    setWindowTitle(T(80175) + (device ? "-" + Q(device->GetName()) : QString()));
    m_status->clear();
}

void CDlgFormatDisk::OnOk()
{
    // Compares what the operator typed with the client's own login password, not the device's.
    // Without a password function it is compared with an empty text.
    const int refusal = CheckFormatPassword(m_edit->text().toStdString(), m_password ? m_password() : std::string());
    if (refusal) {
        ShowLangMessage(refusal, this);
        return;
    }
    // A result of 0 says the command was queued, not that the disk was formatted. The outcome
    // arrives later through FormatResultCB and OnPosted.
    const int code = VADERID_MCSendText(m_idno.c_str(), kFormatDiskText, m_live.User(), &FormatResultCB);
    if (code != 0) {
        // Not queued: say why and let the operator try again.
        m_status->setText(T(80178) + "," + CodeText(code));
        m_ok->setEnabled(true);
        return;
    }
    // Stays disabled until the reply closes the dialog, so the command cannot be queued twice.
    // Cancel still works meanwhile.
    m_ok->setEnabled(false);
}

bool CDlgFormatDisk::event(QEvent* event)
{
    // Posted replies are taken out first, and what DeliverPosted does not claim goes on to
    // QDialog.
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgFormatDisk::OnPosted(CCommandReply<CDlgFormatDisk> posted)
{
    const CommandReply reply = ReadCommandReply(posted.message.get());
    // If the device has left the model since the command was sent, no result is shown and the
    // dialog just closes.
    if (m_model.devices.FindDeviceByIdno(reply.idno)) {
        const QString text = reply.code == 0 ? T(80177) : T(80178) + "," + CodeText(reply.code);
        m_status->setText(text);
        ShowMessage(text, this);
    }
    // Closes the dialog after success as well as failure, so DoModal returns 2 in both cases and
    // its result does not tell whether the format worked.
    reject();
}

// ---- Help document ----------------------------------------------------------------------------

bool OpenSendMessageDoc()
{
    const std::string language = theApp.ReadLanguageName();
    // The document exists for two languages here. With another language the function returns false
    // and opens nothing.
    const char* file = language == "chinese" ? "chinese.pdf" : language == "english" ? "english.pdf" : nullptr;
    if (!file)
        return false;
    const QString path = QCoreApplication::applicationDirPath() + "/SendMessageDoc/" + file;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---- CDlgDevSendMsgModNum ---------------------------------------------------------------------

CDlgDevSendMsgModNum::CDlgDevSendMsgModNum(const CClientModel& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setObjectName("218");
    auto* form = new QFormLayout;
    m_commandBox = new QComboBox(this);
    m_commandBox->setObjectName("1216");
    m_commandBox->addItem(T(61011));
    m_commandBox->addItem(T(61012));
    form->addRow(T(61003), m_commandBox);
    m_number = Field(form, 61004, "1014", false);
    m_state = new QComboBox(this);
    m_state->setObjectName("1215");
    // These texts are not translated because accept() puts the chosen one into the command as it
    // stands.
    m_state->addItems({"VIDEO", "3G"});
    form->addRow(T(61027), m_state);
    m_reply = new QCheckBox(T(61005), this);
    m_reply->setObjectName("1212");
    form->addRow(QString(), m_reply);
    m_phone = Field(form, 61006, "1001", false);
    m_phone->setMaxLength(11);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpButton(this));
    buttons->addWidget(OkCancel(this), 1);
    layout->addLayout(buttons);
    // Connected after the entries are added, since adding the first entry already changes the
    // current index. OnInitDialog makes the first call once the device is known.
    connect(m_commandBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnCommandChanged(); });
}

void CDlgDevSendMsgModNum::SetDevUser(int deviceId, const std::string& user, const std::string& password)
{
    m_deviceId = deviceId;
    m_user = user;
    m_password = password;
}

int CDlgDevSendMsgModNum::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgDevSendMsgModNum::OnInitDialog()
{
    CVDvsDevice* device = DeviceById(m_model.devices, m_deviceId);
    setWindowTitle(T(61002) + (device ? "-" + Q(device->GetName()) : QString()));
    m_commandBox->setCurrentIndex(m_command);
    // setCurrentIndex sends no signal when the index is already current, so the fields are set up
    // by a direct call.
    OnCommandChanged();
}

void CDlgDevSendMsgModNum::OnCommandChanged()
{
    const int command = m_commandBox->currentIndex();
    const bool state = command == 1;
    m_state->setEnabled(state);
    m_number->setEnabled(!state);
    if (state) {
        // The state query needs an answer, so the reply box is ticked and locked. Going back to
        // command 0 unlocks and clears it, and puts the device's own id into the number field over
        // whatever was typed there.
        m_reply->setChecked(true);
        m_reply->setEnabled(false);
    } else {
        CVDvsDevice* device = DeviceById(m_model.devices, m_deviceId);
        if (device && command == 0)
            m_number->setText(Q(device->GetIdno()));
        m_reply->setChecked(false);
        m_reply->setEnabled(true);
    }
}

void CDlgDevSendMsgModNum::accept()
{
    const int command = m_commandBox->currentIndex();
    // With no command chosen there is nothing to send, and the dialog closes as accepted.
    if (command < 0) {
        QDialog::accept();
        return;
    }
    const std::string phone = m_phone->text().toStdString();
    // The phone receives the reply. It is therefore required for command 1 in every case, and for
    // command 0 just when the reply box is ticked.
    if (command == 1 && phone.empty()) {
        ShowLangMessage(61008, this);
        return;
    }
    if (command == 0 && m_number->text().isEmpty()) {
        ShowLangMessage(61009, this);
        return;
    }
    if (command == 0 && m_reply->isChecked() && phone.empty()) {
        ShowLangMessage(61008, this);
        return;
    }
    CVDvsDevice* device = DeviceById(m_model.devices, m_deviceId);
    const std::string sim = device ? VehicleFieldText(device->GetInfo(), 220) : std::string();
    // The message goes to the SIM stored for the device, so a missing SIM is refused in the same
    // way as a missing device.
    if (!device || sim.empty()) {
        ShowLangMessage(61010, this);
        return;
    }
    const bool reply = command == 1 || m_reply->isChecked();
    const std::string text = sms::Head(m_user, m_password, reply, phone) +
                             (command == 0 ? sms::SetNumPart(m_number->text().toStdString())
                                           : sms::GetStatePart(m_state->currentText().toStdString()));
    // Tested on the finished text, because login, phone and command part all add to its length.
    // The operator can shorten an entry and try again.
    if (!sms::Fits(text)) {
        ShowLangMessage(61031, this);
        return;
    }
    VADERID_MCSendSMS(device->GetIdno().c_str(), sms::kKindSet, Utf8ToAnsi(sim).c_str(), Utf8ToAnsi(text).c_str());
    QDialog::accept();
}

// ---- CDlgDevSendMessage -----------------------------------------------------------------------

namespace {
constexpr int kEdits[] = {1000, 1001, 1002, 1003, 1005};
constexpr int kDefaultPort = 8501;
} // namespace

CDlgDevSendMessage::CDlgDevSendMessage(const CClientModel& model, QWidget* parent)
    : CDeviceDropDialog(parent), m_model(model)
{
    setObjectName("217");
    setWindowTitle(T(61002));
    m_list = new QTreeWidget(this);
    m_list->setObjectName("1104");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({T(39784), T(10101), T(10102)});
    m_list->header()->resizeSection(0, 135);
    // The two hidden columns hold the login of each row. OnOk reads them back, so they must stay
    // filled although nobody sees them.
    m_list->setColumnHidden(1, true);
    m_list->setColumnHidden(2, true);
    QPushButton* remove = Button(this, "1161", 26007);
    QPushButton* clear = Button(this, "1090", 39912);
    auto* form = new QFormLayout;
    m_commandBox = new QComboBox(this);
    m_commandBox->setObjectName("1216");
    m_commandBox->addItem(T(16074));
    m_commandBox->addItem(T(61013));
    m_commandBox->addItem(T(61014));
    form->addRow(T(61003), m_commandBox);
    const std::pair<int, int> edits[] = {{1000, 61024}, {1001, 61025}, {1002, 61013}, {1003, 61040}};
    // The control number becomes the object name, and that name is how Edit() finds the field
    // later.
    for (auto [control, label] : edits)
        Field(form, label, std::to_string(control).c_str(), false);
    m_switch = new QComboBox(this);
    m_switch->setObjectName("1222");
    // The position in this box is what OnOk passes to Set3gPart, so the order of the two entries
    // must not change.
    m_switch->addItem(T(61022));
    m_switch->addItem(T(61023));
    form->addRow(T(61026), m_switch);
    m_reply = new QCheckBox(T(61005), this);
    m_reply->setObjectName("1212");
    form->addRow(QString(), m_reply);
    Field(form, 61006, "1005", false)->setMaxLength(11);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(remove);
    listButtons->addWidget(clear);
    auto* left = new QVBoxLayout;
    left->addWidget(m_list);
    left->addLayout(listButtons);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(form);
    QPushButton* ok = Button(this, "1", 10001);
    QPushButton* cancel = Button(this, "2", 10003);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpButton(this));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    Edit(1003)->setValidator(new QIntValidator(0, 65535, Edit(1003)));
    connect(remove, &QPushButton::clicked, this, [this] { OnDeleteSelected(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // Keeps m_command equal to the box, since ShowGroup and OnOk read the member and not the
    // widget.
    connect(m_commandBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_command = index;
        ShowGroup();
    });
    // Has to come last, because it writes to the edits, the switch and the reply box created
    // above.
    Reset();
}

QLineEdit* CDlgDevSendMessage::Edit(int control) const
{
    // Gives null for a number without a field. The callers in this class use the result unchecked,
    // so they may pass just 1000 to 1003 and 1005.
    return findChild<QLineEdit*>(QString::number(control));
}

// Brings back the starting values but leaves the chosen command alone, which is why ShowGroup runs
// at the end with the current m_command.
void CDlgDevSendMessage::Reset()
{
    m_list->clear();
    Edit(1000)->setText("0");
    Edit(1001)->setText("0");
    // The address of the current login and the server's usual port.
    const std::string server = theApp.GetLoginServer();
    Edit(1002)->setText(server.empty() ? QString("127.0.0.1") : Q(server));
    Edit(1003)->setText(QString::number(kDefaultPort));
    Edit(1005)->clear();
    m_reply->setChecked(false);
    m_switch->setCurrentIndex(-1);
    // Forgets a login that was applied to the other devices, so the next use of the dialog asks
    // again. The memory belongs to the opener and may be absent.
    if (m_memory)
        *m_memory = DevLoginMemory{};
    ShowGroup();
}

// Enables fields rather than showing or hiding them. Command 0 uses 1000 and 1001, command 1 uses
// 1002 and 1003, and command 2 uses the switch. The reply box and the phone serve all three and
// are not touched.
void CDlgDevSendMessage::ShowGroup()
{
    const auto show = [this](int control, bool on) { Edit(control)->setEnabled(on); };
    show(1000, m_command == 0);
    show(1001, m_command == 0);
    show(1002, m_command == 1);
    show(1003, m_command == 1);
    m_switch->setEnabled(m_command == 2);
}

void CDlgDevSendMessage::SelectCommand(int index)
{
    if (index < 0 || index > 2)
        return;
    m_command = index;
    m_commandBox->setCurrentIndex(index);
    // Needed when the box already stood at this index, because no signal comes then.
    ShowGroup();
}

// A device id other than 0 marks the next AddDevices call as coming from the menu, so this login
// is used without asking. Call it before AddDevices.
void CDlgDevSendMessage::SetDevUser(int deviceId, const std::string& user, const std::string& password)
{
    m_loginDevice = deviceId;
    m_user = user;
    m_password = password;
}

void CDlgDevSendMessage::AddRow(int deviceId, bool ask)
{
    // A device already listed is left out before any question is asked, and its row keeps the
    // login it has.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == deviceId)
            return;
    CVDvsDevice* device = DeviceById(m_model.devices, deviceId);
    // The SMS commands are a recorder's: no other device is listed.
    if (!device || !IsOfKind(*device, DeviceKind::Recorder))
        return;
    // The login comes from one of three places: SetDevUser when ask is false, the remembered one
    // when the operator applied it to the others, or else a login dialog for this device.
    if (ask && !(m_memory && m_memory->remembered)) {
        CDlgDevUserInfo login(m_model, this);
        std::string user, password;
        // Fills the dialog with the login stored for this device, if there is one.
        m_model.userInfo.Get(deviceId, &user, &password);
        login.SetDevUser(deviceId, user, password);
        login.SetShowApplyOthers(true);
        // m_asker takes the place of the modal run. DoModal would call OnInitDialog itself, so it
        // is called here first to fill the fields.
        const bool ok = m_asker ? (login.OnInitDialog(), m_asker(login)) : login.DoModal() == 1;
        // Cancelling skips this device alone. AddDevices goes on and asks for the next one.
        if (!ok)
            return;
        m_user = login.GetUserName();
        m_password = login.GetPassword();
        // From here on the following rows take this login. With a group of five new recorders and
        // the box ticked at the first, one dialog appears and five rows are added.
        if (login.ApplyToOthers() && m_memory)
            *m_memory = DevLoginMemory{true, m_user, m_password};
    } else if (ask && m_memory) {
        m_user = m_memory->user;
        m_password = m_memory->password;
    }
    auto* item = new QTreeWidgetItem(m_list, {Q(device->GetName()), Q(m_user), Q(m_password)});
    // The row keeps the id and not a pointer, so OnOk looks the device up again and notices if it
    // is gone.
    item->setData(0, Qt::UserRole, deviceId);
}

void CDlgDevSendMessage::AddDevices(int kind, int id)
{
    // From the menu: the current login without asking.
    const bool fromMenu = m_loginDevice != 0;
    for (int deviceId : CollectDevices(&m_model.devices, kind, id))
        AddRow(deviceId, !fromMenu);
    // The menu's login is good for one call. Devices dropped afterwards are asked for again.
    m_loginDevice = 0;
}

void CDlgDevSendMessage::OnDeleteSelected()
{
    // Runs from the bottom because taking a row out moves the later ones up. takeTopLevelItem
    // hands the item over, so it has to be deleted here.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i)
        if (m_list->topLevelItem(i)->isSelected())
            delete m_list->takeTopLevelItem(i);
}

void CDlgDevSendMessage::OnDeleteAll()
{
    m_list->clear();
}

// Checks what the rows have in common first, then sends row by row. A failed check returns before
// a single message has gone out, while a failure during sending does not stop the remaining rows.
void CDlgDevSendMessage::OnOk()
{
    if (m_list->topLevelItemCount() == 0) {
        ShowLangMessage(61016, this);
        return;
    }
    const bool reply = m_reply->isChecked();
    const std::string phone = Edit(1005)->text().toStdString();
    if (reply && phone.empty()) {
        ShowLangMessage(61008, this);
        return;
    }
    if (m_command == 1) {
        if (!IsAddress(Edit(1002)->text())) {
            ShowLangMessage(61001, this);
            return;
        }
        // The field's validator lets 0 and an empty text through, and both are refused here.
        if (!IsPort(Edit(1003)->text())) {
            ShowLangMessage(61000, this);
            return;
        }
    }
    std::string part;
    // Commands 1 and 2 go out under this kind, and just the reboot replaces it.
    int kind = sms::kKindSet;
    if (m_command == 0) {
        part = sms::RebootPart(Edit(1000)->text().toStdString(), Edit(1001)->text().toStdString());
        kind = sms::kKindReboot;
    } else if (m_command == 1) {
        part = sms::SetIpPart(Edit(1002)->text().toStdString(), Edit(1003)->text().toStdString());
    } else {
        part = sms::Set3gPart(m_switch->currentIndex());
    }
    QStringList notSent;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        // The device may have left the model since its row was added. The condition below is
        // evaluated left to right with the send at its end, so a null device is not used there.
        CVDvsDevice* device = DeviceById(m_model.devices, row->data(0, Qt::UserRole).toInt());
        const std::string sim = device ? VehicleFieldText(device->GetInfo(), 220) : std::string();
        // The head differs from row to row because of the login, so the length has to be tested
        // for each row. The command part is the same for all of them.
        const std::string text = sms::Head(row->text(1).toStdString(), row->text(2).toStdString(), reply, phone) + part;
        // A row without a device or SIM, or whose text is too long to go
        // whole, is named instead of sent.
        if (!device || sim.empty() || !sms::Fits(text) ||
            VADERID_MCSendSMS(device->GetIdno().c_str(), kind, Utf8ToAnsi(sim).c_str(), Utf8ToAnsi(text).c_str()) !=
                0) {
            notSent << row->text(0);
            continue;
        }
    }
    // Names the failed devices in one message after the loop, so the operator is interrupted once.
    // The other rows have been handed over by then.
    if (!notSent.isEmpty())
        ShowMessage(T(61032) + "\n" + notSent.join("\n"), this);
    // The list is emptied even if some rows failed, so those devices must be added again for
    // another try.
    Reset();
    // Hidden, not ended with a result, so the same dialog can be filled and shown again.
    hide();
}

// Sends nothing, and drops the rows and the remembered login just as a finished OK does.
void CDlgDevSendMessage::OnCancel()
{
    Reset();
    hide();
}
