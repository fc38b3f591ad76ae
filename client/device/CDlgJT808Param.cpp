/*
 * Reads one terminal's parameter block, lets the operator edit it in the library's pages, then
 * sends it back, exports it or passes it to the multi-device dialog. Both commands answer later:
 * the callback posts the reply, event() delivers it to an OnPosted overload, and OnParamRead or
 * OnConfigResult finishes the exchange; a command refused at once goes straight to the same
 * handler. Setting, exporting and sending to several all take their block from SaveBlock, so a
 * value the pages refuse stops each of them. Reading and loading both display through ShowBlock,
 * and a load also draws on the block kept from the read.
 */
#include "client/device/CDlgJT808Param.h"

#include "base/AtomicFile.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/CDlgJT808ParamMultiDevice.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/JT808Command.h"
#include "client/device/JT808ParamFile.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/LastFolder.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "termparam/include/Sollenta.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace devkit;

namespace {

constexpr int kSetDone = 60008;
constexpr int kTitle = 83300;
constexpr int kReplyUnreadable = 83312;
constexpr int kWriteFailed = 83313;
constexpr int kFileRefused = 83314;
constexpr int kWritten = 83315;
constexpr int kSetButton = 83320;
constexpr int kExportButton = 83321;
constexpr int kLoadButton = 83322;
constexpr int kSeveralButton = 83323;
constexpr int kCloseText = 10003;
constexpr int kValueRefused = 91140;
constexpr const char* kTerminalFolderPurpose = "terminal-params";

void ShowCodeText(int code, QWidget* parent)
{
    ShowMessage(QString::fromStdString(GetErrorCodeText(code)), parent);
}

} // namespace

CDlgJT808Param::CDlgJT808Param(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this)
{
    setObjectName("286");
    m_frame = new QGroupBox(this);
    m_frame->setObjectName("1454");
    // A starting floor that ShowBlock only raises, each side by itself: pages needing 700 by 300
    // turn 560 by 380 into 700 by 380.
    m_frame->setMinimumSize(560, 380);
    m_status = new QLabel(this);
    m_status->setObjectName("1170");
    m_set = Button(this, "1005", kSetButton);
    m_export = Button(this, "1089", kExportButton);
    m_load = Button(this, "1090", kLoadButton);
    m_several = Button(this, "1004", kSeveralButton);
    m_close = Button(this, "2", kCloseText);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    for (QPushButton* b : {m_several, m_load, m_export, m_set, m_close})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frame, 1);
    layout->addLayout(buttons);
    connect(m_set, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(m_several, &QPushButton::clicked, this, [this] { OnSendToSeveral(); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnClose(); });
}

CDlgJT808Param::~CDlgJT808Param()
{
    // The scope behind the callbacks' user pointer is released first, then the request handles and
    // the pages.
    m_live.Release();
    Cleanup();
}

// Gives 1 for an accepted dialog and 2 otherwise. The closing paths here end in QDialog::reject,
// so a successful set also returns 2.
int CDlgJT808Param::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

// Starts the read and returns without waiting: the pages appear once OnParamRead has a block. For
// an unknown device id only the plain title is set and no command is sent.
void CDlgJT808Param::OnInitDialog()
{
    m_status->clear();
    CVDvsDevice* device = m_model.devices.FindDevice(m_nDevId);
    setWindowTitle(T(kTitle) + (device ? " - " + QString::fromStdString(device->GetName()) : QString()));
    if (!device)
        return;
    CJT808Record record(jt808::kQueryParams);
    m_queryHandle.Reset();
    const int code = VADERID_MCConfigData_808(device->GetIdno().c_str(), record.MutableData(), m_live.User(),
                                              &OnParamReadCB, m_queryHandle.Receive());
    // Refused at once: as a failed reply.
    if (code != 0)
        OnParamRead(code, nullptr);
}

// ReadTag selects the OnPosted overload that expects a record; the set command uses the same
// template with SetTag, whose overload looks at the code alone.
void CDlgJT808Param::OnParamReadCB(_IDNMngCmdMsg* message, void* user)
{
    PostReplyTo<CDlgJT808Param, ReadTag>(message, user);
}

bool CDlgJT808Param::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

// The replies are given back as their owners go, after the handlers.
void CDlgJT808Param::OnPosted(CCommandReply<ReadTag> posted)
{
    // OnParamRead copies what it needs into its own vector, so nothing from the message is used
    // after posted is destroyed.
    const CommandReply reply = ReadCommandReply(posted.message.get());
    OnParamRead(reply.code, reply.record);
}

void CDlgJT808Param::OnPosted(CCommandReply<SetTag> posted)
{
    OnConfigResult(ReadCommandReply(posted.message.get()).code);
}

// Ends the read. The code is tested before the record, which is why the immediate refusal may pass
// null. A failed read closes the dialog; an unreadable block leaves it open.
void CDlgJT808Param::OnParamRead(int code, const _tagJT808ConfigData* record)
{
    m_queryHandle.Reset();
    if (code != 0) {
        ShowCodeText(code, this);
        CloseLater();
        return;
    }
    // Filled locally and kept as the terminal's block only after the pages have accepted it, so a
    // reply that fails either step does not change m_terminalBlock.
    std::vector<uint8_t> block;
    if (ReadParamReply(record, &block) != ParamReplyError::None ||
        !ShowBlock(block.data(), static_cast<int>(block.size()))) {
        ShowLangMessage(kReplyUnreadable, this);
        return;
    }
    // The terminal's own items (its vehicle's plate and the like) as it
    // reported them: a loaded file never replaces them.
    m_terminalBlock = std::move(block);
}

bool CDlgJT808Param::ShowBlock(const uint8_t* block, int length)
{
    void* window = JT808CFG_DisplayConfig(m_frame, block, length);
    if (!window)
        return false;
    m_pageWnd = static_cast<QWidget*>(window);
    // The layout is made with the first block shown; later loads find it in place and add nothing.
    if (!m_frame->layout()) {
        auto* layout = new QVBoxLayout(m_frame);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(m_pageWnd);
    }
    // The frame keeps room for the pages (a frame narrower than they need
    // cuts them off): the dialog grows with it.
    m_frame->setMinimumSize(m_frame->minimumSize().expandedTo(m_frame->minimumSizeHint()));
    return true;
}

bool CDlgJT808Param::SaveBlock(std::vector<uint8_t>* block)
{
    // ActivePage comes first because it is the step that checks the edited values; nothing is
    // saved from pages that refuse one.
    if (!JT808CFG_ActivePage()) {
        // The pages refused a value, showed its page and focused it; its
        // tip names the row and what it may hold.
        if (m_pageWnd)
            ShowRefusedValue();
        return false;
    }
    // The library writes into a zeroed buffer of the largest size, which is then cut to what it
    // reports: 37 bytes written leave a block of 37. After a false return the block's contents
    // mean nothing.
    block->assign(jt808::kMaxParamBlockBytes, 0);
    int written = 0;
    // The count is checked before the cast to size_t below, where a negative one would become a
    // huge size.
    if (!JT808CFG_SaveConfig(reinterpret_cast<char*>(block->data()), static_cast<int>(block->size()), &written) ||
        written <= 0 || written > static_cast<int>(block->size()))
        return false;
    block->resize(static_cast<size_t>(written));
    return true;
}

void CDlgJT808Param::ShowRefusedValue()
{
    // The pages focused the refused control and showed its page; a window
    // not shown yet has no focus, and then the shown control with a tip is
    // the refused one.
    QWidget* refused = window()->focusWidget();
    // Focus may rest on one of the dialog's own buttons, so the focused widget counts only if it
    // lies inside the pages and has a tip.
    if (!refused || !m_pageWnd->isAncestorOf(refused) || refused->toolTip().isEmpty()) {
        refused = nullptr;
        for (QWidget* control : m_pageWnd->findChildren<QWidget*>()) {
            // isVisibleTo asks whether the control would show if the page window did, so controls
            // on the current page are found even while the dialog is hidden.
            if (!control->toolTip().isEmpty() && control->isVisibleTo(m_pageWnd)) {
                refused = control;
                break;
            }
        }
    }
    ShowMessage(T(kValueRefused).arg(refused ? refused->toolTip() : QString()), this);
    // Set after the message has closed, since the message box takes the focus while it is up.
    if (refused)
        refused->setFocus(Qt::OtherFocusReason);
}

void CDlgJT808Param::SetPagesEnabled(bool on)
{
    if (m_pageWnd)
        m_pageWnd->setEnabled(on);
}

// The steps that can stop without a message to the terminal (saving, finding the device, building
// the record) come before the pages are disabled, so an early return leaves them editable.
void CDlgJT808Param::OnSet()
{
    m_status->clear();
    std::vector<uint8_t> block;
    if (!SaveBlock(&block))
        return;
    CVDvsDevice* device = m_model.devices.FindDevice(m_nDevId);
    if (!device)
        return;
    CJT808Record record;
    if (!BuildSetParams(block.data(), block.size(), &record))
        return;
    m_setHandle.Reset();
    // Locked until OnConfigResult, so the values on screen stay the ones that were sent.
    SetPagesEnabled(false);
    const int code = VADERID_MCConfigData_808(device->GetIdno().c_str(), record.MutableData(), m_live.User(),
                                              &PostReplyTo<CDlgJT808Param, SetTag>, m_setHandle.Receive());
    // A command refused at once is finished here, which also enables the pages again.
    if (code != 0)
        OnConfigResult(code);
}

// A failure keeps the dialog open with the edited values for another try; success closes it.
void CDlgJT808Param::OnConfigResult(int code)
{
    m_setHandle.Reset();
    SetPagesEnabled(true);
    if (code != 0) {
        ShowCodeText(code, this);
        return;
    }
    m_status->setText(T(kSetDone));
    CloseLater();
}

void CDlgJT808Param::OnExport()
{
    std::vector<uint8_t> block;
    // Taken before the picker opens, so a refused value is reported before the operator chooses a
    // file name.
    if (!SaveBlock(&block))
        return;
    const QString chosen =
        GetMessageBoxService().SaveFileName(this, QString(), LastFolder(kTerminalFolderPurpose), T(80534) + " (*.808)");
    if (chosen.isEmpty())
        return;
    RememberFolder(kTerminalFolderPurpose, chosen);
    // The path written can differ from the one chosen, so the message below names this one.
    const std::string path = ExportPath808(chosen.toStdString());
    // The operator is told where the file went, or why it did not.
    const bool written =
        WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    ShowMessage(T(written ? kWritten : kWriteFailed) + "\n" + QString::fromStdString(path), this);
}

// Changes only what the pages show: nothing reaches the terminal until OnSet. m_terminalBlock is
// left alone, so a second load is again combined with the terminal's reported items, not with
// those of the first file.
void CDlgJT808Param::OnLoad()
{
    const QString chosen = GetMessageBoxService().OpenFileName(this, QString(), LastFolder(kTerminalFolderPurpose),
                                                               T(80534) + " (*.808);;" + T(80535) + " (*)");
    if (chosen.isEmpty())
        return;
    RememberFolder(kTerminalFolderPurpose, chosen);
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> shown;
    // The file's items, but this terminal's own (its vehicle's plate and
    // the like) as the terminal reported them: a file of another terminal
    // never carries its identity over. A file the pages cannot take leaves
    // them as they are.
    if (!Read808File(chosen.toStdString(), &bytes) ||
        !WithTerminalOwnParamsOf(bytes.data(), bytes.size(), m_terminalBlock.data(), m_terminalBlock.size(), &shown) ||
        !ShowBlock(shown.data(), static_cast<int>(shown.size())))
        ShowMessage(T(kFileRefused) + "\n" + chosen, this);
}

void CDlgJT808Param::OnSendToSeveral()
{
    std::vector<uint8_t> block;
    if (!SaveBlock(&block))
        return;
    // Lives on the stack, so a runner must be finished with it when it returns. This terminal is
    // put in its list first.
    CDlgJT808ParamMultiDevice multi(m_model, this);
    multi.AddDevice(m_nDevId);
    multi.SetParamBlock(block.data(), static_cast<int>(block.size()));
    if (m_multiRunner)
        m_multiRunner(multi);
    else
        multi.DoModal();
}

// Closing waits for the event loop. A read refused inside OnInitDialog gets here before exec() has
// started, and a direct close would be undone when exec() shows the dialog.
void CDlgJT808Param::CloseLater()
{
    QTimer::singleShot(0, this, [this] { OnClose(); });
}

// Reached from OnClose, closeEvent and the destructor, often more than once for one closing; the
// flag lets the first call do the work.
void CDlgJT808Param::Cleanup()
{
    if (m_cleaned)
        return;
    m_cleaned = true;
    m_queryHandle.Reset();
    m_setHandle.Reset();
    SetPagesEnabled(true);
    // The pages were made for this dialog; it releases them.
    if (m_pageWnd)
        JT808CFG_ReleaseConfig();
    m_pageWnd = nullptr;
}

// Calls QDialog::reject by name: the override of reject() leads back here and would recurse
// without end.
void CDlgJT808Param::OnClose()
{
    Cleanup();
    QDialog::reject();
}

// The base handler calls reject() on a visible dialog, so Cleanup is entered a second time and
// returns at its flag.
void CDlgJT808Param::closeEvent(QCloseEvent* event)
{
    Cleanup();
    QDialog::closeEvent(event);
}
