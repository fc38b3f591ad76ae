// A report list with check boxes whose cells the user edits in place
// through a CEditItem. User-interface thread only.
//
// Cell click: the owner gets the cell-click message (WPARAM row, LPARAM
// column); a non-zero reply opens the editor on that cell. End of an edit
// with a text: the owner gets the end-edit message (WPARAM a
// _tagEditListItem*, LPARAM a QString* to fill); a non-zero reply writes the
// filled string into the cell. Both are sent also when their number is 0.
#pragma once

#include "client/controls/IEditItemHost.h"

#include <QTreeWidget>

#include <cstdint>
#include <optional>

// The list item record of an ended edit.
struct _tagEditListItem {
    int iItem;    // row
    int iSubItem; // column
    QString text; // the typed text
};

class CEditList : public QTreeWidget, public IEditItemHost {
public:
    explicit CEditList(QWidget* parent = nullptr);
    ~CEditList() override;

    void SetCellClickMessage(uint32_t message) { m_cellClickMessage = message; }
    void SetEndEditMessage(uint32_t message) { m_endEditMessage = message; }
    void SetOwner(QObject* owner) { m_owner = owner; }

    // Report-list helpers in the manner of the list control.
    int InsertColumn(int column, const QString& title, Qt::Alignment align = Qt::AlignLeft, int width = 80);
    int InsertItem(int row, const QString& text);
    void SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const { return topLevelItemCount(); }
    bool DeleteItem(int row);
    void SetCheck(int row, bool checked);
    bool GetCheck(int row) const;
    // The row at the selection mark, -1 when none.
    int GetSelectionMark() const;

    // Opens the editor on a cell; null when the row cannot be shown.
    CEditItem* EditSubItem(int row, int column);
    CEditItem* ActiveEditor() const { return m_editor; }

    // IEditItemHost, called by the editor.
    QAbstractScrollArea* EditView() override { return this; }
    void OnEndLabelEdit(int row, int column, const std::optional<QString>& text) override;
    void OnEditorGone(CEditItem* editor) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QObject* Owner() const { return m_owner ? m_owner : parent(); }

    uint32_t m_cellClickMessage = 0;
    uint32_t m_endEditMessage = 0;
    QObject* m_owner = nullptr;
    CEditItem* m_editor = nullptr;
};
