#include "client/device/CDlgJT808ParamMultiDevice.h"

#include "client/core/LangTexts.h"
#include "client/device/CDeviceRun.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/JT808Command.h"
#include "client/model/CVMgrDevice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace devkit;

namespace {

constexpr int kRunDone = 60008;
constexpr int kRunNameColumn = 83310;
constexpr int kRunResultColumn = 83311;
constexpr int kRunConfigureButton = 83324;
constexpr int kRunDeleteButton = 83325;
constexpr int kRunDeleteAllButton = 83326;
constexpr int kRunSelectButton = 83327;
constexpr int kRunTitle = 83328;
constexpr int kRunCloseText = 10003;
constexpr int kKeptPerTerminal = 91005;
constexpr int kNotATerminal = 91142;
constexpr int kSomeNotSet = 91143;
// A row whose device is no JT/T 808 terminal (never sent).
constexpr int kWrongKindCode = -1;
constexpr int kTerminalDoneRole = Qt::UserRole + 1;

} // namespace

void CDlgJT808ParamMultiDevice_OnConfigResultCB(_IDNMngCmdMsg* message, void* user)
{
    PostCommandReply(message, user, CDlgJT808ParamMultiDevice::WM_JT808_CONFIG_RESULT);
}

CDlgJT808ParamMultiDevice::CDlgJT808ParamMultiDevice(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this, this)
{
    setObjectName("299");
    setWindowTitle(T(kRunTitle));
    m_list = new QTreeWidget(this);
    m_list->setObjectName("1681");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({T(kRunNameColumn), T(kRunResultColumn)});
    m_list->header()->resizeSection(0, 120);
    m_list->header()->resizeSection(1, 160);
    QPushButton* configure = Button(this, "1199", kRunConfigureButton);
    QPushButton* remove = Button(this, "1512", kRunDeleteButton);
    QPushButton* clear = Button(this, "1513", kRunDeleteAllButton);
    QPushButton* select = Button(this, "1515", kRunSelectButton);
    QPushButton* close = Button(this, "2", kRunCloseText);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {select, remove, clear})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(configure);
    buttons->addWidget(close);
    // The items of one terminal's own vehicle are never sent to several.
    auto* kept = new QLabel(T(kKeptPerTerminal), this);
    kept->setObjectName("kept");
    kept->setWordWrap(true);
    m_status = new QLabel(this);
    m_status->setObjectName("1170");
    m_status->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(kept);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(420, 360);
    connect(configure, &QPushButton::clicked, this, [this] { OnConfigure(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDeleteSelected(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
    connect(select, &QPushButton::clicked, this, [this] { OnSelectDevices(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });

    m_record.messageId = jt808::kSetParams;
    m_run = std::make_unique<CDeviceRun>(*static_cast<IDeviceRunHost*>(this));
}

int CDlgJT808ParamMultiDevice::RowCount()
{
    return m_list->topLevelItemCount();
}

int CDlgJT808ParamMultiDevice::DeviceOfRow(int row)
{
    return m_list->topLevelItem(row)->data(0, Qt::UserRole).toInt();
}

std::string CDlgJT808ParamMultiDevice::IdnoOf(int deviceId)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    return device ? device->GetIdno() : std::string();
}

int CDlgJT808ParamMultiDevice::SendToRow(int row, const std::string& idno)
{
    // A device of another kind never gets a terminal block.
    CVDvsDevice* device = m_model.devices.FindDevice(DeviceOfRow(row));
    if (!device || !IsOfKind(*device, DeviceKind::Terminal))
        return kWrongKindCode;
    return SendTo(idno);
}

QString CDlgJT808ParamMultiDevice::ResultText(int code)
{
    switch (code) {
    case 0:
        return T(kRunDone);
    case kWrongKindCode:
        return T(kNotATerminal);
    default:
        return RowFailureText(code);
    }
}

void CDlgJT808ParamMultiDevice::ShowRowResult(int row, int code)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        item->setText(1, ResultText(code));
        item->setData(0, kTerminalDoneRole, code == 0);
    }
}

void CDlgJT808ParamMultiDevice::RunFinished()
{
    // Success only when every row took the block; else how many did (the
    // others' rows say why).
    int done = 0;
    const int rows = m_list->topLevelItemCount();
    for (int row = 0; row < rows; ++row)
        done += m_list->topLevelItem(row)->data(0, kTerminalDoneRole).toBool() ? 1 : 0;
    m_status->setText(done == rows ? T(kRunDone) : T(kSomeNotSet).arg(done).arg(rows));
}

CDlgJT808ParamMultiDevice::~CDlgJT808ParamMultiDevice()
{
    m_live.Release();
    m_handle.Reset();
}

bool CDlgJT808ParamMultiDevice::SetParamBlock(const void* block, int length)
{
    // Each terminal keeps the items of its own vehicle (plate and the like).
    std::vector<uint8_t> shared;
    CJT808Record record;
    if (length <= 0 || !WithoutTerminalOwnParams(block, static_cast<size_t>(length), &shared) ||
        !BuildSetParams(shared.data(), shared.size(), &record))
        return false;
    m_record = record.Data();
    return true;
}

int CDlgJT808ParamMultiDevice::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgJT808ParamMultiDevice::OnInitDialog()
{
    AddRows();
}

void CDlgJT808ParamMultiDevice::AddRows()
{
    CVMgrDevice* model = &m_model.devices;
    for (int id : m_devIds) {
        bool listed = false;
        for (int row = 0; row < m_list->topLevelItemCount() && !listed; ++row)
            listed = m_list->topLevelItem(row)->data(0, Qt::UserRole).toInt() == id;
        CVDvsDevice* device = model->FindDevice(id);
        // Only terminals take a terminal block.
        if (listed || !device || !IsOfKind(*device, DeviceKind::Terminal))
            continue;
        auto* item = new QTreeWidgetItem({QString::fromStdString(device->GetName()), QString()});
        item->setData(0, Qt::UserRole, id);
        m_list->addTopLevelItem(item);
    }
}

bool CDlgJT808ParamMultiDevice::IsRunning() const
{
    return m_run->IsRunning();
}

int CDlgJT808ParamMultiDevice::SendTo(const std::string& idno)
{
    m_handle.Reset();
    _tagJT808ConfigData record = m_record;
    return VADERID_MCConfigData_808(idno.c_str(), &record, this, &CDlgJT808ParamMultiDevice_OnConfigResultCB,
                                    m_handle.Receive());
}

void CDlgJT808ParamMultiDevice::OnConfigure()
{
    if (m_record.bodyLength == 0)
        return;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        m_list->topLevelItem(row)->setText(1, QString());
        m_list->topLevelItem(row)->setData(0, kTerminalDoneRole, false);
    }
    m_status->clear();
    m_run->Start();
}

void CDlgJT808ParamMultiDevice::OnDeleteSelected()
{
    std::vector<int> rows;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        if (m_list->topLevelItem(row)->isSelected())
            rows.push_back(row);
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int id = m_list->topLevelItem(*it)->data(0, Qt::UserRole).toInt();
        m_devIds.remove(id);
        delete m_list->takeTopLevelItem(*it);
    }
}

void CDlgJT808ParamMultiDevice::OnDeleteAll()
{
    m_list->clear();
    m_devIds.clear();
}

void CDlgJT808ParamMultiDevice::OnSelectDevices()
{
    CDlgPrarmerConfDevSel picker(m_model.devices, this);
    picker.SetKind(DeviceKind::Terminal);
    picker.SetCallerList(&m_devIds);
    picker.UseCopyOfLive();
    picker.DoModal();
}

bool CDlgJT808ParamMultiDevice::event(QEvent* event)
{
    CWindowMessageEvent* message = AsWindowMessage(event);
    if (!message)
        return QDialog::event(event);
    if (message->Message() == WM_JT808_CONFIG_RESULT) {
        const CommandReply reply = ReadCommandReply(reinterpret_cast<_IDNMngCmdMsg*>(message->WParam()));
        m_handle.Reset();
        m_run->OnReply(reply.code);
    } else if (message->Message() == WM_DEVICES_SELECTED) {
        AddRows();
    }
    return true;
}

void CDlgJT808ParamMultiDevice::reject()
{
    m_run->Stop();
    m_handle.Reset();
    QDialog::reject();
}
