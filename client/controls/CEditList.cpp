/*
 * Keeps a flat list of checkable rows and lays a CEditItem over the cell being edited. A left
 * press asks the cell-click handler, and EditSubItem places the editor; when the editor loses the
 * focus it calls OnEndLabelEdit, which asks the end-edit handler and writes its answer. m_editor
 * points to the latest editor without deleting it, and OnEditorGone clears it.
 */
#include "client/controls/CEditList.h"

#include "client/controls/CEditItem.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

CEditList::CEditList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setColumnCount(0);
}

CEditList::~CEditList()
{
    // The editor is a child of the viewport and outlives this body; detached, it does not call
    // back into a list that is partly destroyed.
    if (m_editor)
        m_editor->Detach();
}

int CEditList::InsertColumn(int column, const QString& title, Qt::Alignment align, int width)
{
    const int count = columnCount();
    // Out-of-range positions are moved to the nearest end: with 3 columns, 9 becomes 3 and -1
    // becomes 0. The caller gets the position used.
    column = std::clamp(column, 0, count);
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels << headerItem()->text(i);
    labels.insert(column, title);
    // The count grows only at the right end, so the titles are collected, the new one put in its
    // place and all written back.
    setColumnCount(count + 1);
    setHeaderLabels(labels);
    headerItem()->setTextAlignment(column, align | Qt::AlignVCenter);
    header()->resizeSection(column, width);
    return column;
}

int CEditList::InsertItem(int row, const QString& text)
{
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A check box is shown only for an item that has a check state, so an unchecked one is set
    // too.
    item->setCheckState(0, Qt::Unchecked);
    item->setText(0, text);
    // A row copies the header's alignments as they are now, so columns are to be inserted before
    // rows.
    for (int c = 0; c < columnCount(); ++c)
        item->setTextAlignment(c, Qt::Alignment(headerItem()->textAlignment(c)));
    insertTopLevelItem(row, item);
    return row;
}

void CEditList::SetItemText(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, text);
}

QString CEditList::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

bool CEditList::DeleteItem(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return false;
    // Deleting an item also takes it out of the tree.
    delete item;
    return true;
}

void CEditList::SetCheck(int row, bool checked)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool CEditList::GetCheck(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

int CEditList::GetSelectionMark() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

CEditItem* CEditList::EditSubItem(int row, int column)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0 || column >= columnCount())
        return nullptr;
    // Scrolling comes first because the rectangle read next is relative to the viewport.
    scrollToItem(item);
    QRect cell = visualItemRect(item);
    if (!cell.isValid() || !viewport()->rect().intersects(cell))
        return nullptr; // the row cannot be shown
    int left = header()->sectionViewportPosition(column);
    if (left < 0 || left > viewport()->width()) {
        // Scrolls by the column's offset to bring its left edge to 0: at scroll value 100 and left
        // -30 the new value is 70. The bar limits the value to its range, so the position is read
        // again.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left);
        left = header()->sectionViewportPosition(column);
    }
    // The editor ends at the viewport's edge: a column 80 wide at 150 in a viewport of 200 gets 50
    // pixels.
    const int right = std::min(left + header()->sectionSize(column), viewport()->width());
    auto* editor = new CEditItem(this, row, column, item->text(column));
    const Qt::Alignment align = Qt::Alignment(headerItem()->textAlignment(column)) & Qt::AlignHorizontal_Mask;
    editor->setAlignment(align ? align : Qt::AlignLeft);
    editor->setGeometry(left, cell.top(), std::max(right - left, 1), cell.height());
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    m_editor = editor;
    return editor;
}

void CEditList::OnEndLabelEdit(int row, int column, const std::optional<QString>& text)
{
    // No text means the edit was left with Escape.
    if (row == -1 || !text)
        return;
    if (!m_endEdit)
        return;
    if (const std::optional<QString> result = m_endEdit(_tagEditListItem{row, column, *text}))
        SetItemText(row, column, *result);
}

void CEditList::OnEditorGone(CEditItem* editor)
{
    // An ended editor is deleted later, when m_editor may already point to the next one, so only a
    // matching pointer is cleared.
    if (m_editor == editor)
        m_editor = nullptr;
}

void CEditList::mousePressEvent(QMouseEvent* event)
{
    // Taking the focus first ends an open edit, so its text is handled before this press selects a
    // row or opens another editor.
    setFocus(Qt::MouseFocusReason);
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const int row = index.row();
    const int column = index.column();
    if (OpensEditorOn(row, column))
        EditSubItem(row, column);
}

void CEditList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        const int mark = GetSelectionMark();
        if (mark >= 0)
            DeleteItem(mark);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
