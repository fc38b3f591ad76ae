// What an in-place cell editor (CEditItem) asks of the list whose cell it
// edits, so that the editor does not depend on the list class. User-interface
// thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <optional>

class CEditItem;

class IEditItemHost {
public:
    // The object name of every editor (the number as text).
    static constexpr int kEditorId = 0x1234;

    // The list: the editor sits in its viewport, takes its font and gives it
    // the focus back at Return and Escape.
    virtual QAbstractScrollArea* EditView() = 0;
    // End of an edit: text absent after Escape.
    virtual void OnEndLabelEdit(int row, int column, const std::optional<QString>& text) = 0;
    // The editor is being deleted.
    virtual void OnEditorGone(CEditItem* editor) = 0;

protected:
    ~IEditItemHost() = default;
};
