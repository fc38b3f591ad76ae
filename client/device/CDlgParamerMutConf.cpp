#include "client/device/CDlgParamerMutConf.h"

#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/CDeviceBatchList.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/ClientTempFiles.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/DeviceSessions.h"
#include "client/device/DeviceTypes.h"
#include "client/device/KestralApi.h"
#include "client/device/RecorderOwnKeys.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

using namespace devkit;

namespace {

constexpr const char* kSuccess = "SUCCESS";
constexpr int kKeptPerDevice = 91000;
constexpr int kOnlyOwnKeysChanged = 91002;
constexpr int kSomeNotConfigured = 91003;
constexpr int kFileNotPrepared = 91006;
constexpr int kNotARecorder = 91141;

QString ModelText(int type)
{
    return type == kDevTypeRecorder3512 ? T(39801) : type == kDevTypeRecorder3515 ? T(39802) : QString();
}

} // namespace

CDlgParamerMutConf::CDlgParamerMutConf(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this, this)
{
    setObjectName("215");
    m_list = new QTreeWidget(this);
    m_list->setObjectName("1104");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({T(39907), T(39904), T(CDeviceBatchList::kProgressText), T(39909), QString()});
    for (auto [column, width] : {std::pair{0, 90}, {1, 110}, {2, 100}, {3, 570}})
        m_list->header()->resizeSection(column, width);
    m_list->setColumnHidden(kResult, true);
    m_status = new QLabel(this);
    m_status->setObjectName("1170");
    m_kept = new QLabel(KeptOwnKeysText(kKeptPerDevice), this);
    m_kept->setObjectName("kept");
    m_kept->setWordWrap(true);
    m_configure = Button(this, "1199", 83351);
    m_delete = Button(this, "1161", 26007);
    m_clear = Button(this, "1090", 39912);
    m_select = Button(this, "1092", 60020);
    QPushButton* close = Button(this, "2", 10003);
    auto* modes = new QGroupBox(T(60028), this);
    modes->setObjectName("1204");
    m_changed = new QRadioButton(T(60029), modes);
    m_changed->setObjectName("1202");
    m_all = new QRadioButton(T(60030), modes);
    m_all->setObjectName("1203");
    auto* modeLayout = new QHBoxLayout(modes);
    modeLayout->addWidget(m_changed);
    modeLayout->addWidget(m_all);
    auto* group = new QButtonGroup(this);
    group->addButton(m_changed);
    group->addButton(m_all);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_select, m_delete, m_clear})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_configure);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(modes);
    layout->addWidget(m_kept);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(760, 420);
    connect(m_configure, &QPushButton::clicked, this, [this] { OnConfigure(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(m_select, &QPushButton::clicked, this, [this] { OnSelectDevices(); });
    connect(m_changed, &QRadioButton::clicked, this, [this] { OnMode(0); });
    connect(m_all, &QRadioButton::clicked, this, [this] { OnMode(1); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    m_ids = &m_ownIds;
}

CDlgParamerMutConf::~CDlgParamerMutConf()
{
    m_live.Release();
    StopUpload();
    StopSet();
    DeleteClientTempFile(&m_allPath);
}

void CDlgParamerMutConf::SetConfigFiles(const std::string& modifiedPath)
{
    DeleteClientTempFile(&m_allPath);
    m_allPath = MakeClientTempFile();
    m_modPath = modifiedPath;
}

int CDlgParamerMutConf::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgParamerMutConf::OnInitDialog()
{
    setWindowTitle(T(60014));
    AddRowsOfList(false);
    if (!Kestral().SaveLocalCfgFile(m_modPath.c_str(), 1)) {
        // Nothing changed: only the whole configuration can go.
        m_changed->setEnabled(false);
        m_noChanges = true;
        m_mode = 1;
        m_all->setChecked(true);
    }
}

void CDlgParamerMutConf::AddRow(int id)
{
    CVDvsDevice* device = m_model.devices.FindDevice(id);
    // A recorder configuration is never offered to a device of another kind.
    if (!device || !IsOfKind(*device, DeviceKind::Recorder))
        return;
    auto* row = new QTreeWidgetItem(
        {QString::fromStdString(device->GetName()), ModelText(device->GetDevType()), QString(), T(60016), QString()});
    row->setIcon(kName, DeviceTreeIcons().value(device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline));
    row->setData(kName, Qt::UserRole, id);
    m_list->addTopLevelItem(row);
}

void CDlgParamerMutConf::AddRowsOfList(bool onlyMissing)
{
    for (int id : *m_ids) {
        bool listed = false;
        for (int r = 0; onlyMissing && r < m_list->topLevelItemCount() && !listed; ++r)
            listed = m_list->topLevelItem(r)->data(kName, Qt::UserRole).toInt() == id;
        if (!listed)
            AddRow(id);
    }
}

void CDlgParamerMutConf::OnMode(int mode)
{
    m_mode = mode;
    if (mode == 0)
        Kestral().SaveLocalCfgFile(m_modPath.c_str(), 1);
}

void CDlgParamerMutConf::ResetRow(QTreeWidgetItem* row)
{
    row->setText(kProgress, QString());
    row->setText(kState, T(60016));
    row->setText(kResult, QString());
}

void CDlgParamerMutConf::ResetUnfinished()
{
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (m_list->topLevelItem(r)->text(kResult) != kSuccess)
            ResetRow(m_list->topLevelItem(r));
}

void CDlgParamerMutConf::EnableButtons(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_select, m_delete, m_clear, m_all})
        w->setEnabled(on);
    m_changed->setEnabled(on && !m_noChanges);
}

void CDlgParamerMutConf::OnConfigure()
{
    if (m_mode == -1) {
        ShowLangMessage(60028, this);
        return;
    }
    if (m_list->topLevelItemCount() == 0) {
        ShowLangMessage(60015, this);
        return;
    }
    if (m_hUpload || m_hSet) {
        UploadProcedure();
        return;
    }
    if (!m_complete[m_mode] && m_lastMode != m_mode) {
        for (int r = 0; r < m_list->topLevelItemCount(); ++r)
            ResetRow(m_list->topLevelItem(r));
        UploadProcedure();
        return;
    }
    if (m_lastMode == m_mode)
        ResetUnfinished();
    m_row = -1;
    m_configure->setText(T(83352));
    NextRow();
}

void CDlgParamerMutConf::UploadProcedure()
{
    if (m_hSet) {
        StopSet();
        m_configure->setText(T(83351));
        EnableButtons(true);
        m_setPaused = true;
        if (QTreeWidgetItem* row = m_list->topLevelItem(m_row))
            row->setText(kState, T(83352));
        return;
    }
    if (m_hUpload) {
        StopUpload();
        m_configure->setText(T(83351));
        EnableButtons(true);
        m_status->setText(T(60011));
        m_uploadPaused = true;
        return;
    }
    if (m_setPaused) {
        m_row = -1;
        m_configure->setText(T(83352));
        NextRow();
        return;
    }
    if (m_uploadPaused) {
        m_configure->setText(T(83352));
        EnableButtons(false);
        StartUpload();
        return;
    }
    if (m_configure->text() == T(83352)) {
        m_configure->setText(T(83351));
        EnableButtons(true);
        return;
    }
    if (m_complete[m_mode]) {
        ShowLangMessage(60031, this);
        return;
    }
    const bool written = m_mode == 0 ? Kestral().SaveLocalCfgFile(m_modPath.c_str(), 1) != 0
                                     : Kestral().SaveLocalCfgFileOld(m_allPath.c_str(), 1) != 0;
    if (!written || !LeaveOutDeviceOwnKeys(m_mode == 0 ? m_modPath : m_allPath))
        return;
    m_configure->setText(T(83352));
    EnableButtons(false);
    StartUpload();
}

bool CDlgParamerMutConf::LeaveOutDeviceOwnKeys(const std::string& path)
{
    std::string error;
    switch (::LeaveOutDeviceOwnKeys(path, &error)) {
    case OwnKeysResult::Ready:
        return true;
    case OwnKeysResult::NothingLeft:
        ShowLangMessage(kOnlyOwnKeysChanged, this);
        return false;
    case OwnKeysResult::Unreadable:
    case OwnKeysResult::Unwritable:
        break;
    }
    ShowMessage(T(kFileNotPrepared).arg(Q(error)), this);
    return false;
}

// ---- Callbacks (session threads) ----------------------------------------------------------

void CDlgParamerMutConf::OnUploadMsgCB(int type, int value, void* user)
{
    PostSessionMessage(type, value, user, WM_PARAM_UPLOAD_MSG);
}

void CDlgParamerMutConf::OnSetCfgMsgCB(int type, int value, void* user)
{
    PostSessionMessage(type, value, user, WM_PARAM_SET_MSG);
}

void CDlgParamerMutConf::StartUpload()
{
    StopUpload();
    const std::string& path = m_mode == 0 ? m_modPath : m_allPath;
    ++m_uploads;
    VADERID_ULOpenDevParamFile(m_hUpload.Receive(), path.c_str());
    if (!devsession::StartUpload(m_hUpload.Get(), this, &CDlgParamerMutConf::OnUploadMsgCB))
        OnUploadMsg(1, 2);
}

void CDlgParamerMutConf::StopUpload()
{
    m_hUpload.Reset();
}

void CDlgParamerMutConf::StopSet()
{
    m_hSet.Reset();
}

void CDlgParamerMutConf::OnUploadMsg(int type, int value)
{
    if (!m_hUpload && !(type == 1 && value == 2))
        return;
    if (type == 1) {
        // The session stays until the operator stops it.
        ShowMessage(QString::fromStdString(GetErrorMessage(value)), this);
    } else if (type == 2) {
        m_status->setText(T(60005));
        char name[264] = {};
        VADERID_ULGetDestFileName(m_hUpload.Get(), &m_value, name);
        m_destName.assign(name, strnlen(name, 260));
        StopUpload();
        m_status->setText(T(60009));
        m_uploaded = true;
        m_uploadPaused = false;
        m_row = -1;
        NextRow();
    } else if (type == 3) {
        m_status->setText(T(60026) + QString::number(value) + "%");
    }
}

void CDlgParamerMutConf::NextRow()
{
    StopSet();
    for (++m_row; m_row < m_list->topLevelItemCount(); ++m_row) {
        QTreeWidgetItem* row = m_list->topLevelItem(m_row);
        if (row->text(kResult) == kSuccess)
            continue;
        CVDvsDevice* device = m_model.devices.FindDevice(row->data(kName, Qt::UserRole).toInt());
        // A device that only reports positions takes no recorder
        // configuration; an offline one is tried, and the server's answer
        // shows in its row.
        if (!device || device->IsPositionOnly()) {
            row->setText(kState, T(10544));
            continue;
        }
        // A terminal that got into the list anyway is refused, never set.
        if (!IsOfKind(*device, DeviceKind::Recorder)) {
            row->setText(kState, T(kNotARecorder));
            continue;
        }
        EnableButtons(false);
        row->setText(kState, T(60023));
        VADERID_ULOpenSetDevCfg(m_hSet.Receive(), device->GetIdno().c_str(), static_cast<int>(m_value),
                                m_destName.c_str());
        VADERID_ULSetSetDCfgMsgCB(m_hSet.Get(), this, &CDlgParamerMutConf::OnSetCfgMsgCB);
        if (m_hSet)
            VADERID_ULStartSetDevCfg(m_hSet.Get());
        else {
            row->setText(kState, QString::fromStdString(GetErrorCodeText(2)));
            continue;
        }
        return;
    }
    PassEnded();
}

void CDlgParamerMutConf::PassEnded()
{
    StopSet();
    ShowAfterRun(this);
    // Success only when every row took the configuration; else how many
    // did (the others' rows say why).
    int done = 0;
    const int rows = m_list->topLevelItemCount();
    for (int r = 0; r < rows; ++r)
        done += m_list->topLevelItem(r)->text(kResult) == kSuccess ? 1 : 0;
    const QString summary = done == rows ? T(60008) : T(kSomeNotConfigured).arg(done).arg(rows);
    m_status->setText(summary);
    m_configure->setText(T(83351));
    EnableButtons(true);
    m_lastMode = m_mode;
    m_complete[m_mode] = true;
    m_setPaused = false;
    ShowMessage(summary, this);
}

void CDlgParamerMutConf::OnSetMsg(int type, int value)
{
    if (!m_hSet)
        return;
    QTreeWidgetItem* row = m_list->topLevelItem(m_row);
    if (type == 1) {
        StopSet();
        if (value == 2) {
            // The server refuses every set: the pass stops, the dialog idles.
            m_status->setText(T(60006));
            m_configure->setText(T(83351));
            EnableButtons(true);
            ShowMessage(QString::fromStdString(GetErrorCodeText(2)), this);
            return;
        }
        // A failed row never keeps a progress that reads as done.
        if (row) {
            row->setText(kProgress, QString());
            row->setText(kState, RowFailureText(value));
        }
        NextRow();
    } else if (type == 2) {
        if (row) {
            row->setText(kProgress, "100%");
            row->setText(kState, T(60019));
            row->setText(kResult, kSuccess);
        }
        NextRow();
    } else if (type == 3 && row) {
        row->setText(kProgress, QString::number(value) + "%");
    }
}

void CDlgParamerMutConf::OnDelete()
{
    bool removed = false;
    for (int r = m_list->topLevelItemCount() - 1; r >= 0; --r) {
        if (!m_list->topLevelItem(r)->isSelected())
            continue;
        m_ids->remove(m_list->topLevelItem(r)->data(kName, Qt::UserRole).toInt());
        delete m_list->takeTopLevelItem(r);
        removed = true;
    }
    if (!removed || m_mode < 0)
        return;
    // The remaining rows are done when the last pass had this mode; with
    // changed parameters a pass is always sent again.
    m_complete[0] = m_complete[1] = m_lastMode == m_mode && m_noChanges;
}

void CDlgParamerMutConf::OnClear()
{
    m_list->clear();
    m_ids->clear();
    m_complete[0] = m_complete[1] = false;
}

void CDlgParamerMutConf::OnSelectDevices()
{
    CDlgPrarmerConfDevSel picker(m_model.devices, this);
    picker.SetKind(DeviceKind::Recorder);
    picker.SetCallerList(m_ids);
    picker.UseCopyOfLive();
    if (picker.DoModal() == 1 && !m_noChanges)
        m_complete[0] = m_complete[1] = false;
}

bool CDlgParamerMutConf::event(QEvent* event)
{
    CWindowMessageEvent* message = AsWindowMessage(event);
    if (!message)
        return QDialog::event(event);
    const int type = static_cast<int>(message->WParam());
    const int value = static_cast<int>(message->LParam());
    if (message->Message() == WM_PARAM_UPLOAD_MSG)
        OnUploadMsg(type, value);
    else if (message->Message() == WM_PARAM_SET_MSG)
        OnSetMsg(type, value);
    else if (message->Message() == WM_DEVICES_SELECTED)
        AddRowsOfList(m_list->topLevelItemCount() > 0);
    return true;
}

bool CDlgParamerMutConf::OnClose()
{
    if (m_hUpload) {
        if (AskLangOkCancel(60017, this) != IDOK)
            return false;
        StopUpload();
    }
    if (m_hSet) {
        if (AskLangOkCancel(60018, this) != IDOK)
            return false;
        StopSet();
    }
    DeleteClientTempFile(&m_allPath);
    QDialog::reject();
    return true;
}
