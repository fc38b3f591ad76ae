/*
 * Sends one configuration to a list of recorders. The dialog only shows and asks: m_write holds
 * the devices, runs the uploads and sets, and reports through signals that update rows, buttons
 * and the status line. It calls back to PrepareFile for the file, holding either the changed
 * values (mode 0) or the whole configuration (mode 1). A row's position in the tree is also its
 * index in m_write, so both must gain and lose rows together, along with the id list behind m_ids.
 * SetConfigFiles has to come before DoModal, because opening the dialog already writes to the
 * changes file.
 */
#include "client/device/CDlgParamerMutConf.h"

#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/CDeviceBatchList.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/ClientTempFiles.h"
#include "client/device/DeviceDialogKit.h"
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
#include <vector>

using namespace devkit;

namespace {

// Written into the hidden result column of a finished row; the operator reads the state column
// instead.
constexpr const char* kSuccess = "SUCCESS";
constexpr int kKeptPerDevice = 91000;
constexpr int kOnlyOwnKeysChanged = 91002;
constexpr int kSomeNotConfigured = 91003;
constexpr int kFileNotPrepared = 91006;
constexpr int kNotARecorder = 91141;

// Only the two recorder types have a model text; another type leaves the cell empty.
QString ModelText(int type)
{
    return type == kDevTypeRecorder3512 ? T(39801) : type == kDevTypeRecorder3515 ? T(39802) : QString();
}

} // namespace

CDlgParamerMutConf::CDlgParamerMutConf(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_write(model, CSeveralDeviceWrite::Order::RecorderConfig)
{
    setObjectName("215");
    m_list = new QTreeWidget(this);
    m_list->setObjectName("1104");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({T(39907), T(39904), T(CDeviceBatchList::kProgressText), T(39909), QString()});
    // Widths for the four visible columns. The fifth holds the result and is hidden below.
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
    // The modes follow clicked, which Qt sends for the operator's click but not for setChecked.
    // Checking a button from code therefore does not run OnMode.
    connect(m_changed, &QRadioButton::clicked, this, [this] { OnMode(0); });
    connect(m_all, &QRadioButton::clicked, this, [this] { OnMode(1); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    // The dialog starts with its own empty list, so the pointer is valid even when no list is
    // given.
    m_ids = &m_ownIds;

    // The file is written when m_write asks for it, so a run takes the pages' present values and
    // not those from the dialog's opening.
    m_write.SetPrepare([this](int mode, std::string* path) { return PrepareFile(mode, path); });
    connect(&m_write, &CSeveralDeviceWrite::rowChanged, this, [this](int index) { ShowRow(index); });
    // The button's text and the other controls follow this signal alone, so they also come back
    // when a run ends without a press.
    connect(&m_write, &CSeveralDeviceWrite::runningChanged, this, [this](bool running) {
        m_configure->setText(T(running ? 83352 : 83351));
        EnableButtons(!running);
    });
    connect(&m_write, &CSeveralDeviceWrite::uploadProgress, this,
            [this](int percent) { m_status->setText(T(60026) + QString::number(percent) + "%"); });
    connect(&m_write, &CSeveralDeviceWrite::uploaded, this, [this] { m_status->setText(T(60009)); });
    // The session stays until the operator stops it.
    connect(&m_write, &CSeveralDeviceWrite::uploadFailed, this,
            [this](int code) { ShowMessage(QString::fromStdString(GetErrorMessage(code)), this); });
    connect(&m_write, &CSeveralDeviceWrite::setRefused, this, [this](int code) {
        m_status->setText(T(60006));
        ShowMessage(QString::fromStdString(GetErrorCodeText(code)), this);
    });
    connect(&m_write, &CSeveralDeviceWrite::passEnded, this, [this] { PassEnded(); });
}

CDlgParamerMutConf::~CDlgParamerMutConf()
{
    // The signals are cut before the stop, so ending the sessions cannot update rows or open
    // messages in a dialog that is being destroyed. The file is deleted last, when no upload uses
    // it any more.
    m_write.disconnect(this);
    m_write.StopAll();
    DeleteClientTempFile(&m_allPath);
}

// The file for the whole configuration is the dialog's own and is deleted by it; a second call
// deletes the earlier one first. The changes file belongs to the caller and is only written here,
// never deleted.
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
    AddRowsOfList();
    // Writing the changes file also serves as the test whether there are changes at all.
    if (!Kestral().SaveLocalCfgFile(m_modPath.c_str(), 1)) {
        // Nothing changed: only the whole configuration can go.
        m_changed->setEnabled(false);
        // m_write is told directly, because checking the button below from code sends no clicked
        // signal.
        m_write.SetOnlyWhole();
        m_all->setChecked(true);
    }
}

void CDlgParamerMutConf::AddRowsOfList()
{
    // A recorder configuration is never offered to a device of another
    // kind: the write lists recorders only, each once.
    for (int id : *m_ids) {
        // Called again after more devices were chosen, this walks the entire list, and ids already
        // taken are passed over. The rows so far keep their places.
        if (!m_write.Add(id))
            continue;
        CVDvsDevice* device = m_model.devices.FindDevice(id);
        auto* row = new QTreeWidgetItem({QString::fromStdString(device->GetName()), ModelText(device->GetDevType()),
                                         QString(), QString(), QString()});
        row->setIcon(kName,
                     DeviceTreeIcons().value(device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline));
        row->setData(kName, Qt::UserRole, id);
        m_list->addTopLevelItem(row);
        WidenNameColumnFor(m_list, kName, row->text(kName));
        // The new row is the last in both lists: with three devices present, the fourth gets index
        // 3.
        ShowRow(m_write.Count() - 1);
    }
}

void CDlgParamerMutConf::ShowRow(int index)
{
    QTreeWidgetItem* row = m_list->topLevelItem(index);
    // The index may come from a signal sent before the tree has its row, or after it was removed;
    // there is then nothing to show.
    if (!row || index >= m_write.Count())
        return;
    using State = CSeveralDeviceWrite::State;
    const CSeveralDeviceWrite::Device& device = m_write.At(index);
    // A negative progress means there is none to show and leaves the cell empty; 0 is shown as 0%.
    row->setText(kProgress, device.progress >= 0 ? QString::number(device.progress) + "%" : QString());
    row->setText(kResult, device.state == State::Done ? kSuccess : "");
    switch (device.state) {
    case State::Waiting:
        row->setText(kState, T(60016));
        break;
    case State::Setting:
        row->setText(kState, T(60023));
        break;
    case State::Paused:
        row->setText(kState, T(83352));
        break;
    case State::Done:
        row->setText(kState, T(60019));
        break;
    case State::Failed:
        row->setText(kState, RowFailureText(device.code));
        break;
    case State::Refused:
        row->setText(kState, T(kNotARecorder));
        break;
    case State::Skipped:
        row->setText(kState, T(10544));
        break;
    }
}

void CDlgParamerMutConf::OnMode(int mode)
{
    m_write.SetMode(mode);
    // The result is not needed here: PrepareFile writes the same file again before a run and
    // checks it then.
    if (mode == 0)
        Kestral().SaveLocalCfgFile(m_modPath.c_str(), 1);
}

// The configure button is left out, because it also stops a run. The choice of changed values
// stays off for good once only the whole configuration can go.
void CDlgParamerMutConf::EnableButtons(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_select, m_delete, m_clear, m_all})
        w->setEnabled(on);
    m_changed->setEnabled(on && !m_write.OnlyWhole());
}

// Configure decides by its own state whether a press starts, stops or does nothing; the dialog
// only words the answer.
void CDlgParamerMutConf::OnConfigure()
{
    switch (m_write.Configure()) {
    case CSeveralDeviceWrite::Press::ChooseMode:
        ShowLangMessage(60028, this);
        break;
    case CSeveralDeviceWrite::Press::NoDevices:
        ShowLangMessage(60015, this);
        break;
    case CSeveralDeviceWrite::Press::AlreadyDone:
        ShowLangMessage(60031, this);
        break;
    case CSeveralDeviceWrite::Press::StoppedUpload:
        m_status->setText(T(60011));
        break;
    // These answers need no message here: a start shows through the running signal, and a refused
    // file has been explained by LeaveOutDeviceOwnKeys.
    case CSeveralDeviceWrite::Press::NotPrepared:
    case CSeveralDeviceWrite::Press::Started:
    case CSeveralDeviceWrite::Press::StoppedSet:
    case CSeveralDeviceWrite::Press::Idle:
        break;
    }
}

// Each mode has its own file and its own Kestral call. The path is filled in even on failure, so
// the caller must go by the result.
bool CDlgParamerMutConf::PrepareFile(int mode, std::string* path)
{
    const bool written = mode == 0 ? Kestral().SaveLocalCfgFile(m_modPath.c_str(), 1) != 0
                                   : Kestral().SaveLocalCfgFileOld(m_allPath.c_str(), 1) != 0;
    *path = mode == 0 ? m_modPath : m_allPath;
    // The own keys are taken out only of a file just written; after a failed write, the content of
    // an earlier run is not touched or sent.
    return written && LeaveOutDeviceOwnKeys(*path);
}

bool CDlgParamerMutConf::LeaveOutDeviceOwnKeys(const std::string& path)
{
    std::string error;
    // The leading colons reach the free function; without them the member of the same name would
    // be found and the two arguments would not fit.
    switch (::LeaveOutDeviceOwnKeys(path, &error)) {
    case OwnKeysResult::Ready:
        return true;
    case OwnKeysResult::NothingLeft:
        ShowLangMessage(kOnlyOwnKeysChanged, this);
        return false;
    case OwnKeysResult::Unreadable:
    case OwnKeysResult::Unwritable:
        // Both file errors share the message below, which names the reason in the error text.
        break;
    }
    ShowMessage(T(kFileNotPrepared).arg(Q(error)), this);
    return false;
}

void CDlgParamerMutConf::PassEnded()
{
    ShowAfterRun(this);
    // Success only when every row took the configuration; else how many
    // did (the others' rows say why).
    const int done = m_write.DoneCount();
    const int rows = m_write.Count();
    // With 3 of 5 rows done the text gets 3 and then 5; with 5 of 5 it is the plain success text.
    const QString summary = done == rows ? T(60008) : T(kSomeNotConfigured).arg(done).arg(rows);
    m_status->setText(summary);
    ShowMessage(summary, this);
}

void CDlgParamerMutConf::OnDelete()
{
    std::vector<int> rows;
    // Goes from the last row to the first, so taking a row does not shift those still to be
    // checked. With rows 1 and 3 selected, m_write gets 3 and then 1.
    for (int r = m_list->topLevelItemCount() - 1; r >= 0; --r) {
        if (!m_list->topLevelItem(r)->isSelected())
            continue;
        // The id is read from the row before the row is deleted; taking an item out of the tree
        // leaves its deletion to the caller.
        m_ids->remove(m_list->topLevelItem(r)->data(kName, Qt::UserRole).toInt());
        delete m_list->takeTopLevelItem(r);
        rows.push_back(r);
    }
    m_write.Remove(rows);
}

// All three lists are emptied together, or later signals would point at rows that no longer match.
void CDlgParamerMutConf::OnClear()
{
    m_list->clear();
    m_ids->clear();
    m_write.Clear();
}

void CDlgParamerMutConf::OnSelectDevices()
{
    CDlgPrarmerConfDevSel picker(m_model.devices, this);
    picker.SetKind(DeviceKind::Recorder);
    // The picker works on this dialog's own id list, so the chosen ids are already in it when
    // AddRowsOfList runs.
    picker.SetCallerList(m_ids);
    picker.UseCopyOfLive();
    if (picker.DoModal() != IDOK)
        return;
    if (picker.GetCheckedCount() > 0)
        AddRowsOfList();
    // Reached after every confirmed choice, even an empty one, but not after a cancel.
    m_write.DevicesChosen();
}

// The set is looked at after the upload's question was answered, so an upload that has meanwhile
// become a set is asked about again. A refusal leaves the run going and returns false.
bool CDlgParamerMutConf::OnClose()
{
    if (m_write.IsUploading() && AskLangOkCancel(60017, this) != IDOK)
        return false;
    if (m_write.IsSetting() && AskLangOkCancel(60018, this) != IDOK)
        return false;
    // The sessions stop before the file is deleted, as an upload may still be using it. The
    // destructor does the same for a dialog that goes without passing here.
    m_write.StopAll();
    DeleteClientTempFile(&m_allPath);
    QDialog::reject();
    return true;
}
