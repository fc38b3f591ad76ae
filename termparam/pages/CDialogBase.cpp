/*
 * Builds the rows of a page and moves values between its controls and one group of the parameter
 * store. The row builders record a binding of kind, parameter id and control, and clearing,
 * loading, checking and saving then walk that list in the order the rows were added. SetStore has
 * to come first, then ClearControls and LoadFromMap. Validate has to accept the controls before
 * SaveToMap runs, because saving checks nothing itself. A refusal leaves the first refused control
 * in m_invalidControl and the reason in that control's tool tip.
 */
#include "termparam/pages/CDialogBase.h"

#include "base/CodePage.h"
#include "termparam/core/CSollentaApp.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// Tool tips of a refused control: the allowed range, and the text limit.
constexpr int kTextRangeTip = 11160;
constexpr int kTextTextTip = 11161;
// "<row name>: <rule>".
constexpr int kRefusedRowTip = 11162;
// A text that may not be emptied.
constexpr int kTextRequiredTip = 11163;
// Marks a choice item added for a stored value without an item.
constexpr int kExtraItemRole = Qt::UserRole + 1;

} // namespace

QString PageText(int id)
{
    return QString::fromStdString(theSollentaApp().Text(id));
}

void TypeRange(ParamType type, int64_t* min, int64_t* max)
{
    switch (type) {
    case ParamType::Dword:
        // The 32-bit pattern: -1 and 4294967295 both give FF FF FF FF.
        *min = INT32_MIN;
        *max = UINT32_MAX;
        return;
    case ParamType::Word:
        *min = 0;
        *max = UINT16_MAX;
        return;
    case ParamType::Byte:
        *min = 0;
        *max = UINT8_MAX;
        return;
    case ParamType::Text:
        *min = *max = 0;
        return;
    }
}

// The type's range is set first and the port cases then replace it. Typing 0 is thus refused for
// 0x0018 but accepted for 0x0019. An empty row passes for both, since ReadNumber accepts it before
// comparing with the range.
void ParamRange(uint32_t id, ParamType type, int64_t* min, int64_t* max)
{
    TypeRange(type, min, max);
    switch (id) {
    case 0x0018: // server TCP port
    case 0x001B: // IC-card server TCP port
        *min = 1;
        *max = UINT16_MAX;
        return;
    case 0x0019: // server UDP port (0: none)
    case 0x001C:
        *min = 0;
        *max = UINT16_MAX;
        return;
    default:
        return;
    }
}

bool IsRequiredText(uint32_t id)
{
    return id == 0x0013 || id == 0x0083;
}

// The limit counts bytes after conversion, so a character that takes two bytes in the code page
// counts twice. Converting back and comparing finds characters the code page lacks, because they
// do not return as the same UTF-8 text.
bool FitsParamText(const std::string& utf8)
{
    const std::string legacy = Utf8ToAnsi(utf8);
    return legacy.size() <= kMaxParamTextBytes && AnsiToUtf8(legacy) == utf8;
}

CDialogBase::CDialogBase(const char* groupName, QWidget* parent) : QWidget(parent), m_groupName(groupName) {}

// Checks before it writes, so a refusal leaves the group untouched. Both calls are virtual, so a
// page that overrides either one has its own version used here.
int CDialogBase::Apply()
{
    if (!Validate())
        return 0;
    SaveToMap(m_store);
    return 1;
}

// Without a store or a group name there is nothing to remove, and the result is still 1.
int CDialogBase::Remove()
{
    if (m_store && !m_groupName.empty())
        m_store->RemoveGroup(m_groupName);
    return 1;
}

void CDialogBase::ClearControls()
{
    // Empty, not 0: a row the terminal did not report shows nothing, and
    // nothing is sent for it while it stays empty.
    for (const Binding& binding : m_bindings) {
        switch (binding.kind) {
        case BindKind::Number:
        case BindKind::Text:
            static_cast<QLineEdit*>(binding.control)->clear();
            break;
        case BindKind::Choice:
            // ResetChoice drops the extra items but selects the first regular one. The -1 set
            // after it is what makes the row empty; otherwise saving would send the first choice
            // for a parameter the terminal did not report.
            ResetChoice(static_cast<QComboBox*>(binding.control));
            static_cast<QComboBox*>(binding.control)->setCurrentIndex(-1);
            break;
        }
    }
}

// Only controls whose parameter is in the group are written; the others keep what they show. Call
// ClearControls first when values of an earlier block may still be there.
int CDialogBase::LoadFromMap()
{
    const ParamGroup* group = FindOwnGroup();
    if (!group)
        return 0;
    for (const Binding& binding : m_bindings) {
        if (group->HasParam(binding.id))
            LoadBinding(binding, *group);
    }
    return 1;
}

// The remembered control is reset first because Refuse keeps one that is already set. The walk
// stops at the first refusal, so the tool tips of later rows are not updated.
int CDialogBase::Validate()
{
    m_invalidControl = nullptr;
    for (const Binding& binding : m_bindings) {
        if (!CheckBinding(binding))
            return 0;
    }
    return 1;
}

// The group is requested before any row is looked at, so it exists even when every row is empty.
// Parameters of the group that no binding names are not touched here.
void CDialogBase::SaveToMap(ParamStore* store)
{
    if (!store)
        return;
    ParamGroup* group = store->AddGroup(m_groupName);
    for (const Binding& binding : m_bindings)
        SaveBinding(binding, group);
}

void CDialogBase::FocusInvalidControl()
{
    if (m_invalidControl)
        m_invalidControl->setFocus(Qt::OtherFocusReason);
}

// The casts rely on the kind matching the control's class, which the row builders guarantee: line
// edits for Number and Text, a combo box for Choice.
void CDialogBase::LoadBinding(const Binding& binding, const ParamGroup& group)
{
    switch (binding.kind) {
    case BindKind::Number:
        SetNumber(static_cast<QLineEdit*>(binding.control), group.GetParamInt(binding.id));
        break;
    case BindKind::Text:
        static_cast<QLineEdit*>(binding.control)->setText(QString::fromStdString(group.GetParamText(binding.id)));
        break;
    case BindKind::Choice:
        SelectData(static_cast<QComboBox*>(binding.control), group.GetParamInt(binding.id));
        break;
    }
}

void CDialogBase::SaveBinding(const Binding& binding, ParamGroup* group) const
{
    // What the row shows is sent: an empty number row or a list without a
    // choice sends nothing (its item leaves the group); an empty text goes
    // only when the terminal reported the item (the operator emptied it).
    switch (binding.kind) {
    case BindKind::Number: {
        const auto* edit = static_cast<QLineEdit*>(binding.control);
        // Emptiness is tested separately because NumberOf gives 0 for an empty row, which would be
        // sent as a real 0. The narrowing cast keeps the low 32 bits, so 4294967295 is stored as
        // -1, the same four bytes.
        if (IsEmpty(edit))
            group->RemoveParam(binding.id);
        else
            group->SetParamInt(binding.id, static_cast<int32_t>(NumberOf(edit)));
        break;
    }
    case BindKind::Text: {
        const QString text = static_cast<QLineEdit*>(binding.control)->text();
        if (!text.isEmpty() || group->HasParam(binding.id))
            group->SetParamText(binding.id, text.toStdString());
        break;
    }
    case BindKind::Choice: {
        const auto* list = static_cast<QComboBox*>(binding.control);
        // SelectedData also gives 0 when nothing is chosen, so the index decides between removing
        // the parameter and storing 0.
        if (list->currentIndex() < 0)
            group->RemoveParam(binding.id);
        else
            group->SetParamInt(binding.id, SelectedData(list));
        break;
    }
    }
}

// Blanks are trimmed as in ReadNumber, so a row accepted there as empty is also treated as empty
// when saving.
bool CDialogBase::IsEmpty(const QLineEdit* edit)
{
    return edit->text().trimmed().isEmpty();
}

// Accepting a row also clears the tool tip an earlier refusal left on it. A number whose id has no
// definition is checked against the Dword range. A choice always passes, as its value comes from a
// listed item or from the store.
bool CDialogBase::CheckBinding(const Binding& binding)
{
    const ParamDef* def = FindParamDef(binding.id);
    switch (binding.kind) {
    case BindKind::Number: {
        int64_t min = 0, max = 0;
        ParamRange(binding.id, def ? def->type : ParamType::Dword, &min, &max);
        return CheckNumber(static_cast<QLineEdit*>(binding.control), min, max);
    }
    case BindKind::Text: {
        const QString text = static_cast<QLineEdit*>(binding.control)->text();
        // A server address or a plate the terminal holds is never emptied:
        // the terminal would lose its server or its vehicle's name.
        const ParamGroup* group = FindOwnGroup();
        // The rule applies only while the store's group holds the parameter, so a block that came
        // without it can be saved with the row empty. Blanks count as empty here, though other
        // texts are stored untrimmed.
        if (IsRequiredText(binding.id) && text.trimmed().isEmpty() && group && group->HasParam(binding.id)) {
            Refuse(binding.control, PageText(kTextRequiredTip));
            return false;
        }
        if (FitsParamText(text.toStdString())) {
            binding.control->setToolTip(QString());
            return true;
        }
        Refuse(binding.control, PageText(kTextTextTip));
        return false;
    }
    case BindKind::Choice:
        return true;
    }
    return true;
}

QLabel* CDialogBase::AddLabel(QGridLayout* grid, int row, const char* name, int textId, const char* literal)
{
    auto* label = new QLabel(textId ? PageText(textId) : QString::fromUtf8(literal ? literal : ""), this);
    label->setObjectName(QString::fromLatin1(name));
    grid->addWidget(label, row, 0);
    return label;
}

// The validator limits typing only: Qt does not apply it to setText, so a negative stored value
// still appears and ReadNumber has to check the row again. No binding is made, so the page that
// uses the control must load, check and save it.
QLineEdit* CDialogBase::MakeNumberEdit(const char* name, Digits digits)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    if (digits == Digits::Only) {
        static const QRegularExpression kDigits(QStringLiteral("[0-9]*"));
        edit->setValidator(new QRegularExpressionValidator(kDigits, edit));
    }
    return edit;
}

QComboBox* CDialogBase::MakeChoiceList(const char* name, const std::vector<ChoiceItem>& items)
{
    auto* list = new QComboBox(this);
    list->setObjectName(QString::fromLatin1(name));
    for (const ChoiceItem& item : items)
        list->addItem(item.textId ? PageText(item.textId) : QString::fromUtf8(item.literal), item.data);
    list->setCurrentIndex(0);
    return list;
}

QLineEdit* CDialogBase::AddNumberRow(QGridLayout* grid, int row, const char* labelName, int textId,
                                     const char* editName, uint32_t id, Digits digits)
{
    QLabel* label = AddLabel(grid, row, labelName, textId);
    QLineEdit* edit = MakeNumberEdit(editName, digits);
    // Refuse finds the row's name through this buddy link.
    label->setBuddy(edit);
    grid->addWidget(edit, row, 1);
    m_bindings.push_back({BindKind::Number, id, edit});
    return edit;
}

QLineEdit* CDialogBase::AddTextRow(QGridLayout* grid, int row, const char* labelName, int textId, const char* editName,
                                   uint32_t id)
{
    QLabel* label = AddLabel(grid, row, labelName, textId);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(editName));
    label->setBuddy(edit);
    grid->addWidget(edit, row, 1);
    m_bindings.push_back({BindKind::Text, id, edit});
    return edit;
}

QComboBox* CDialogBase::AddChoiceRow(QGridLayout* grid, int row, const char* labelName, int textId,
                                     const char* listName, uint32_t id, const std::vector<ChoiceItem>& items,
                                     const char* literal)
{
    QLabel* label = AddLabel(grid, row, labelName, textId, literal);
    QComboBox* list = MakeChoiceList(listName, items);
    label->setBuddy(list);
    grid->addWidget(list, row, 1);
    m_bindings.push_back({BindKind::Choice, id, list});
    return list;
}

// The box is not put into any layout here; the caller places it. Rows added to the returned grid
// become children of the box, and Refuse still finds their labels because findChildren searches
// nested widgets too.
QGroupBox* CDialogBase::AddGroupBox(const char* name, int textId, QGridLayout** grid)
{
    auto* box = new QGroupBox(PageText(textId), this);
    box->setObjectName(QString::fromLatin1(name));
    *grid = new QGridLayout(box);
    return box;
}

// Looked up on each call, since SetStore can change the store and Remove can drop the group.
ParamGroup* CDialogBase::FindOwnGroup() const
{
    return m_store ? m_store->FindGroup(m_groupName) : nullptr;
}

bool CDialogBase::ReadNumber(const QLineEdit* edit, int64_t min, int64_t max, int64_t* value)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        // An empty row holds no value: nothing is sent for it.
        *value = 0;
        return true;
    }
    // At most 18 digits are allowed, so the conversion cannot overflow 64 bits. Text that does not
    // match leaves *value alone, while a number outside the range is written and still refused:
    // 70000 against a maximum of 65535 stores 70000 and returns false.
    static const QRegularExpression kNumber(QStringLiteral("^-?[0-9]{1,18}$"));
    if (!kNumber.match(text).hasMatch())
        return false;
    *value = text.toLongLong();
    return *value >= min && *value <= max;
}

// The widest limits are passed, so only the form of the text matters; text that is not a number
// gives 0.
int64_t CDialogBase::NumberOf(const QLineEdit* edit)
{
    int64_t value = 0;
    ReadNumber(edit, INT64_MIN, INT64_MAX, &value);
    return value;
}

int CDialogBase::Refuse(QWidget* control, const QString& range)
{
    // The first refused control is kept, as that is the one to receive the focus.
    if (!m_invalidControl)
        m_invalidControl = control;
    // The row's name before the rule, so that the tip (and the host's
    // message, which shows it) says which value was refused.
    QString name;
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == control) {
            name = label->text().trimmed();
            break;
        }
    }
    // A control that is no label's buddy, such as one of several combined into a parameter, can
    // supply its name this way.
    if (name.isEmpty())
        name = control->accessibleName();
    // Drops ASCII and full-width colons, so a label "Port:" gives "Port" and the tip's format can
    // add its own separator.
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    const QString format = PageText(kRefusedRowTip);
    // Both values go into one arg call, so a percent sign followed by a digit in the name is not
    // taken for a place marker. Without a name or a format the rule is shown alone.
    control->setToolTip(name.isEmpty() || format.isEmpty() ? range : format.arg(name, range));
    return 0;
}

int CDialogBase::RefuseNumber(QWidget* control, int64_t min, int64_t max)
{
    return Refuse(control, PageText(kTextRangeTip).arg(min).arg(max));
}

bool CDialogBase::CheckNumber(QLineEdit* edit, int64_t min, int64_t max)
{
    int64_t value = 0;
    if (ReadNumber(edit, min, max, &value)) {
        edit->setToolTip(QString());
        return true;
    }
    RefuseNumber(edit, min, max);
    return false;
}

// With items 0, 1 and 2 and a stored 7, an item "7" is appended, marked as extra and selected, so
// saving writes 7 back.
void CDialogBase::SelectData(QComboBox* list, int value)
{
    int index = list->findData(value);
    if (index < 0) {
        list->addItem(QString::number(value), value);
        index = list->count() - 1;
        list->setItemData(index, true, kExtraItemRole);
    }
    list->setCurrentIndex(index);
}

void CDialogBase::ResetChoice(QComboBox* list)
{
    // Runs from the end because removing an item shifts the ones after it, which a forward loop
    // would skip.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->itemData(i, kExtraItemRole).toBool())
            list->removeItem(i);
    }
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

int CDialogBase::SelectedData(const QComboBox* list)
{
    return list->currentIndex() >= 0 ? list->currentData().toInt() : 0;
}

void CDialogBase::SetNumber(QLineEdit* edit, int64_t value)
{
    edit->setText(QString::number(value));
}
