/*
 * Fetches one recorder's configuration, lets the operator edit it in the pages Kestral() provides
 * and sends the result back. OnInitDialog starts the download; its pieces go straight into a file,
 * and its end opens the pages. OnConfigure writes the outgoing file, and a finished upload leads
 * to the set, which needs the value and file name that the upload gave. Session threads post
 * notices, which event() hands to the message handlers on the dialog's thread. An open handle
 * marks a running session, so progress and success notices that arrive after a stop are dropped.
 * Cleanup ends it all and does its work once.
 */
#include "client/device/CDlgParamerConf.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/CDlgParamerMutConf.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/DeviceSessions.h"
#include "client/device/KestralApi.h"
#include "client/device/RecorderOwnKeys.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

using namespace devkit;

namespace {

// Numbers of language texts. The two hints about what goes are passed to KeptOwnKeysText, and
// kOneFileNotPrepared takes the error text as its argument.
constexpr int kHintNothingChanged = 60027;
constexpr int kOneOnlyOwnKeysChanged = 91002;
constexpr int kHintChangesGo = 91145;
constexpr int kHintImportGoes = 91146;
constexpr int kOneFileNotPrepared = 91147;

} // namespace

// Builds the window but starts no session: m_nDevId is set after construction, and OnInitDialog
// needs it to find the recorder.
CDlgParamerConf::CDlgParamerConf(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this)
{
    setObjectName("214");
    m_frame = new QGroupBox(this);
    m_frame->setObjectName("1198");
    m_frame->setMinimumSize(560, 360);
    m_status = new QLabel(this);
    m_status->setObjectName("1170");
    m_hint = new QLabel(this);
    m_hint->setObjectName("1201");
    m_several = Button(this, "1004", 60013);
    m_configure = Button(this, "1005", 83351);
    m_export = Button(this, "1089", 60024);
    m_import = Button(this, "1090", 60025);
    m_close = Button(this, "2", 10003);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    for (QPushButton* b : {m_import, m_export, m_several, m_configure, m_close})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frame, 1);
    layout->addWidget(m_hint);
    layout->addLayout(buttons);
    connect(m_configure, &QPushButton::clicked, this, [this] { OnConfigure(); });
    connect(m_several, &QPushButton::clicked, this, [this] { OnSaveToSeveral(); });
    connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(m_import, &QPushButton::clicked, this, [this] { OnImport(); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnClose(); });
}

CDlgParamerConf::~CDlgParamerConf()
{
    // The scope behind the notice callbacks' user value is released before the sessions are
    // closed. The data callback carries the plain dialog pointer instead, so Cleanup has to close
    // the download while the members still exist.
    m_live.Release();
    Cleanup();
}

// The device is looked up by its id at each call and no pointer is kept, so a device that has left
// the model gives an empty string.
std::string CDlgParamerConf::Idno() const
{
    CVDvsDevice* device = m_model.devices.FindDevice(m_nDevId);
    return device ? device->GetIdno() : std::string();
}

// Gives 1 for an accepted dialog and 2 otherwise. A successful set closes through CloseLater,
// which rejects, so it returns 2 as well.
int CDlgParamerConf::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgParamerConf::OnInitDialog()
{
    CVDvsDevice* device = m_model.devices.FindDevice(m_nDevId);
    setWindowTitle((device ? QString::fromStdString(device->GetName()) : QString()) + "-" + T(60014));
    m_hint->setText(T(kHintNothingChanged));
    // A second call during the download renews the title and hint but keeps the running session
    // and its file.
    if (m_hDown)
        return;
    // The debug setting keeps both files in the data folder.
    if (theApp.GetDebugDevParam()) {
        m_downPath = theApp.GetAppDataPath() + "test.conf";
        m_outPath = theApp.GetAppDataPath() + "test1.conf";
    } else {
        m_downPath = MakeClientTempFile();
        m_outPath = MakeClientTempFile();
    }
    // The file is opened before the session starts, because the first piece may arrive on the
    // session's thread at once.
    m_downFile.Open(m_downPath);
    m_status->setText(T(60001));
    EnableButtons(false);
    const std::string idno = Idno();
    VADERID_DLOpenGetDevCfg(m_hDown.Receive(), idno.c_str());
    // Both callbacks are set before the start, so no early message or piece is missed. Messages
    // are posted and carry the live scope's value; pieces are written directly and carry the
    // dialog itself.
    VADERID_DLSetGetDCfgMsgCB(m_hDown.Get(), m_live.User(), &OnGetCfgMsgCB);
    VADERID_DLSetGetDCfgDataCB(m_hDown.Get(), this, &OnCfgDataCB);
    // The start's value is the worker's; only a missing session fails here.
    if (m_hDown)
        VADERID_DLStartGetDevCfg(m_hDown.Get());
    else
        OnDownloadMsg(1, 2);
}

// ---- Callbacks (session threads) ----------------------------------------------------------

void CDlgParamerConf::OnGetCfgMsgCB(int type, int value, void* user)
{
    // Runs on a session thread and touches no member. The session type in the notice picks the
    // matching OnPosted, so a download's type 2 cannot be taken for an upload's.
    PostNoticeTo<CDlgParamerConf, DownloadSession>(type, value, user);
}

void CDlgParamerConf::OnCfgDataCB(const void* data, int length, int offset, void* user)
{
    // Only the download session and its close touch the file; a bad piece
    // marks the download failed, which the end of the download reports.
    static_cast<CDlgParamerConf*>(user)->m_downFile.Write(data, length, offset);
}

void CDlgParamerConf::OnUploadMsgCB(int type, int value, void* user)
{
    PostNoticeTo<CDlgParamerConf, UploadSession>(type, value, user);
}

void CDlgParamerConf::OnSetCfgMsgCB(int type, int value, void* user)
{
    PostNoticeTo<CDlgParamerConf, SetSession>(type, value, user);
}

bool CDlgParamerConf::event(QEvent* event)
{
    // Posted notices end here; whatever DeliverPosted does not take goes on to the usual dialog
    // handling.
    return DeliverPosted(event) || QDialog::event(event);
}

// ---- Sessions ------------------------------------------------------------------------------

void CDlgParamerConf::StopDownload()
{
    // The session is closed before the file, since its data callback writes there for as long as
    // the session is open.
    m_hDown.Reset();
    m_downFile.Close();
}

void CDlgParamerConf::StopUpload()
{
    m_hUpload.Reset();
}

void CDlgParamerConf::StopSet()
{
    m_hSet.Reset();
}

void CDlgParamerConf::EnableButtons(bool on)
{
    for (QPushButton* b : {m_several, m_configure, m_export, m_import})
        b->setEnabled(on);
    // The configure button also stops and resumes.
    if (m_hUpload || m_hSet || m_setPaused || m_uploadPaused)
        m_configure->setEnabled(true);
}

bool CDlgParamerConf::ButtonsEnabled() const
{
    return m_several->isEnabled() && m_export->isEnabled() && m_import->isEnabled();
}

void CDlgParamerConf::SetPagesEnabled(bool on)
{
    if (m_pageWnd)
        m_pageWnd->setEnabled(on);
}

// Closes once the current handler has returned. A failure inside OnInitDialog comes before exec(),
// where a direct reject would have no loop to end; the timer fires inside that loop. With the
// dialog as its context, the timer does nothing if the dialog is destroyed first.
void CDlgParamerConf::CloseLater()
{
    QTimer::singleShot(0, this, [this] {
        Cleanup();
        QDialog::reject();
    });
}

void CDlgParamerConf::OnDownloadMsg(int type, int value)
{
    // Notices left over from a stopped download are dropped. A failure passes even without a
    // handle, because OnInitDialog reports a session that never opened in this way.
    if (!m_hDown && type != 1)
        return;
    if (type == 2) {
        m_status->setText(T(60001));
        return;
    }
    if (type == 3) {
        // Closing the session also closes the file, so the pages read a finished file that has no
        // writer.
        StopDownload();
        // A piece out of bounds or a file the pages cannot read fails the
        // download like a session failure.
        void* pages = m_downFile.Failed() ? nullptr : Kestral().DisplayConfig(m_frame, m_downPath.c_str(), 0);
        if (!pages) {
            m_status->setText(T(60002));
            ShowMessage(T(60032), this);
            CloseLater();
            return;
        }
        m_pageWnd = static_cast<QWidget*>(pages);
        // The texts shown now become the base against which UpdateHint compares later edits.
        FollowEdits(true);
        EnableButtons(true);
        // The user's map marks as one array of records, freed after the call.
        const CVMgrMyMapInfomation::MarkMap& marks = m_model.mapMarks.GetMapTabList();
        std::vector<_tagMyMapInfo> records;
        for (const auto& entry : marks)
            records.push_back(entry.second);
        Kestral().SetMyMapInfo(records.empty() ? nullptr : records.data(), static_cast<int>(records.size()));
        m_status->clear();
        return;
    }
    if (type == 1) {
        m_status->setText(T(60002));
        StopDownload();
        StopUpload();
        StopSet();
        ShowMessage(QString::fromStdString(GetErrorMessage(value)), this);
        CloseLater();
    }
}

// One button serves as start, stop and resume, so the order of the tests matters: a running
// session is stopped first, then a paused one is resumed, and only with neither is a new file
// prepared. A set comes after its upload and is therefore tested before it.
void CDlgParamerConf::OnConfigure()
{
    if (m_hSet) {
        StopSet();
        m_setPaused = true;
        EnableButtons(true);
        m_configure->setText(T(83351));
        m_status->setText(T(60010));
        return;
    }
    if (m_hUpload) {
        StopUpload();
        m_uploadPaused = true;
        m_configure->setText(T(83351));
        EnableButtons(true);
        m_status->setText(T(60011));
        return;
    }
    // A paused set resumes with the value and name kept from the finished upload, so the file is
    // not uploaded again.
    if (m_setPaused) {
        m_configure->setText(T(83352));
        StartSet();
        return;
    }
    // A paused upload opens the prepared file again; it is not written anew, and its own keys have
    // already been left out.
    if (m_uploadPaused) {
        m_configure->setText(T(83352));
        EnableButtons(false);
        StartUpload();
        return;
    }
    if (!Kestral().ActivePage())
        return;
    // After an import the imported configuration goes as a whole, not the changes made in the
    // pages. The outgoing temporary file is replaced by a new one first, except under the debug
    // setting, where the path is fixed.
    if (m_importResult) {
        const char* imported = Kestral().GetImExportFilePath();
        if (!imported)
            return;
        if (!theApp.GetDebugDevParam()) {
            DeleteClientTempFile(&m_outPath);
            m_outPath = MakeClientTempFile();
        }
        if (!Kestral().SaveImportAll(m_outPath.c_str()))
            return;
    } else if (!Kestral().SaveLocalCfgFile(m_outPath.c_str(), 0)) {
        // A zero result is taken to mean that no value differs from the downloaded configuration,
        // so there is nothing to send.
        ShowLangMessage(kHintNothingChanged, this);
        return;
    }
    // Whichever file goes (the changes or an imported configuration), it
    // goes without the recorder's own keys: the recorder keeps its number,
    // firmware version and channels.
    std::string error;
    // Only Ready goes on to the upload. The other results return before the button text changes
    // and the buttons go off, so the operator can correct the values and press again.
    switch (LeaveOutDeviceOwnKeys(m_outPath, &error)) {
    case OwnKeysResult::Ready:
        break;
    case OwnKeysResult::NothingLeft:
        ShowLangMessage(kOneOnlyOwnKeysChanged, this);
        return;
    case OwnKeysResult::Unreadable:
    case OwnKeysResult::Unwritable:
        ShowMessage(T(kOneFileNotPrepared).arg(Q(error)), this);
        return;
    }
    m_configure->setText(T(83352));
    EnableButtons(false);
    StartUpload();
}

void CDlgParamerConf::StartUpload()
{
    // The configuration is on its way: the hint about what would be sent
    // has done its work (it would stand beside "set" at the end).
    m_hint->clear();
    StopUpload();
    VADERID_ULOpenDevParamFile(m_hUpload.Receive(), m_outPath.c_str());
    if (!devsession::StartUpload(m_hUpload.Get(), m_live.User(), &OnUploadMsgCB))
        OnUploadMsg(1, 2);
}

void CDlgParamerConf::StartSet()
{
    StopSet();
    // Both pause marks are cleared before the start. If the set then fails, the next press
    // prepares and uploads a new file instead of resuming this one.
    m_setPaused = false;
    m_uploadPaused = false;
    EnableButtons(false);
    // A set that was never opened sends no message: it fails here, so the
    // dialog does not wait with its buttons off.
    if (!devsession::StartSet(m_hSet.Receive(), Idno().c_str(), static_cast<int>(m_setValue), m_destName.c_str(),
                              m_live.User(), &OnSetCfgMsgCB))
        SetFailed(2);
}

void CDlgParamerConf::OnUploadMsg(int type, int value)
{
    if (!m_hUpload)
        return;
    if (type == 1) {
        StopUpload();
        m_configure->setText(T(83351));
        SetPagesEnabled(true);
        EnableButtons(true);
        ShowMessage(QString::fromStdString(GetErrorMessage(value)), this);
    } else if (type == 2) {
        m_status->setText(T(60005));
        // The buffer starts zeroed and at most 260 of its 264 bytes are read, so the length stays
        // bounded even if the name has no terminator.
        char name[264] = {};
        // The value and name come from the open upload session, so they are fetched before
        // StopUpload closes it. StartSet uses both, and so does a later resume.
        VADERID_ULGetDestFileName(m_hUpload.Get(), &m_setValue, name);
        m_destName.assign(name, strnlen(name, 260));
        StopUpload();
        m_uploadPaused = false;
        StartSet();
    } else if (type == 3) {
        m_status->setText(T(60004));
        // The pages are locked while the file travels, so what they show stays what is being sent.
        SetPagesEnabled(false);
    }
}

void CDlgParamerConf::OnSetMsg(int type, int value)
{
    // A notice that was already posted when the set was stopped finds no handle and changes
    // nothing.
    if (!m_hSet)
        return;
    if (type == 1) {
        SetFailed(value);
    } else if (type == 2) {
        StopSet();
        m_status->setText(T(60021));
        m_configure->setText(T(83351));
        SetPagesEnabled(true);
        EnableButtons(true);
        ShowLangMessage(60008, this);
        // The recorder has taken the configuration, so the dialog has no further use and closes
        // after the message.
        CloseLater();
    } else if (type == 3) {
        m_status->setText(T(60026) + QString::number(value) + "%");
    }
}

// Shared by a set that could not start and one that failed later. StartSet calls it directly
// because OnSetMsg ignores notices while no handle is open.
void CDlgParamerConf::SetFailed(int code)
{
    StopSet();
    m_configure->setText(T(83351));
    SetPagesEnabled(true);
    EnableButtons(true);
    m_status->setText(T(60006));
    ShowMessage(QString::fromStdString(GetErrorCodeText(code)), this);
}

void CDlgParamerConf::OnExport()
{
    Kestral().BtnExport();
}

void CDlgParamerConf::OnImport()
{
    const int imported = Kestral().BtnImport();
    // A refused or cancelled import leaves the pages, and the road, as
    // they were.
    if (imported)
        m_importResult = imported;
    FollowEdits(false);
}

void CDlgParamerConf::FollowEdits(bool takeShown)
{
    if (!m_pageWnd)
        return;
    // The pages may have made their edits anew (an import does).
    for (QLineEdit* edit : m_pageWnd->findChildren<QLineEdit*>()) {
        if (takeShown)
            m_shownTexts[edit->objectName()] = edit->text();
        // An edit that survived an import is met here again. The unique connection keeps it from
        // being connected twice, and it needs a member function, as Qt cannot compare lambdas.
        connect(edit, &QLineEdit::textChanged, this, &CDlgParamerConf::UpdateHint, Qt::UniqueConnection);
    }
    UpdateHint();
}

void CDlgParamerConf::UpdateHint()
{
    if (m_importResult) {
        m_hint->setText(KeptOwnKeysText(kHintImportGoes));
        return;
    }
    // Compares texts and does not count edits: 80 changed to 90 shows the hint about changes, and
    // going back to 80 removes it. An edit whose name was not there at first counts as changed.
    bool changed = false;
    if (m_pageWnd) {
        for (const QLineEdit* edit : m_pageWnd->findChildren<QLineEdit*>()) {
            const auto shown = m_shownTexts.find(edit->objectName());
            if (shown == m_shownTexts.end() || shown->second != edit->text()) {
                changed = true;
                break;
            }
        }
    }
    m_hint->setText(changed ? KeptOwnKeysText(kHintChangesGo) : T(kHintNothingChanged));
}

void CDlgParamerConf::OnSaveToSeveral()
{
    // A value the pages refuse is named now, before any device is chosen.
    if (!Kestral().ActivePage())
        return;
    std::string source;
    // The source is the whole configuration the pages started from: the imported file after an
    // import, else the downloaded one. The changes go separately, through m_outPath.
    if (Kestral().GetIsImport()) {
        const char* imported = Kestral().GetImExportFilePath();
        if (!imported)
            return;
        source = imported;
    } else {
        source = m_downPath;
    }
    if (m_severalRunner) {
        m_severalRunner(source, m_outPath);
        return;
    }
    CDlgPrarmerConfDevSel picker(m_model.devices, this);
    picker.SetKind(DeviceKind::Recorder);
    picker.SetConfigSource(source, m_outPath);
    picker.UseCopyOfLive();
    picker.DoModal();
    // The picker calls this with the chosen devices and the outgoing file. The second dialog lives
    // on the stack, so its sessions have ended when the call returns.
    picker.RunSeveralDevices([this](std::list<int>* devices, const std::string& outgoing) {
        CDlgParamerMutConf several(m_model, this);
        several.SetDeviceList(devices);
        several.SetConfigFiles(outgoing);
        several.DoModal();
    });
}

// ---- Closing -----------------------------------------------------------------------------

bool CDlgParamerConf::OnClose()
{
    // Each session is looked at only after the question before it was answered. A refusal returns
    // before Cleanup, so the session goes on untouched.
    if (m_hDown && AskLangOkCancel(60022, this) != IDOK)
        return false;
    if (m_hUpload && AskLangOkCancel(60017, this) != IDOK)
        return false;
    if (m_hSet && AskLangOkCancel(60018, this) != IDOK)
        return false;
    Cleanup();
    // The base class is named on purpose: this class's reject() calls OnClose, and calling it here
    // would never end.
    QDialog::reject();
    return true;
}

void CDlgParamerConf::closeEvent(QCloseEvent* event)
{
    // Closing the window asks the same questions as the button. A dialog already cleaned up, or
    // one without a running session, closes without asking.
    if (!m_cleaned && (m_hDown || m_hUpload || m_hSet) && !OnClose()) {
        event->ignore();
        return;
    }
    Cleanup();
    QDialog::closeEvent(event);
}

void CDlgParamerConf::Cleanup()
{
    // The button, the window's close, CloseLater and the destructor all come here, often one after
    // another; the mark lets the first do the work.
    if (m_cleaned)
        return;
    m_cleaned = true;
    // The sessions end before the files are deleted, since the download writes one and the upload
    // was opened on the other.
    StopDownload();
    StopUpload();
    StopSet();
    if (m_pageWnd)
        Kestral().ReleaseConfig();
    m_pageWnd = nullptr;
    // The debug files in the data folder are kept for a look.
    if (!theApp.GetDebugDevParam()) {
        DeleteClientTempFile(&m_downPath);
        DeleteClientTempFile(&m_outPath);
    }
}
