/*
 * Puts files on several recorders in two stages: each file is uploaded to the server once, then
 * the devices are told one after the other to take the files from there. OnStart runs
 * UploadNextFile until m_fileRow passes the last record, then MoveOn and PassFile walk m_deviceRow
 * and m_fileIndex; the library's messages, posted to the dialog and delivered by event, drive each
 * next step. The rows of m_files, m_records and m_takenBy share one index and must change
 * together. RunEnded or StopAll ends a run, and IsRunning covers both stages and the gap between
 * two files.
 */
#include "client/device/CDlgUploadDevFile.h"

#include "base/CodePage.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/CDlgEquipmentPromote.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/DeviceSessions.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/DevDragData.h"
#include "platform/ui/LastFolder.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>

using namespace devkit;

namespace {

// The open dialog of mode 2, or null. OnInitDialog sets it, and OnClose and the destructor clear
// it only when it points to their own dialog, so the end of one does not drop the entry of
// another.
CDlgUploadDevFile* g_posDialog = nullptr;
constexpr int kSomeTookFiles = 91066;
constexpr int kSomeTookFilesSomeOffline = 91068;
constexpr int kSomeTookFilesOthersOffline = 91248;
constexpr int kUnsendableNames = 91240;
constexpr int kFileNotOpened = 91241;
constexpr int kFileOnServer = 91242;
constexpr int kFileTakenBy = 91243;
constexpr int kAskStopPassingOn = 91244;
constexpr int kPassingFile = 91245;
constexpr int kTookFiles = 91246;
// The file and folder dialogs open where the last one was left.
constexpr const char* kUploadFolderPurpose = "upload";

} // namespace

// Any mode but 2 counts as 1. Mode 1 takes a folder and passes its files on; mode 2 takes a single
// file for a device upgrade. The timer callback kills its timer first, which makes the gap a
// single shot.
CDlgUploadDevFile::CDlgUploadDevFile(const CClientModel& model, int mode, QWidget* parent)
    : CDeviceDropDialog(parent), m_model(model), m_mode(mode == 2 ? 2 : 1), m_timers([this](UINT id) {
          m_timers.KillTimer(id);
          if (id == kGapTimer)
              PassFile();
      }),
      m_live(this)
{
    setObjectName("280");
    m_devices = new CDeviceBatchList(this);
    m_files = new QTreeWidget(this);
    m_files->setObjectName("1158");
    m_files->setRootIsDecorated(false);
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_files->setColumnCount(4);
    m_files->header()->resizeSection(kFileName, 200);
    m_files->header()->resizeSection(kFileProgress, 70);
    m_files->setColumnHidden(kFilePath, true);
    m_status = new QLabel(this);
    m_status->setObjectName("1163");
    m_pickFile = Button(this, "1004", 83350);
    m_pickFolder = Button(this, "1006", 80197);
    m_removeFiles = Button(this, "1005", 80194);
    m_removeDevices = Button(this, "1161", 26007);
    m_removeAll = Button(this, "1090", 39912);
    m_select = Button(this, "1092", 60020);
    m_start = Button(this, "1014", 39908);
    QPushButton* close = Button(this, "2", 39713);
    auto* fileButtons = new QHBoxLayout;
    for (QPushButton* b : {m_pickFolder, m_pickFile, m_removeFiles})
        fileButtons->addWidget(b);
    fileButtons->addStretch();
    auto* deviceButtons = new QHBoxLayout;
    for (QPushButton* b : {m_select, m_removeDevices, m_removeAll})
        deviceButtons->addWidget(b);
    deviceButtons->addStretch();
    deviceButtons->addWidget(m_start);
    deviceButtons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileButtons);
    layout->addWidget(m_files, 1);
    layout->addWidget(m_devices, 2);
    layout->addWidget(m_status);
    layout->addLayout(deviceButtons);
    resize(780, 520);
    connect(m_pickFile, &QPushButton::clicked, this, [this] { OnPickFile(); });
    connect(m_pickFolder, &QPushButton::clicked, this, [this] { OnPickFolder(); });
    connect(m_removeFiles, &QPushButton::clicked, this, [this] { OnRemoveFiles(); });
    connect(m_removeDevices, &QPushButton::clicked, this, [this] { m_devices->RemoveSelectedRows(); });
    connect(m_removeAll, &QPushButton::clicked, this, [this] { m_devices->clear(); });
    connect(m_select, &QPushButton::clicked, this, [this] { OnSelectDevices(); });
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    m_timerPump = new QTimer(this);
    m_timerPump->setInterval(100);
    connect(m_timerPump, &QTimer::timeout, this, [this] { PollTimers(); });
    m_timerPump->start();
}

CDlgUploadDevFile::~CDlgUploadDevFile()
{
    // Release comes first so that no notice is posted to a dialog half destroyed; then the open
    // sessions and the gap timer are ended.
    m_live.Release();
    if (g_posDialog == this)
        g_posDialog = nullptr;
    StopAll();
}

CDlgUploadDevFile* CDlgUploadDevFile::OpenPosDialog()
{
    return g_posDialog;
}

int CDlgUploadDevFile::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgUploadDevFile::OnInitDialog()
{
    if (m_mode == 2)
        g_posDialog = this;
    setWindowTitle(T(m_mode == 1 ? 80192 : 80249));
    m_devices->SetHeadings();
    m_files->setHeaderLabels({T(80195), T(CDeviceBatchList::kProgressText), T(39909), T(80195)});
    if (m_mode == 2) {
        m_pickFolder->hide();
        m_removeFiles->hide();
    } else {
        m_pickFile->hide();
    }
    AddDevices(m_nInitKind, m_nInitId);
}

// Adds the recorders of the given kind and id that are not listed yet. Qt stacks override cursors,
// so the set and the restore must stay paired; an early return between them would leave the wait
// cursor on and the list without updates.
void CDlgUploadDevFile::AddDevices(int kind, int id)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CVMgrDevice* model = &m_model.devices;
    m_devices->setUpdatesEnabled(false);
    for (int deviceId : CollectDevices(model, kind, id)) {
        CVDvsDevice* device = model->FindDevice(deviceId);
        // Files and POS upgrades go to recorders only.
        if (device && IsOfKind(*device, DeviceKind::Recorder) && !m_devices->Contains(deviceId))
            m_devices->AddDeviceRow(*device, T(39906));
    }
    m_devices->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void CDlgUploadDevFile::OnSelectDevices()
{
    m_devIds.clear();
    CDlgPrarmerConfDevSel picker(m_model.devices, this);
    picker.SetKind(DeviceKind::Recorder);
    picker.SetCallerList(&m_devIds);
    picker.UseCopyOfLive();
    if (picker.DoModal() != IDOK || picker.GetCheckedCount() == 0)
        return;
    for (int id : m_devIds) {
        CVDvsDevice* device = m_model.devices.FindDevice(id);
        if (device && IsOfKind(*device, DeviceKind::Recorder) && !m_devices->Contains(id))
            m_devices->AddDeviceRow(*device, T(39906));
    }
}

// ---- Files -----------------------------------------------------------------------------------

void CDlgUploadDevFile::SetFiles(std::vector<UploadFile> files)
{
    // Rows, records and taken-by sets are replaced together. Devices that took the old files have
    // not got the new ones, so ResetDevices at the end overwrites their kSuccess marks and the
    // next run serves them again.
    m_files->clear();
    m_records = std::move(files);
    m_takenBy.assign(m_records.size(), {});
    for (const UploadFile& file : m_records) {
        const QString shown = m_mode == 1 ? QString::fromStdString(file.relativePath)
                                          : QString::fromStdString(std::filesystem::path(file.localPath).filename());
        m_files->addTopLevelItem(
            new QTreeWidgetItem({shown, QString(), QString(), QString::fromStdString(file.localPath)}));
    }
    ResetDevices();
}

void CDlgUploadDevFile::ResetDevices()
{
    for (int row = 0; row < m_devices->RowCount(); ++row) {
        m_devices->Row(row)->setText(CDeviceBatchList::kProgress, QString());
        m_devices->Row(row)->setText(CDeviceBatchList::kState, T(39906));
        m_devices->Row(row)->setText(CDeviceBatchList::kResult, T(39906));
    }
}

// A path in chosen skips the folder dialog. The list is replaced even when a message was shown, so
// the files of an earlier folder are gone then. Names that cannot be sent are reported before
// those that are too long, and only one of the two messages appears.
void CDlgUploadDevFile::OnPickFolder(const QString& chosen)
{
    const QString folder =
        chosen.isEmpty() ? GetMessageBoxService().FolderName(this, T(10013), LastFolder(kUploadFolderPurpose)) : chosen;
    RememberFolder(kUploadFolderPurpose, folder, true);
    if (folder.isEmpty())
        return;
    std::vector<std::string> tooLong, unsendable;
    std::vector<UploadFile> files = WalkUploadFolder(folder.toStdString(), &tooLong, &unsendable);
    if (!unsendable.empty()) {
        // Refused at once: the server would give the device another name.
        QString text = T(kUnsendableNames);
        for (const std::string& line : unsendable)
            text += "\n" + QString::fromStdString(line);
        ShowMessage(text, this);
    } else if (!tooLong.empty()) {
        // Nothing of the folder is taken; every file that cannot go is named.
        QString text = T(83329);
        for (const std::string& name : tooLong)
            text += "\n" + QString::fromStdString(name);
        ShowMessage(text, this);
    }
    SetFiles(std::move(files));
}

// Takes the one file of mode 2. Unlike in OnPickFolder, a name that cannot be sent leaves the
// earlier list as it was, since the method returns before SetFiles.
void CDlgUploadDevFile::OnPickFile(const QString& chosen)
{
    const QString path = chosen.isEmpty()
                             ? GetMessageBoxService().OpenFileName(this, QString(), LastFolder(kUploadFolderPurpose),
                                                                   QStringLiteral("file (*)"))
                             : chosen;
    if (path.isEmpty())
        return;
    RememberFolder(kUploadFolderPurpose, path);
    UploadFile file;
    file.localPath = path.toStdString();
    const std::string name = std::filesystem::path(file.localPath).filename().string();
    const std::string character = UnsendableCharacter(name);
    if (!character.empty()) {
        ShowMessage(T(kUnsendableNames) + "\n" + QString::fromStdString(UnsendableLine(name, character)), this);
        return;
    }
    file.record =
        MakeUploadRecord(std::filesystem::path(file.localPath).filename().string(), std::string(), kFileKindPos);
    std::vector<UploadFile> files;
    files.push_back(std::move(file));
    SetFiles(std::move(files));
}

void CDlgUploadDevFile::OnRemoveFiles()
{
    // Goes from the bottom up, since removing row 1 first would move row 3 to 2 and the index
    // would no longer fit. The row, its record and its m_takenBy set go together. takeTopLevelItem
    // gives up ownership, hence the delete.
    for (int row = m_files->topLevelItemCount() - 1; row >= 0; --row) {
        if (!m_files->topLevelItem(row)->isSelected())
            continue;
        delete m_files->takeTopLevelItem(row);
        m_records.erase(m_records.begin() + row);
        m_takenBy.erase(m_takenBy.begin() + row);
    }
}

// ---- Run ---------------------------------------------------------------------------------------

bool CDlgUploadDevFile::IsRunning() const
{
    // The gap between two files of a device counts as running.
    return m_hUpload || m_hUpgrade || m_timers.IsArmed(kGapTimer);
}

// Off during a run, as m_fileRow, m_fileIndex and m_deviceRow are plain indexes that a removed
// file or device would shift. The start button is not in the list, because it also stops the run.
void CDlgUploadDevFile::EnableButtons(bool on)
{
    for (QPushButton* b : {m_pickFile, m_removeDevices, m_removeAll, m_removeFiles, m_select, m_pickFolder})
        b->setEnabled(on);
}

void CDlgUploadDevFile::StopUpload()
{
    m_hUpload.Reset();
}

void CDlgUploadDevFile::StopUpgrade()
{
    m_hUpgrade.Reset();
}

void CDlgUploadDevFile::StopAll()
{
    StopUpload();
    StopUpgrade();
    m_timers.KillTimer(kGapTimer);
}

// One button starts and stops. A start uploads all files again, also on a retry, while devices
// already done are passed over later by MoveOn.
void CDlgUploadDevFile::OnStart()
{
    m_devices->ResetUnfinished(T(39906));
    if (IsRunning()) {
        if (AskLangOkCancel(StopQuestion(), this) != IDOK)
            return;
        // Read before StopAll, which empties the handle and the timer that tell the pass-on stage
        // from the upload; only in that stage does m_deviceRow name a device of this run.
        const bool upgrading = m_hUpgrade || m_timers.IsArmed(kGapTimer);
        StopAll();
        m_start->setText(T(39908));
        EnableButtons(true);
        if (upgrading && m_devices->Row(m_deviceRow))
            m_devices->Row(m_deviceRow)->setText(CDeviceBatchList::kState, T(39919));
        return;
    }
    if (m_records.empty()) {
        ShowLangMessage(39916, this);
        return;
    }
    if (m_devices->RowCount() == 0) {
        ShowLangMessage(39917, this);
        return;
    }
    m_start->setText(T(39919));
    EnableButtons(false);
    m_status->clear();
    for (int row = 0; row < m_files->topLevelItemCount(); ++row) {
        m_files->topLevelItem(row)->setText(kFileProgress, QString());
        m_files->topLevelItem(row)->setText(kFileState, T(39906));
    }
    m_fileRow = -1;
    UploadNextFile();
}

// Closes the session of the file before, then steps m_fileRow from the -1 set by OnStart. With two
// files the calls give 0, 1 and 2; at 2 all are on the server, and MoveOn(true) turns the -1 in
// m_deviceRow into row 0 and starts the pass-on.
void CDlgUploadDevFile::UploadNextFile()
{
    StopUpload();
    if (++m_fileRow >= static_cast<int>(m_records.size())) {
        m_deviceRow = -1;
        MoveOn(true);
        return;
    }
    UploadFile& file = m_records[m_fileRow];
    // The library takes paths as they are named on this machine (UTF-8);
    // only the record's names go on the wire in the legacy code page.
    VADERID_ULOpenDevUserDefFile(m_hUpload.Receive(), &file.record.info, file.localPath.c_str(),
                                 static_cast<int>(file.record.info.kindCode));
    if (!devsession::StartUpload(m_hUpload.Get(), m_live.User(), &OnUploadMsgCB))
        UploadRefused(file.localPath);
}

void CDlgUploadDevFile::UploadRefused(const std::string& path)
{
    // The file is gone or unreadable since it was chosen: the run ends now
    // rather than wait for an upload that never began.
    StopUpload();
    const QString text = T(39923) + T(kFileNotOpened).arg(QString::fromStdString(path));
    if (QTreeWidgetItem* row = m_files->topLevelItem(m_fileRow))
        row->setText(kFileState, text);
    RunEnded(text, true);
}

int CDlgUploadDevFile::StopQuestion() const
{
    if (m_hUpload)
        return 39922; // a file is being uploaded to the server
    return m_mode == 1 ? kAskStopPassingOn : 39918;
}

void CDlgUploadDevFile::OnUploadMsgCB(int type, int value, void* user)
{
    PostNoticeTo<CDlgUploadDevFile, UploadSession>(type, value, user);
}

void CDlgUploadDevFile::OnUpgradeMsgCB(int type, int value, void* user)
{
    PostNoticeTo<CDlgUploadDevFile, UpgradeSession>(type, value, user);
}

bool CDlgUploadDevFile::event(QEvent* event)
{
    return DeliverPosted(event) || CDeviceDropDialog::event(event);
}

// Type 1 ends the upload with an error code, type 2 reports a file stored on the server, type 3
// the progress in percent. A notice delivered when no upload is open, such as one still queued
// after a stop, is dropped.
void CDlgUploadDevFile::OnUploadMsg(int type, int value)
{
    if (!m_hUpload)
        return;
    QTreeWidgetItem* row = m_files->topLevelItem(m_fileRow);
    if (type == 1) {
        StopUpload();
        const QString text = (value == 2 ? T(39923) : T(39920)) + CodeText(value);
        if (value == 2)
            ShowMessage(text, this);
        m_status->setText(text);
        if (row)
            row->setText(kFileState, text);
        m_start->setText(T(39908));
        EnableButtons(true);
    } else if (type == 2) {
        // On the server, not yet on any device: the row says how many
        // devices took it when the run ends.
        if (row) {
            row->setText(kFileProgress, "100%");
            row->setText(kFileState, T(kFileOnServer));
        }
        _tagUploadFileRecord& record = m_records[m_fileRow].record;
        char name[264] = {};
        // Name and value must be read while the session is open, as UploadNextFile closes it.
        // PassFile later gives both to each device.
        VADERID_ULGetDestFileName(m_hUpload.Get(), &record.serverValue, name);
        memcpy(record.serverName, name, sizeof(record.serverName) - 1);
        UploadNextFile();
    } else if (type == 3 && row) {
        row->setText(kFileProgress, QString::number(value) + "%");
    }
}

// Steps to the device's next file or, with nextDevice or after its last file, to the next device.
// With two files, index 0 becomes 1 and the device stays; the next call makes it 2, so the row
// goes up and the index returns to 0.
void CDlgUploadDevFile::MoveOn(bool nextDevice)
{
    StopUpgrade();
    ++m_fileIndex;
    if (nextDevice || m_fileIndex >= static_cast<int>(m_records.size())) {
        ++m_deviceRow;
        m_fileIndex = 0;
    }
    CVMgrDevice* model = &m_model.devices;
    for (; m_deviceRow < m_devices->RowCount(); ++m_deviceRow, m_fileIndex = 0) {
        if (m_devices->IsDone(m_deviceRow))
            continue;
        CVDvsDevice* device = model->FindDevice(m_devices->DeviceOfRow(m_deviceRow));
        // A device that only reports positions takes no files; an offline
        // one is tried, and the server's answer shows in its row.
        if (!device || device->IsPositionOnly()) {
            m_devices->SetSkipped(m_deviceRow, T(10544));
            continue;
        }
        // A first file goes out at once. Later ones wait kGapMs and are started by the timer
        // callback; the handle is empty meanwhile, so the armed timer alone keeps IsRunning true.
        if (m_fileIndex == 0)
            PassFile();
        else
            m_timers.SetTimer(kGapTimer, kGapMs);
        return;
    }
    // Done only when every device took the files; else how many did, and
    // how many were offline (their rows say so).
    ShowFilesTaken();
    RunEnded(m_devices->Summary(39901, kSomeTookFiles, kSomeTookFilesSomeOffline, kSomeTookFilesOthersOffline),
             m_mode == 1);
}

void CDlgUploadDevFile::PassFile()
{
    // The device is looked up again because it may have left the model during the gap; in that
    // case its remaining files are skipped.
    CVDvsDevice* device = m_model.devices.FindDevice(m_devices->DeviceOfRow(m_deviceRow));
    if (!device || m_fileIndex >= static_cast<int>(m_records.size())) {
        MoveOn(true);
        return;
    }
    const _tagUploadFileRecord& record = m_records[m_fileIndex].record;
    m_devices->Row(m_deviceRow)
        ->setText(CDeviceBatchList::kState, m_mode == 1 ? T(kPassingFile).arg(m_fileIndex + 1)
                                                        : QString("%1(%2)").arg(T(39934)).arg(m_fileIndex + 1));
    // The fields are fixed arrays, so strnlen bounds the read where no terminating zero is
    // present. The names are in the legacy code page and the library takes UTF-8, hence the
    // conversion in the call below.
    const std::string serverName(record.serverName, strnlen(record.serverName, sizeof(record.serverName)));
    const std::string devicePath(record.devicePath, strnlen(record.devicePath, sizeof(record.devicePath)));
    VADERID_DUOpenDevUpgrade(m_hUpgrade.Receive(), device->GetIdno().c_str(), &record.info,
                             static_cast<int>(record.serverValue), AnsiToUtf8(serverName).c_str(),
                             AnsiToUtf8(devicePath).c_str());
    // Set before the start, so the session's first message already has a receiver.
    VADERID_DUSetDevUpMsgCB(m_hUpgrade.Get(), m_live.User(), &OnUpgradeMsgCB);
    if (m_hUpgrade)
        VADERID_DUStartDevUpgrade(m_hUpgrade.Get());
}

void CDlgUploadDevFile::ShowFilesTaken()
{
    // A device done in an earlier run took every file; one of this run
    // took those its pass-on confirmed.
    for (int file = 0; file < m_files->topLevelItemCount() && file < static_cast<int>(m_takenBy.size()); ++file) {
        // Example: of three devices one is skipped, one is done, and one confirmed only the first
        // of two files. The first file then shows 2 of 2 and the second 1 of 2.
        int counted = 0, took = 0;
        for (int row = 0; row < m_devices->RowCount(); ++row) {
            if (m_devices->IsSkipped(row))
                continue;
            ++counted;
            took += m_devices->IsDone(row) || m_takenBy[file].count(m_devices->DeviceOfRow(row)) ? 1 : 0;
        }
        m_files->topLevelItem(file)->setText(kFileState, T(kFileTakenBy).arg(took).arg(counted));
    }
}

// Sessions are closed and the buttons set before the box opens, so the dialog is already idle
// behind it. showBox is false where the text has just been shown, and for the summary of mode 2,
// which stays in the status line.
void CDlgUploadDevFile::RunEnded(const QString& status, bool showBox)
{
    StopAll();
    m_start->setText(T(39908));
    EnableButtons(true);
    m_status->setText(status);
    if (showBox)
        ShowMessage(status, this);
}

// Type 1 is a failure: value 2 ends the run for all devices, while any other code marks this
// device and goes on to the next. Type 2 confirms one file, type 3 gives percent. Without an open
// session the notice is dropped.
void CDlgUploadDevFile::OnUpgradeMsg(int type, int value)
{
    if (!m_hUpgrade)
        return;
    QTreeWidgetItem* row = m_devices->Row(m_deviceRow);
    if (type == 1) {
        StopUpgrade();
        if (value == 2) {
            const QString text = T(39923) + CodeText(value);
            ShowMessage(text, this);
            RunEnded(text, false);
            return;
        }
        m_devices->SetFailed(m_deviceRow, value);
        MoveOn(true); // the device's remaining files are skipped
    } else if (type == 2) {
        // Only the last file makes a device done. One that fails after the first of two files gets
        // both again in the next run, though m_takenBy keeps the confirmed one for the count in
        // ShowFilesTaken.
        const bool last = m_fileIndex + 1 >= static_cast<int>(m_records.size());
        if (m_fileIndex < static_cast<int>(m_takenBy.size()))
            m_takenBy[m_fileIndex].insert(m_devices->DeviceOfRow(m_deviceRow));
        if (last && row) {
            row->setText(CDeviceBatchList::kProgress, "100%");
            row->setText(CDeviceBatchList::kState, T(m_mode == 1 ? kTookFiles : 80256));
            row->setText(CDeviceBatchList::kResult, CDeviceBatchList::kSuccess);
        }
        MoveOn(false);
    } else if (type == 3 && row) {
        row->setText(CDeviceBatchList::kProgress, QString::number(value) + "%");
        row->setText(CDeviceBatchList::kState, m_mode == 1 ? T(kPassingFile).arg(m_fileIndex + 1) : T(39934));
    }
}

// In mode 2, alarm records also set a device's state text, whether or not it is the one being
// served. Sub values 55 to 58 select the texts 80257 to 80260: 57 gives 80257 + 57 - 55 = 80259.
void CDlgUploadDevFile::OnAlarmInfo(const _IDNAlarmInfo* record)
{
    if (!record || m_mode != 2)
        return;
    const int sub = record->subValue;
    if (sub < 55 || sub > 58)
        return;
    CVDvsDevice* device =
        m_model.devices.FindDeviceByIdno(std::string(record->idNo, strnlen(record->idNo, sizeof(record->idNo))));
    if (!device)
        return;
    for (int row = m_devices->RowCount() - 1; row >= 0; --row) {
        if (m_devices->DeviceOfRow(row) == device->GetId()) {
            m_devices->Row(row)->setText(CDeviceBatchList::kState, T(80257 + sub - 55));
            return;
        }
    }
}

// False means the user chose to let the run go on and the dialog stays open. Clearing g_posDialog
// here makes OpenPosDialog give null from the close on, even if the object lives longer.
bool CDlgUploadDevFile::OnClose()
{
    if (IsRunning() && AskLangOkCancel(StopQuestion(), this) != IDOK)
        return false;
    StopAll();
    if (g_posDialog == this)
        g_posDialog = nullptr;
    QDialog::reject();
    return true;
}
