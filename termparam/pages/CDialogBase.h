// The base of every parameter page: one page edits one group of the
// parameter store through a list of bindings (control <-> parameter id).
// Controls carry their template ids as object names ("1027"). User-interface
// thread only; the store is the container's and outlives the page's use.
#pragma once

#include "termparam/core/ParamBlock.h"

#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;

// The text of a text id in the library's language (fetched on every call).
QString PageText(int id);

class CDialogBase : public QWidget {
public:
    enum class Digits { Only, Any };
    struct ChoiceItem {
        int textId;          // 0: the literal text below
        const char* literal; // used when textId is 0
        int data;
    };

    CDialogBase(const char* groupName, QWidget* parent);

    void SetStore(ParamStore* store) { m_store = store; }
    ParamStore* Store() const { return m_store; }
    const std::string& GroupName() const { return m_groupName; }

    // Validate, then SaveToMap into the page's store: 1; 0 when a value is
    // refused (nothing is stored).
    virtual int Apply();
    // Removes the page's group from the store. 1.
    virtual int Remove();
    // Every control back to its empty state.
    virtual void ClearControls();
    // Fills the controls from the store: 1 when the store holds the page's
    // group, 0 otherwise (no control changes).
    virtual int LoadFromMap();
    // 1 when every control holds a value its parameter can take; otherwise
    // 0, the first refused control is remembered and shows its allowed range
    // as tool tip.
    virtual int Validate();
    // Writes the controls into the page's group of store (added when
    // missing); a null store does nothing.
    virtual void SaveToMap(ParamStore* store);

    // The control Validate refused last (null when none), given the focus.
    QWidget* InvalidControl() const { return m_invalidControl; }
    void FocusInvalidControl();

protected:
    // One labelled row: the label (text id, or its literal text for 0) in
    // column 0 and the control in column 1 of grid.
    QLabel* AddLabel(QGridLayout* grid, int row, const char* name, int textId, const char* literal = nullptr);
    QLineEdit* AddNumberRow(QGridLayout* grid, int row, const char* labelName, int textId, const char* editName,
                            uint32_t id, Digits digits);
    QLineEdit* AddTextRow(QGridLayout* grid, int row, const char* labelName, int textId, const char* editName,
                          uint32_t id);
    QComboBox* AddChoiceRow(QGridLayout* grid, int row, const char* labelName, int textId, const char* listName,
                            uint32_t id, const std::vector<ChoiceItem>& items, const char* literal = nullptr);
    QGroupBox* AddGroupBox(const char* name, int textId, QGridLayout** grid);

    // Free-standing controls that pages combine into one parameter.
    QLineEdit* MakeNumberEdit(const char* name, Digits digits);
    QComboBox* MakeChoiceList(const char* name, const std::vector<ChoiceItem>& items);

    // The page's group in its store, or null.
    ParamGroup* FindOwnGroup() const;

    // Reads a number edit: empty is accepted as 0 (the row is not sent);
    // anything but an optional minus sign and digits, or a value outside
    // [min, max], is refused.
    static bool ReadNumber(const QLineEdit* edit, int64_t min, int64_t max, int64_t* value);
    // Reads a number edit that Validate accepted.
    static int64_t NumberOf(const QLineEdit* edit);
    // An edit that shows no value (blanks only): nothing is sent for it.
    static bool IsEmpty(const QLineEdit* edit);
    // Refuses control: remembers it and shows its row's name and the range
    // as its tool tip.
    // Returns 0 for Validate.
    int Refuse(QWidget* control, const QString& range);
    int RefuseNumber(QWidget* control, int64_t min, int64_t max);
    // Checks a number edit against [min, max], refusing it when outside.
    bool CheckNumber(QLineEdit* edit, int64_t min, int64_t max);

    // Choice lists keep a stored value without an item as an extra item
    // showing the number, so that saving writes it back.
    static void SelectData(QComboBox* list, int value);
    static void ResetChoice(QComboBox* list);
    static int SelectedData(const QComboBox* list);

    static void SetNumber(QLineEdit* edit, int64_t value);

private:
    enum class BindKind { Number, Text, Choice };
    struct Binding {
        BindKind kind;
        uint32_t id;
        QWidget* control;
    };

    void LoadBinding(const Binding& binding, const ParamGroup& group);
    void SaveBinding(const Binding& binding, ParamGroup* group) const;
    bool CheckBinding(const Binding& binding);

    ParamStore* m_store = nullptr;
    std::string m_groupName;
    std::vector<Binding> m_bindings;
    QWidget* m_invalidControl = nullptr;
};

// The allowed range of a number parameter of this type.
void TypeRange(ParamType type, int64_t* min, int64_t* max);
// The allowed range of a number parameter: its type's, narrower where the
// parameter's meaning says so (ports).
void ParamRange(uint32_t id, ParamType type, int64_t* min, int64_t* max);
// A text parameter that, once the terminal reported it, may not be emptied.
bool IsRequiredText(uint32_t id);
// True when a UTF-8 text fits a text parameter: at most kMaxParamTextBytes
// bytes in the legacy code page, every character representable there.
bool FitsParamText(const std::string& utf8);
