/*
 * Unpacks bit-packed parameters into page controls and packs them again on saving: alarm masks,
 * capture words and the collision word. ClearControls has to run before LoadFromMap, because a
 * parameter missing from the group can leave its controls as they were. Validate comes before
 * SaveToMap, which builds each word from the controls and sets it in the page's own group. A value
 * that was neither reported nor chosen is left out of the group instead of being written as zeros.
 */
#include "termparam/pages/PackedPages.h"

#include "termparam/controls/CXListCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using sollenta::CXListCtrl;

namespace {

// Column c edits parameter kFirstAlarmId + c - 1, so column 1 is 0x0050 and column 5 is 0x0054.
constexpr uint32_t kFirstAlarmId = 0x0050;
// Has to agree with the size of m_touched and with the six column widths and titles, which also
// count the name column 0.
constexpr int kAlarmColumns = 5;
constexpr int kFirstAlarmName = 11121;

} // namespace

// Builds the grid once. Each row carries its bit as row data, so the load and save loops work from
// that mask and never from the row position, which shifts when bits without a name are left out.
CDlgAlarm::CDlgAlarm(QWidget* parent) : CDialogBase("Alarm", parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    m_list = new CXListCtrl(this);
    m_list->setObjectName(QStringLiteral("1168"));
    layout->addWidget(m_list);
    // Lower bounds only: the loop at the end of the constructor widens a column whose title or
    // names need more room.
    const int widths[6] = {130, 60, 60, 60, 60, 60};
    for (int column = 0; column < 6; ++column)
        m_list->InsertColumn(column, PageText(11101 + column), Qt::AlignLeft, widths[column]);
    m_list->setShowGrid(true);
    const QPalette& palette = m_list->palette();
    // Inserted at the top from the last bit down, so bit 0 ends at the top.
    for (int id = kFirstAlarmName + 31; id >= kFirstAlarmName; --id) {
        // A bit is switched off in the grid by leaving its text empty. The remaining rows still
        // get the right bit, since the mask comes from the text id and not from a row counter.
        const QString name = PageText(id);
        if (name.isEmpty())
            continue;
        const int row = m_list->InsertRow(name, palette.color(QPalette::Text), palette.color(QPalette::Base));
        if (row < 0)
            continue;
        for (int column = 1; column <= kAlarmColumns; ++column)
            m_list->SetCellCheck(row, column, 0);
        // The row's mask: text 11124 gives 1 << 3 = 0x8, and the last one, 11152, gives bit 31.
        m_list->SetRowData(row, uintptr_t(1) << (id - kFirstAlarmName));
    }
    // A mask the terminal did not report is sent once the operator ticks or
    // clears a box of its column.
    connect(m_list, &CXListCtrl::WM_XLISTCTRL_CHECKBOX_CLICKED, this, [this](int, int column) {
        if (column >= 1 && column <= kAlarmColumns)
            m_touched[column - 1] = true;
    });
    // Every column as wide as its title and the alarm names, and the list
    // as wide as its columns: no name or title is cut.
    const QFontMetrics metrics(m_list->font());
    const QFontMetrics headerMetrics(m_list->horizontalHeader()->font());
    // Header margin on both sides plus 12 pixels of slack, used for titles and names alike.
    const int padding = 2 * m_list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_list) + 12;
    int total = 0;
    for (int column = 0; column < 6; ++column) {
        int width = std::max(widths[column], headerMetrics.horizontalAdvance(PageText(11101 + column)) + padding);
        // Only column 0 holds text in its rows; the others hold check boxes, so their title alone
        // decides.
        if (column == 0)
            for (int row = 0; row < m_list->rowCount(); ++row)
                width = std::max(width, metrics.horizontalAdvance(m_list->GetCellText(row, 0)) + padding);
        m_list->setColumnWidth(column, width);
        total += width;
    }
    // Reserves the frame and a vertical scroll bar as well, so that the last column stays visible
    // when the bar appears.
    m_list->setMinimumWidth(total + 2 * m_list->frameWidth() +
                            m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list));
}

// Forgets the clicks along with the ticks: a mask missing from the next store must not be sent
// because of a click made on the previous one.
void CDlgAlarm::ClearControls()
{
    for (bool& touched : m_touched)
        touched = false;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        for (int column = 1; column <= kAlarmColumns; ++column)
            m_list->SetCellCheck(row, column, 0);
    }
}

// Returns 0 without touching a box when the group is absent. A column whose mask is absent is
// skipped and keeps its boxes, hence the clear beforehand.
int CDlgAlarm::LoadFromMap()
{
    const ParamGroup* group = FindOwnGroup();
    if (!group)
        return 0;
    for (int column = 1; column <= kAlarmColumns; ++column) {
        const uint32_t id = kFirstAlarmId + static_cast<uint32_t>(column) - 1;
        if (!group->HasParam(id))
            continue;
        // Handled as unsigned because bit 31 is an alarm bit like the others and would make the
        // int negative.
        const uint32_t value = static_cast<uint32_t>(group->GetParamInt(id));
        for (int row = 0; row < m_list->rowCount(); ++row)
            m_list->SetCellCheck(row, column, (value & m_list->GetRowData(row)) ? 1 : 0);
    }
    return 1;
}

void CDlgAlarm::SaveToMap(ParamStore* store)
{
    if (!store)
        return;
    // The loop below reads the reported masks back from this group, so it relies on AddGroup
    // handing out the existing group with its parameters.
    ParamGroup* group = store->AddGroup(GroupName());
    // Collects the bits that have a row. With rowBits 0x0000000F and a reported mask 0x80000003,
    // clearing all boxes of the column still writes 0x80000000.
    uint32_t rowBits = 0;
    for (int row = 0; row < m_list->rowCount(); ++row)
        rowBits |= static_cast<uint32_t>(m_list->GetRowData(row));
    for (int column = 1; column <= kAlarmColumns; ++column) {
        const uint32_t id = kFirstAlarmId + static_cast<uint32_t>(column) - 1;
        // A mask neither reported nor touched is not sent (its boxes show
        // nothing the operator chose).
        if (!group->HasParam(id) && !m_touched[column - 1])
            continue;
        // Bits without a row keep the value the terminal reported.
        uint32_t value = group->HasParam(id) ? static_cast<uint32_t>(group->GetParamInt(id)) & ~rowBits : 0;
        for (int row = 0; row < m_list->rowCount(); ++row) {
            if (m_list->GetCellCheck(row, column) != 0)
                value |= static_cast<uint32_t>(m_list->GetRowData(row));
        }
        group->SetParamInt(id, static_cast<int32_t>(value));
    }
}

// Lays out both sides in one grid so that they share the channel labels in column 0. Side 0 takes
// columns 1-4, side 1 columns 6-9, with column 5 as the gap. Row 1 holds the headings, rows 2-6
// the channels, row 7 the unit and row 8 the interval; rows 0 and 9 are padding.
CDlgCapture::CDlgCapture(QWidget* parent) : CDialogBase("Capture", parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    layout->addLayout(grid);
    // Each side's group box lies behind its controls (created first, so
    // drawn below them), padded by empty rows and columns of the grid.
    const int firstColumn[2] = {1, 6};
    for (int side = 0; side < 2; ++side) {
        auto* box = new QGroupBox(this);
        box->setObjectName(QString::fromLatin1(side == 0 ? "timed" : "distance"));
        grid->addWidget(box, 0, firstColumn[side], 10, 4);
        // The outer two of a side's four columns are padding inside the box; the inner two hold
        // the controls and share the spare width.
        grid->setColumnMinimumWidth(firstColumn[side], 6);
        grid->setColumnMinimumWidth(firstColumn[side] + 3, 6);
        grid->setColumnStretch(firstColumn[side] + 1, 1);
        grid->setColumnStretch(firstColumn[side] + 2, 1);
    }
    grid->setColumnMinimumWidth(5, 4);
    grid->setRowMinimumHeight(0, 4);
    grid->setRowMinimumHeight(9, 4);
    const char* channelLabels[5] = {"1124", "1125", "1126", "1127", "1128"};
    for (int n = 0; n < 5; ++n)
        AddLabel(grid, n + 2, channelLabels[n], 10701 + n);
    AddLabel(grid, 7, "1046", 10706);
    AddLabel(grid, 8, "1047", 10707);
    const char* const timedSwitches[5] = {"1104", "1105", "1106", "1107", "1108"};
    const char* const timedStorage[5] = {"1109", "1110", "1111", "1112", "1113"};
    const char* const distanceSwitches[5] = {"1114", "1115", "1116", "1117", "1118"};
    const char* const distanceStorage[5] = {"1119", "1120", "1121", "1122", "1123"};
    // BuildSide only creates the widgets; the loop after it places them. Both calls have to follow
    // the group boxes to keep the stacking order.
    BuildSide(&m_sides[0], 0x0064, "1133", 10711, timedSwitches, timedStorage, "1129", 10712, 10713, "1131");
    BuildSide(&m_sides[1], 0x0065, "1134", 10721, distanceSwitches, distanceStorage, "1130", 10722, 10723, "112");
    for (int side = 0; side < 2; ++side) {
        const Side& s = m_sides[side];
        const int column = firstColumn[side] + 1;
        grid->addWidget(s.heading, 1, column, 1, 2);
        for (int n = 0; n < 5; ++n) {
            grid->addWidget(s.switches[n], n + 2, column);
            grid->addWidget(s.storage[n], n + 2, column + 1);
        }
        grid->addWidget(s.unit, 7, column, 1, 2);
        grid->addWidget(s.interval, 8, column, 1, 2);
    }
    layout->addStretch(1);
    UpdateEnabling();
}

// Creates one side's controls and ties them to parameter id. Each choice carries 0 or 1 as its
// data, which is the bit SideWord stores and LoadSide selects.
void CDlgCapture::BuildSide(Side* side, uint32_t id, const char* heading, int headingText,
                            const char* const switchNames[5], const char* const storageNames[5], const char* unitName,
                            int unitText0, int unitText1, const char* intervalName)
{
    side->id = id;
    side->heading = new QCheckBox(PageText(headingText), this);
    side->heading->setObjectName(QString::fromLatin1(heading));
    // The clicked signal comes from the operator only, not from setChecked, so code that sets the
    // heading has to call UpdateEnabling itself.
    connect(side->heading, &QCheckBox::clicked, this, &CDlgCapture::UpdateEnabling);
    for (int n = 0; n < 5; ++n) {
        side->switches[n] = MakeChoiceList(switchNames[n], {{10731, nullptr, 0}, {10732, nullptr, 1}});
        side->storage[n] = MakeChoiceList(storageNames[n], {{10741, nullptr, 0}, {10742, nullptr, 1}});
    }
    side->unit = MakeChoiceList(unitName, {{unitText0, nullptr, 0}, {unitText1, nullptr, 1}});
    side->interval = MakeNumberEdit(intervalName, Digits::Only);
    // Two intervals share one label: the refusal names the side.
    side->interval->setAccessibleName(PageText(headingText) + QStringLiteral(" - ") + PageText(10707));
}

void CDlgCapture::UpdateEnabling()
{
    for (const Side& side : m_sides) {
        const bool on = side.heading->isChecked();
        for (int n = 0; n < 5; ++n) {
            side.switches[n]->setEnabled(on);
            side.storage[n]->setEnabled(on);
        }
        side.unit->setEnabled(on);
        side.interval->setEnabled(on);
    }
}

// Sets the interval to 0 and not to empty, so a side that is checked afterwards already has an
// interval Validate can accept.
void CDlgCapture::ClearControls()
{
    for (const Side& side : m_sides) {
        side.heading->setChecked(false);
        for (int n = 0; n < 5; ++n) {
            SelectData(side.switches[n], 0);
            SelectData(side.storage[n], 0);
        }
        SelectData(side.unit, 0);
        SetNumber(side.interval, 0);
    }
    UpdateEnabling();
}

// Unpacks bits 0-4 into the switches, bits 8-12 into the storage choices, bit 16 into the unit and
// bits 17-31 into the interval. 0x00150105 selects switches 0 and 2, storage 0 and unit 1, with
// interval 10. Bits 5-7 and 13-15 are not shown.
void CDlgCapture::LoadSide(const Side& side, uint32_t word)
{
    side.heading->setChecked(true);
    for (int n = 0; n < 5; ++n) {
        SelectData(side.switches[n], (word >> n) & 1);
        SelectData(side.storage[n], (word >> (8 + n)) & 1);
    }
    SelectData(side.unit, (word >> 16) & 1);
    // The word is unsigned, so the shift brings in zeros; an interval from 16384 up sets bit 31
    // and would come out negative from a signed word.
    SetNumber(side.interval, word >> 17);
}

// The presence of a side's parameter is what checks its heading; there is no separate flag in the
// group.
int CDlgCapture::LoadFromMap()
{
    const ParamGroup* group = FindOwnGroup();
    if (!group)
        return 0;
    for (const Side& side : m_sides) {
        if (group->HasParam(side.id))
            LoadSide(side, static_cast<uint32_t>(group->GetParamInt(side.id)));
        else
            side.heading->setChecked(false);
    }
    UpdateEnabling();
    return 1;
}

// Tests the interval of checked sides only, since an unchecked side is not written. An empty
// interval is refused too, and the first refusal ends the check.
int CDlgCapture::Validate()
{
    if (!CDialogBase::Validate())
        return 0;
    for (const Side& side : m_sides) {
        if (side.heading->isChecked() && (IsEmpty(side.interval) || !CheckNumber(side.interval, 0, kMaxInterval))) {
            RefuseNumber(side.interval, 0, kMaxInterval);
            return 0;
        }
    }
    return 1;
}

// The inverse of LoadSide: switches 0 and 2, storage 0, unit 1 and interval 10 give 0x5 + 0x100 +
// 0x10000 + 0x140000 = 0x150105. Bits 5-7 and 13-15 come out as 0.
uint32_t CDlgCapture::SideWord(const Side& side)
{
    uint32_t word = 0;
    for (int n = 0; n < 5; ++n) {
        if (SelectedData(side.switches[n]) != 0)
            word |= 1u << n;
        if (SelectedData(side.storage[n]) != 0)
            word |= 1u << (8 + n);
    }
    if (SelectedData(side.unit) != 0)
        word |= 1u << 16;
    // Validate has already limited the interval to 15 bits; the mask keeps the shift from losing
    // high bits if it was not called.
    word |= static_cast<uint32_t>(NumberOf(side.interval) & kMaxInterval) << 17;
    return word;
}

void CDlgCapture::SaveToMap(ParamStore* store)
{
    if (!store)
        return;
    ParamGroup* group = store->AddGroup(GroupName());
    for (const Side& side : m_sides) {
        // A side the operator left unchecked was never shown enabled: it is
        // not sent at all rather than sent as zeros.
        if (side.heading->isChecked())
            group->SetParamInt(side.id, static_cast<int32_t>(SideWord(side)));
        else
            group->RemoveParam(side.id);
    }
}

// The nine plain rows are bound to their ids through AddNumberRow. The two collision edits are
// made without an id, so this class has to clear, load, check and save them itself.
CDlgTravel::CDlgTravel(QWidget* parent) : CDialogBase("Travel", parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    struct Row {
        const char* label;
        const char* edit;
        uint32_t id;
    };
    // The ids run on from 0x0055 but leave out 0x005D, the packed collision word handled apart.
    const Row rows[9] = {{"1085", "1086", 0x0055}, {"1087", "1088", 0x0056}, {"1089", "1090", 0x0057},
                         {"1091", "1092", 0x0058}, {"1093", "1094", 0x0059}, {"1095", "1096", 0x005A},
                         {"1097", "1098", 0x005B}, {"1099", "1100", 0x005C}, {"1101", "1102", 0x005E}};
    for (int i = 0; i < 9; ++i)
        AddNumberRow(grid, i, rows[i].label, 10601 + i, rows[i].edit, rows[i].id, Digits::Only);
    QLabel* timeLabel = AddLabel(grid, 9, "1082", 10610);
    m_collisionTime = MakeNumberEdit("1081", Digits::Only);
    timeLabel->setBuddy(m_collisionTime);
    grid->addWidget(m_collisionTime, 9, 1);
    QLabel* accelerationLabel = AddLabel(grid, 10, "1084", 10611);
    m_collisionAcceleration = MakeNumberEdit("1083", Digits::Only);
    accelerationLabel->setBuddy(m_collisionAcceleration);
    grid->addWidget(m_collisionAcceleration, 10, 1);
    layout->addStretch(1);
}

void CDlgTravel::ClearControls()
{
    CDialogBase::ClearControls();
    m_collisionTime->clear();
    m_collisionAcceleration->clear();
}

// The result is the base class's alone; the collision word does not change it.
int CDlgTravel::LoadFromMap()
{
    const int found = CDialogBase::LoadFromMap();
    const ParamGroup* group = FindOwnGroup();
    if (group && group->HasParam(0x005D)) {
        // 0x0414 shows time 20 (0x14) and acceleration 4. Bits 16-31 are ignored here and written
        // as 0 on saving.
        const int value = group->GetParamInt(0x005D);
        SetNumber(m_collisionTime, value & 0xFF);
        SetNumber(m_collisionAcceleration, (value >> 8) & 0xFF);
    }
    return found;
}

// Each value has to fit its byte: a time of 256 would otherwise spill into the lowest acceleration
// bit.
int CDlgTravel::Validate()
{
    if (!CDialogBase::Validate())
        return 0;
    return CheckNumber(m_collisionTime, 0, 255) && CheckNumber(m_collisionAcceleration, 0, 255) ? 1 : 0;
}

void CDlgTravel::SaveToMap(ParamStore* store)
{
    if (!store)
        return;
    CDialogBase::SaveToMap(store);
    ParamGroup* group = store->AddGroup(GroupName());
    // The collision word holds both values: both empty send nothing; one
    // alone goes with the other as 0, and the page then shows that 0.
    if (IsEmpty(m_collisionTime) && IsEmpty(m_collisionAcceleration)) {
        // Also drops a word the terminal had reported, so emptying both edits takes it out of the
        // store.
        group->RemoveParam(0x005D);
        return;
    }
    for (QLineEdit* edit : {m_collisionTime, m_collisionAcceleration})
        if (IsEmpty(edit))
            SetNumber(edit, 0);
    // Time 20 and acceleration 4 give (4 << 8) | 20 = 1044 = 0x0414.
    const int64_t word = (NumberOf(m_collisionAcceleration) << 8) | NumberOf(m_collisionTime);
    group->SetParamInt(0x005D, static_cast<int32_t>(word & 0xFFFF));
}
