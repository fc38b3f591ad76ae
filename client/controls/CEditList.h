// A report list with check boxes whose cells the user edits in place
// through a CEditItem. User-interface thread only.
//
// Cell click: the owner's cell-click handler is asked (row, column); true
// opens the editor on that cell. End of an edit with a text: the owner's
// end-edit handler is asked with the edited item; the text it answers is
// written into the cell, none leaves the cell as it was. Without a handler
// no editor opens on a click and no cell is written.
#pragma once

#include "client/controls/IEditItemHost.h"

#include <QTreeWidget>

#include <functional>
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

    using CellClick = std::function<bool(int row, int column)>;
    using EndEdit = std::function<std::optional<QString>(const _tagEditListItem& item)>;
    void SetCellClick(CellClick cellClick) { m_cellClick = std::move(cellClick); }
    void SetEndEdit(EndEdit endEdit) { m_endEdit = std::move(endEdit); }
    // Whether a click on the cell opens its editor: the owner's answer.
    bool OpensEditorOn(int row, int column) const { return m_cellClick && m_cellClick(row, column); }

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
    CellClick m_cellClick;
    EndEdit m_endEdit;
    CEditItem* m_editor = nullptr;
};
