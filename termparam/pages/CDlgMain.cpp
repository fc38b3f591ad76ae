/*
 * Shows the eleven parameter pages beside a tree whose check boxes say which groups the block
 * contains. The window owns the store and each page holds a plain pointer to it, so replacing or
 * destroying the store has to keep those pointers in step. A block enters through the constructor
 * or ShowStore, which fill the pages and set the check boxes. ActivePage moves the edits into the
 * store and SaveConfig encodes that store, so edits reach the output only when ActivePage has
 * succeeded first.
 */
#include "termparam/pages/CDlgMain.h"

#include "termparam/pages/CDialogBase.h"
#include "termparam/pages/PackedPages.h"
#include "termparam/pages/ParamPages.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int kPageRole = Qt::UserRole + 1;
// The template: tree 108 and page frame 327 dialog units wide, 252 high.
constexpr int kTreeWidthPx = 162;
constexpr int kMinWidthPx = 684;
constexpr int kMinHeightPx = 420;

} // namespace

// The position in this table is also the tree row and the index MakePage switches on, so the three
// must change together. The text id doubles as the page's key in m_pages.
const CDlgMain::PageEntry CDlgMain::kPages[11] = {
    {10011, "Net"},   {10012, "Server"},    {10013, "Road"},     {10014, "Report"},
    {10015, "Phone"}, {10016, "Alarm"},     {10017, "Travel"},   {10018, "Capture"},
    {10019, "Image"}, {10020, "Transport"}, {10021, "Position"},
};

CDlgMain::CDlgMain(std::unique_ptr<ParamStore> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
{
    setObjectName(QStringLiteral("1000"));
    setWindowTitle(PageText(10000));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 9, 10, 9);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1001"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setFixedWidth(kTreeWidthPx);
    layout->addWidget(m_tree);
    m_pageArea = new QFrame(this);
    m_pageArea->setObjectName(QStringLiteral("1002"));
    m_pageArea->setFrameShape(QFrame::Box);
    layout->addWidget(m_pageArea, 1);
    auto* pages = new QGridLayout(m_pageArea);
    // Every page lies on the frame shrunk by one pixel on each side.
    pages->setContentsMargins(1, 1, 1, 1);

    for (int i = 0; i < 11; ++i) {
        auto* item = new QTreeWidgetItem(m_tree, QStringList{PageText(kPages[i].textId)});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        CDialogBase* page = MakePage(i);
        page->setObjectName(QString::fromLatin1(kPages[i].group));
        page->SetStore(m_store.get());
        page->hide();
        // Hidden pages keep their room: the area fits the widest of them.
        QSizePolicy policy = page->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
        // All pages share one grid cell and lie on top of each other; showing one and hiding the
        // rest makes the switch.
        pages->addWidget(page, 0, 0);
        // Rows the block does not hold start empty.
        page->ClearControls();
        // The check mark tells whether the store holds the page's group, even if none of its rows
        // got a value.
        SetChecked(item, page->LoadFromMap() != 0);
        m_pages[kPages[i].textId] = page;
        // Stored as a void pointer made from a CDialogBase pointer, which is exactly what PageOf
        // casts back to. Storing a pointer of a derived type could give a different address.
        item->setData(0, kPageRole, QVariant::fromValue(static_cast<void*>(page)));
    }
    // The tree as wide as its longest name (a check box and the indentation
    // beside it), never narrower than the template's.
    int treeWidth = kTreeWidthPx;
    const QFontMetrics metrics(m_tree->font());
    const int check = m_tree->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_tree);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        treeWidth = std::max(treeWidth, metrics.horizontalAdvance(m_tree->topLevelItem(i)->text(0)) + check +
                                            m_tree->indentation() + 2 * m_tree->frameWidth() + 16);
    m_tree->setFixedWidth(treeWidth);
    m_tree->setCurrentItem(nullptr);
    m_tree->clearSelection();
    m_pages[kPages[0].textId]->show();
    // Connected last, so that building the tree and clearing its selection do not switch pages.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CDlgMain::OnSelectionChanged);
}

// Members are destroyed before the QWidget base deletes its children, so without this loop the
// pages would outlive the store. A deleted page leaves its parent's child list and is not deleted
// twice.
CDlgMain::~CDlgMain()
{
    // The pages go before the store they point to.
    for (auto& [id, page] : m_pages)
        delete page;
    m_pages.clear();
}

// Takes the larger value for each direction: a layout hint of 600 by 500 becomes 684 by 500.
QSize CDlgMain::minimumSizeHint() const
{
    return QWidget::minimumSizeHint().expandedTo(QSize(kMinWidthPx, kMinHeightPx));
}

// Needs m_pageArea to exist, as it becomes the page's parent. An index outside 0 to 9 gives the
// last page.
CDialogBase* CDlgMain::MakePage(int index)
{
    switch (index) {
    case 0:
        return new CDlgNet(m_pageArea);
    case 1:
        return new CDlgServer(m_pageArea);
    case 2:
        return new CDlgRoad(m_pageArea);
    case 3:
        return new CDlgReport(m_pageArea);
    case 4:
        return new CDlgPhone(m_pageArea);
    case 5:
        return new CDlgAlarm(m_pageArea);
    case 6:
        return new CDlgTravel(m_pageArea);
    case 7:
        return new CDlgCapture(m_pageArea);
    case 8:
        return new CDlgImage(m_pageArea);
    case 9:
        return new CDlgTransport(m_pageArea);
    default:
        return new CDlgPosition(m_pageArea);
    }
}

CDialogBase* CDlgMain::PageOf(QTreeWidgetItem* item) const
{
    return item ? static_cast<CDialogBase*>(item->data(0, kPageRole).value<void*>()) : nullptr;
}

CDialogBase* CDlgMain::Page(int textId) const
{
    auto it = m_pages.find(textId);
    return it == m_pages.end() ? nullptr : it->second;
}

void CDlgMain::SetChecked(QTreeWidgetItem* item, bool checked)
{
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CDlgMain::OnSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // On the first selection there is no previous item, so the second branch hides the starting
    // page. Choosing "Road" first hides "Net" and shows "Road"; choosing "Net" first leaves it
    // visible.
    if (CDialogBase* page = PageOf(previous))
        page->hide();
    // The "Net" page shown at the start has no item selected above it.
    else if (CDialogBase* first = Page(kPages[0].textId); first && PageOf(current) != first)
        first->hide();
    if (CDialogBase* page = PageOf(current))
        page->show();
}

// Selecting the item switches the page through OnSelectionChanged. An unknown id matches no item,
// since Page then gives null, and nothing changes.
void CDlgMain::SelectPage(int textId)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (PageOf(item) == Page(textId)) {
            m_tree->setCurrentItem(item);
            return;
        }
    }
}

// The assignment destroys the old store while the pages still point to it, so each page gets the
// new pointer before any other call on it. Clearing comes before loading because loading leaves
// rows without a stored value as they are. The selected page stays selected.
void CDlgMain::ShowStore(std::unique_ptr<ParamStore> store)
{
    m_store = std::move(store);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        CDialogBase* page = PageOf(item);
        page->SetStore(m_store.get());
        page->ClearControls();
        SetChecked(item, page->LoadFromMap() != 0);
    }
}

int CDlgMain::ActivePage()
{
    // Every checked page is validated before any writes, so a refused value
    // leaves the store as it was.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        CDialogBase* page = PageOf(item);
        // Unchecked pages are not checked, because their group is removed whatever their controls
        // hold.
        if (item->checkState(0) == Qt::Checked && !page->Validate()) {
            // Selecting the item first brings the refused page to the front, so the focus lands on
            // a visible control.
            m_tree->setCurrentItem(item);
            page->FocusInvalidControl();
            return 0;
        }
    }
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        CDialogBase* page = PageOf(item);
        // Apply validates once more, but each checked page has just passed, so its result is not
        // needed here.
        if (item->checkState(0) == Qt::Checked)
            page->Apply();
        else
            page->Remove();
    }
    return 1;
}

int CDlgMain::SaveConfig(uint8_t* buffer, int size, int* written) const
{
    int length = 0;
    // The length goes into a local first, so *written keeps its old value when encoding fails.
    if (EncodeParamBlock(m_store.get(), buffer, size, &length) != 0)
        return 0;
    if (written)
        *written = length;
    return 1;
}
