/*
 * Lets the operator pick one device or channel, or tick several devices, from a tree built over a
 * copy of the device model. The caller sets its options first, then DoModal builds the tree once
 * and registers it with the live model, so later changes there reach the open dialog. OnOK reads
 * the answer from the tree, either by walking the ticked items or by taking the selected one, and
 * a refused choice leaves the dialog open. Both ways out call Detach before closing, so the live
 * model no longer holds the view when the dialog goes.
 */
#include "client/device/CDlgDevList.h"

#include "client/controls/CMutiTreeCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/devtree/CDevSearchBox.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr int kOkText = 10001;
constexpr int kCancelText = 10003;
constexpr int kRootText = 11003;
constexpr int kChooseDeviceText = 10018;
constexpr int kChooseChannelText = 80307;

// The picker's tree without the devices its filter leaves out: they are
// never inserted, whichever model builds the tree.
class CFilteredTreeView : public CQtDevTreeView {
public:
    // The test is asked at each device insertion, not once at the start, so a device inserted
    // later by the live model is filtered as well.
    CFilteredTreeView(QTreeWidget* tree, std::function<bool(int deviceId)> keep)
        : CQtDevTreeView(tree), m_keep(std::move(keep))
    {
    }
    // data is taken as a device id just for the two device images. Items with another image go
    // straight to the base class without asking the filter.
    DevTreeItem InsertItem(DevTreeItem parent, const std::string& text, int image, intptr_t data) override
    {
        // The model inserts a device with its online or offline image.
        if ((image == devimg::kDeviceOnline || image == devimg::kDeviceOffline) && !m_keep(static_cast<int>(data)))
            return nullptr;
        return CQtDevTreeView::InsertItem(parent, text, image, data);
    }

private:
    std::function<bool(int)> m_keep;
};

} // namespace

CDlgDevList::CDlgDevList(CVMgrDevice& live, QWidget* parent) : QDialog(parent), m_live(live)
{
    setObjectName("190");
    m_search = new QComboBox(this);
    m_search->setObjectName("1036");
    m_search->setEditable(true);
    m_search->setInsertPolicy(QComboBox::NoInsert);
    m_search->setMinimumWidth(200);
    m_tree = new CMutiTreeCtrl(this);
    m_tree->setObjectName("1001");
    m_tree->setHeaderHidden(true);
    m_ok = new QPushButton(this);
    m_ok->setObjectName("1");
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName("2");

    auto* top = new QHBoxLayout;
    top->addWidget(m_search);
    top->addSpacing(24); // the search picture is painted here
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    resize(320, 460);

    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // The search box: the operator's edits search; a chosen entry, or
    // Enter on a text that names one device, selects that device's item.
    m_searchBox = new CDevSearchBox(
        m_search, [this] { return m_pDevMgr; }, [this](int deviceId) { SelectSearchedDevice(deviceId); },
        [this] { OnOK(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnTreeDoubleClick(item); });
}

// Call this before OnInitDialog, which builds the tree from m_pDevMgr. It replaces a manager given
// earlier with SetDevManager.
void CDlgDevList::UseCopyOfLive()
{
    m_ownCopy = std::make_unique<CVMgrDevice>();
    m_live.CopyTo(m_ownCopy.get());
    m_pDevMgr = m_ownCopy.get();
}

CDlgDevList::~CDlgDevList()
{
    delete m_searchBox; // it calls back into this dialog
    m_searchBox = nullptr;
    // Covers a dialog destroyed without OK or Cancel. After either of them this does nothing.
    Detach();
}

int CDlgDevList::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgDevList::OnInitDialog()
{
    // A second call keeps the existing tree, so items are not inserted twice and the view is
    // registered once.
    if (m_initialised)
        return;
    m_initialised = true;
    setWindowTitle(LangText(m_titleText));
    m_ok->setText(LangText(kOkText));
    m_cancel->setText(LangText(kCancelText));

    // The kind of view is settled here, so a filter set after this point would not keep devices
    // out of the tree.
    if (m_keep)
        m_view = std::make_unique<CFilteredTreeView>(m_tree, [this](int deviceId) { return Keeps(deviceId); });
    else
        m_view = std::make_unique<CQtDevTreeView>(m_tree);
    m_view->SetImages(DeviceTreeIcons());
    const std::string root = GetLangText(kRootText);
    if (m_pDevMgr)
        m_pDevMgr->BuildTree(m_view.get(), root, m_bShowChannels);
    // Every item gets an empty check box in multi-select mode; in
    // single-select mode the tree shows none.
    if (m_bMultiSel) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            m_tree->SetStateImage(*it, CMutiTreeCtrl::kUnchecked);
    }
    // Root text and channel flag are the same as in the build above, so the live model works with
    // the same tree layout.
    m_live.RegisterTree(m_view.get(), root, m_bShowChannels, this);
    m_registered = true;
    m_searchImage = QPixmap(QString::fromStdString(theApp.GetProgramFolder() + "Theme/Common/search.png"));
}

bool CDlgDevList::Keeps(int deviceId)
{
    // The copy is asked first and the live model second, so a device added after the copy was
    // taken can still pass the filter.
    if (!m_keep)
        return true;
    CVDvsDevice* device = m_pDevMgr ? m_pDevMgr->FindDevice(deviceId) : nullptr;
    if (!device)
        device = m_live.FindDevice(deviceId);
    return device && m_keep(*device);
}

void CDlgDevList::Detach()
{
    // Safe to repeat, since the flag drops before the call. It must run while m_view still exists,
    // because the live model is given that pointer.
    if (!m_registered)
        return;
    m_registered = false;
    m_live.Unregister(m_view.get());
}

void CDlgDevList::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (m_searchImage.isNull())
        return;
    // 3 pixels right of the search box and 3 below its top.
    const QRect box = m_search->geometry();
    QPainter painter(this);
    // QRect::right() is the last pixel inside the box, hence the + 1. A box at x = 10 with a width
    // of 200 has right() = 209, so the picture starts at 213 and leaves pixels 210 to 212 free.
    painter.drawPixmap(box.right() + 1 + 3, box.top() + 3, m_searchImage);
}

QTreeWidgetItem* CDlgDevList::FindDeviceItem(int deviceId) const
{
    // Gives null until OnInitDialog has made the view, so an early search selects nothing.
    if (!m_pDevMgr || !m_view)
        return nullptr;
    return CQtDevTreeView::Item(m_pDevMgr->FindDeviceItem(m_view.get(), deviceId));
}

void CDlgDevList::OnSearchEditChange(const QString& typed)
{
    if (m_searchBox)
        m_searchBox->Search(typed);
}

void CDlgDevList::OnSearchSelChange(int index)
{
    // A combo box reports -1 when no entry is current.
    if (index < 0 || index >= m_search->count())
        return;
    SelectSearchedDevice(m_search->itemData(index).toInt());
}

void CDlgDevList::SelectSearchedDevice(int deviceId)
{
    if (QTreeWidgetItem* item = FindDeviceItem(deviceId)) {
        m_tree->setCurrentItem(item);
        m_tree->scrollToItem(item);
    }
}

void CDlgDevList::OnTreeDoubleClick(QTreeWidgetItem* item)
{
    // With check boxes a double click must not close the dialog. In single mode it confirms a
    // device or a channel, while the root and the groups are left to expand or collapse.
    if (m_bMultiSel || !item)
        return;
    if (CVMgrDevice::IsDeviceItem(m_view.get(), item) || CVMgrDevice::IsChannelItem(m_view.get(), item))
        OnOK();
}

void CDlgDevList::CollectChecked(QTreeWidgetItem* top)
{
    // Depth first in tree order; a checked device counts, its channels are
    // not visited; anything else is descended into, with a stack of the
    // items still to walk (the depth is the server's group table's).
    std::vector<QTreeWidgetItem*> stack{top};
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (CVMgrDevice::IsDeviceItem(m_view.get(), item)) {
            const int deviceId = static_cast<int>(m_view->GetItemData(item));
            if (m_tree->IsItemChecked(item) && Keeps(deviceId))
                m_lstDevId.push_back(deviceId);
            continue;
        }
        // Children are pushed last to first, because the stack returns the newest entry first. For
        // children A, B, C the pushes are C, B, A and the visits A, B, C, which keeps the result
        // in tree order.
        for (int i = item->childCount(); i-- > 0;)
            stack.push_back(item->child(i));
    }
}

void CDlgDevList::CollectCheckedDevices()
{
    // Starting empty keeps a repeated call from listing a device twice.
    m_lstDevId.clear();
    if (!m_view)
        return;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        CollectChecked(m_tree->topLevelItem(i));
}

void CDlgDevList::OnOK()
{
    // Without a view there is nothing to choose from. The base class is named here and at the
    // other exits because this class's own accept() and reject() lead back to OnOK and OnCancel
    // and would recurse without end.
    if (!m_view) {
        QDialog::reject();
        return;
    }
    if (m_bMultiSel) {
        CollectCheckedDevices();
        Detach();
        QDialog::accept();
        return;
    }
    QTreeWidgetItem* item = m_tree->currentItem();
    // Qt can have a current item that is not selected, for example after a deselection. The
    // highlighted item counts then, or none.
    if (!item || !item->isSelected())
        item = m_tree->selectedItems().isEmpty() ? nullptr : m_tree->selectedItems().front();
    if (CVMgrDevice::IsChannelItem(m_view.get(), item)) {
        // A channel item carries just its channel number, so the device id comes from its parent
        // item.
        m_nDevId = static_cast<int>(m_view->GetItemData(item->parent()));
        m_nChannel = static_cast<int>(m_view->GetItemData(item));
    } else if (CVMgrDevice::IsDeviceItem(m_view.get(), item) && Keeps(static_cast<int>(m_view->GetItemData(item)))) {
        // The return keeps the dialog open and still registered, so the operator can go on to pick
        // a channel.
        if (m_bChannelRequired) {
            ShowLangMessage(kChooseChannelText, this);
            return;
        }
        m_nDevId = static_cast<int>(m_view->GetItemData(item));
        m_nChannel = -1;
    } else {
        // Nothing, the root or a group.
        ShowLangMessage(kChooseDeviceText, this);
        return;
    }
    Detach();
    QDialog::accept();
}

void CDlgDevList::OnCancel()
{
    // Escape and the window's close button arrive here too, through reject().
    Detach();
    QDialog::reject();
}
