/*
 * Shows a table whose cells are painted from a record grid, m_rows, that runs parallel to the
 * table's items: the items hold the text, the records hold check state, colours, progress and
 * choices. Rows and columns must enter through InsertRow and InsertColumn and leave through
 * DeleteAllItems, or the two drift apart. Painting goes from the delegate to DrawCell, which picks
 * one kind of drawing per cell. A press on a drop-down button notes the cell in m_comboRow and
 * m_comboColumn and opens a pop-up; the pop-up's signals start short timers, and timerEvent then
 * stores the choice and deletes the pop-up.
 */
#include "termparam/controls/CXListCtrl.h"

#include "termparam/controls/CXComboList.h"
#include "termparam/controls/CXHeaderCtrl.h"

#include <QCursor>
#include <QHelpEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace sollenta {

namespace {

constexpr int kButtonTrackMs = 100;
// Delay between a signal of the pop-up and the action on it, long enough for the pop-up's own
// handler to return first.
constexpr int kComboStepMs = 50;
constexpr int kMaxToolTipChars = 80;
// These are positions in m_timers, not Qt timer ids; timerEvent compares the event's id with the
// one each slot holds.
enum Timer { kTrackTimer = 1, kCloseTimer = 2, kAcceptTimer = 3, kPreviewTimer = 4 };

// Every cell is drawn by the list itself.
class CXListDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent, so it frees the delegate and m_list stays valid for
    // the delegate's life.
    explicit CXListDelegate(CXListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}
    // The base class is not called, so the selection and focus look come from DrawCell alone.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_list->DrawCell(painter, option.rect, index.row(), index.column());
    }

private:
    CXListCtrl* m_list;
};

void DrawArrow(QPainter* p, int x, int y)
{
    // Three lines of 5, 3 and 1 pixels, each one right of and below the last.
    for (int i = 0, length = 5; i < 3; ++i, length -= 2)
        p->drawLine(x + i, y + i, x + i + length - 1, y + i);
}

} // namespace

CXListCtrl::CXListCtrl(QWidget* parent) : QTableWidget(parent), m_cursor([] { return QCursor::pos(); })
{
    m_header = new CXHeaderCtrl(this);
    setHorizontalHeader(m_header);
    verticalHeader()->hide();
    // Report-view rows: one line of text.
    verticalHeader()->setMinimumSectionSize(1);
    // A font height of 16 gives rows of 20 pixels; check boxes, drop-down buttons and pop-up lines
    // take their size from this height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setItemDelegate(new CXListDelegate(this));
    connect(m_header, &QHeaderView::sectionClicked, this, &CXListCtrl::OnColumnClick);
    // Must run before the first InsertRow, which copies the window colours into new cells.
    ReadColours();
}

CXListCtrl::~CXListCtrl()
{
    // The pop-up goes while the members its signals lead to still exist; left to the child cleanup
    // in the base class, it would outlive them.
    DestroyComboList();
}

void CXListCtrl::ReadColours()
{
    const QPalette& p = palette();
    // The values are matched to the fields by position, so their order has to follow the
    // declaration of the colour set.
    m_colours = {p.color(QPalette::Button),
                 p.color(QPalette::Light),
                 p.color(QPalette::Dark),
                 p.color(QPalette::Button),
                 p.color(QPalette::Dark),
                 p.color(QPalette::ButtonText),
                 p.color(QPalette::Disabled, QPalette::Text),
                 p.color(QPalette::Highlight),
                 p.color(QPalette::HighlightedText),
                 p.color(QPalette::Base),
                 p.color(QPalette::Text)};
}

void CXListCtrl::changeEvent(QEvent* event)
{
    // Cells inserted earlier keep the text and background colours copied into them; colours looked
    // up while painting, such as the selection, change at once.
    if (event->type() == QEvent::PaletteChange)
        ReadColours();
    QTableWidget::changeEvent(event);
}

int CXListCtrl::InsertColumn(int column, const QString& heading, Qt::Alignment alignment, int widthPx)
{
    // Out-of-range positions move to the nearest end: with 3 columns, -1 becomes 0 and 99 becomes
    // 3. The position really used is returned.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* item = new QTableWidgetItem(heading);
    // DrawText later aligns the column's plain cells by this heading alignment too.
    item->setTextAlignment(alignment);
    setHorizontalHeaderItem(column, item);
    setColumnWidth(column, widthPx);
    // Existing rows get an empty record at the same position, so the records right of it move
    // along with their columns.
    for (auto& row : m_rows)
        row.insert(row.begin() + column, XLISTCTRLDATA{});
    return column;
}

int CXListCtrl::GetColumnCount() const
{
    return columnCount();
}

// Puts the row on top and returns 0, or -1 when there is no column to hold the text. Rows already
// present move down by one: after inserting A and then B, B is row 0 and A is row 1, so row
// numbers kept by a caller go stale.
int CXListCtrl::InsertRow(const QString& text, const QColor& textColour, const QColor& backColour)
{
    if (columnCount() <= 0)
        return -1;
    insertRow(0);
    std::vector<XLISTCTRLDATA> cells(static_cast<size_t>(columnCount()));
    // The given colours apply to column 0 only; the other cells start with the window colours.
    for (XLISTCTRLDATA& cell : cells) {
        cell.crText = m_colours.windowText;
        cell.crBackground = m_colours.window;
    }
    cells[0].crText = textColour;
    cells[0].crBackground = backColour;
    m_rows.insert(m_rows.begin(), std::move(cells));
    // Each column gets an item, even an empty one, because the text and drawing methods use item()
    // without a null test.
    for (int column = 0; column < columnCount(); ++column)
        setItem(0, column, new QTableWidgetItem(column == 0 ? text : QString()));
    return 0;
}

void CXListCtrl::DeleteAllItems()
{
    // The pop-up belongs to a cell that is about to vanish, so it goes first.
    DestroyComboList();
    setRowCount(0);
    m_rows.clear();
}

// Looks up a record and gives null for an index outside the grid, which the setters turn into a
// return of 0. The pointer is good only until rows or columns are inserted or the list is cleared,
// as those calls move or free the records.
XLISTCTRLDATA* CXListCtrl::Cell(int row, int column)
{
    if (row < 0 || column < 0 || static_cast<size_t>(row) >= m_rows.size() ||
        static_cast<size_t>(column) >= m_rows[static_cast<size_t>(row)].size())
        return nullptr;
    return &m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

const XLISTCTRLDATA* CXListCtrl::Cell(int row, int column) const
{
    // The cast is harmless because the other overload only looks up and changes nothing.
    return const_cast<CXListCtrl*>(this)->Cell(row, column);
}

const XLISTCTRLDATA* CXListCtrl::CellData(int row, int column) const
{
    return Cell(row, column);
}

int CXListCtrl::SetCellText(int row, int column, const QString& text)
{
    if (!Cell(row, column))
        return 0;
    item(row, column)->setText(text);
    RedrawCell(row, column);
    return 1;
}

QString CXListCtrl::GetCellText(int row, int column) const
{
    return Cell(row, column) ? item(row, column)->text() : QString();
}

// A state of -1 means the cell has no check box, 1 is checked and 0 unchecked.
int CXListCtrl::SetCellCheck(int row, int column, int state)
{
    XLISTCTRLDATA* cell = Cell(row, column);
    if (!cell)
        return 0;
    cell->nCheckedState = state;
    RedrawCell(row, column);
    // Follows the change of state, since the header is worked out by counting the cells again.
    UpdateHeaderCheck(column);
    return 1;
}

int CXListCtrl::GetCellCheck(int row, int column) const
{
    const XLISTCTRLDATA* cell = Cell(row, column);
    return cell ? cell->nCheckedState : 0;
}

int CXListCtrl::CountCheckedCells(int column) const
{
    int count = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (GetCellCheck(row, column) == 1)
            ++count;
    }
    return count;
}

int CXListCtrl::GetHeaderCheck(int column) const
{
    return column >= 0 && column < columnCount() ? m_header->GetImage(column) : 0;
}

void CXListCtrl::SetHeaderCheck(int column, int state)
{
    if (column >= 0 && column < columnCount())
        m_header->SetImage(column, state);
}

// Makes the header box agree with its column: of 3 rows, 3 checked cells give image 2 and 2 give
// image 1. A cell without a check box is not counted as checked, so it holds the header at 1.
// Columns whose header shows no box are left alone.
void CXListCtrl::UpdateHeaderCheck(int column)
{
    const int image = GetHeaderCheck(column);
    if (image != 1 && image != 2)
        return;
    SetHeaderCheck(column, CountCheckedCells(column) == rowCount() ? 2 : 1);
}

void CXListCtrl::OnColumnClick(int column)
{
    const int image = GetHeaderCheck(column);
    if (image != 1 && image != 2)
        return;
    // Header images are one above cell states: image 1 turns to 2 and the cells become 1, image 2
    // turns to 1 and the cells become 0.
    const int next = image == 1 ? 2 : 1;
    SetHeaderCheck(column, next);
    for (int row = 0; row < rowCount(); ++row) {
        XLISTCTRLDATA* cell = Cell(row, column);
        // Cells without a check box stay without one. No WM_XLISTCTRL_CHECKBOX_CLICKED is sent for
        // cells changed this way.
        if (cell && cell->nCheckedState != -1)
            cell->nCheckedState = next - 1;
    }
    viewport()->update();
}

int CXListCtrl::SetCellColours(int row, int column, const QColor& text, const QColor& background)
{
    XLISTCTRLDATA* cell = Cell(row, column);
    if (!cell)
        return 0;
    cell->crText = text;
    cell->crBackground = background;
    RedrawCell(row, column);
    return 1;
}

int CXListCtrl::SetCellBold(int row, int column, bool bold)
{
    XLISTCTRLDATA* cell = Cell(row, column);
    if (!cell)
        return 0;
    cell->bBold = bold;
    RedrawCell(row, column);
    return 1;
}

int CXListCtrl::SetCellImage(int row, int column, int image)
{
    XLISTCTRLDATA* cell = Cell(row, column);
    if (!cell)
        return 0;
    cell->nImage = image;
    RedrawCell(row, column);
    return 1;
}

int CXListCtrl::SetCellToolTip(int row, int column, const QString& text)
{
    XLISTCTRLDATA* cell = Cell(row, column);
    if (!cell)
        return 0;
    // Nothing is redrawn, as the text is read when the pointer rests on the cell.
    cell->strToolTip = text;
    return 1;
}

// Turns the cell into a progress bar, which DrawCell prefers to a drop-down, check box or text.
// The percentage is held to 0..100, so 130 is stored as 100. An empty message with showText set
// displays the percentage itself.
int CXListCtrl::SetCellProgress(int row, int column, int percent, const QString& message, bool showText)
{
    XLISTCTRLDATA* cell = Cell(row, column);
    if (!cell)
        return 0;
    cell->bShowProgress = true;
    cell->nProgressPercent = std::clamp(percent, 0, 100);
    cell->strProgressMessage = message;
    cell->bShowProgressMessage = showText;
    RedrawCell(row, column);
    return 1;
}

int CXListCtrl::SetCellCombo(int row, int column, const QStringList* choices, int lines, int initial)
{
    XLISTCTRLDATA* cell = Cell(row, column);
    if (!cell)
        return 0;
    cell->bCombo = true;
    // The pointer is stored, not the strings: the list must outlive its use by this cell, and
    // later changes to it show up at the next opening. Null gives an empty pop-up.
    cell->psaComboList = choices;
    cell->nComboListHeight = std::max(1, lines);
    // Used when the cell is drawn as a drop-down with empty text; the index counts in the caller's
    // list, empty strings included.
    cell->nInitialComboSel = initial;
    RedrawCell(row, column);
    return 1;
}

int CXListCtrl::SetRowEnabled(int row, bool enabled)
{
    XLISTCTRLDATA* cell = Cell(row, 0);
    if (!cell)
        return 0;
    // The flag for the whole row lives in the record of column 0, as does the row data, hence the
    // redraw of the full row.
    cell->bEnabled = enabled;
    RedrawCell(row, -1);
    return 1;
}

bool CXListCtrl::IsRowEnabled(int row) const
{
    const XLISTCTRLDATA* cell = Cell(row, 0);
    // A row that does not exist counts as disabled.
    return cell && cell->bEnabled;
}

int CXListCtrl::SetRowData(int row, uintptr_t data)
{
    XLISTCTRLDATA* cell = Cell(row, 0);
    if (!cell)
        return 0;
    cell->dwItemData = data;
    return 1;
}

uintptr_t CXListCtrl::GetRowData(int row) const
{
    const XLISTCTRLDATA* cell = Cell(row, 0);
    // A bad row gives 0, the same as a stored 0.
    return cell ? cell->dwItemData : 0;
}

// A negative column stands for the whole row across the viewport.
void CXListCtrl::RedrawCell(int row, int column)
{
    if (row < 0 || row >= rowCount())
        return;
    QRect rect =
        column < 0 ? QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)) : GetCellRect(row, column);
    viewport()->update(rect);
}

QRect CXListCtrl::GetCellRect(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    QRect rect = visualRect(model()->index(row, column));
    // Column 0 is made to end just before column 1: if that starts at x = 80, the right edge is
    // 79.
    if (column == 0 && columnCount() >= 2)
        rect.setRight(visualRect(model()->index(row, 1)).left() - 1);
    return rect;
}

// Gives the colours for a plain or check box cell; the record must exist, which DrawCell has
// tested. Selection is applied last and so overrides both the cell's own colours and the grey of a
// disabled row.
void CXListCtrl::CellColours(int row, int column, QColor* text, QColor* background) const
{
    const XLISTCTRLDATA* cell = Cell(row, column);
    *text = IsRowEnabled(row) ? cell->crText : m_colours.grayText;
    *background = cell->crBackground;
    const bool selected = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
    // With whole-row selection, as set in the constructor, the highlight covers the full row; with
    // another behaviour it is limited to column 0.
    if (!selected || (selectionBehavior() != SelectRows && column != 0))
        return;
    // Without focus the row is marked in the face colour if m_showSelectionAlways is set, and
    // otherwise looks unselected.
    if (hasFocus()) {
        *text = m_colours.selectionText;
        *background = m_colours.selection;
    } else if (m_showSelectionAlways) {
        *text = m_colours.windowText;
        *background = m_colours.face;
    }
}

// Chooses one drawing in a fixed order: progress, drop-down, check box, then image and text. A
// drop-down shows its button only while its row is selected and is plain text otherwise.
void CXListCtrl::DrawCell(QPainter* painter, const QRect& rect, int row, int column)
{
    const XLISTCTRLDATA* cell = Cell(row, column);
    if (!cell)
        return;
    painter->save();
    QColor text, back;
    if (cell->bShowProgress) {
        DrawProgress(painter, rect, row, column, IsRowEnabled(row) ? cell->crText : m_colours.grayText,
                     cell->crBackground);
    } else if (cell->bCombo && selectionModel() && selectionModel()->isRowSelected(row, QModelIndex())) {
        DrawComboBox(painter, rect, row, column);
    } else if (cell->nCheckedState != -1 && !cell->bCombo) {
        CellColours(row, column, &text, &back);
        DrawCheckBox(painter, rect, row, column, text, back);
    } else {
        CellColours(row, column, &text, &back);
        // The background fills the whole cell, then DrawImage narrows this copy so that the text
        // starts after the image.
        QRect textRect = rect;
        painter->fillRect(rect, back);
        if (cell->nImage >= 0)
            DrawImage(painter, &textRect, cell->nImage, back);
        DrawText(painter, textRect, row, column, text, back);
    }
    painter->restore();
}

void CXListCtrl::DrawText(QPainter* p, const QRect& rect, int row, int column, const QColor& text, const QColor&)
{
    const XLISTCTRLDATA* cell = Cell(row, column);
    QFont font = this->font();
    if (cell->bBold)
        font.setWeight(QFont::Bold);
    p->setFont(font);
    p->setPen(text);
    Qt::Alignment align = Qt::AlignLeft;
    // Without a heading item the text goes left; the mask drops the heading's vertical part, since
    // cells are centred vertically.
    if (const QTableWidgetItem* heading = horizontalHeaderItem(column))
        align = Qt::Alignment(heading->textAlignment()) & Qt::AlignHorizontal_Mask;
    p->drawText(rect.adjusted(2, 0, -2, 0), static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine),
                item(row, column)->text());
}

void CXListCtrl::DrawImage(QPainter* p, QRect* rect, int image, const QColor&)
{
    // An unknown or null image leaves the rectangle alone, so the text keeps its place. Unlike in
    // the header, index 0 is an ordinary image here.
    if (static_cast<size_t>(image) >= m_images.size() || m_images[static_cast<size_t>(image)].isNull())
        return;
    const QPixmap& pixmap = m_images[static_cast<size_t>(image)];
    const QRect target(rect->left() + 6, rect->top() + (rect->height() - pixmap.height()) / 2, pixmap.width(),
                       pixmap.height());
    p->save();
    p->setClipRect(*rect);
    p->drawPixmap(target, pixmap);
    p->restore();
    // For a cell at 0 and a 16-pixel image, the image covers 6 to 21 and the text area starts at
    // 28.
    rect->setLeft(target.right() + 1 + 6);
}

void CXListCtrl::DrawCheckBox(QPainter* p, const QRect& rect, int row, int column, const QColor& text,
                              const QColor& back)
{
    const XLISTCTRLDATA* cell = Cell(row, column);
    p->fillRect(rect, back);
    // A row of 20 pixels gives a box of 19. With a label it sits 9 pixels in; without one it is
    // centred, in a 60-pixel cell at (60 - 19) / 2 = 20.
    const int side = rect.height() - 1;
    const QString label = item(row, column)->text();
    QRect box(rect.left() + 9, rect.top(), side, side);
    if (label.isEmpty())
        box.moveLeft(rect.left() + (rect.width() - side) / 2);
    box.moveTop(rect.top() + (rect.height() - side) / 2);
    p->fillRect(box, m_colours.window);
    // Sunken edge: shadow top and left, highlight bottom and right.
    p->setPen(m_colours.shadow);
    p->drawLine(box.topLeft(), box.topRight());
    p->drawLine(box.topLeft(), box.bottomLeft());
    p->setPen(m_colours.highlight);
    p->drawLine(box.bottomLeft(), box.bottomRight());
    p->drawLine(box.topRight(), box.bottomRight());
    if (cell->nCheckedState == 1) {
        p->setPen(IsRowEnabled(row) ? QColor(Qt::black) : m_colours.grayText);
        // The mark has the same fixed offsets as the header's and does not grow with the row.
        int x = box.left() + 9;
        int y = box.top() + 3;
        for (int i = 0; i < 4; ++i, --x, ++y)
            p->drawLine(x, y, x, y + 2);
        for (int i = 0; i < 3; ++i, --x, --y)
            p->drawLine(x, y, x, y + 2);
    }
    if (!label.isEmpty()) {
        p->setPen(text);
        // The width makes the label end on the cell's right edge: for a cell over 0 to 99 and a
        // box ending at 27, it starts at 32 and is 68 wide.
        const QRect textRect(box.right() + 1 + 4, rect.top(), rect.right() - box.right() - 4, rect.height());
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    }
}

void CXListCtrl::DrawProgress(QPainter* p, const QRect& rect, int row, int column, const QColor& text,
                              const QColor& back)
{
    const XLISTCTRLDATA* cell = Cell(row, column);
    const QRect bar = rect.adjusted(1, 0, -2, -1);
    p->setPen(m_colours.shadow);
    p->drawRect(bar.adjusted(0, 0, -1, -1));
    const QRect inside = bar.adjusted(1, 1, -1, -1);
    p->fillRect(inside, QColor(224, 224, 224));
    p->setPen(Qt::black);
    p->drawLine(inside.topLeft(), inside.topRight());
    p->drawLine(inside.topLeft(), inside.bottomLeft());
    // The empty rectangle matters at 0 percent: it is used as a clip below, and everything is then
    // drawn in the text colour.
    QRect filled = inside.adjusted(1, 1, 0, 0);
    filled.setWidth(0);
    if (cell->nProgressPercent > 0) {
        // In a cell 103 wide the bar is 100 wide, so 50 percent fills 50 pixels from x = 3. At 100
        // percent the fill would reach 102, and the intersection cuts it at 99, the inner edge.
        filled =
            QRect(bar.left() + 2, inside.top() + 1, bar.width() * cell->nProgressPercent / 100, inside.height() - 1);
        filled = filled.intersected(inside);
        p->fillRect(filled, m_colours.selection);
    }
    if (!cell->bShowProgressMessage)
        return;
    const QString shown = cell->strProgressMessage.isEmpty() ? QString::asprintf("%d%%", cell->nProgressPercent)
                                                             : cell->strProgressMessage;
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // Over the bar in the background colour, the rest in the text colour.
    p->save();
    // The same text is drawn twice in the same rectangle under complementary clips, so the two
    // halves of a letter meet at the edge of the fill.
    p->setClipRect(filled);
    p->setPen(back);
    p->drawText(inside, flags, shown);
    p->restore();
    p->save();
    p->setClipRegion(QRegion(inside).subtracted(QRegion(filled)));
    p->setPen(text);
    p->drawText(inside, flags, shown);
    p->restore();
}

void CXListCtrl::DrawComboBox(QPainter* p, const QRect& cellRect, int row, int column)
{
    XLISTCTRLDATA* cell = Cell(row, column);
    const QRect rect = cellRect.adjusted(1, 0, -2, 1);
    p->setPen(m_colours.shadow);
    p->drawRect(rect.adjusted(0, 0, -1, -3));
    p->fillRect(rect.adjusted(2, 2, -2, -2), Qt::white);
    const int side = cellRect.height();
    // A square at the right edge, the same one OnComboClick tests: in a cell ending at 119 and 20
    // high it covers 100 to 119.
    const QRect button(cellRect.right() + 1 - side, cellRect.top(), side, side);
    QString text = item(row, column)->text();
    // The first drawing with empty text stores the initial choice in the item, so GetCellText
    // returns it from then on. The model's signals are blocked to keep this write from asking for
    // another repaint during painting.
    if (text.isEmpty() && cell->psaComboList && cell->nInitialComboSel >= 0 &&
        cell->nInitialComboSel < cell->psaComboList->size()) {
        text = cell->psaComboList->at(cell->nInitialComboSel);
        const QSignalBlocker block(model());
        item(row, column)->setText(text);
    }
    const QRect textRect(rect.left() + 2, rect.top() + 2, button.left() - rect.left() - 2, rect.height() - 4);
    p->fillRect(textRect, m_colours.window);
    p->setPen(IsRowEnabled(row) ? m_colours.windowText : m_colours.grayText);
    p->setFont(font());
    p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (!cell->bComboPressed) {
        p->fillRect(button, m_colours.face);
        p->setPen(m_colours.highlight);
        p->drawLine(button.topLeft(), button.topRight());
        p->drawLine(button.topLeft(), button.bottomLeft());
        p->setPen(m_colours.shadow);
        p->drawLine(button.bottomLeft(), button.bottomRight());
        p->drawLine(button.topRight(), button.bottomRight());
        p->setPen(m_colours.btnText);
        DrawArrow(p, button.left() + 5, button.top() + 6);
    } else {
        // Refreshed at each pressed drawing, so the tracking timer tests the button where it now
        // stands, for instance after scrolling.
        m_comboButtonRect = button;
        p->fillRect(button, m_colours.face);
        p->setPen(m_colours.shadow);
        p->drawRect(button.adjusted(0, 0, -1, -1));
        p->setPen(m_colours.btnText);
        // One pixel right and down of the raised arrow, for the pressed look.
        DrawArrow(p, button.left() + 6, button.top() + 7);
    }
}

void CXListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QTableWidget::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    if (row >= 0) {
        // A press on a disabled row ends here and does not even select it.
        if (!IsRowEnabled(row))
            return;
        XLISTCTRLDATA* cell = Cell(row, column);
        if (cell && cell->nCheckedState != -1) {
            cell->nCheckedState = cell->nCheckedState == 1 ? 0 : 1;
            RedrawCell(row, column);
            // The new state is already stored when the signal goes out. The record pointer is not
            // used afterwards, since a receiver may insert or clear rows; the header is worked out
            // last from the column alone.
            emit WM_XLISTCTRL_CHECKBOX_CLICKED(row, column);
            UpdateHeaderCheck(column);
        } else if (cell && cell->bCombo) {
            OnComboClick(row, column, point);
        }
    }
    // The base class comes after the cell's own handling and selects the row, which DrawCell
    // requires before it shows the drop-down.
    QTableWidget::mousePressEvent(event);
    // A press below the last row cancels an open pop-up.
    if (row < 0 && m_comboList)
        OnComboEscape();
    // OnComboClick has only marked the button; the pop-up opens once the base class is done with
    // the press.
    if (m_comboPressed && !m_comboList)
        OpenComboList();
}

void CXListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    // Letting go raises the button but leaves the pop-up open.
    if (event->button() == Qt::LeftButton && m_comboPressed)
        UnpressComboButton();
}

bool CXListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableWidget::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const XLISTCTRLDATA* cell = index.isValid() ? Cell(index.row(), index.column()) : nullptr;
    // The event is ignored but reported as handled, so the base class does not show a tip of its
    // own.
    if (!m_toolTips || !cell || cell->strToolTip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // With the cell's rectangle given, Qt hides the tip when the pointer leaves the cell.
    QToolTip::showText(help->globalPos(), cell->strToolTip.left(kMaxToolTipChars), viewport(),
                       GetCellRect(index.row(), index.column()));
    return true;
}

void CXListCtrl::OnComboClick(int row, int column, const QPoint& point)
{
    // One pop-up at a time, even if the press turns out to miss the button.
    DestroyComboList();
    const QRect rect = GetCellRect(row, column);
    // Presses on the text part do nothing more: in a cell ending at 119 and 20 high, x must be at
    // least 100.
    if (point.x() < rect.right() + 1 - rect.height())
        return;
    Cell(row, column)->bComboPressed = true;
    m_comboRow = row;
    m_comboColumn = column;
    m_comboPressed = true;
    m_comboButtonRect = QRect(rect.right() + 1 - rect.height(), rect.top(), rect.height(), rect.height());
    RedrawCell(row, column);
    m_timers[kTrackTimer].start(kButtonTrackMs, this);
}

void CXListCtrl::OpenComboList()
{
    XLISTCTRLDATA* cell = Cell(m_comboRow, m_comboColumn);
    if (!cell)
        return;
    const QRect rect = GetCellRect(m_comboRow, m_comboColumn);
    const QPoint topLeft = viewport()->mapToGlobal(QPoint(rect.left(), rect.bottom()));
    // A row of 20 pixels and 5 lines give 18 x 5 = 90. ShowList divides that by the same 18, gets
    // 5 lines again and adds 4 for the border.
    m_comboListRect = QRect(topLeft.x(), topLeft.y(), rect.width() - 1, (rect.height() - 2) * cell->nComboListHeight);
    // The font is taken at the first opening and kept for later ones.
    if (!m_comboFontMade) {
        m_comboFont = font();
        m_comboFontMade = true;
    }
    m_comboList = new CXComboList(this, rect.height() - 2, m_comboFont, m_cursor);
    m_comboList->setGeometry(m_comboListRect);
    connect(m_comboList, &CXComboList::WM_XCOMBOLIST_VK_ESCAPE, this, &CXListCtrl::OnComboEscape);
    connect(m_comboList, &CXComboList::WM_XCOMBOLIST_VK_RETURN, this, &CXListCtrl::OnComboAccept);
    connect(m_comboList, &CXComboList::WM_XCOMBOLIST_LBUTTONUP, this, &CXListCtrl::OnComboAccept);
    // The delay lets the list box move its current row before it is read, and each key restarts
    // the timer, so quick keys lead to one preview.
    connect(m_comboList, &CXComboList::WM_XCOMBOLIST_KEYDOWN, this,
            [this] { m_timers[kPreviewTimer].start(kComboStepMs, this); });
    m_comboSavedText.clear();
    if (cell->psaComboList) {
        for (const QString& choice : *cell->psaComboList) {
            // Skipped empty strings shift the rows, so positions here need not match the caller's
            // list; selections are therefore passed on as text.
            if (!choice.isEmpty())
                m_comboList->AddItem(choice);
        }
    }
    QListWidget* listBox = m_comboList->ListBox();
    const QString text = item(m_comboRow, m_comboColumn)->text();
    const QList<QListWidgetItem*> matches = listBox->findItems(text, Qt::MatchExactly);
    // With choices A, B, C a cell showing B starts on row 1; empty or unknown text starts on row
    // 0.
    const int selected = !text.isEmpty() && !matches.isEmpty() ? listBox->row(matches.first()) : 0;
    if (listBox->count() > 0) {
        listBox->setCurrentRow(selected);
        if (text.isEmpty())
            SetCellText(m_comboRow, m_comboColumn, listBox->item(0)->text());
        // This is what OnComboEscape writes back after key previews have changed the cell.
        m_comboSavedText = listBox->item(selected)->text();
    }
    // The items and current row must be set by now, because the first ShowList derives the scroll
    // range and position from them.
    m_comboList->show();
    m_comboList->ShowList();
}

void CXListCtrl::DestroyComboList()
{
    delete m_comboList.data();
    m_comboList = nullptr;
}

void CXListCtrl::UnpressComboButton()
{
    m_comboPressed = false;
    // The cell is looked up again, as it may have gone since the press.
    if (XLISTCTRLDATA* cell = Cell(m_comboRow, m_comboColumn)) {
        cell->bComboPressed = false;
        RedrawCell(m_comboRow, m_comboColumn);
    }
}

void CXListCtrl::OnComboEscape()
{
    // Tracking stops first; its next tick would call ShowList and bring the closing pop-up back to
    // the front.
    m_timers[kTrackTimer].stop();
    m_timers[kCloseTimer].start(kComboStepMs, this);
    if (Cell(m_comboRow, m_comboColumn))
        SetCellText(m_comboRow, m_comboColumn, m_comboSavedText);
}

void CXListCtrl::OnComboAccept()
{
    m_timers[kTrackTimer].stop();
    // The choice is not read yet: timerEvent takes it from the pop-up, which has to live until
    // then.
    m_timers[kAcceptTimer].start(kComboStepMs, this);
}

void CXListCtrl::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    // A stopped QBasicTimer has id 0, so idle slots do not match a running timer's event.
    if (id == m_timers[kTrackTimer].timerId()) {
        // While the button is held, leaving it raises it. Otherwise each tick brings the pop-up
        // forward and gives it the focus; with no pop-up the tracking ends.
        if (m_comboPressed && !m_comboButtonRect.contains(viewport()->mapFromGlobal(m_cursor())))
            UnpressComboButton();
        else if (m_comboList)
            m_comboList->ShowList();
        else
            m_timers[kTrackTimer].stop();
    } else if (id == m_timers[kCloseTimer].timerId()) {
        // QBasicTimer repeats, so each of these timers is stopped by hand to act once.
        m_timers[kCloseTimer].stop();
        DestroyComboList();
    } else if (id == m_timers[kAcceptTimer].timerId() || id == m_timers[kPreviewTimer].timerId()) {
        const bool accept = id == m_timers[kAcceptTimer].timerId();
        m_timers[accept ? kAcceptTimer : kPreviewTimer].stop();
        // The pop-up can be gone by now, for example when a preview was still pending as it
        // closed.
        QListWidgetItem* chosen = m_comboList ? m_comboList->ListBox()->currentItem() : nullptr;
        if (chosen && Cell(m_comboRow, m_comboColumn)) {
            // A preview only changes the text; an accepted choice is also announced, and its
            // receivers run before the pop-up is deleted.
            SetCellText(m_comboRow, m_comboColumn, chosen->text());
            if (accept)
                emit WM_XLISTCTRL_COMBO_SELECTION(m_comboRow, m_comboColumn);
        }
        if (accept)
            DestroyComboList();
    } else {
        // The base class runs timers of its own, such as the one for automatic scrolling.
        QTableWidget::timerEvent(event);
    }
}

} // namespace sollenta
