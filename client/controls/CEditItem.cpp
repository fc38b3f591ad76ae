#include "client/controls/CEditItem.h"

#include "client/controls/IEditItemHost.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

CEditItem::CEditItem(IEditItemHost* list, int row, int column, const QString& initialText)
    : QLineEdit(list->EditView()->viewport()), m_list(list), m_row(row), m_column(column), m_initialText(initialText)
{
    setObjectName(QString::number(IEditItemHost::kEditorId));
    setFont(list->EditView()->font());
    setText(initialText);
    selectAll();
}

CEditItem::~CEditItem()
{
    if (m_list)
        m_list->OnEditorGone(this);
}

// Return, Escape, Delete and every key with Control held belong to the
// edit, never to a shortcut or to the dialog around it.
bool CEditItem::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
            key->key() == Qt::Key_Delete || (key->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CEditItem::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        m_escape = true;
        if (m_list)
            m_list->EditView()->setFocus(Qt::OtherFocusReason);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_list)
            m_list->EditView()->setFocus(Qt::OtherFocusReason);
        return;
    default:
        QLineEdit::keyPressEvent(event);
        WidenToText();
        return;
    }
}

// The edit widens to its text (its width in the list's font plus 5 px), at
// most to the right edge of the list's client area.
void CEditItem::WidenToText()
{
    if (!m_list)
        return;
    const int wanted = fontMetrics().horizontalAdvance(text()) + 5;
    const int limit = m_list->EditView()->viewport()->width() - x();
    const int width = std::min(std::max(this->width(), wanted), std::max(limit, 0));
    if (width != this->width())
        resize(width, height());
}

void CEditItem::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_ended)
        return;
    m_ended = true;
    if (!m_list)
        return;
    if (m_escape)
        m_list->OnEndLabelEdit(m_row, m_column, std::nullopt);
    else
        m_list->OnEndLabelEdit(m_row, m_column, text());
    hide();
    deleteLater();
}
