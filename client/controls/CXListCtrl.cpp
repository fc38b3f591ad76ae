#include "client/controls/CXListCtrl.h"

#include "client/controls/CXListItem.h"
#include "client/controls/ColorRef.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>

// ---- CXListCtrl ---------------------------------------------------------------------

bool XListRowTextColor(const QTreeWidgetItem* row, COLORREF* color)
{
    const auto* list = dynamic_cast<const CXListCtrl*>(row->treeWidget());
    if (!list)
        return false;
    *color = list->RowTextColor(row);
    return true;
}

CXListCtrl::SortKind CXListCtrl::ClassifyText(const QString& text)
{
    return CListSortKeys::KindOf(text);
}

CXListCtrl::CXListCtrl(QWidget* parent) : QTreeWidget(parent), m_header(new CSortHeaderCtrl(this))
{
    setHeader(m_header);
    // The list sorts itself on a click once its owner makes it sortable;
    // until then its titles take no click.
    m_header->setSectionsClickable(false);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnCount(0);
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    WatchForChanges();
}

CXListCtrl::~CXListCtrl()
{
    // The rows go after this part of the list is gone: no word of them.
    disconnect(model(), nullptr, this, nullptr);
}

void CXListCtrl::WatchForChanges()
{
    QAbstractItemModel* rows = model();
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // A change told without its roles may have passed the rows'
                // setData by (the model clearing a cell): their kept texts
                // are read again.
                if (roles.isEmpty() && !from.parent().isValid()) {
                    for (int r = std::max(from.row(), 0); r <= to.row() && r < topLevelItemCount(); ++r) {
                        QTreeWidgetItem* item = topLevelItem(r);
                        if (item->type() == CXListItem::kType)
                            static_cast<CXListItem*>(item)->ReadTexts(from.column(), to.column());
                    }
                }
                if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(Qt::EditRole))
                    return;
                if (m_sorted && !m_placing && !m_sorting && !from.parent().isValid() && from.column() <= m_sortColumn &&
                    to.column() >= m_sortColumn)
                    PostResort();
                if (!m_sortKeys.Have() || m_placing || from.column() > m_sortKeys.column ||
                    to.column() < m_sortKeys.column)
                    return;
                // A few rows' texts (a state or a figure that changed) are
                // read again; the text keys they leave are dropped with the
                // rest once there are too many of them.
                constexpr int kFewRows = 64;
                CListSortKeys& keys = m_sortKeys;
                const int count = int(keys.rows.size());
                if (from.parent().isValid() || from.row() < 0 || to.row() >= count ||
                    to.row() - from.row() >= kFewRows || keys.Worn()) {
                    m_sortKeys.Start(-1);
                    return;
                }
                for (int r = from.row(); r <= to.row(); ++r)
                    keys.ReadAgain(topLevelItem(r), r);
                // A text past the ASCII table's: the next sort reads the
                // column by collation keys.
                if (keys.needCollator)
                    m_sortKeys.Start(-1);
            });
    auto drop = [this] {
        if (!m_placing)
            m_sortKeys.Start(-1);
    };
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this, drop](const QModelIndex& parent) {
        drop();
        if (m_sorted && !m_placing && !parent.isValid())
            PostResort();
    });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, drop);
    connect(rows, &QAbstractItemModel::rowsMoved, this, drop);
    connect(rows, &QAbstractItemModel::columnsInserted, this, drop);
    connect(rows, &QAbstractItemModel::columnsRemoved, this, drop);
    connect(rows, &QAbstractItemModel::columnsMoved, this, drop);
    connect(rows, &QAbstractItemModel::layoutChanged, this, drop);
    connect(rows, &QAbstractItemModel::modelReset, this, drop);
}

QTreeWidgetItem* CXListCtrl::Row(int row) const
{
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

int CXListCtrl::InsertColumn(int column, const QString& heading, int format, int width)
{
    const int count = columnCount();
    column = std::clamp(column, 0, count);
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels << headerItem()->text(i);
    labels.insert(column, heading);
    setColumnCount(count + 1);
    // Shift the cells of the later columns one to the right.
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        for (int c = count; c > column; --c)
            item->setText(c, item->text(c - 1));
        item->setText(column, QString());
    }
    setHeaderLabels(labels);
    const Qt::Alignment align = format == LVCFMT_RIGHT    ? Qt::AlignRight
                                : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
    headerItem()->setTextAlignment(column, align | Qt::AlignVCenter);
    // A shown column is never narrower than its title, whatever the
    // language: a title cut by its column reads as a fault.
    setColumnWidth(column, width > 0 ? std::max(width, header()->sectionSizeHint(column)) : 0);
    return column;
}

int CXListCtrl::InsertItem(int row, const QString& text)
{
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new CXListItem;
    item->setText(0, text);
    insertTopLevelItem(row, item);
    return row;
}

QTreeWidgetItem* CXListCtrl::NewRow(const QStringList& texts, const int* rowData) const
{
    auto* item = new CXListItem;
    if (rowData && m_dataColumn >= 0 && m_dataColumn < columnCount())
        item->setText(m_dataColumn, QString::number(*rowData));
    // The last cell first: the item sizes its cells once.
    for (int c = static_cast<int>(std::min<qsizetype>(texts.size(), columnCount())) - 1; c >= 0; --c)
        item->setText(c, texts[c]);
    return item;
}

int CXListCtrl::InsertNewRow(int row, QTreeWidgetItem* item)
{
    row = std::clamp(row, 0, topLevelItemCount());
    insertTopLevelItem(row, item);
    return row;
}

int CXListCtrl::InsertRow(int row, const QStringList& texts)
{
    return InsertNewRow(row, NewRow(texts, nullptr));
}

int CXListCtrl::InsertRow(int row, const QStringList& texts, int rowData)
{
    return InsertNewRow(row, NewRow(texts, &rowData));
}

int CXListCtrl::InsertRow(int row, const QStringList& texts, const QIcon& icon)
{
    QTreeWidgetItem* item = NewRow(texts, nullptr);
    item->setIcon(0, icon);
    return InsertNewRow(row, item);
}

bool CXListCtrl::SetItemText(int row, int column, const QString& text)
{
    QTreeWidgetItem* item = Row(row);
    if (!item || column < 0 || column >= columnCount())
        return false;
    item->setText(column, text);
    if (column == m_stateColumn)
        ApplyRowColor(row);
    return true;
}

QString CXListCtrl::GetItemText(int row, int column) const
{
    QTreeWidgetItem* item = Row(row);
    return item && column >= 0 && column < columnCount() ? item->text(column) : QString();
}

bool CXListCtrl::DeleteItem(int row)
{
    QTreeWidgetItem* item = Row(row);
    delete item;
    return item != nullptr;
}

void CXListCtrl::DeleteAllItems()
{
    clear();
}

void CXListCtrl::WidenColumnToTexts(int column, const QStringList& texts, bool shownOnly)
{
    if (column < 0 || column >= columnCount() || (shownOnly && columnWidth(column) == 0))
        return;
    // A cell draws its text inside the focus frame's margins; the rest is
    // room to spare.
    const QFontMetrics metrics(font());
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    int wanted = header()->sectionSizeHint(column);
    for (const QString& text : texts)
        wanted = std::max(wanted, metrics.horizontalAdvance(text) + margin);
    if (columnWidth(column) < wanted)
        setColumnWidth(column, wanted);
}

void CXListCtrl::SetHiddenColumns(int dataColumn, int stateColumn)
{
    m_dataColumn = dataColumn;
    m_stateColumn = stateColumn;
    for (int column : {dataColumn, stateColumn}) {
        if (column >= 0 && column < columnCount())
            setColumnHidden(column, true);
    }
}

void CXListCtrl::SetRowData(int row, int value)
{
    SetItemText(row, m_dataColumn, QString::number(value));
}

int CXListCtrl::GetRowData(int row) const
{
    bool ok = false;
    const int value = GetItemText(row, m_dataColumn).toInt(&ok);
    return ok ? value : 0;
}

void CXListCtrl::SetRowWarning(int row, BOOL on)
{
    SetItemText(row, m_stateColumn, on ? QStringLiteral("Warning") : QString());
}

void CXListCtrl::SetRowConfirmed(int row)
{
    SetItemText(row, m_stateColumn, QStringLiteral("ConfirmedWarning"));
}

void CXListCtrl::SetRowColors(COLORREF normal, COLORREF warning, COLORREF confirmed)
{
    m_normalColor = normal;
    m_warningColor = warning;
    m_confirmedColor = confirmed;
    // The list's own rows take the colours as they are drawn.
    for (int r = 0; r < topLevelItemCount(); ++r)
        if (topLevelItem(r)->type() != CXListItem::kType)
            ApplyRowColor(r);
    viewport()->update();
}

COLORREF CXListCtrl::GetRowTextColor(int row) const
{
    return RowTextColor(Row(row));
}

COLORREF CXListCtrl::RowTextColor(const QTreeWidgetItem* item) const
{
    const QString state =
        item && m_stateColumn >= 0 && m_stateColumn < columnCount() ? item->text(m_stateColumn) : QString();
    if (state.isEmpty())
        return m_normalColor;
    return state == QLatin1String("ConfirmedWarning") ? m_confirmedColor : m_warningColor;
}

void CXListCtrl::ApplyRowColor(int row)
{
    QTreeWidgetItem* item = Row(row);
    if (!item)
        return;
    if (item->type() == CXListItem::kType) {
        static_cast<CXListItem*>(item)->RowChanged();
        return;
    }
    // A row an owner made itself carries its colour in its cells.
    const QBrush brush(ColorFromRef(GetRowTextColor(row)));
    for (int c = 0; c < columnCount(); ++c)
        item->setForeground(c, brush);
}

void CXListCtrl::SetSortable(bool sortable)
{
    m_sortable = sortable;
    m_header->setSectionsClickable(sortable);
    if (!sortable) {
        m_sorted = false;
        m_header->m_nSortColumn = -1;
        m_header->setSortIndicatorShown(false);
    }
}

void CXListCtrl::SetColumnSortable(int column, bool sortable)
{
    auto found = std::find(m_unsortedColumns.begin(), m_unsortedColumns.end(), column);
    if (sortable && found != m_unsortedColumns.end())
        m_unsortedColumns.erase(found);
    else if (!sortable && found == m_unsortedColumns.end())
        m_unsortedColumns.push_back(column);
}

void CXListCtrl::PostResort()
{
    if (!m_sortable || m_resortPosted)
        return;
    m_resortPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_resortPosted = false;
        if (m_sorted && m_sortable)
            SortByColumn(m_sortColumn, m_ascending);
    });
}

void CXListCtrl::SortByColumn(int column, BOOL ascending)
{
    // The owner's cells written before the sort are read by it, not sorted
    // again after it.
    const QScopedValueRollback<bool> sorting(m_sorting, true);
    if (beforeSort)
        beforeSort();
    m_sortColumn = column;
    m_ascending = ascending != 0;
    const int count = topLevelItemCount();
    if (column >= 0 && column < columnCount() && count > 1) {
        // The rows' items in their present order.
        m_items.resize(size_t(count));
        for (int r = 0; r < count; ++r)
            m_items[size_t(r)] = topLevelItem(r);
        if (m_sortKeys.column != column || m_sortKeys.locale != QLocale() || m_sortKeys.rows.size() != size_t(count)) {
            m_sortKeys.Read(column, m_items);
        } else {
            // The kept keys are in the rows' present order.
            for (size_t r = 0; r < m_sortKeys.rows.size(); ++r)
                m_sortKeys.rows[r].row = int(r);
        }
        m_sortKeys.Sort(m_ascending, m_order);
        // The keys, sorted, are in the rows' new order.
        m_placing = true;
        PlaceInOrder(m_order, m_sortKeys.ownRows);
        m_placing = false;
    }
    m_sorted = column >= 0 && column < columnCount();
    m_header->m_nSortColumn = column;
    m_header->m_bSortAscending = m_ascending;
    m_header->setSortIndicatorShown(m_sorted);
    m_header->setSortIndicator(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (afterSort)
        afterSort();
}

void CXListCtrl::PlaceInOrder(const std::vector<int>& rows, bool ownRows)
{
    // The rows move, the operator's selection stays on its rows, without
    // telling the owner, as nothing changed for it.
    const QSignalBlocker blocker(this);
    if (ownRows) {
        // The list's own rows are moved in place: each learns its new place
        // and the model reorders its rows as one layout change (the view
        // keeps the current row and the selection on their rows).
        auto row = [this, &rows](size_t place) { return static_cast<CXListItem*>(m_items[size_t(rows[place])]); };
        ++CXListItem::s_placing;
        constexpr size_t kAhead = 16;
        for (size_t place = 0; place < rows.size(); ++place) {
            if (place + kAhead < rows.size())
                row(place + kAhead)->PrefetchPlace();
            row(place)->SetPlace(int(place));
        }
        invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
        ++CXListItem::s_placing;
        return;
    }
    // Rows an owner made itself: taken out and put back in order.
    QTreeWidgetItem* current = currentItem();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QList<QTreeWidgetItem*> items = invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(items.size());
    for (int index : rows)
        sorted.push_back(items[index]);
    invisibleRootItem()->addChildren(sorted);
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
}

void CXListCtrl::OnColumnClick(int column)
{
    if (!m_sortable ||
        std::find(m_unsortedColumns.begin(), m_unsortedColumns.end(), column) != m_unsortedColumns.end()) {
        // The header moved its arrow to the column clicked: it goes back to
        // the order the rows are in.
        m_header->setSortIndicatorShown(m_sorted);
        m_header->setSortIndicator(m_sorted ? m_sortColumn : -1,
                                   m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    const bool ascending = column != m_sortColumn ? true : !m_ascending;
    SortByColumn(column, ascending);
}

void CXListCtrl::ApplyHScrollFlag()
{
    if (m_bHideHScroll && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CXListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    ApplyHScrollFlag();
}

void CXListCtrl::moveEvent(QMoveEvent* event)
{
    QTreeWidget::moveEvent(event);
    ApplyHScrollFlag();
}

// ---- CXListCtrlEx -------------------------------------------------------------------

CXListCtrlEx::CXListCtrlEx(QWidget* parent) : CXListCtrl(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorFromRef(0xF3ECE4));
    setPalette(pal);
}
