/*
 * Builds the polling setup window and runs it modally. The constructor creates the controls, wires
 * the buttons to the On methods, fills the tree and registers it with the device model, and
 * finally picks the cell through OnSelChangeCell. Adding and removing depend on m_player, which
 * stays null here, while moving rows and editing seconds work on the list alone. The destructor
 * takes the tree out of the model again, which must happen before the view is destroyed.
 */
#include "client/videoset/CDlgViewMgr.h"

#include "client/controls/CEditList.h"
#include "client/core/LangTexts.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/video/CPVPolling.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Text(int id)
{
    return QString::fromStdString(GetLangText(id));
}

// The id becomes the object name, by which findChild can find the control.
QLabel* Label(QWidget* parent, const char* id, int text)
{
    auto* label = new QLabel(Text(text), parent);
    label->setObjectName(id);
    return label;
}

QPushButton* Button(QWidget* parent, const char* id, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of the moving keys.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CDlgViewMgr::CDlgViewMgr(const CClientModel& model, int cell, QWidget* parent) : QDialog(parent), m_model(model)
{
    setObjectName("153");
    setWindowTitle(Text(16118));

    m_cells = new QComboBox(this);
    m_cells->setObjectName("1026");
    // The texts count from 1 but the indexes from 0, so cell index 5 is shown with the number 6.
    for (int i = 1; i <= kCellCount; ++i)
        m_cells->addItem(Text(16102) + QString::number(i));

    m_list = new CEditList(this);
    m_list->setObjectName("1029");
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setStyleSheet("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }");
    m_list->InsertColumn(0, Text(16109), Qt::AlignHCenter, 60);
    m_list->InsertColumn(1, Text(16110), Qt::AlignLeft, 80);
    m_list->InsertColumn(2, Text(16111), Qt::AlignLeft, 50);
    m_list->InsertColumn(3, Text(16112), Qt::AlignLeft, 50);
    // Only the seconds are edited, and only a number of seconds within
    // the bounds is stored.
    m_list->SetCellClick([](int, int column) { return column == 3; });
    // No value refuses the edit and the old text stays. An accepted text is stored as the plain
    // number, so " 300 " becomes "300".
    m_list->SetEndEdit([this](const _tagEditListItem& item) -> std::optional<QString> {
        int seconds = 0;
        if (!AcceptsDuration(item.text, &seconds))
            return std::nullopt;
        return QString::number(seconds);
    });

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("1025");
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setIconSize(QSize(16, 16));

    m_duration = new QSpinBox(this);
    m_duration->setObjectName("1410");
    // The spin box holds its value within these bounds, the same ones AcceptsDuration applies to
    // edited rows.
    m_duration->setRange(kMinDuration, kMaxDuration);
    m_duration->setValue(60);

    m_type = new QComboBox(this);
    m_type->setObjectName("1027");
    m_type->addItem(Text(16107));
    m_type->addItem(Text(16108));
    m_type->setCurrentIndex(1);

    QPushButton* add = Button(this, "1004", "<<");
    QPushButton* remove = Button(this, "1005", ">>");
    QPushButton* up = Button(this, "1082", Text(16116));
    QPushButton* down = Button(this, "1014", Text(16117));
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(up, &QPushButton::clicked, this, [this] { OnUp(); });
    connect(down, &QPushButton::clicked, this, [this] { OnDown(); });
    // OnAdd reads the tree's current item, not the one the signal names; a double click has made
    // that item current by then.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(); });

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Text(10001), QDialogButtonBox::AcceptRole);
    buttons->addButton(Text(10003), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Left: the cell and its list; middle: the moving keys; right: the tree
    // and the new entry's duration and stream.
    auto* left = new QGridLayout;
    left->addWidget(Label(this, "1028", 16101), 0, 0);
    left->addWidget(m_cells, 0, 1);
    left->addWidget(Label(this, "1031", 16103), 1, 0, 1, 2);
    left->addWidget(m_list, 2, 0, 1, 2);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addSpacing(16);
    middle->addWidget(up);
    middle->addWidget(down);
    middle->addStretch(1);
    auto* right = new QGridLayout;
    right->addWidget(m_tree, 0, 0, 1, 3);
    right->addWidget(Label(this, "1030", 16105), 1, 0);
    right->addWidget(m_duration, 1, 1);
    right->addWidget(Label(this, "1032", 16106), 1, 2);
    right->addWidget(Label(this, "1033", 16104), 2, 0);
    right->addWidget(m_type, 2, 1, 1, 2);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(middle);
    columns->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);
    resize(620, 420);

    // The tree shows a private copy of the device model, kept up to date by
    // the model while the window is open.
    m_view = std::make_unique<CQtDevTreeView>(m_tree);
    m_view->SetImages(DeviceTreeIcons());
    m_model.devices.CopyTo(&m_copy);
    m_copy.BuildTree(m_view.get(), Text(11003).toStdString(), true);
    // Uses the same root text and flag as BuildTree above, so that a rebuild by the model keeps
    // the tree the same. The model holds the view's pointer from here until the destructor
    // unregisters it.
    m_model.devices.RegisterTree(m_view.get(), Text(11003).toStdString(), true, this);

    // Set before the signal is connected, so the handler does not run here. The direct call below
    // is needed in any case: for cell 0 the index would not change and no signal would come. A
    // cell of -1 or 16 falls back to index 0.
    m_cells->setCurrentIndex(cell >= 0 && cell < kCellCount ? cell : 0);
    connect(m_cells, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnSelChangeCell(); });
    OnSelChangeCell();
}

// The body runs before the members are destroyed, so the model drops its pointer while m_view
// still exists.
CDlgViewMgr::~CDlgViewMgr()
{
    m_model.devices.Unregister(m_view.get());
    m_copy.ClearAll();
}

// Empties the list without refilling it and takes over the new index. With no current index,
// m_cell keeps its last value and only the player is cleared.
void CDlgViewMgr::OnSelChangeCell()
{
    m_list->clear();
    const int index = m_cells->currentIndex();
    if (index < 0) {
        m_player = nullptr;
        return;
    }
    m_cell = index;
}

void CDlgViewMgr::OnAdd()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // The tree also holds groups and devices, so the item must be a channel. Without a player the
    // call ends here, before any message box.
    if (!item || !CVMgrDevice::IsChannelItem(m_view.get(), item) || !m_player)
        return;
    if (m_player->IsStarted()) {
        if (UiMessageBox(this, Text(16115), MessageButtons::OkCancel) != IDOK)
            return;
        m_player->StopPolling();
    }
    const int seconds = m_duration->value();
    if (seconds < kMinDuration || seconds > kMaxDuration) {
        UiMessageBox(this, Text(16113), MessageButtons::Ok);
        return;
    }
    // The entry would join the player's list here; no player is ever
    // handed to this window.
}

void CDlgViewMgr::OnRemove()
{
    // Removing needs the cell's player and a selected row; the list has no
    // rows without a player, so nothing goes.
    if (!m_player || m_list->GetSelectionMark() < 0)
        return;
}

void CDlgViewMgr::OnUp()
{
    MoveSelected(-1);
}

void CDlgViewMgr::OnDown()
{
    MoveSelected(1);
}

// Swaps the selected row with its neighbour, step being -1 or 1. At the ends nothing changes: row
// 0 with -1 gives -1, and row 2 of three with 1 gives 3, which is not below the count.
void CDlgViewMgr::MoveSelected(int step)
{
    const int row = m_list->GetSelectionMark();
    const int other = row + step;
    if (row < 0 || other < 0 || other >= m_list->GetItemCount())
        return;
    // Only the texts change places, in all four columns set up by the constructor, so an entry's
    // number in column 0 moves with it. A new column has to be counted here too.
    for (int column = 0; column < 4; ++column) {
        const QString text = m_list->GetItemText(row, column);
        m_list->SetItemText(row, column, m_list->GetItemText(other, column));
        m_list->SetItemText(other, column, text);
    }
    // The selection follows the entry, so repeated clicks carry the same one further.
    m_list->setCurrentItem(m_list->topLevelItem(other));
}

// Spaces around the number are allowed; empty text, letters and numbers too large for an int fail
// in toInt. The bounds themselves are accepted, so 15 and 300 pass while 14 and 301 do not. On
// refusal seconds is left untouched.
bool CDlgViewMgr::AcceptsDuration(const QString& text, int* seconds) const
{
    bool number = false;
    const int value = text.trimmed().toInt(&number);
    if (!number || value < kMinDuration || value > kMaxDuration)
        return false;
    *seconds = value;
    return true;
}

// Blocks until the window is closed. Each run builds a new window, which unregisters its tree
// before Run returns.
void CViewManagerService::Run(QWidget* parent, int cell)
{
    CDlgViewMgr dialog(m_model, cell, parent);
    dialog.exec();
}
