/*
 * Drives a firmware upgrade of several recorders from one image: the image is uploaded to the
 * server once, then the listed devices are upgraded from it one after another. OnBrowse reads the
 * image and sets the model filter that AddDevice and RemoveOtherModels apply to the list.
 * OnUpgrade starts, pauses or resumes, depending on which session handle is open and which paused
 * flag is set. The library callbacks just post notices, which event() delivers; a finished upload
 * calls NextDevice, and each device's final notice calls it again until the rows run out and
 * PhaseEnded sums up. m_row is the list index of the device in work.
 */
#include "client/device/CDlgEquipmentPromote.h"

#include "base/CodePage.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/DeviceSessions.h"
#include "client/device/DeviceTypes.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/DevDragData.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

using namespace devkit;

namespace {

// These three go to the list's Summary in PhaseEnded, next to text 39938, which stands for a run
// where every device was upgraded.
constexpr int kSomeUpgraded = 91067;
constexpr int kSomeUpgradedSomeOffline = 91069;
constexpr int kSomeUpgradedOthersOffline = 91249;
// Takes the image path as its argument, see StartUpload.
constexpr int kImageNotOpened = 91241;
constexpr int kImageOnServer = 91242;
// The model line ("Model: %s") and the model of an image the dialog does
// not know.
constexpr int kTextModelLine = 91190;
constexpr int kTextUnknownModel = 91163;

} // namespace

// The path field is read-only because its text and m_info describe the same image and have to
// change together, which OnBrowse takes care of. OnInitDialog runs last since it sets the headings
// of the list created here.
CDlgEquipmentPromote::CDlgEquipmentPromote(const CClientModel& model, QWidget* parent)
    : CDeviceDropDialog(parent), m_model(model), m_live(this)
{
    setObjectName("212");
    m_list = new CDeviceBatchList(this);
    m_path = new QLineEdit(this);
    m_path->setObjectName("1000");
    m_path->setReadOnly(true);
    m_infoLine = new QLabel(this);
    m_infoLine->setObjectName("1162");
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName("1163");
    m_browse = Button(this, "1004", 83350);
    m_upgrade = Button(this, "1014", 39908);
    m_remove = Button(this, "1161", 26007);
    m_removeAll = Button(this, "1090", 39912);
    QPushButton* close = Button(this, "2", 39713);
    auto* label = new QLabel(T(39910), this);
    label->setObjectName("1049");
    auto* image = new QHBoxLayout;
    image->addWidget(label);
    image->addWidget(m_path, 1);
    image->addWidget(m_browse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_remove);
    buttons->addWidget(m_removeAll);
    buttons->addStretch();
    buttons->addWidget(m_upgrade);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(image);
    layout->addWidget(m_infoLine);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_statusLine);
    layout->addLayout(buttons);
    resize(760, 420);
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_upgrade, &QPushButton::clicked, this, [this] { OnUpgrade(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemoveSelected(); });
    connect(m_removeAll, &QPushButton::clicked, this, [this] { OnRemoveAll(); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    OnInitDialog();
}

CDlgEquipmentPromote::~CDlgEquipmentPromote()
{
    // m_live supplies the user value that both library callbacks receive, so it is released before
    // the sessions are closed. Keep this order.
    m_live.Release();
    StopUpload();
    StopUpgrade();
}

void CDlgEquipmentPromote::OnInitDialog()
{
    setWindowTitle(T(39900));
    m_list->SetHeadings();
}

// ---- Devices -----------------------------------------------------------------------------

QString CDlgEquipmentPromote::RefusalLine(const CVDvsDevice& device) const
{
    // Reads a 32-byte text field at byte 188 of the device info by raw offset, so a change to that
    // structure's layout has to be followed here. The two-argument arg() fills both places in one
    // pass, so a percent sign in the device's text is not taken for a placeholder.
    const auto* info = reinterpret_cast<const char*>(&device.GetInfo());
    return T(80086).arg(QString::fromStdString(AnsiFieldToUtf8(info + 188, 32)),
                        CDeviceBatchList::ModelText(device.GetDevType()));
}

void CDlgEquipmentPromote::ShowRefusals(const QStringList& refusals)
{
    if (!refusals.isEmpty())
        ShowMessage(refusals.join("\n"), this);
}

// Adds one row, or appends a line to refusals saying why not; an id the model doesn't know is
// passed over without a line. The caller shows the collected lines.
void CDlgEquipmentPromote::AddDevice(int deviceId, QStringList* refusals)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device)
        return;
    // A model type of -1, which OnBrowse sets for an image it doesn't recognise, turns the filter
    // off. With 0x6001 set, a device of type 0x6101 is refused.
    if (m_modelType != -1 && device->GetDevType() != m_modelType) {
        refusals->push_back(RefusalLine(*device));
        return;
    }
    if (m_list->Contains(deviceId)) {
        refusals->push_back(QString::fromStdString(device->GetName()) + " " + T(80087));
        return;
    }
    m_list->AddDeviceRow(*device, T(39906));
}

void CDlgEquipmentPromote::AddDevices(int kind, int id)
{
    // Override cursors stack in Qt, so each set needs its restore; an early return added to this
    // loop would leave the wait cursor and the frozen list behind. Both are undone before the
    // refusals box opens, because that box waits for the user.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList refusals;
    m_list->setUpdatesEnabled(false);
    for (int deviceId : CollectDevices(&m_model.devices, kind, id)) {
        // Firmware goes to recorders only: a group's other devices are not
        // listed, one device chosen alone is refused with its line.
        CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
        if (device && !IsOfKind(*device, DeviceKind::Recorder)) {
            if (kind == 3)
                refusals.push_back(T(kTextNotARecorderNothingSent).arg(QString::fromStdString(device->GetName())));
            continue;
        }
        AddDevice(deviceId, &refusals);
    }
    m_list->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // One box for the whole addition, a line per refused device.
    ShowRefusals(refusals);
}

// Drops the rows whose device is not of m_modelType. A row whose device has left the model goes
// too, but without a line, as there is nothing left to describe.
void CDlgEquipmentPromote::RemoveOtherModels(QStringList* refusals)
{
    CVMgrDevice* model = &m_model.devices;
    // Runs from the bottom up so that a deletion doesn't shift the rows still to be checked. The
    // lines are pushed to the front to restore list order: if rows 1 and 2 go, row 2 is handled
    // first, yet the box names row 1 first.
    for (int row = m_list->RowCount() - 1; row >= 0; --row) {
        CVDvsDevice* device = model->FindDevice(m_list->DeviceOfRow(row));
        if (device && device->GetDevType() == m_modelType)
            continue;
        if (device)
            refusals->push_front(RefusalLine(*device));
        // takeTopLevelItem hands the item's ownership to the caller, hence the delete.
        delete m_list->takeTopLevelItem(row);
    }
}

void CDlgEquipmentPromote::OnRemoveSelected()
{
    m_list->RemoveSelectedRows();
}

void CDlgEquipmentPromote::OnRemoveAll()
{
    m_list->clear();
}

// ---- Image -------------------------------------------------------------------------------

void CDlgEquipmentPromote::OnBrowse(const QString& chosen)
{
    // Everything about the former image is cleared before the new one is chosen, so a cancelled
    // choice or an unreadable file leaves the path empty.
    m_path->clear();
    m_infoLine->clear();
    m_modelText.clear();
    m_version.clear();
    memset(&m_info, 0, sizeof(m_info));
    const QString path = chosen.isEmpty()
                             ? GetMessageBoxService().OpenFileName(this, T(39914), QString(), T(80536) + " (*.crc)")
                             : chosen;
    if (path.isEmpty())
        return;
    // The library takes paths as they are named on this machine (UTF-8).
    if (VADERID_GetDevUpgradeFileInfo(path.toStdString().c_str(), &m_info) != 0) {
        ShowMessage(T(39905), this);
        return;
    }
    m_path->setText(path);
    const int type = static_cast<int>(m_info.kindCode);
    // The image's kind code is compared directly with the devices' GetDevType, so it doubles as
    // the model filter. A code other than these two, say 0x6002, empties the list and sets the
    // filter to -1.
    if (type != 0x6001 && type != 0x6101) {
        m_infoLine->setText(QString::fromStdString(
            FormatLangText(kTextModelLine, "Model: %s", GetLangText(kTextUnknownModel).c_str())));
        m_list->clear();
        m_version.clear();
        m_prevVersion.clear();
        m_modelType = -1;
        ShowMessage(T(39933) + "\n" + T(39937) +
                        "\nhi3512-zuqmdvr.crc\nhi3515-zuqmdvr.crc\ndvr-V12**.crc\ndvr-V15**.crc",
                    this);
        return;
    }
    m_modelType = type;
    m_modelText = CDeviceBatchList::ModelText(type);
    m_version = QString::fromStdString(AnsiFieldToUtf8(m_info.name, sizeof(m_info.name)));
    m_infoLine->setText(QString::fromStdString(
        FormatLangText(39903, "%s, %s", m_version.toStdString().c_str(), m_modelText.toStdString().c_str())));
    QStringList refusals;
    // What happens to earlier results depends on what changed. A new model removes the rows that
    // don't match it. A new version of the same model also sets the remaining rows back to the
    // waiting text, since their results belong to the former version. Choosing the same model and
    // version again resets just the unfinished rows.
    if (m_modelText != m_prevModelText) {
        m_prevModelText = m_modelText;
        m_prevVersion = m_version;
        RemoveOtherModels(&refusals);
    } else if (m_version != m_prevVersion) {
        m_prevVersion = m_version;
        RemoveOtherModels(&refusals);
        for (int row = 0; row < m_list->RowCount(); ++row) {
            m_list->Row(row)->setText(CDeviceBatchList::kProgress, QString());
            m_list->Row(row)->setText(CDeviceBatchList::kState, T(39906));
            m_list->Row(row)->setText(CDeviceBatchList::kResult, T(39906));
        }
    } else {
        m_list->ResetUnfinished(QString());
        RemoveOtherModels(&refusals);
    }
    ShowRefusals(refusals);
}

// ---- Run ------------------------------------------------------------------------------------

void CDlgEquipmentPromote::EnableFileButtons(bool on)
{
    // Locked while a run is on: m_row is a plain index, so removing rows would make it point at
    // another device, and browsing would overwrite the m_info that the sessions are opened with.
    for (QPushButton* b : {m_browse, m_remove, m_removeAll})
        b->setEnabled(on);
}

void CDlgEquipmentPromote::StopUpload()
{
    m_hUpload.Reset();
}

void CDlgEquipmentPromote::StopUpgrade()
{
    m_hUpgrade.Reset();
}

// One button serves for start, pause and resume, so the order of the tests matters: an open
// session means pause, a paused flag means resume, and what remains is a fresh start that needs an
// image and at least one row.
void CDlgEquipmentPromote::OnUpgrade()
{
    m_list->ResetUnfinished(T(39906));
    if (m_hUpgrade) {
        if (AskLangOkCancel(39918, this) != IDOK)
            return;
        StopUpgrade();
        m_upgrade->setText(T(39908));
        EnableFileButtons(true);
        // The upload's result stays in m_value and m_serverName, so resuming goes straight to the
        // devices without sending the image again.
        m_upgradePaused = true;
        if (QTreeWidgetItem* row = m_list->Row(m_row))
            row->setText(CDeviceBatchList::kState, T(39919));
        return;
    }
    if (m_hUpload) {
        StopUpload();
        m_upgrade->setText(T(39908));
        EnableFileButtons(true);
        m_statusLine->setText(T(39920) + T(39924));
        m_uploadPaused = true;
        return;
    }
    if (m_upgradePaused) {
        // The scan restarts at the top and relies on IsDone: paused at row 2 with rows 0 and 1
        // done, it passes those two and opens row 2 anew.
        m_row = -1;
        m_upgrade->setText(T(39919));
        NextDevice();
        return;
    }
    if (m_uploadPaused) {
        m_upgrade->setText(T(39919));
        EnableFileButtons(false);
        m_statusLine->clear();
        StartUpload();
        return;
    }
    if (m_path->text().isEmpty()) {
        ShowLangMessage(39916, this);
        return;
    }
    if (m_list->RowCount() == 0) {
        ShowLangMessage(39917, this);
        return;
    }
    // The button's caption serves as state here: the running text with no session open and nothing
    // paused just returns the button to its idle text.
    if (m_upgrade->text() == T(39919)) {
        m_upgrade->setText(T(39908));
        EnableFileButtons(true);
        return;
    }
    m_upgrade->setText(T(39919));
    EnableFileButtons(false);
    StartUpload();
}

// Used for a first start and for resuming; either way the former handle is closed and a new
// session is opened on the path shown.
void CDlgEquipmentPromote::StartUpload()
{
    StopUpload();
    const std::string path = m_path->text().toStdString();
    VADERID_ULOpenDevUpgradeFile(m_hUpload.Receive(), &m_info, path.c_str());
    if (devsession::StartUpload(m_hUpload.Get(), m_live.User(), &OnUploadMsgCB))
        return;
    // The image is gone or unreadable since it was chosen: say so now
    // rather than wait for an upload that never began.
    StopUpload();
    // Cleared so that the next click doesn't take the upload's resume branch but goes through the
    // path and row checks again.
    m_uploadPaused = false;
    m_upgrade->setText(T(39908));
    EnableFileButtons(true);
    const QString text = T(39923) + T(kImageNotOpened).arg(QString::fromStdString(path));
    m_statusLine->setText(text);
    ShowMessage(text, this);
}

// Does no work on the dialog itself. The session type given to the template keeps upload notices
// apart from upgrade notices, whose type numbers 1 to 3 are the same.
void CDlgEquipmentPromote::OnUploadMsgCB(int type, int value, void* user)
{
    PostNoticeTo<CDlgEquipmentPromote, UploadSession>(type, value, user);
}

void CDlgEquipmentPromote::OnUpgradeMsgCB(int type, int value, void* user)
{
    PostNoticeTo<CDlgEquipmentPromote, UpgradeSession>(type, value, user);
}

bool CDlgEquipmentPromote::event(QEvent* event)
{
    return DeliverPosted(event) || CDeviceDropDialog::event(event);
}

void CDlgEquipmentPromote::OnUploadMsg(int type, int value)
{
    // A notice posted before the upload was stopped can still arrive afterwards; with the handle
    // empty it is dropped.
    if (!m_hUpload)
        return;
    // Type 1 ends the upload with a code, type 2 reports it complete, and type 3 carries the
    // percentage, so a value of 45 shows as 45%.
    if (type == 1) {
        StopUpload();
        m_upgrade->setText(T(39908));
        EnableFileButtons(true);
        if (value == 2)
            ShowMessage(T(39923) + CodeText(value), this);
        else
            m_statusLine->setText(T(39920) + CodeText(value));
    } else if (type == 2) {
        m_upgrade->setText(T(39919));
        char name[264] = {};
        // Has to come before StopUpload, which gives up the handle asked here. The value and the
        // name fetched are what NextDevice passes for each device. Reading stops at 260 characters
        // even if no terminator is found.
        VADERID_ULGetDestFileName(m_hUpload.Get(), &m_value, name);
        m_serverName.assign(name, strnlen(name, 260));
        m_statusLine->setText(T(kImageOnServer));
        m_uploaded = true;
        m_uploadPaused = false;
        StopUpload();
        // NextDevice increments before it looks, so -1 makes it begin at row 0.
        m_row = -1;
        NextDevice();
    } else if (type == 3) {
        m_statusLine->setText(T(39920) + QString::number(value) + "%");
    }
}

// Closes the session of the device just handled and starts the next row that can be upgraded, then
// returns; OnUpgradeMsg calls it again when that device is through. With three rows and row 1
// already done, it starts row 0, then row 2, and the third call ends the run. If no row can be
// started, the run ends within the first call.
void CDlgEquipmentPromote::NextDevice()
{
    StopUpgrade();
    CVMgrDevice* model = &m_model.devices;
    for (++m_row; m_row < m_list->RowCount(); ++m_row) {
        if (m_list->IsDone(m_row))
            continue;
        QTreeWidgetItem* row = m_list->Row(m_row);
        CVDvsDevice* device = model->FindDevice(m_list->DeviceOfRow(m_row));
        // A device that only reports positions takes no firmware; an
        // offline one is tried, and the server's answer shows in its row.
        if (!device || device->IsPositionOnly()) {
            m_list->SetSkipped(m_row, T(10544));
            continue;
        }
        EnableFileButtons(false);
        row->setText(CDeviceBatchList::kState, T(39936));
        VADERID_DUOpenDevUpgrade(m_hUpgrade.Receive(), device->GetIdno().c_str(), &m_info, static_cast<int>(m_value),
                                 m_serverName.c_str(), nullptr);
        // The callback is set before the start so that the first notices have somewhere to go.
        VADERID_DUSetDevUpMsgCB(m_hUpgrade.Get(), m_live.User(), &OnUpgradeMsgCB);
        if (m_hUpgrade) {
            VADERID_DUStartDevUpgrade(m_hUpgrade.Get());
            return;
        }
    }
    PhaseEnded();
}

void CDlgEquipmentPromote::PhaseEnded()
{
    StopUpgrade();
    ShowAfterRun(this);
    m_upgrade->setText(T(39908));
    EnableFileButtons(true);
    // With the pause flag cleared, the next click begins with a new upload instead of resuming the
    // device scan.
    m_upgradePaused = false;
    // Success only when every device was upgraded; else how many were, and
    // how many were offline (their rows say so).
    const QString summary = m_list->Summary(39938, kSomeUpgraded, kSomeUpgradedSomeOffline, kSomeUpgradedOthersOffline);
    m_statusLine->setText(summary);
    ShowMessage(summary, this);
}

void CDlgEquipmentPromote::OnUpgradeMsg(int type, int value)
{
    if (!m_hUpgrade)
        return;
    QTreeWidgetItem* row = m_list->Row(m_row);
    if (type == 1) {
        StopUpgrade();
        // Value 2 ends the whole run with a message; another code marks just this device as
        // failed, and the run goes on. SetFailed comes before NextDevice, which moves m_row on.
        if (value == 2) {
            EnableFileButtons(true);
            m_upgrade->setText(T(39908));
            ShowMessage(T(39923) + CodeText(value), this);
            return;
        }
        m_list->SetFailed(m_row, value);
        NextDevice();
    } else if (type == 2) {
        if (row) {
            row->setText(CDeviceBatchList::kProgress, "100%");
            row->setText(CDeviceBatchList::kState, T(39935));
            row->setText(CDeviceBatchList::kResult, CDeviceBatchList::kSuccess);
        }
        // Called outside the row check, so the run continues even if the row is no longer there.
        NextDevice();
    } else if (type == 3 && row) {
        row->setText(CDeviceBatchList::kProgress, QString::number(value) + "%");
        row->setText(CDeviceBatchList::kState, T(39934));
    }
}

// Hides the dialog and keeps the object, with its list and chosen image, for the next showing. A
// running session is stopped after the user agrees; declining leaves both the dialog and the
// session as they are. Clearing the paused flags makes the next run start with an upload.
void CDlgEquipmentPromote::OnClose()
{
    if (m_hUpload) {
        if (AskLangOkCancel(39922, this) != IDOK)
            return;
        StopUpload();
    }
    if (m_hUpgrade) {
        if (AskLangOkCancel(39918, this) != IDOK)
            return;
        StopUpgrade();
    }
    m_uploadPaused = false;
    m_upgradePaused = false;
    m_upgrade->setText(T(39908));
    EnableFileButtons(true);
    hide();
}
