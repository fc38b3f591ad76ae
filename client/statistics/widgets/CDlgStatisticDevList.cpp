/*
 * Lets the operator pick the whole tree, a group or a device and passes the idnos of the devices
 * below it to a target. The dialog works on its own copy of the device model for lookups, while
 * its tree view is registered with the live model until Detach. OnOK stores the kind and id of the
 * choice, which callers read after RunStatPicker returns 1. ChooseStatVehicle builds on this to
 * pick a single device.
 */
#include "client/statistics/widgets/CDlgStatisticDevList.h"

#include "client/devtree/CDevSearchBox.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CVDvsDevice.h"
#include "client/statistics/widgets/IStatisticServices.h"
#include "client/statistics/widgets/StatisticWidgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

CDlgStatisticDevList::CDlgStatisticDevList(CVMgrDevice& live, QWidget* parent)
    : QDialog(parent), m_live(live), m_tree(new QTreeWidget(this)), m_search(new QComboBox(this))
{
    setObjectName("CDlgStatisticDevList");
    setWindowTitle(LangQ(10015));
    resize(320, 460);
    m_search->setObjectName("search");
    m_tree->setObjectName("tree");
    m_tree->setHeaderHidden(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(LangQ(10001), QDialogButtonBox::AcceptRole);
    buttons->addButton(LangQ(10003), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_tree, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
    // The search box: the operator's edits search; a chosen entry, or
    // Enter on a text that names one device, selects that device's item.
    m_searchBox = new CDevSearchBox(
        m_search, [this] { return &m_copy; }, [this](int deviceId) { SelectSearchedDevice(deviceId); },
        [this] { OnOK(); });

    m_view = std::make_unique<CQtDevTreeView>(m_tree);
    m_view->SetImages(DeviceTreeIcons());
    // The copy is filled and the tree built from it before the view is registered with the live
    // model. From then on the live model refers to m_view, so Detach must run before the view is
    // destroyed.
    m_live.CopyTo(&m_copy);
    m_copy.BuildTree(m_view.get(), LangQ(11003).toStdString(), false);
    m_live.RegisterTree(m_view.get(), LangQ(11003).toStdString(), false, this);
    m_registered = true;
}

CDlgStatisticDevList::~CDlgStatisticDevList()
{
    delete m_searchBox; // it calls back into this dialog
    m_searchBox = nullptr;
    Detach();
}

// The flag makes this harmless to repeat: OnOK and OnCancel detach before closing, and the
// destructor calls it again for a dialog that ended without either.
void CDlgStatisticDevList::Detach()
{
    if (!m_registered)
        return;
    m_registered = false;
    m_live.Unregister(m_view.get());
}

QTreeWidgetItem* CDlgStatisticDevList::FindDeviceItem(int deviceId)
{
    return CQtDevTreeView::Item(m_copy.FindDeviceItem(m_view.get(), deviceId));
}

QTreeWidgetItem* CDlgStatisticDevList::FindGroupItem(int groupId)
{
    return CQtDevTreeView::Item(m_copy.FindGroupItem(m_view.get(), groupId));
}

void CDlgStatisticDevList::Collect(QTreeWidgetItem* top)
{
    // Depth first in tree order, with a stack of the items still to walk
    // (the depth is the server's group table's).
    std::vector<QTreeWidgetItem*> stack{top};
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        // The top item is expanded whatever its type, so the tree's root works as well as a group.
        // Below it only group items are opened, and a device missing from the copy is passed over.
        if (item != top && CVMgrDevice::IsDeviceItem(m_view.get(), item)) {
            if (CVDvsDevice* device = m_copy.FindDevice(static_cast<int>(m_view->GetItemData(item))))
                m_idnos.push_back(std::string(device->GetIdnoRaw().substr(0, 31)));
        } else if (item == top || CVMgrDevice::IsGroupItem(m_view.get(), item)) {
            // Children are pushed last to first because the stack hands back the newest: A, B, C
            // go in as C, B, A and come out as A, B, C.
            for (int i = item->childCount(); i-- > 0;)
                stack.push_back(item->child(i));
        }
    }
}

void CDlgStatisticDevList::OnOK()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item) {
        // Cleared first because Collect and the device branch only append; a second run would
        // otherwise list devices twice.
        m_idnos.clear();
        // The first top-level item means everything and gives kind 0 with id 0. A group gives kind
        // 1 and a device kind 2, each with its item data as the id.
        if (item == m_tree->topLevelItem(0)) {
            Collect(item);
            m_selKind = 0;
            m_selId = 0;
        } else if (CVMgrDevice::IsDeviceItem(m_view.get(), item)) {
            m_selKind = 2;
            m_selId = static_cast<int>(m_view->GetItemData(item));
            if (CVDvsDevice* device = m_copy.FindDevice(m_selId))
                m_idnos.push_back(std::string(device->GetIdnoRaw().substr(0, 31)));
        } else if (CVMgrDevice::IsGroupItem(m_view.get(), item)) {
            Collect(item);
            m_selKind = 1;
            m_selId = static_cast<int>(m_view->GetItemData(item));
        }
        if (m_target)
            m_target->SetDeviceIdnos(m_idnos);
    }
    // Detached before done, so the live model has let go of the view by the time the caller goes
    // on.
    Detach();
    done(QDialog::Accepted);
}

void CDlgStatisticDevList::OnCancel()
{
    Detach();
    done(QDialog::Rejected);
}

void CDlgStatisticDevList::OnSearchEditChange(const QString& text)
{
    if (m_searchBox)
        m_searchBox->Search(text);
}

void CDlgStatisticDevList::OnSearchSelChange(int index)
{
    // A combo box uses index -1 for no entry, so the index is checked before its data is read as a
    // device id.
    if (index >= 0 && index < m_search->count())
        SelectSearchedDevice(m_search->itemData(index).toInt());
}

// Only moves the current item and scrolls to it; the choice is made later, when OnOK reads that
// item. An id without an item changes nothing.
void CDlgStatisticDevList::SelectSearchedDevice(int deviceId)
{
    if (QTreeWidgetItem* item = FindDeviceItem(deviceId)) {
        m_tree->setCurrentItem(item);
        m_tree->scrollToItem(item);
    }
}

namespace {
// A local static is created at first use, so a runner can be set at any point of the program's
// start without depending on the order of static objects.
StatPickerRunner& Runner()
{
    static StatPickerRunner runner;
    return runner;
}
} // namespace

void SetStatPickerRunner(StatPickerRunner runner)
{
    Runner() = std::move(runner);
}

// A runner that has been set replaces the modal loop, and its return value is passed on as it is.
// Callers take 1 as accepted; the dialog itself gives 2 for anything else.
int RunStatPicker(CDlgStatisticDevList& picker)
{
    if (Runner())
        return Runner()(picker);
    return picker.exec() == QDialog::Accepted ? 1 : 2;
}

// Returns a device id, or -1 when none was chosen. In the statistics' own picker a group or the
// whole tree also counts as none: choosing a group gives kind 1, so chosen keeps its -1.
int ChooseStatVehicle(IStatisticServices& services, CVMgrDevice& live, QWidget* parent)
{
    CVMgrDevice copy;
    live.CopyTo(&copy);
    int chosen = -1;
    if (services.HasVehiclePicker()) {
        chosen = services.PickVehicle(parent, live, &copy);
    } else {
        // Without the device picker of the command dialogs, the statistics'
        // own picker chooses; only a device counts.
        CDlgStatisticDevList picker(live, parent);
        if (RunStatPicker(picker) == 1 && picker.GetSelKind() == 2)
            chosen = picker.GetSelId();
    }
    // The id must also be found in the copy, so a caller never receives one the copy does not
    // hold.
    return chosen >= 0 && copy.FindDevice(chosen) ? chosen : -1;
}
