// The in-place cell editor of a CEditList (any IEditItemHost). Created on the heap by the list
// for each edit; the edit ends only when it loses the focus (Return and
// Escape give the focus back to the list), then it tells the list and
// deletes itself.
#pragma once

#include <QLineEdit>

class IEditItemHost;

class CEditItem : public QLineEdit {
public:
    CEditItem(IEditItemHost* list, int row, int column, const QString& initialText);
    ~CEditItem() override;

    int Row() const { return m_row; }
    int Column() const { return m_column; }
    // The list is going away: the edit ends without telling it.
    void Detach()
    {
        m_list = nullptr;
        m_ended = true;
    }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void WidenToText();

    IEditItemHost* m_list;
    int m_row;
    int m_column;
    QString m_initialText;
    bool m_escape = false;
    bool m_ended = false;
};
