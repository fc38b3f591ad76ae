// The pages from store to controls to store, offscreen.
#include "base/AppFolders.h"
#include "termparam/controls/CXListCtrl.h"
#include "termparam/core/CSollentaApp.h"
#include "termparam/pages/CDialogBase.h"
#include "termparam/pages/PackedPages.h"
#include "termparam/pages/ParamPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

namespace {

using Values = std::map<uint32_t, std::string>;
using MakePage = std::function<CDialogBase*(QWidget*)>;

// Turns the constructor of one page class into a factory of the common type MakePage, so that a
// table can hold different pages and build each one only when its case runs.
template <class Page>
MakePage Make()
{
    return [](QWidget* parent) { return new Page(parent); };
}

// A control's state as text: an edit's text, a list's "text=data", a check
// box's 0 or 1; "!" prefixed when disabled.
std::string ControlState(QWidget* page, const char* name)
{
    // The controls carry their numeric id as object name, such as "1027", and findChild searches
    // the whole tree below the page, so nesting makes no difference.
    QWidget* control = page->findChild<QWidget*>(QString::fromLatin1(name));
    if (!control)
        return "missing";
    // isEnabled is also false when a parent widget is disabled, so a control in a disabled frame
    // gets its "!" too.
    std::string state = control->isEnabled() ? "" : "!";
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return state + edit->text().toStdString();
    // With no current item the text is empty and the data is an invalid QVariant, whose toInt is
    // 0. A list without a choice therefore reads "=0".
    if (auto* list = qobject_cast<QComboBox*>(control))
        return state + list->currentText().toStdString() + "=" + std::to_string(list->currentData().toInt());
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return state + (box->isChecked() ? "1" : "0");
    return "unknown";
}

// Sets an edit's text, a list's item by data (as text) or a check box.
void SetControl(QWidget* page, const char* name, const std::string& value)
{
    QWidget* control = page->findChild<QWidget*>(QString::fromLatin1(name));
    // This ASSERT leaves SetControl only; the calling test goes on with the failure recorded.
    ASSERT_NE(control, nullptr) << name;
    // setText and setCurrentIndex raise the change signals, but not textEdited or activated, which
    // Qt keeps for the user's own input. For a list, a number that no item has gives index -1, no
    // choice. A check box is clicked rather than set, so that its clicked signal is raised as
    // well; one already in the wanted state is left alone, because a click would flip it.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(QString::fromStdString(value));
    else if (auto* list = qobject_cast<QComboBox*>(control))
        list->setCurrentIndex(list->findData(std::stoi(value)));
    else if (auto* box = qobject_cast<QCheckBox*>(control); box && box->isChecked() != (value == "1"))
        box->click();
}

// One page bound to a store of its own, so that nothing typed in one case reaches the next.
struct Page {
    explicit Page(const MakePage& make) : widget(make(nullptr)) { widget->SetStore(&store); }
    ~Page() { delete widget; }
    // Fills the group and empties the controls, but does not show the values: the tests call
    // LoadFromMap themselves. The returned pointer refers to the group in the store, so a test can
    // compare it before and after Apply.
    ParamGroup* Load(const char* group, const Values& values)
    {
        ParamGroup* g = store.AddGroup(group);
        for (const auto& [id, text] : values)
            g->InsertParam(id, text);
        widget->ClearControls();
        return g;
    }
    // Declared before the widget, so that it exists when the constructor passes its address on.
    // The destructor deletes the widget first, and the store goes only afterwards.
    ParamStore store;
    CDialogBase* widget;
};

// One trip through a page: stored fills the group, LoadFromMap must produce the states in shown,
// the edits are typed, and Apply must leave exactly saved in the group. A control not listed in
// shown is not checked.
struct PageCase {
    const char* name;
    MakePage make;
    const char* group;
    Values stored;
    std::vector<std::pair<const char*, std::string>> shown; // after ClearControls and LoadFromMap
    std::vector<std::pair<const char*, std::string>> edits; // then typed
    // Left empty, it means that the group is not compared, not that the group must be empty.
    Values saved;                                           // the group after Apply
};

// The rows fix which ids Apply writes. An id that was not reported stays out while its control is
// empty. A number emptied by the operator leaves the group, but a reported phone number stays in
// it as an empty text. Server values 0x14 to 0x17 come back unchanged although the backup box 1047
// is off and edit 1038 is empty and disabled.
std::vector<PageCase> PageCases()
{
    // Packed values by example: 2580 is 0x0A14, low byte 20 in control 1081 and high byte 10 in
    // 1083; typing 255 into 1081 gives 0x0AFF. Position 5 has bits 0 and 2 set, so 1164 and 1166
    // are ticked, and ticking 1167 adds 8 for 13. The first capture word has bits 0, 1, 8 and 16
    // set and the interval 17 from bit 17 up. An interval of 32767 together with bit 4 is
    // 0xFFFE0010, stored as a negative 32-bit number.
    return {
        // Rows the terminal did not report show empty and are not sent.
        {"Net 30, the others empty",
         Make<CDlgNet>(),
         "Net",
         {{1, "30"}, {5, "4"}},
         {{"1027", "30"}, {"1028", ""}, {"1029", ""}},
         {},
         {{1, "30"}, {5, "4"}}},
        {"Net emptied by the operator is not sent",
         Make<CDlgNet>(),
         "Net",
         {{1, "30"}, {2, "10"}},
         {{"1027", "30"}, {"1028", "10"}},
         {{"1028", ""}, {"1029", "3"}},
         {{1, "30"}, {3, "3"}}},
        {"Net -1 and 4294967295 are one pattern",
         Make<CDlgNet>(),
         "Net",
         {{1, "-1"}},
         {{"1027", "-1"}},
         {{"1028", "4294967295"}, {"1029", ""}},
         {{1, "-1"}, {2, "-1"}}},
        {"Server backup ids pass through",
         Make<CDlgServer>(),
         "Server",
         {{0x10, "apn"},
          {0x14, "b-apn"},
          {0x15, "b-user"},
          {0x16, "b-pw"},
          {0x17, "b-host"},
          {0x18, "7611"},
          {0x19, "7612"}},
         {{"1031", "apn"}, {"1032", ""}, {"1048", "7611"}, {"1047", "0"}, {"1038", "!"}},
         {{"1036", "host"}},
         {{0x10, "apn"},
          {0x13, "host"},
          {0x14, "b-apn"},
          {0x15, "b-user"},
          {0x16, "b-pw"},
          {0x17, "b-host"},
          {0x18, "7611"},
          {0x19, "7612"}}},
        {"Road backup ids pass through",
         Make<CDlgRoad>(),
         "Road",
         {{0x1A, "ic"}, {0x1B, "7001"}, {0x1C, "7002"}, {0x1D, "ic2"}},
         {{"1042", "ic"}, {"1046", "7001"}},
         {},
         {{0x1A, "ic"}, {0x1B, "7001"}, {0x1C, "7002"}, {0x1D, "ic2"}}},
        {"Report strategy 1",
         Make<CDlgReport>(),
         "Report",
         {{0x20, "1"}, {0x21, "1"}, {0x30, "15"}},
         {{"1047", "By distance=1"},
          {"1048", "By login state, then ACC state=1"},
          {"1052", "!"},
          {"1030", "!"},
          {"1057", ""},
          {"1032", ""}},
         {{"1057", "100"}},
         {{0x20, "1"}, {0x21, "1"}, {0x2D, "100"}, {0x30, "15"}}},
        {"Report without a strategy opens every row",
         Make<CDlgReport>(),
         "Report",
         {{0x29, "30"}},
         {{"1047", "=0"}, {"1052", ""}, {"1030", "30"}, {"1057", ""}},
         {},
         {{0x29, "30"}}},
        {"Report strategy 0 and 2",
         Make<CDlgReport>(),
         "Report",
         {{0x20, "0"}},
         {{"1052", ""}, {"1057", "!"}},
         {{"1047", "2"}},
         {}},
        {"Phone -1",
         Make<CDlgPhone>(),
         "Phone",
         {{0x45, "1"}, {0x40, "10086"}},
         {{"1066", "Answer automatically with ACC on, manually with ACC off=1"}, {"1068", "10086"}},
         {{"1055", "-1"}, {"1056", ""}},
         {{0x40, "10086"}, {0x45, "1"}, {0x46, "-1"}}},
        {"Phone number emptied by the operator goes empty",
         Make<CDlgPhone>(),
         "Phone",
         {{0x40, "10086"}},
         {{"1068", "10086"}, {"1072", ""}, {"1066", "=0"}},
         {{"1068", ""}},
         {{0x40, ""}}},
        {"Image",
         Make<CDlgImage>(),
         "Image",
         {{0x70, "10"}, {0x71, "255"}},
         {{"1141", "10=10"}, {"1143", "255=255"}, {"1144", "=0"}},
         {{"1146", "127"}},
         {{0x70, "10"}, {0x71, "255"}, {0x73, "127"}}},
        {"Transport",
         Make<CDlgTransport>(),
         "Transport",
         {{0x83, "\xBE\xA9"
                 "A1"},
          {0x84, "9"},
          {0x81, "65535"}},
         {{"1151", "\xE4\xBA\xAC"
                   "A1"},
          {"1153", "Other=9"},
          {"1147", "65535"}},
         {},
         {{0x81, "65535"},
          {0x83, "\xBE\xA9"
                 "A1"},
          {0x84, "9"}}},
        {"Choice 9 kept",
         Make<CDlgPosition>(),
         "Position",
         {{0x91, "9"}, {0x94, "13"}},
         {{"1155", "9=9"}, {"1160", "By number of items=13"}, {"1156", "=0"}, {"1159", ""}},
         {},
         {{0x91, "9"}, {0x94, "13"}}},
        {"Choice 9 replaced by the operator",
         Make<CDlgPosition>(),
         "Position",
         {{0x91, "9"}},
         {},
         {{"1155", "4"}},
         {{0x91, "4"}}},
        {"Positioning systems not reported, one box clicked",
         Make<CDlgPosition>(),
         "Position",
         {{0x93, "5"}},
         {{"1164", "0"}},
         {{"1165", "1"}},
         {{0x90, "2"}, {0x93, "5"}}},
        {"Position 0x0090 = 5",
         Make<CDlgPosition>(),
         "Position",
         {{0x90, "5"}},
         {{"1164", "1"}, {"1165", "0"}, {"1166", "1"}, {"1167", "0"}},
         {{"1167", "1"}},
         {{0x90, "13"}}},
        {"Position bits 4-7 kept",
         Make<CDlgPosition>(),
         "Position",
         {{0x90, "245"}},
         {{"1164", "1"}},
         {{"1164", "0"}},
         {{0x90, "244"}}},
        {"Capture word",
         Make<CDlgCapture>(),
         "Capture",
         {{0x64, std::to_string(0x3 | 0x100 | 0x10000 | (17 << 17))}},
         {{"1133", "1"},
          {"1104", "On=1"},
          {"1105", "On=1"},
          {"1106", "Off=0"},
          {"1109", "Store=1"},
          {"1110", "Upload=0"},
          {"1129", "Minutes=1"},
          {"1131", "17"},
          {"1134", "0"},
          {"1114", "!Off=0"},
          {"112", "!0"}},
         {},
         {{0x64, std::to_string(0x3 | 0x100 | 0x10000 | (17 << 17))}}},
        {"Capture side unchecked leaves the group",
         Make<CDlgCapture>(),
         "Capture",
         {{0x64, "0"}, {0x65, std::to_string(1 << 17)}},
         {{"1134", "1"}, {"112", "1"}},
         {{"1134", "0"}},
         {{0x64, "0"}}},
        {"Capture interval 32767 and bit 31",
         Make<CDlgCapture>(),
         "Capture",
         {{0x65, "0"}},
         {},
         {{"112", "32767"}, {"1118", "1"}},
         {{0x65, std::to_string(int32_t(0xFFFE0010u))}}},
        {"Travel collision 0x0A14",
         Make<CDlgTravel>(),
         "Travel",
         {{0x5D, "2580"}, {0x5B, "65535"}},
         {{"1081", "20"}, {"1083", "10"}, {"1098", "65535"}},
         {{"1081", "255"}},
         {{0x5B, "65535"}, {0x5D, std::to_string(0x0AFF)}}},
        {"Travel collision not reported stays out",
         Make<CDlgTravel>(),
         "Travel",
         {{0x55, "100"}},
         {{"1086", "100"}, {"1088", ""}, {"1081", ""}, {"1083", ""}},
         {},
         {{0x55, "100"}}},
        {"Travel collision time alone goes with acceleration 0",
         Make<CDlgTravel>(),
         "Travel",
         {{0x55, "100"}},
         {},
         {{"1081", "20"}},
         {{0x55, "100"}, {0x5D, "20"}}},
    };
}

} // namespace

// The shown states are compared before the first edit, because an edit may enable or disable other
// controls, as list 1047 does on the report page.
TEST(Pages, FromStoreToControlsToStore)
{
    for (const PageCase& c : PageCases()) {
        SCOPED_TRACE(c.name);
        Page page(c.make);
        page.Load(c.group, c.stored);
        EXPECT_EQ(page.widget->LoadFromMap(), 1);
        for (const auto& [name, state] : c.shown)
            EXPECT_EQ(ControlState(page.widget, name), state) << name;
        for (const auto& [name, value] : c.edits)
            SetControl(page.widget, name, value);
        // An ASSERT, since a refused value leaves the group as it was and the comparison below
        // would only add a second, misleading failure.
        ASSERT_EQ(page.widget->Apply(), 1);
        if (c.saved.empty())
            continue;
        const ParamGroup* group = page.store.FindGroup(c.group);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->Values(), c.saved);
    }
}

// Strategy 0 opens the time rows, 1 the distance rows and 2 both. Nothing is loaded here, so the
// enabling has to follow the change of list 1047 alone.
TEST(Pages, ReportEnablingFollowsTheStrategy)
{
    Page page(Make<CDlgReport>());
    const struct {
        int strategy;
        bool times, distances;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}};
    // One page serves all the cases in turn: the step from 0 to 1 must close the time rows and the
    // step from 1 to 2 must open them again.
    for (const auto& c : cases) {
        SetControl(page.widget, "1047", std::to_string(c.strategy));
        // An enabled, empty edit reads as an empty string. Index 0 of an empty std::string is its
        // terminating zero, so the comparison with '!' is well defined.
        for (const char* time : {"1052", "1053", "1054", "1030"})
            EXPECT_EQ(ControlState(page.widget, time)[0] != '!', c.times) << c.strategy << time;
        for (const char* distance : {"1057", "1058", "1059", "1032"})
            EXPECT_EQ(ControlState(page.widget, distance)[0] != '!', c.distances) << c.strategy << distance;
    }
}

TEST(Pages, WithoutTheirGroupNothingLoads)
{
    const MakePage pages[] = {Make<CDlgNet>(),   Make<CDlgServer>(),    Make<CDlgRoad>(),    Make<CDlgReport>(),
                              Make<CDlgPhone>(), Make<CDlgAlarm>(),     Make<CDlgTravel>(),  Make<CDlgCapture>(),
                              Make<CDlgImage>(), Make<CDlgTransport>(), Make<CDlgPosition>()};
    for (const MakePage& make : pages) {
        Page page(make);
        // The store is not empty but holds a group that none of these pages owns, so a page has to
        // look for its own name.
        page.store.AddGroup("CANBus")->SetParamInt(0x100, 5);
        EXPECT_EQ(page.widget->LoadFromMap(), 0) << page.widget->GroupName();
        // Without a store, loading must answer 0 just as without the group. SaveToMap has no
        // result to compare; the test passes when the call returns.
        page.widget->SetStore(nullptr);
        EXPECT_EQ(page.widget->LoadFromMap(), 0);
        page.widget->SaveToMap(nullptr);
    }
}

// Each case types one value into one control. A refused value must make Apply return 0, leave the
// group untouched and mark the control with a tool tip that states what is allowed.
TEST(Pages, RangeLimitsOnBothSides)
{
    // The dword range joins the signed and the unsigned reading of 32 bits. Each half of the
    // collision word ends at 255, and the capture interval at 32767, because it has the 15 bits
    // from 17 to 31. A text may have 254 bytes, since its length byte also counts the closing
    // zero: 254 + 1 = 255.
    const struct {
        const char* name;
        MakePage make;
        const char* control;
        std::string value;
        bool accepted;
        const char* tip; // part of the tool tip of a refused value
    } cases[] = {
        {"dword lowest", Make<CDlgNet>(), "1027", "-2147483648", true, ""},
        {"dword below", Make<CDlgNet>(), "1027", "-2147483649", false, "-2147483648 to 4294967295"},
        {"dword highest", Make<CDlgNet>(), "1028", "4294967295", true, ""},
        {"dword above", Make<CDlgNet>(), "1028", "4294967296", false, "-2147483648 to 4294967295"},
        {"not a number", Make<CDlgPhone>(), "1055", "12a", false, "-2147483648"},
        {"far too long", Make<CDlgPhone>(), "1055", std::string(40, '9'), false, "4294967295"},
        {"word highest", Make<CDlgTransport>(), "1147", "65535", true, ""},
        {"word above", Make<CDlgTransport>(), "1147", "65536", false, "0 to 65535"},
        {"word below", Make<CDlgTransport>(), "1149", "-1", false, "0 to 65535"},
        {"travel word above", Make<CDlgTravel>(), "1098", "65536", false, "0 to 65535"},
        {"collision time highest", Make<CDlgTravel>(), "1081", "255", true, ""},
        {"collision time above", Make<CDlgTravel>(), "1081", "256", false, "0 to 255"},
        {"collision acceleration above", Make<CDlgTravel>(), "1083", "256", false, "0 to 255"},
        {"collision below", Make<CDlgTravel>(), "1083", "-1", false, "0 to 255"},
        {"capture interval highest", Make<CDlgCapture>(), "1131", "32767", true, ""},
        {"capture interval 40000", Make<CDlgCapture>(), "1131", "40000", false, "0 to 32767"},
        {"capture interval below", Make<CDlgCapture>(), "112", "-1", false, "0 to 32767"},
        {"text of 254 bytes", Make<CDlgServer>(), "1031", std::string(254, 'a'), true, ""},
        {"text of 255 bytes", Make<CDlgServer>(), "1031", std::string(255, 'a'), false, "254"},
        {"127 Chinese characters", Make<CDlgTransport>(), "1151",
         [] {
             // The character takes three bytes in UTF-8 but two in the code page, so these 381
             // bytes are stored as 254, the longest text allowed. A limit counted in UTF-8 would
             // refuse them.
             std::string s;
             for (int i = 0; i < 127; ++i)
                 s += "\xE4\xBA\xAC";
             return s;
         }(),
         true, ""},
        {"128 Chinese characters", Make<CDlgTransport>(), "1151",
         [] {
             // 128 characters make 256 bytes in the code page, two more than allowed.
             std::string s;
             for (int i = 0; i < 128; ++i)
                 s += "\xE4\xBA\xAC";
             return s;
         }(),
         false, "254"},
        {"character outside the code page", Make<CDlgPhone>(), "1068", "10086\xF0\x9F\x98\x80", false, "254"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(c.make);
        // Ids 0x64 and 0x65 are there for the capture page: with both present its two sides are
        // enabled, and so control "112" on the second side is checked at all.
        ParamGroup* group = page.Load(page.widget->GroupName().c_str(), {{0x64, "0"}, {0x65, "0"}});
        page.widget->LoadFromMap();
        const Values before = group->Values();
        SetControl(page.widget, c.control, c.value);
        EXPECT_EQ(page.widget->Apply(), c.accepted ? 1 : 0);
        if (c.accepted)
            continue;
        // Apply writes all or nothing: one refused value keeps the values of the other controls
        // out of the group as well.
        EXPECT_EQ(group->Values(), before);
        ASSERT_NE(page.widget->InvalidControl(), nullptr);
        EXPECT_EQ(page.widget->InvalidControl()->objectName().toStdString(), c.control);
        EXPECT_NE(page.widget->InvalidControl()->toolTip().toStdString().find(c.tip), std::string::npos)
            << page.widget->InvalidControl()->toolTip().toStdString();
        // The tip starts with the row's name, so the host's message says
        // which value it refused.
        EXPECT_NE(page.widget->InvalidControl()->toolTip().indexOf(QLatin1String(": ")), -1)
            << page.widget->InvalidControl()->toolTip().toStdString();
    }
}

// Ports, a server address and a plate the terminal holds: narrower than
// their types, and never emptied.
TEST(Pages, PortsAndRequiredTexts)
{
    // The stored values belong to the case here, because the rule against empty texts depends on
    // them: address 0x13 reported as "host" cannot be emptied, but one never reported may stay
    // empty. Two spaces count as empty. An empty port is accepted although port 0 is refused.
    const struct {
        const char* name;
        MakePage make;
        const char* group;
        Values stored;
        const char* control;
        std::string value;
        bool accepted;
        const char* tip;
    } cases[] = {
        {"TCP port 0", Make<CDlgServer>(), "Server", {}, "1048", "0", false, "TCP port: Allowed values: 1 to 65535"},
        {"TCP port 65536", Make<CDlgServer>(), "Server", {}, "1048", "65536", false, "1 to 65535"},
        {"TCP port 65535", Make<CDlgServer>(), "Server", {}, "1048", "65535", true, ""},
        {"TCP port empty", Make<CDlgServer>(), "Server", {}, "1048", "", true, ""},
        {"IC port 0", Make<CDlgRoad>(), "Road", {}, "1046", "0", false, "1 to 65535"},
        {"server address emptied",
         Make<CDlgServer>(),
         "Server",
         {{0x13, "host"}},
         "1036",
         "  ",
         false,
         "may not be empty"},
        {"server address never reported, left empty", Make<CDlgServer>(), "Server", {}, "1036", "", true, ""},
        {"plate emptied", Make<CDlgTransport>(), "Transport", {{0x83, "A1"}}, "1151", "", false, "may not be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(c.make);
        ParamGroup* group = page.Load(c.group, c.stored);
        page.widget->LoadFromMap();
        const Values before = group->Values();
        SetControl(page.widget, c.control, c.value);
        EXPECT_EQ(page.widget->Apply(), c.accepted ? 1 : 0);
        if (c.accepted)
            continue;
        EXPECT_EQ(group->Values(), before);
        ASSERT_NE(page.widget->InvalidControl(), nullptr);
        EXPECT_NE(page.widget->InvalidControl()->toolTip().toStdString().find(c.tip), std::string::npos)
            << page.widget->InvalidControl()->toolTip().toStdString();
    }
}

TEST(Pages, DisabledCaptureSideIsNotChecked)
{
    Page page(Make<CDlgCapture>());
    // Only 0x64 is stored, so the second side, whose word is 0x65, stays disabled.
    page.Load("Capture", {{0x64, "0"}});
    page.widget->LoadFromMap();
    // setText works on a disabled edit too. On an enabled side 99999 would be refused, being above
    // 32767.
    SetControl(page.widget, "112", "99999");
    EXPECT_EQ(page.widget->Apply(), 1);
    EXPECT_FALSE(page.store.FindGroup("Capture")->HasParam(0x65));
}

TEST(Pages, AlarmRowsAndBit31)
{
    Page page(Make<CDlgAlarm>());
    sollenta::CXListCtrl* list = static_cast<CDlgAlarm*>(page.widget)->List();
    ASSERT_EQ(list->rowCount(), 32);
    // Each row carries the mask of its bit, which tells the bit even where row and bit numbers
    // differ.
    EXPECT_EQ(list->GetRowData(0), 1u);
    EXPECT_EQ(list->GetRowData(31), 0x80000000u);
    // The names take column 0, and columns 1 to 5 belong to ids 0x50 to 0x54 in that order.
    EXPECT_EQ(list->GetColumnCount(), 6);
    // The names' column: the template's 130 pixels at least, and room for
    // the longest alarm name (none is cut); the other columns for their titles.
    EXPECT_GE(list->columnWidth(0), 130);
    for (int row = 0; row < 32; ++row)
        EXPECT_LT(list->fontMetrics().horizontalAdvance(list->GetCellText(row, 0)), list->columnWidth(0)) << row;
    for (int column = 1; column < 6; ++column) {
        EXPECT_GE(list->columnWidth(column), 60) << column;
        EXPECT_LT(list->horizontalHeader()->fontMetrics().horizontalAdvance(list->horizontalHeaderItem(column)->text()),
                  list->columnWidth(column))
            << column;
    }
    // As a signed 32-bit number -2147483648 is bit 31 alone, so only row 31 is ticked in column 1.
    // The value 3 is bits 0 and 1, which ticks rows 0 and 1 in column 5.
    page.Load("Alarm", {{0x50, "-2147483648"}, {0x54, "3"}});
    page.widget->LoadFromMap();
    for (int row = 0; row < 32; ++row) {
        EXPECT_EQ(list->GetCellCheck(row, 1), row == 31 ? 1 : 0) << row;
        EXPECT_EQ(list->GetCellCheck(row, 5), row < 2 ? 1 : 0) << row;
    }
    // The operator ticks bit 2 of 0x0051, which the terminal did not
    // report; 0x0052 and 0x0053, neither reported nor touched, stay out.
    list->SetCellCheck(2, 2, 1);
    // Emitted by hand in place of a click, and after SetCellCheck, so that a receiver already
    // finds the new state in the cell.
    emit list->WM_XLISTCTRL_CHECKBOX_CLICKED(2, 2);
    page.widget->Apply();
    // Row 2 stands for 1 << 2 = 4, the whole of 0x51.
    const Values expected = {{0x50, "-2147483648"}, {0x51, "4"}, {0x54, "3"}};
    EXPECT_EQ(page.store.FindGroup("Alarm")->Values(), expected);
    page.widget->ClearControls();
    EXPECT_EQ(list->CountCheckedCells(1) + list->CountCheckedCells(5), 0);
}

TEST(Pages, AlarmBitWithoutANameKeepsItsValue)
{
    // A language whose alarm name of bit 30 (text 11151) is empty.
    const std::filesystem::path folder =
        std::filesystem::path(GetProgramFolder()) / "808Config/Language/sollenta_no_bit30";
    std::filesystem::create_directories(folder);
    {
        // The stream lives in an inner block, so the file is written out and closed before
        // SetLanguage reads it.
        std::ofstream out(folder / "pages.txt");
        for (int id = 11101; id <= 11152; ++id) {
            if (id != 11151)
                out << id << "=Alarm " << id << "\n";
        }
    }
    ASSERT_EQ(theSollentaApp().SetLanguage("sollenta_no_bit30"), 1);
    // The page has to be built between the two SetLanguage calls, because it makes its rows from
    // the names valid at that moment. The language is shared by the whole application, so english
    // is set again at once for the tests that follow.
    Page page(Make<CDlgAlarm>());
    theSollentaApp().SetLanguage("english");
    // Removed before the checks on the rows, since a failing ASSERT there would leave the folder
    // behind.
    std::filesystem::remove_all(folder);

    sollenta::CXListCtrl* list = static_cast<CDlgAlarm*>(page.widget)->List();
    ASSERT_EQ(list->rowCount(), 31);
    for (int row = 0; row < list->rowCount(); ++row)
        EXPECT_NE(list->GetRowData(row), 1u << 30);
    const std::string bit30 = std::to_string(1 << 30);
    const std::string bits30and0 = std::to_string((1 << 30) | 1);
    page.Load("Alarm", {{0x50, bit30}, {0x51, bits30and0}});
    page.widget->LoadFromMap();
    // Id 0x0051 was reported, so its column is saved without the signal. 0x0052 was not, and its
    // tick is announced below as a click would do it.
    list->SetCellCheck(0, 2, 0); // bit 0 of 0x0051 cleared by the operator
    list->SetCellCheck(1, 3, 1); // bit 1 of 0x0052 set
    emit list->WM_XLISTCTRL_CHECKBOX_CLICKED(1, 3);
    page.widget->Apply();
    // In 0x51 the value 1073741825 loses bit 0 and keeps bit 30, although no row shows that bit.
    // 0x52 had no earlier value to keep, so it is just 1 << 1 = 2.
    const Values expected = {{0x50, bit30}, {0x51, bit30}, {0x52, "2"}};
    EXPECT_EQ(page.store.FindGroup("Alarm")->Values(), expected);
}

TEST(Pages, ClearControlsDropsTheExtraChoiceItem)
{
    Page page(Make<CDlgPosition>());
    page.Load("Position", {{0x91, "9"}});
    page.widget->LoadFromMap();
    auto* list = page.widget->findChild<QComboBox*>(QStringLiteral("1155"));
    // Six choices of the list itself and one item added for the stored 9, which none of them
    // stands for.
    EXPECT_EQ(list->count(), 7);
    page.widget->ClearControls();
    EXPECT_EQ(list->count(), 6);
    // No choice shown: the item is not reported.
    EXPECT_EQ(list->currentIndex(), -1);
}

TEST(Pages, ServerBackupCheckBoxEnablesItsEdits)
{
    Page page(Make<CDlgServer>());
    auto* box = page.widget->findChild<QCheckBox*>(QStringLiteral("1047"));
    // isVisibleTo tells whether the box would show if the page did. isVisible would be false for
    // every control here, since the page is never shown.
    EXPECT_FALSE(box->isVisibleTo(page.widget));
    box->click();
    // An empty state checks two things at once: the edit is enabled, as there is no "!", and it
    // has no text.
    for (const char* edit : {"1038", "1041", "1043", "1045"})
        EXPECT_EQ(ControlState(page.widget, edit), "") << edit;
    page.widget->ClearControls();
    EXPECT_EQ(ControlState(page.widget, "1047"), "0");
}
