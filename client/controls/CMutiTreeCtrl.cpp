#include "client/controls/CMutiTreeCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <vector>

CMutiTreeCtrl::CMutiTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int CMutiTreeCtrl::GetStateImage(const QTreeWidgetItem* item) const
{
    if (!item)
        return kNoCheck;
    const QVariant value = item->data(0, Qt::CheckStateRole);
    if (!value.isValid())
        return kNoCheck;
    switch (value.value<Qt::CheckState>()) {
    case Qt::Checked:
        return kChecked;
    case Qt::PartiallyChecked:
        return kMixed;
    default:
        return kUnchecked;
    }
}

void CMutiTreeCtrl::SetStateImage(QTreeWidgetItem* item, int index)
{
    if (!item)
        return;
    // The box is drawn from the check-state role; clicks are handled here, so
    // the item is never user-checkable for the view's own toggling.
    item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate));
    switch (index) {
    case kChecked:
        item->setData(0, Qt::CheckStateRole, Qt::Checked);
        break;
    case kMixed:
        item->setData(0, Qt::CheckStateRole, Qt::PartiallyChecked);
        break;
    case kUnchecked:
        item->setData(0, Qt::CheckStateRole, Qt::Unchecked);
        break;
    default:
        item->setData(0, Qt::CheckStateRole, QVariant());
        break;
    }
}

void CMutiTreeCtrl::SetItemCheckState(QTreeWidgetItem* item, uint32_t state, uint32_t mask, bool propagateDown)
{
    if (!item)
        return;
    if (mask & kStateImageMask) {
        const int image = static_cast<int>((state & kStateImageMask) >> 12);
        SetStateImage(item, image);
        if (image != kNoCheck) {
            if (propagateDown)
                SetChildren(item, image);
            UpdateAncestors(item, image);
        }
    }
    if (m_onCheckChange)
        m_onCheckChange();
}

void CMutiTreeCtrl::ToggleItem(QTreeWidgetItem* item)
{
    const int next = GetStateImage(item) == kChecked ? kUnchecked : kChecked;
    SetItemCheckState(item, StateImage(next), kStateImageMask, true);
}

// Every child that shows a check box takes the state; a child without one
// keeps having none. Every child's subtree is visited the same way, in
// tree order, with a stack of the items still to visit (a group tree is as
// deep as the server's table).
void CMutiTreeCtrl::SetChildren(QTreeWidgetItem* top, int state)
{
    std::vector<QTreeWidgetItem*> stack;
    for (int i = top->childCount(); i-- > 0;)
        stack.push_back(top->child(i));
    while (!stack.empty()) {
        QTreeWidgetItem* child = stack.back();
        stack.pop_back();
        if (GetStateImage(child) != kNoCheck)
            SetStateImage(child, state);
        for (int i = child->childCount(); i-- > 0;)
            stack.push_back(child->child(i));
    }
}

// Walks up from the item: a parent takes the state when every sibling that
// shows a check box has it; otherwise every ancestor with a box is mixed.
// Siblings without a check box take no part.
void CMutiTreeCtrl::UpdateAncestors(QTreeWidgetItem* item, int state)
{
    QTreeWidgetItem* x = item;
    while (QTreeWidgetItem* p = x->parent()) {
        const int index = p->indexOfChild(x);
        int b = state;
        for (int i = index + 1; i < p->childCount() && b == state; ++i) {
            const int sibling = GetStateImage(p->child(i));
            if (sibling != kNoCheck)
                b = sibling;
        }
        for (int i = index - 1; i >= 0 && b == state; --i) {
            const int sibling = GetStateImage(p->child(i));
            if (sibling != kNoCheck)
                b = sibling;
        }
        if (b != state) {
            for (QTreeWidgetItem* a = x->parent(); a; a = a->parent()) {
                if (GetStateImage(a) != kNoCheck)
                    SetStateImage(a, kMixed);
            }
            return;
        }
        if (GetStateImage(p) != kNoCheck)
            SetStateImage(p, state);
        x = p;
    }
}

QRect CMutiTreeCtrl::StateIconRect(QTreeWidgetItem* item) const
{
    if (!item || GetStateImage(item) == kNoCheck)
        return {};
    const QModelIndex index = indexFromItem(item, 0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

QTreeWidgetItem* CMutiTreeCtrl::HitStateIcon(const QPoint& pos) const
{
    QTreeWidgetItem* item = itemAt(pos);
    if (item && StateIconRect(item).contains(pos))
        return item;
    return nullptr;
}

void CMutiTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    m_lastClickOnStateIcon = false;
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        if (QTreeWidgetItem* hit = HitStateIcon(pos)) {
            m_lastClickOnStateIcon = true;
            setCurrentItem(hit);
            ToggleItem(hit);
            event->accept();
            return;
        }
        if (QTreeWidgetItem* item = itemAt(pos))
            setCurrentItem(item);
    }
    QTreeWidget::mousePressEvent(event);
}

void CMutiTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second click on a box is a second toggle, not an expansion.
    if (event->button() == Qt::LeftButton && HitStateIcon(event->position().toPoint())) {
        mousePressEvent(event);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CMutiTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        QTreeWidgetItem* item = currentItem();
        if (item && GetStateImage(item) != kNoCheck)
            ToggleItem(item);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
