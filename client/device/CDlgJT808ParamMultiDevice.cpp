/*
 * Sends one parameter block to a list of terminals and shows each one's result in its row.
 * m_devIds holds the ids asked for, m_write the devices it accepted, and m_list one row for each
 * of those; row and write index must stay equal, because results arrive by index and deletions are
 * passed on by index. SetParamBlock has to succeed before OnConfigure sends anything. From then on
 * m_write drives the display through rowChanged and passEnded.
 */
#include "client/device/CDlgJT808ParamMultiDevice.h"

#include "client/core/LangTexts.h"
#include "client/device/CDeviceBatchList.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/JT808Command.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/widgets/MessageBoxService.h"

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

} // namespace

CDlgJT808ParamMultiDevice::CDlgJT808ParamMultiDevice(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_write(model, CSeveralDeviceWrite::Order::TerminalParams)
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

    // The index in the signal is used directly as the row number in m_list.
    connect(&m_write, &CSeveralDeviceWrite::rowChanged, this, [this](int index) { ShowRow(index); });
    connect(&m_write, &CSeveralDeviceWrite::passEnded, this, [this] { RunFinished(); });
}

// Adding and deleting change the tree and m_write one after the other, so an index may briefly
// exist in only one of them; such a call is ignored.
void CDlgJT808ParamMultiDevice::ShowRow(int index)
{
    QTreeWidgetItem* item = m_list->topLevelItem(index);
    if (!item || index >= m_write.Count())
        return;
    const CSeveralDeviceWrite::Device& device = m_write.At(index);
    switch (device.state) {
    case CSeveralDeviceWrite::State::Done:
        item->setText(1, T(kRunDone));
        break;
    case CSeveralDeviceWrite::State::Refused:
        item->setText(1, T(kNotATerminal));
        break;
    case CSeveralDeviceWrite::State::Failed:
        item->setText(1, RowFailureText(device.code));
        break;
    // Any other state blanks the cell, which also clears a result left from an earlier pass.
    default:
        item->setText(1, QString());
        break;
    }
}

void CDlgJT808ParamMultiDevice::RunFinished()
{
    // Success only when every row took the block; else how many did (the
    // others' rows say why).
    const int done = m_write.DoneCount();
    const int rows = m_write.Count();
    // The first arg fills the lower-numbered place: with 3 of 5 rows done, 3 goes in first and 5
    // second.
    m_status->setText(done == rows ? T(kRunDone) : T(kSomeNotSet).arg(done).arg(rows));
}

CDlgJT808ParamMultiDevice::~CDlgJT808ParamMultiDevice()
{
    // Disconnected before stopping, so signals raised by StopAll cannot reach ShowRow or
    // RunFinished while the dialog is being destroyed.
    m_write.disconnect(this);
    m_write.StopAll();
}

bool CDlgJT808ParamMultiDevice::SetParamBlock(const void* block, int length)
{
    // Each terminal keeps the items of its own vehicle (plate and the like).
    std::vector<uint8_t> shared;
    CJT808Record record;
    // The sign is tested before the cast to size_t. The record is built completely before
    // SetBlock, so a refused block leaves the one m_write already holds untouched.
    if (length <= 0 || !WithoutTerminalOwnParams(block, static_cast<size_t>(length), &shared) ||
        !BuildSetParams(shared.data(), shared.size(), &record))
        return false;
    m_write.SetBlock(record.Data());
    return true;
}

int CDlgJT808ParamMultiDevice::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

// Only lists the terminals; sending waits for OnConfigure.
void CDlgJT808ParamMultiDevice::OnInitDialog()
{
    AddRows();
}

// Can be run again after each pick: it walks the whole id list, and ids that Add turns down, such
// as those already listed, get no second row.
void CDlgJT808ParamMultiDevice::AddRows()
{
    // Only terminals take a terminal block: the write lists terminals only,
    // each once.
    for (int id : m_devIds) {
        if (!m_write.Add(id))
            continue;
        CVDvsDevice* device = m_model.devices.FindDevice(id);
        auto* item = new QTreeWidgetItem({QString::fromStdString(device->GetName()), QString()});
        // The id travels with the row so that OnDeleteSelected can take it out of m_devIds.
        item->setData(0, Qt::UserRole, id);
        m_list->addTopLevelItem(item);
        WidenNameColumnFor(m_list, 0, item->text(0));
    }
}

void CDlgJT808ParamMultiDevice::OnConfigure()
{
    // A body length of 0 means no block has been set, so there is nothing to send.
    if (m_write.Block().bodyLength == 0)
        return;
    // Removes the last pass's summary, which would otherwise stand beside the new results.
    m_status->clear();
    m_write.SendBlock();
}

void CDlgJT808ParamMultiDevice::OnDeleteSelected()
{
    std::vector<int> rows;
    // Runs from the bottom up so that deleting a row does not shift those still to be visited.
    // With rows 1 and 3 of five selected, rows becomes {3, 1}, and both numbers still fit m_write,
    // which is shortened only afterwards.
    for (int row = m_list->topLevelItemCount() - 1; row >= 0; --row) {
        if (!m_list->topLevelItem(row)->isSelected())
            continue;
        // Without this the next AddRows would bring the deleted terminal back.
        m_devIds.remove(m_list->topLevelItem(row)->data(0, Qt::UserRole).toInt());
        delete m_list->takeTopLevelItem(row);
        rows.push_back(row);
    }
    m_write.Remove(rows);
}

// The ids go along with the rows and the write's devices; left behind, they would all be listed
// again by the next AddRows.
void CDlgJT808ParamMultiDevice::OnDeleteAll()
{
    m_list->clear();
    m_devIds.clear();
    m_write.Clear();
}

void CDlgJT808ParamMultiDevice::OnSelectDevices()
{
    CDlgPrarmerConfDevSel picker(m_model.devices, this);
    // Limits what the picker offers; AddRows still puts each id through m_write.Add, which has the
    // last word.
    picker.SetKind(DeviceKind::Terminal);
    picker.SetCallerList(&m_devIds);
    picker.UseCopyOfLive();
    // At its OK the picker extended the list in place (each id once).
    if (picker.DoModal() == IDOK && picker.GetCheckedCount() > 0)
        OnDevicesSelected();
}

void CDlgJT808ParamMultiDevice::OnDevicesSelected()
{
    AddRows();
}

// Stops the running write before the dialog hides. The close button, Escape and the window's own
// close all come through here.
void CDlgJT808ParamMultiDevice::reject()
{
    m_write.StopAll();
    QDialog::reject();
}
