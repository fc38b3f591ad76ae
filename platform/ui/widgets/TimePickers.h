// Date and time boxes that take typed digits the way an operator expects of
// a date-time picker: a digit typed into a field replaces the field under
// the cursor, the following digits complete it and the box moves on to the
// next field. Qt's own boxes take a digit only where the field has room
// left, so a click into a field followed by digits changed nothing and only
// the arrow keys worked. Every date and time box of the client is one of
// these. User-interface thread only.
#pragma once

#include <QDateEdit>
#include <QTimeEdit>

class QKeyEvent;

// Called before the box handles a key: a digit that does not continue an
// entry in progress first selects the field under the cursor, so that it
// replaces the field. `typingField` is the box's memory of the field the
// last digit went into (-1: none); TypedKey updates it after the key.
void PrepareTypedKey(QDateTimeEdit* edit, const QKeyEvent* event, int* typingField);
void TypedKey(QDateTimeEdit* edit, const QKeyEvent* event, int* typingField);

class CTimePicker : public QTimeEdit {
public:
    explicit CTimePicker(QWidget* parent = nullptr) : QTimeEdit(parent) {}
    explicit CTimePicker(QTime time, QWidget* parent = nullptr) : QTimeEdit(time, parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_typingField = -1;
};

// Shows its date as digits, 2026-03-02, the same in every language (the
// system locale's form may name the month in another language).
class CDatePicker : public QDateEdit {
public:
    explicit CDatePicker(QWidget* parent = nullptr) : QDateEdit(parent) { setDisplayFormat(kDigits); }
    explicit CDatePicker(QDate date, QWidget* parent = nullptr) : QDateEdit(date, parent) { setDisplayFormat(kDigits); }
    static constexpr const char* kDigits = "yyyy-MM-dd";

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_typingField = -1;
};
