/*
 * Sends a typed text, shown or spoken, to the devices in a list and logs the outcome. A press of
 * OK runs CheckInput, then makes one library call per row; a call refused at once goes through
 * ShowRefused, while a later answer reaches a static callback, is posted to the dialog, delivered
 * by event and ends in OnResult. Replies leave a history line only when they report a failure;
 * FinishSend logs the text itself. The base class holds the rows, the edits and the reply path,
 * and the two derived dialogs choose the message format and how closing works.
 */
#include "client/device/CDlgTextCommand.h"

#include "base/CodePage.h"
#include "base/TickClock.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/DeviceTypes.h"
#include "client/device/JT808Command.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>

using namespace devkit;

namespace {

constexpr int kTextEmpty = 39714;
constexpr int kNoDevice = 39715;
constexpr int kTextTooLong = 39716;
constexpr int kFailedText = 39717;
constexpr int kNoOutputChosen = 80405;
constexpr int kNoTerminalSelected = 91164;

// Shared by every CDlgJT808SendTextInfo of the process: OnOK stores the ticked bits and the next
// OnInitDialog ticks the same boxes. Zero, the start value, ticks none.
std::atomic<uint8_t> g_lastFlags{0};

// The history line of a text a device did not take: its name, the text and
// why.
QString FailedLine(const CVDvsDevice& device, const QString& text, int code)
{
    // One arg call takes all three values, so a %1 or %2 typed in the text stays as typed; chained
    // calls would fill it with a later value.
    return T(kFailedText)
        .arg(QString::fromStdString(device.GetName()), text, QString::fromStdString(GetErrorCodeText(code)));
}

} // namespace

// m_rows is built on m_list, so m_list has to stay declared before it in the class: members are
// initialized in the order of declaration, not of this list.
CDlgTextCommand::CDlgTextCommand(const CClientModel& model, QWidget* parent)
    : CDeviceDropDialog(parent), m_model(model), m_list(new QTreeWidget(this)), m_rows(model.devices, m_list),
      m_text(new QLineEdit(this)), m_history(new QPlainTextEdit(this)), m_historyLabel(new QLabel(this)),
      m_textLabel(new QLabel(this)), m_toolBar(new QToolBar(this)), m_ok(new QPushButton(this)),
      m_cancel(new QPushButton(this)), m_live(this)
{
    m_list->setObjectName("1104");
    m_list->setColumnCount(1);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->resizeSection(0, 120);
    m_text->setObjectName("1000");
    m_history->setObjectName("1001");
    m_history->setReadOnly(true);
    m_ok->setObjectName("1");
    m_cancel->setObjectName("2");
    m_toolBar->setObjectName("181");
    m_toolBar->setIconSize(QSize(16, 15));
    QAction* remove = m_toolBar->addAction(QString());
    remove->setObjectName("32892");
    m_toolBar->addSeparator();
    QAction* clear = m_toolBar->addAction(QString());
    clear->setObjectName("32893");
    m_toolBar->addSeparator();
    // The base class gives this action no handler: CDlgJT808SendTextInfo connects it to
    // OnSelectDevices and CDlgCmdSend hides it.
    m_selectAction = m_toolBar->addAction(QString());
    m_selectAction->setObjectName("33040");
    connect(remove, &QAction::triggered, this, [this] { OnDeleteSelected(); });
    connect(clear, &QAction::triggered, this, [this] { OnDeleteAll(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* left = new QVBoxLayout;
    left->addWidget(m_toolBar);
    left->addWidget(m_list, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_historyLabel);
    right->addWidget(m_history, 1);
    right->addWidget(m_textLabel);
    right->addWidget(m_text);
    // Empty and hidden here; CDlgJT808SendTextInfo fills it with its four check boxes and shows
    // it.
    m_flagsBox = new QWidget(this);
    m_flagsBox->hide();
    right->addWidget(m_flagsBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 2);
    resize(640, 400);

    remove->setText(T(39721));
    remove->setToolTip(T(39721));
    clear->setText(T(39722));
    clear->setToolTip(T(39722));
    m_selectAction->setText(T(10015));
    m_selectAction->setToolTip(T(10015));
    m_ok->setText(T(39712));
    m_cancel->setText(T(39713));
    m_historyLabel->setText(T(39719));
    m_textLabel->setText(T(39720));
    m_list->setHeaderLabels({T(39718)});
    // The device column is as wide as its commands, so none hides in
    // the tool bar's overflow menu.
    m_toolBar->setMinimumWidth(m_toolBar->sizeHint().width());
}

CDlgTextCommand::~CDlgTextCommand()
{
    // No post reaches the dialog from here on; posted replies are released
    // with their events.
    m_live.Release();
}

// Removing a row shifts the ones below it up by one. With rows 1 and 2 selected, an upward count
// would remove row 1, find the old row 2 at index 1 and step past it.
void CDlgTextCommand::OnDeleteSelected()
{
    // From the last row to the first.
    for (int row = m_rows.RowCount() - 1; row >= 0; --row) {
        if (m_list->topLevelItem(row)->isSelected())
            m_rows.RemoveRow(row);
    }
}

void CDlgTextCommand::OnDeleteAll()
{
    m_rows.Clear();
}

// The limit is checked before the new entry is added. An entry with a one-line text takes two
// lines, so 250 entries make exactly 500 and pass; the 251st brings 502, and the 252nd finds that,
// empties the edit and stands alone.
void CDlgTextCommand::AppendHistory(const QString& text)
{
    if (m_history->blockCount() > kMaxHistoryLines)
        m_history->clear();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const QString entry = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                                            now.wMinute, now.wSecond) +
                          "\n" + text;
    if (m_history->toPlainText().isEmpty())
        m_history->setPlainText(entry);
    else
        m_history->setPlainText(m_history->toPlainText() + "\n" + entry);
    m_history->verticalScrollBar()->setValue(m_history->verticalScrollBar()->maximum());
}

// Stops at the first problem, in the order empty text, too long text, no rows, and shows one
// message for it. The length is in bytes: where the code page takes two for a character, 127 such
// characters (254) pass and 128 (256) are refused.
bool CDlgTextCommand::CheckInput()
{
    const QString text = m_text->text();
    if (text.isEmpty()) {
        ShowLangMessage(kTextEmpty, this);
        return false;
    }
    // The limit counts the bytes the text takes on the wire; a longer text
    // is refused, never cut.
    if (AnsiLength(text.toStdString()) > static_cast<size_t>(kMaxTextBytes)) {
        ShowMessage(T(kTextTooLong).arg(kMaxTextBytes), this);
        return false;
    }
    if (m_rows.RowCount() == 0) {
        ShowLangMessage(kNoDevice, this);
        return false;
    }
    return true;
}

// Both OnOK methods call this after their loop, so the lines of refused devices stand above the
// text's own entry.
void CDlgTextCommand::FinishSend(const QString& text)
{
    m_text->clear();
    AppendHistory(text);
}

void CDlgTextCommand::ShowRefused(int deviceId, const QString& text, int code)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device)
        return;
    AppendHistory(FailedLine(*device, text, code));
}

// Adds a line only when the reply reports a failure (a code other than 0) for a device still in
// the model, which is looked up by the reply's idno.
void CDlgTextCommand::OnResult(const _IDNMngCmdMsg* message, bool ttsResult)
{
    const CommandReply reply = ReadCommandReply(message);
    CVDvsDevice* device = m_model.devices.FindDeviceByIdno(reply.idno);
    if (!device || reply.code == 0)
        return;
    QString text = QString::fromStdString(reply.text);
    // A terminal's text travels in a 0x8300 record after its flags byte.
    if (device->GetDevType() == kDevTypeJT808 && !ttsResult && reply.record)
        text = QString::fromStdString(TextOfRecord(reply.record));
    AppendHistory(FailedLine(*device, text, reply.code));
}

bool CDlgTextCommand::event(QEvent* event)
{
    // An event that is not a posted reply must go on to the base class, or the dialog would stop
    // painting and taking input.
    return DeliverPosted(event) || CDeviceDropDialog::event(event);
}

void CDlgTextCommand::OnCancel()
{
    m_history->clear();
    m_text->clear();
    m_rows.Clear();
}

// Touches no widget, because the library calls it from its own threads: the message is only
// posted, and event hands it to OnPosted on the user-interface thread. The TextResult tag picks
// the overload that passes ttsResult as false.
void CDlgTextCommand::OnTextResultCB(_IDNMngCmdMsg* message, void* user)
{
    PostReplyTo<CDlgTextCommand, TextResult>(message, user);
}

void CDlgTextCommand::OnTTSResultCB(_IDNMngCmdMsg* message, void* user)
{
    PostReplyTo<CDlgTextCommand, SpeechResult>(message, user);
}

// ---- CDlgCmdSend -------------------------------------------------------------------

CDlgCmdSend::CDlgCmdSend(const CClientModel& model, int speech, QWidget* parent)
    : CDlgTextCommand(model, parent), m_speech(speech)
{
    setObjectName(speech ? "180tts" : "180");
    // The configuration picker belongs to the JT/T 808 text dialog only.
    m_selectAction->setVisible(false);
    OnInitDialog();
}

void CDlgCmdSend::OnInitDialog()
{
    setWindowTitle(T(m_speech ? 80225 : 39711));
}

void CDlgCmdSend::OnOK()
{
    if (!CheckInput())
        return;
    const QString text = m_text->text();
    const std::string utf8 = text.toStdString();
    for (int row = 0; row < m_rows.RowCount(); ++row) {
        const int deviceId = m_rows.DeviceOfRow(row);
        CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
        if (!device)
            continue;
        const std::string idno = device->GetIdno();
        int code;
        // A terminal gets both kinds as message 0x8300, where only the flag differs, so its answer
        // comes through OnTextResultCB even from the speech window. A recorder has a separate call
        // and callback for speech.
        if (device->GetDevType() == kDevTypeJT808) {
            CJT808Record record;
            BuildTextMessage(m_speech ? jt808::kTextSpeech : jt808::kTextDisplay, utf8, &record);
            code =
                VADERID_MCConfigData_808(idno.c_str(), record.MutableData(), m_live.User(), &OnTextResultCB, nullptr);
        } else if (m_speech) {
            code = VADERID_MCSendTTS(idno.c_str(), utf8.c_str(), m_live.User(), &OnTTSResultCB);
        } else {
            code = VADERID_MCSendText(idno.c_str(), utf8.c_str(), m_live.User(), &OnTextResultCB);
        }
        if (code != 0)
            ShowRefused(deviceId, text, code);
    }
    FinishSend(text);
}

void CDlgCmdSend::OnCancel()
{
    CDlgTextCommand::OnCancel();
    // The window is only hidden, so the same object can be shown again, now empty.
    hide();
}

// ---- CDlgJT808SendTextInfo ------------------------------------------------------------

CDlgJT808SendTextInfo::CDlgJT808SendTextInfo(const CClientModel& model, QWidget* parent)
    : CDlgTextCommand(model, parent)
{
    setObjectName("290");
    // Message 0x8300 is a JT/T 808 message: no other device is listed,
    // whether it comes from the tree's selection, a drop or the picker.
    m_rows.SetKeep([](const CVDvsDevice& device) { return IsOfKind(device, DeviceKind::Terminal); });
    m_urgent = new QCheckBox(T(80401), m_flagsBox);
    m_urgent->setObjectName("1473");
    m_display = new QCheckBox(T(80402), m_flagsBox);
    m_display->setObjectName("1474");
    m_speech = new QCheckBox(T(80403), m_flagsBox);
    m_speech->setObjectName("1358");
    m_advertising = new QCheckBox(T(80404), m_flagsBox);
    m_advertising->setObjectName("1360");
    auto* grid = new QGridLayout(m_flagsBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_urgent, 0, 0);
    grid->addWidget(m_display, 0, 1);
    grid->addWidget(m_speech, 1, 0);
    grid->addWidget(m_advertising, 1, 1);
    m_flagsBox->show();
    connect(m_selectAction, &QAction::triggered, this, [this] { OnSelectDevices(); });
}

// The loops in OnInitDialog and OnOK pass 1, 4, 8 and 16 and use the result without a null test,
// so each of those values must keep a case here.
QCheckBox* CDlgJT808SendTextInfo::FlagBox(int bit) const
{
    switch (bit) {
    case jt808::kTextUrgent:
        return m_urgent;
    case jt808::kTextDisplay:
        return m_display;
    case jt808::kTextSpeech:
        return m_speech;
    case jt808::kTextAdvertising:
        return m_advertising;
    default:
        return nullptr;
    }
}

uint8_t CDlgJT808SendTextInfo::LastFlags()
{
    return g_lastFlags.load();
}

void CDlgJT808SendTextInfo::ResetLastFlags()
{
    g_lastFlags = 0;
}

void CDlgJT808SendTextInfo::OnInitDialog()
{
    setWindowTitle(T(80363));
    AddDevices(m_nInitKind, m_nInitId);
    // The tree's selection gave no terminal (a recorder, or a group without
    // terminals): the empty list says why in the history.
    if (m_nInitKind != 0 && m_rows.RowCount() == 0) {
        CVDvsDevice* device = m_nInitKind == 3 ? m_model.devices.FindDevice(m_nInitId) : nullptr;
        AppendHistory(device ? T(kTextNotATerminalNothingSent).arg(QString::fromStdString(device->GetName()))
                             : T(kNoTerminalSelected));
    }
    // Ticks the boxes of the last send: flags of 12 tick the boxes for 4 and 8 and clear those for
    // 1 and 16.
    const uint8_t flags = g_lastFlags.load();
    for (int bit : {1, 4, 8, 16})
        FlagBox(bit)->setChecked((flags & bit) != 0);
}

// OnOK never accepts the dialog, so it stays open for further texts; OnCancel ends it through
// reject, which gives 2.
int CDlgJT808SendTextInfo::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgJT808SendTextInfo::OnOK()
{
    if (!CheckInput())
        return;
    uint8_t flags = 0;
    for (int bit : {1, 4, 8, 16})
        flags |= FlagBox(bit)->isChecked() ? bit : 0;
    // Urgency alone puts the text nowhere.
    if (flags == 0 || flags == jt808::kTextUrgent) {
        ShowLangMessage(kNoOutputChosen, this);
        return;
    }
    g_lastFlags = flags;
    const QString text = m_text->text();
    CJT808Record record;
    BuildTextMessage(flags, text.toStdString(), &record);
    int sent = 0;
    for (int row = 0; row < m_rows.RowCount(); ++row) {
        const int deviceId = m_rows.DeviceOfRow(row);
        CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
        if (!device)
            continue;
        // A device listed as a terminal whose record now says otherwise:
        // nothing goes to it, and its line says why.
        if (!IsOfKind(*device, DeviceKind::Terminal)) {
            AppendHistory(T(kTextNotATerminalNothingSent).arg(QString::fromStdString(device->GetName())));
            continue;
        }
        // The call takes a pointer to changeable data, so each device gets its own copy and the
        // record built once before the loop stays as it was for the next row.
        CJT808Record copy = record;
        const int code = VADERID_MCConfigData_808(device->GetIdno().c_str(), copy.MutableData(), m_live.User(),
                                                  &OnTextResultCB, nullptr);
        // Code 0 means only that the library took the request; a failure at the device arrives
        // later through OnTextResultCB.
        if (code != 0)
            ShowRefused(deviceId, text, code);
        else
            ++sent;
    }
    // The text shows as sent only when a device took it; else it stays
    // in its edit for the operator.
    if (sent > 0)
        FinishSend(text);
}

void CDlgJT808SendTextInfo::OnCancel()
{
    CDlgTextCommand::OnCancel();
    // The qualified name is needed: the overridden reject calls OnCancel, so a plain call would
    // recurse without end.
    QDialog::reject();
}

void CDlgJT808SendTextInfo::OnSelectDevices()
{
    // The picker adds to this list and never empties it, so ids of an earlier pick would be added
    // again.
    m_devIds.clear();
    CDlgPrarmerConfDevSel picker(m_model.devices, this);
    picker.SetKind(DeviceKind::Terminal);
    picker.SetCallerList(&m_devIds);
    picker.UseCopyOfLive();
    if (picker.DoModal() != IDOK || picker.GetCheckedCount() == 0)
        return;
    for (int id : m_devIds)
        m_rows.AddDevice(id);
}
