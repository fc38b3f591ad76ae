/*
 * Builds the pages whose rows mostly map one control to one parameter, by passing each row's
 * label, text id, control name and parameter id to the base class helpers. Clearing, loading and
 * saving those rows is left to the base class. The overrides here cover what a plain row cannot
 * express: the hidden backup controls, the rows enabled by the report strategy and the bit mask of
 * the position page. That mask is written only if it was reported or one of its boxes was clicked.
 */
#include "termparam/pages/ParamPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The page's layout: blocks stacked top down, the space left at the bottom.
QVBoxLayout* PageLayout(QWidget* page)
{
    // Passing the page to the constructor installs the layout on it. Callers add a stretch as the
    // last item, which keeps the blocks at the top.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    return layout;
}

// Column 1, which holds the edits and lists, takes all spare width; the labels in column 0 keep
// their own size.
QGridLayout* AddGrid(QVBoxLayout* layout)
{
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    return grid;
}

} // namespace

// Control names such as 1040 occur again on other pages, so a search by object name has to start
// from the page and not from the whole window.
CDlgNet::CDlgNet(QWidget* parent) : CDialogBase("Net", parent)
{
    QVBoxLayout* layout = PageLayout(this);
    QGridLayout* grid = AddGrid(layout);
    AddNumberRow(grid, 0, "1040", 10101, "1027", 0x0001, Digits::Only);
    AddNumberRow(grid, 1, "1026", 10102, "1028", 0x0002, Digits::Only);
    AddNumberRow(grid, 2, "1025", 10103, "1029", 0x0003, Digits::Only);
    layout->addStretch(1);
}

CDlgServer::CDlgServer(QWidget* parent) : CDialogBase("Server", parent)
{
    QVBoxLayout* layout = PageLayout(this);
    // AddGroupBox hands the box's inner grid back through this pointer, so it can be used only
    // after that call.
    QGridLayout* grid = nullptr;
    layout->addWidget(AddGroupBox("1039", 10201, &grid));
    grid->setColumnStretch(1, 1);
    AddTextRow(grid, 0, "1030", 10211, "1031", 0x0010);
    AddTextRow(grid, 1, "1033", 10212, "1032", 0x0011);
    AddTextRow(grid, 2, "1035", 10213, "1034", 0x0012);
    AddTextRow(grid, 3, "1037", 10214, "1036", 0x0013);
    AddNumberRow(grid, 4, "1050", 10215, "1048", 0x0018, Digits::Only);

    // The backup server part of the template: hidden, bound to nothing.
    auto* backup = new QWidget(this);
    backup->setObjectName(QStringLiteral("backup"));
    auto* backupGrid = new QGridLayout(backup);
    m_backup = new QCheckBox(PageText(10202), backup);
    m_backup->setObjectName(QStringLiteral("1047"));
    backupGrid->addWidget(m_backup, 0, 0, 1, 2);
    const char* labels[4] = {"1040", "1042", "1044", "1046"};
    const char* edits[4] = {"1038", "1041", "1043", "1045"};
    for (int i = 0; i < 4; ++i) {
        // Made directly and not through AddTextRow, so no parameter id is attached and nothing
        // typed here reaches the store. The texts are those of the main server's first four rows.
        auto* label = new QLabel(PageText(10211 + i), backup);
        label->setObjectName(QString::fromLatin1(labels[i]));
        auto* edit = new QLineEdit(backup);
        edit->setObjectName(QString::fromLatin1(edits[i]));
        backupGrid->addWidget(label, i + 1, 0);
        backupGrid->addWidget(edit, i + 1, 1);
        m_backupEdits[i] = edit;
    }
    layout->addWidget(backup);
    // An explicit hide on the container keeps its children hidden too, even when the page itself
    // is shown.
    backup->hide();
    connect(m_backup, &QCheckBox::clicked, this, &CDlgServer::UpdateBackup);
    UpdateBackup();
    layout->addStretch(1);
}

void CDlgServer::UpdateBackup()
{
    for (QWidget* edit : m_backupEdits)
        edit->setEnabled(m_backup->isChecked());
}

void CDlgServer::ClearControls()
{
    CDialogBase::ClearControls();
    m_backup->setChecked(false);
}

// Follows the pattern of the server page: two bound rows in a group box, then a hidden backup
// block whose controls have no parameter id.
CDlgRoad::CDlgRoad(QWidget* parent) : CDialogBase("Road", parent)
{
    QVBoxLayout* layout = PageLayout(this);
    QGridLayout* grid = nullptr;
    layout->addWidget(AddGroupBox("1039", 10301, &grid));
    grid->setColumnStretch(1, 1);
    AddTextRow(grid, 0, "1041", 10311, "1042", 0x001A);
    AddNumberRow(grid, 1, "1045", 10312, "1046", 0x001B, Digits::Only);

    auto* backup = new QWidget(this);
    backup->setObjectName(QStringLiteral("backup"));
    auto* backupGrid = new QGridLayout(backup);
    m_backup = new QCheckBox(PageText(10302), backup);
    m_backup->setObjectName(QStringLiteral("1047"));
    auto* label = new QLabel(PageText(10311), backup);
    label->setObjectName(QStringLiteral("1043"));
    m_backupEdit = new QLineEdit(backup);
    m_backupEdit->setObjectName(QStringLiteral("1044"));
    backupGrid->addWidget(m_backup, 0, 0, 1, 2);
    backupGrid->addWidget(label, 1, 0);
    backupGrid->addWidget(m_backupEdit, 1, 1);
    layout->addWidget(backup);
    backup->hide();
    connect(m_backup, &QCheckBox::clicked, this, &CDlgRoad::UpdateBackup);
    UpdateBackup();
    layout->addStretch(1);
}

void CDlgRoad::UpdateBackup()
{
    m_backupEdit->setEnabled(m_backup->isChecked());
}

// Clears the unbound backup controls here because they were not created through the row helpers.
// setChecked does not emit clicked, so the edit's enabled state is brought up to date by hand.
void CDlgRoad::ClearControls()
{
    CDialogBase::ClearControls();
    m_backup->setChecked(false);
    m_backupEdit->clear();
    UpdateBackup();
}

// The strategy choice decides which of the two groups can be edited. Its list and the eight edits
// are kept as members for UpdateEnabling; the second choice row needs no such link.
CDlgReport::CDlgReport(QWidget* parent) : CDialogBase("Report", parent)
{
    QVBoxLayout* layout = PageLayout(this);
    QGridLayout* top = AddGrid(layout);
    m_strategy = AddChoiceRow(top, 0, "1041", 10401, "1047", 0x0020,
                              {{10402, nullptr, 0}, {10403, nullptr, 1}, {10404, nullptr, 2}});
    AddChoiceRow(top, 1, "1042", 10411, "1048", 0x0021, {{10412, nullptr, 0}, {10413, nullptr, 1}});

    QGridLayout* times = nullptr;
    layout->addWidget(AddGroupBox("1055", 10420, &times));
    times->setColumnStretch(1, 1);
    m_timeEdits[0] = AddNumberRow(times, 0, "1049", 10421, "1052", 0x0022, Digits::Only);
    m_timeEdits[1] = AddNumberRow(times, 1, "1050", 10422, "1053", 0x0027, Digits::Only);
    m_timeEdits[2] = AddNumberRow(times, 2, "1051", 10423, "1054", 0x0028, Digits::Only);
    m_timeEdits[3] = AddNumberRow(times, 3, "1031", 10424, "1030", 0x0029, Digits::Only);

    QGridLayout* distances = nullptr;
    layout->addWidget(AddGroupBox("1056", 10430, &distances));
    distances->setColumnStretch(1, 1);
    m_distanceEdits[0] = AddNumberRow(distances, 0, "1060", 10431, "1057", 0x002D, Digits::Only);
    m_distanceEdits[1] = AddNumberRow(distances, 1, "1061", 10432, "1058", 0x002E, Digits::Only);
    m_distanceEdits[2] = AddNumberRow(distances, 2, "1062", 10433, "1059", 0x002F, Digits::Only);
    m_distanceEdits[3] = AddNumberRow(distances, 3, "1033", 10434, "1032", 0x002C, Digits::Only);
    layout->addStretch(1);

    // Connected after all edits exist, since the slot goes through both arrays. Unlike clicked,
    // this signal also comes when code changes the selection. The direct call below sets the
    // starting state.
    connect(m_strategy, &QComboBox::currentIndexChanged, this, &CDlgReport::UpdateEnabling);
    UpdateEnabling();
}

// Runs UpdateEnabling even if the load left the selected index as it was, in which case no signal
// is emitted.
int CDlgReport::LoadFromMap()
{
    const int found = CDialogBase::LoadFromMap();
    UpdateEnabling();
    return found;
}

// Strategy 0 closes the distance rows, 1 closes the time rows, and 2 leaves both open. The index
// is tested first so that an empty selection becomes -1 and is not mistaken for strategy 0.
void CDlgReport::UpdateEnabling()
{
    // No strategy chosen (the terminal did not report one): every row open.
    const int strategy = m_strategy->currentIndex() < 0 ? -1 : SelectedData(m_strategy);
    for (QLineEdit* edit : m_timeEdits)
        edit->setEnabled(strategy != 1);
    for (QLineEdit* edit : m_distanceEdits)
        edit->setEnabled(strategy != 0);
}

// The rows 0x0046 and 0x0047 pass Digits::Any, while the other number rows of these pages pass
// Digits::Only. Parameter ids do not follow the row order here, so a new row needs its id checked
// against the whole list.
CDlgPhone::CDlgPhone(QWidget* parent) : CDialogBase("Phone", parent)
{
    QVBoxLayout* layout = PageLayout(this);
    QGridLayout* grid = AddGrid(layout);
    AddChoiceRow(grid, 0, "1065", 10501, "1066", 0x0045, {{10502, nullptr, 0}, {10503, nullptr, 1}});
    AddNumberRow(grid, 1, "1063", 10511, "1055", 0x0046, Digits::Any);
    AddNumberRow(grid, 2, "1064", 10512, "1056", 0x0047, Digits::Any);
    AddTextRow(grid, 3, "1067", 10513, "1068", 0x0040);
    AddTextRow(grid, 4, "1071", 10514, "1072", 0x0041);
    AddTextRow(grid, 5, "1073", 10515, "1074", 0x0042);
    AddTextRow(grid, 6, "1069", 10516, "1070", 0x0043);
    AddTextRow(grid, 7, "1075", 10517, "1076", 0x0044);
    AddTextRow(grid, 8, "1077", 10518, "1078", 0x0048);
    AddTextRow(grid, 9, "1079", 10519, "1080", 0x0049);
    layout->addStretch(1);
}

namespace {

// Makes one choice per number from first to last, both included, with the number as text and as
// data. Both have to lie within 0-255, the size of the table; first above last gives an empty
// list.
std::vector<CDialogBase::ChoiceItem> NumberItems(int first, int last)
{
    // Item texts are the numbers themselves; the literal pointers must stay
    // valid while the list is filled, so they come from one static table.
    static const std::vector<std::string> kNumbers = [] {
        // Filled completely before any c_str pointer is taken, because growing the vector may move
        // the strings. Afterwards the table is constant and lives until the program ends.
        std::vector<std::string> texts;
        for (int i = 0; i <= 255; ++i)
            texts.push_back(std::to_string(i));
        return texts;
    }();
    std::vector<CDialogBase::ChoiceItem> items;
    // Data and list position can differ: NumberItems(1, 10) has the number 1 at position 0.
    for (int i = first; i <= last; ++i)
        items.push_back({0, kNumbers[static_cast<size_t>(i)].c_str(), i});
    return items;
}

} // namespace

// The number ranges given here are the limits of each parameter, as the operator can only pick
// from the list.
CDlgImage::CDlgImage(QWidget* parent) : CDialogBase("Image", parent)
{
    QVBoxLayout* layout = PageLayout(this);
    QGridLayout* grid = AddGrid(layout);
    AddChoiceRow(grid, 0, "1140", 10801, "1141", 0x0070, NumberItems(1, 10));
    AddChoiceRow(grid, 1, "1142", 10802, "1143", 0x0071, NumberItems(0, 255));
    AddChoiceRow(grid, 2, "1145", 10803, "1144", 0x0072, NumberItems(0, 127));
    AddChoiceRow(grid, 3, "1147", 10804, "1146", 0x0073, NumberItems(0, 127));
    AddChoiceRow(grid, 4, "1149", 10805, "1148", 0x0074, NumberItems(0, 255));
    layout->addStretch(1);
}

CDlgTransport::CDlgTransport(QWidget* parent) : CDialogBase("Transport", parent)
{
    QVBoxLayout* layout = PageLayout(this);
    QGridLayout* grid = AddGrid(layout);
    AddNumberRow(grid, 0, "1144", 10901, "1145", 0x0080, Digits::Only);
    AddNumberRow(grid, 1, "1146", 10902, "1147", 0x0081, Digits::Only);
    AddNumberRow(grid, 2, "1148", 10903, "1149", 0x0082, Digits::Only);
    AddTextRow(grid, 3, "1150", 10904, "1151", 0x0083);
    // The data jumps from 4 to 9, so the fifth entry stands for 9; the value must be taken from
    // the data and not from the position.
    AddChoiceRow(
        grid, 4, "1152", 10905, "1153", 0x0084,
        {{10921, nullptr, 1}, {10922, nullptr, 2}, {10923, nullptr, 3}, {10924, nullptr, 4}, {10929, nullptr, 9}});
    layout->addStretch(1);
}

// The four check boxes together form parameter 0x0090 and are handled by this class; the rows
// below them are bound through the helpers.
CDlgPosition::CDlgPosition(QWidget* parent) : CDialogBase("Position", parent)
{
    QVBoxLayout* layout = PageLayout(this);
    auto* boxes = new QGridLayout;
    const char* names[4] = {"1164", "1165", "1166", "1167"};
    for (int n = 0; n < 4; ++n) {
        m_systems[n] = new QCheckBox(PageText(11001 + n), this);
        m_systems[n]->setObjectName(QString::fromLatin1(names[n]));
        // Fills a two by two block: box 3 goes to row 1, column 1.
        boxes->addWidget(m_systems[n], n / 2, n % 2);
        // Clicked is not emitted by setChecked, so loading or clearing the boxes does not count as
        // a choice by the operator.
        connect(m_systems[n], &QCheckBox::clicked, this, [this] { m_systemsTouched = true; });
    }
    layout->addLayout(boxes);
    QGridLayout* grid = AddGrid(layout);
    // The data is a code and not the number shown: choosing 9600 stores 1. The text id is 0
    // because these texts are given as literals, as in NumberItems.
    AddChoiceRow(grid, 0, "1154", 11011, "1155", 0x0091,
                 {{0, "4800", 0}, {0, "9600", 1}, {0, "19200", 2}, {0, "38400", 3}, {0, "57600", 4}, {0, "115200", 5}});
    AddChoiceRow(grid, 1, "1157", 11012, "1156", 0x0092,
                 {{0, "500", 0}, {0, "1000", 1}, {0, "2000", 2}, {0, "3000", 3}, {0, "4000", 4}});
    AddNumberRow(grid, 2, "1158", 11013, "1159", 0x0093, Digits::Only);
    // The data runs 0, 1, 2 and then 11, 12, 13, so the fourth entry stores 11.
    AddChoiceRow(grid, 3, "1161", 11030, "1160", 0x0094,
                 {{11031, nullptr, 0},
                  {11032, nullptr, 1},
                  {11033, nullptr, 2},
                  {11034, nullptr, 11},
                  {11035, nullptr, 12},
                  {11036, nullptr, 13}});
    AddNumberRow(grid, 4, "1163", 11014, "1162", 0x0095, Digits::Only);
    layout->addStretch(1);
}

void CDlgPosition::ClearControls()
{
    CDialogBase::ClearControls();
    for (QCheckBox* box : m_systems)
        box->setChecked(false);
    m_systemsTouched = false;
}

// Sets box n from bit n, so a value of 5 checks boxes 0 and 2. Without the parameter the boxes
// stay as they are, which is why ClearControls has to come first.
int CDlgPosition::LoadFromMap()
{
    const ParamGroup* group = FindOwnGroup();
    if (!group)
        return 0;
    if (group->HasParam(0x0090)) {
        const int value = group->GetParamInt(0x0090);
        for (int n = 0; n < 4; ++n)
            m_systems[n]->setChecked((value >> n) & 1);
    }
    return CDialogBase::LoadFromMap();
}

// The bound rows are saved first, then the mask is added to the same group. A box ticked and
// cleared again still counts as clicked, so a mask of 0 is then written even if none was reported.
void CDlgPosition::SaveToMap(ParamStore* store)
{
    if (!store)
        return;
    CDialogBase::SaveToMap(store);
    ParamGroup* group = store->AddGroup(GroupName());
    // Not reported and no box clicked: the boxes show no choice, nothing
    // is sent.
    if (!group->HasParam(0x0090) && !m_systemsTouched)
        return;
    // Bits 4-7 have no check box: they keep what the terminal reported.
    int value = group->HasParam(0x0090) ? group->GetParamInt(0x0090) & 0xF0 : 0;
    // With 0x25 reported and only box 1 checked, 0x20 is kept and 0x02 added, giving 0x22. The
    // result stays within one byte, as bits above 7 are masked off.
    for (int n = 0; n < 4; ++n) {
        if (m_systems[n]->isChecked())
            value |= 1 << n;
    }
    group->SetParamInt(0x0090, value);
}
