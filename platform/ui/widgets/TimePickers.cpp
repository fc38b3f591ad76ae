/*
 * Makes a typed digit replace a date or time field that is already full. Both boxes call
 * PrepareTypedKey before Qt's key handler and TypedKey after it, with m_typingField as the memory
 * between keys. Gaining focus or a mouse press clears that memory.
 */
#include "platform/ui/widgets/TimePickers.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool IsDigitKey(const QKeyEvent* event)
{
    const QString text = event->text();
    return text.size() == 1 && text[0].isDigit() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

void PrepareTypedKey(QDateTimeEdit* edit, const QKeyEvent* event, int* typingField)
{
    if (!IsDigitKey(event)) {
        *typingField = -1;
        return;
    }
    const QLineEdit* line = edit->findChild<QLineEdit*>();
    if (!line || line->hasSelectedText())
        return;
    // An entry in progress (the field holds fewer digits than it takes, so
    // the text is no complete date or time yet) goes on; anything else
    // starts the field anew.
    const bool complete = QDateTime::fromString(edit->text(), edit->displayFormat()).isValid();
    // With yyyy-MM-dd, a year typed as far as 20 makes no valid date, so the next digit joins it;
    // at 2026 the text is complete and another digit there replaces the year.
    if (*typingField == edit->currentSectionIndex() && !complete)
        return;
    edit->setSelectedSection(edit->currentSection());
}

// Must run after Qt's handler: when the box has moved on, the field remembered is the new one.
void TypedKey(QDateTimeEdit* edit, const QKeyEvent* event, int* typingField)
{
    *typingField = IsDigitKey(event) ? edit->currentSectionIndex() : -1;
}

void CTimePicker::keyPressEvent(QKeyEvent* event)
{
    PrepareTypedKey(this, event, &m_typingField);
    QTimeEdit::keyPressEvent(event);
    TypedKey(this, event, &m_typingField);
}

void CTimePicker::focusInEvent(QFocusEvent* event)
{
    // A field left half typed is started anew by the next digit.
    m_typingField = -1;
    QTimeEdit::focusInEvent(event);
}

void CTimePicker::mousePressEvent(QMouseEvent* event)
{
    m_typingField = -1;
    QTimeEdit::mousePressEvent(event);
}

void CDatePicker::keyPressEvent(QKeyEvent* event)
{
    PrepareTypedKey(this, event, &m_typingField);
    QDateEdit::keyPressEvent(event);
    TypedKey(this, event, &m_typingField);
}

void CDatePicker::focusInEvent(QFocusEvent* event)
{
    m_typingField = -1;
    QDateEdit::focusInEvent(event);
}

void CDatePicker::mousePressEvent(QMouseEvent* event)
{
    m_typingField = -1;
    QDateEdit::mousePressEvent(event);
}
