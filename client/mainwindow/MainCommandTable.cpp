/*
 * Holds the command bars and menus as constant tables, and the lookups that go with them. Rows
 * refer to commands and texts by number and carry a hide rule, which is evaluated separately
 * against the configuration, so the tables themselves never change. Theme and style numbers are
 * positions in lists: the command lookups and the name lookups must keep the same order, or a
 * command would be shown under another style's name.
 */
#include "client/mainwindow/MainCommandTable.h"

#include "client/core/CUIConfig.h"

using namespace cmd;

// The Unless rules hide an item while its flag is zero; MapHideAll works the other way round and
// hides it while the flag is set.
bool IsHiddenBy(HideRule rule, const CUIConfig& c)
{
    switch (rule) {
    case HideRule::Never:
        return false;
    case HideRule::Always:
        return true;
    case HideRule::MapHideAll:
        return c.map_hide_all != 0;
    case HideRule::UnlessJT809:
        return c.UI_JT809 == 0;
    case HideRule::UnlessPositionFocus:
        return c.position_focus_support == 0;
    case HideRule::UnlessMapSearch:
        return c.map_search_vehicle_support == 0;
    }
    // Reached only by a value outside the enumeration, which leaves the item visible.
    return false;
}

const std::vector<ToolbarSpec>& MainToolbars()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // Separators carry Never: with map_hide_all set, the one before kPopOutBar is still in the
    // table although the button after it is hidden.
    static const std::vector<ToolbarSpec> bars = {
        {224,
         33025,
         {{kViewMapOnly, 10006, 10006, 10006, HideRule::MapHideAll},
          {kViewVideoOnly, 10007, 10007, 10007, HideRule::Never},
          {kViewMapVideo, 10023, 10023, 10023, HideRule::MapHideAll},
          {kViewVideoMap, 10008, 10008, 10008, HideRule::MapHideAll},
          {0, 0, 0, 0, HideRule::Never},
          {kPanelTrack, 10024, 10024, 10024, HideRule::MapHideAll},
          {kPanelRecSearch, 10019, 10019, 10019, HideRule::Never},
          {kPanelStatistics, 10026, 10026, 10026, HideRule::Never},
          {0, 0, 0, 0, HideRule::Never},
          {kEventPane, 10011, 10011, 10011, HideRule::Never}}},
        {151,
         33034,
         {{kAlarmBell, 0, 0, 0, HideRule::Always},
          {kAlarmAck, 0, 33082, 33033, HideRule::Always},
          {0, 0, 0, 0, HideRule::Never},
          {kViewManager, 0, 33059, 33016, HideRule::Always},
          // The tooltip's second line says what the dialog is for.
          {kAlarmSetup, 0, 33060, 91600, HideRule::Never},
          {kSystemSettings, 0, 33081, 33032, HideRule::Never}}},
        {147,
         33027,
         {{kFullScreen, 33029, 33064, 33064, HideRule::Never},
          {0, 0, 0, 0, HideRule::Never},
          {kPopOutBar, 10021, 10021, 10021, HideRule::MapHideAll}}},
    };
    return bars;
}

const std::vector<MenuPopupSpec>& MainMenuPopups()
{
    // Rows have one text id fewer than toolbar rows: caption, tooltip, no description. The hide
    // rules are written out again here, so a change to a command's rule in one table does not
    // reach the other.
    static const std::vector<MenuPopupSpec> popups = {
        {33001,
         {{kPassword, 33042, 33042, HideRule::Never},
          {kUserLog, 35001, 35001, HideRule::Never},
          {0, 0, 0, HideRule::Never},
          {kExit, 10002, 10002, HideRule::Never}}},
        {33003,
         {{kViewMapOnly, 10006, 10006, HideRule::MapHideAll},
          {kViewVideoOnly, 10007, 10007, HideRule::Never},
          {kViewMapVideo, 10023, 10023, HideRule::MapHideAll},
          {kViewVideoMap, 10008, 10008, HideRule::MapHideAll},
          {0, 0, 0, HideRule::Never},
          {kPanelTrack, 10024, 10024, HideRule::MapHideAll},
          {kPanelRecSearch, 10019, 10019, HideRule::Never},
          {kPanelStatistics, 10026, 10026, HideRule::Never},
          {0, 0, 0, HideRule::Never},
          {kEventPane, 10011, 10011, HideRule::Never},
          {0, 0, 0, HideRule::Never},
          {kSuperiorMessages, 80041, 80041, HideRule::UnlessJT809},
          {kKeyMonitoring, 84200, 84200, HideRule::UnlessPositionFocus},
          {kMapSearch, 20044, 20044, HideRule::UnlessMapSearch}}},
        {33008,
         // The view manager is offered in the Settings menu (its toolbar
         // button stays hidden): it is the only way an operator opens it.
         {{kViewManager, 33016, 33059, HideRule::Never},
          {kAlarmSetup, 33018, 33060, HideRule::Never},
          {kRecordSettings, 33035, 33112, HideRule::Never},
          {kSystemSettings, 33032, 33081, HideRule::Never},
          {kAlarmShield, 69000, 69000, HideRule::Never}}},
        {33019, {{kIconLegend, 80140, 80140, HideRule::Never}, {kAbout, 33020, 33063, HideRule::Never}}},
    };
    return popups;
}

// The position in the returned list is the style number. Themes 0 and 1 have a single style,
// themes 2 and 3 have four with consecutive ids, and an unknown theme gives an empty list.
std::vector<int> StyleCommandsOfTheme(int theme)
{
    switch (theme) {
    case 0:
        return {kStyleDefault};
    case 1:
        return {kStyleXP};
    case 2:
        return {kStyleVistaFirst, kStyleVistaFirst + 1, kStyleVistaFirst + 2, kStyleVistaFirst + 3};
    case 3:
        return {kStyleOfficeFirst, kStyleOfficeFirst + 1, kStyleOfficeFirst + 2, kStyleOfficeFirst + 3};
    default:
        return {};
    }
}

int ThemeOfCommand(int command)
{
    // The bound matches the size of kThemeCommands. A fifth theme would also need the loop in
    // StyleOfCommand, the list in StyleCommandsOfTheme and the name tables extended.
    for (int theme = 0; theme < 4; ++theme) {
        if (kThemeCommands[theme] == command)
            return theme;
    }
    return -1;
}

// Searches the style lists theme by theme and returns the position of the first match. For
// example, kStyleVistaFirst + 2 is found at index 2 of theme 2's list, giving style 2 and theme 2.
// The theme output is optional and is written only on a match, so after -1 it keeps the caller's
// value.
int StyleOfCommand(int command, int* theme)
{
    for (int t = 0; t < 4; ++t) {
        const std::vector<int> styles = StyleCommandsOfTheme(t);
        for (size_t s = 0; s < styles.size(); ++s) {
            if (styles[s] == command) {
                if (theme)
                    *theme = t;
                return static_cast<int>(s);
            }
        }
    }
    return -1;
}

std::string ThemeName(int theme, bool chinese)
{
    // The looks of the theme folders, named by what they show here rather
    // than by the desktops their skins once imitated.
    static const char* const english[] = {"System default", "Classic", "Modern", "Flat"};
    static const char* const simplified[] = {"系统默认", "经典", "现代", "扁平"};
    // Checked before indexing, since both arrays have exactly four names; -1 from a failed lookup
    // gives an empty name.
    if (theme < 0 || theme > 3)
        return {};
    return chinese ? simplified[theme] : english[theme];
}

// Rows follow the order of StyleCommandsOfTheme. A style number means nothing without its theme:
// style 0 is "Black (classic)" in theme 2 but "Blue" in theme 3.
std::string StyleName(int theme, int style, bool chinese)
{
    // The skins each style loads (CZuqClientApp::GetSkinFiles).
    static const char* const vista[][2] = {
        {"Black (classic)", "黑色（经典）"}, {"Black", "黑色"}, {"Blue", "蓝色"}, {"Silver", "银色"}};
    static const char* const office[][2] = {
        {"Blue", "蓝色"}, {"Black", "黑色"}, {"Silver", "银色"}, {"Aqua", "水绿色"}};
    // Guards both four-row tables at once, so the theme branches below can index directly.
    if (style < 0 || style > 3)
        return {};
    if (theme == 2)
        return vista[style][chinese ? 1 : 0];
    if (theme == 3)
        return office[style][chinese ? 1 : 0];
    // Themes 0 and 1 have only style 0; a higher style number falls through to the empty name.
    if (style == 0 && (theme == 0 || theme == 1))
        return chinese ? "默认颜色" : "Default colours";
    return {};
}

// Decided by command alone, so buttons on one bar can differ: kPopOutBar gets icon and caption,
// while kFullScreen beside it falls to Default.
ButtonStyle ToolbarButtonStyle(int command)
{
    switch (command) {
    case kUnplacedCaptionA:
    case kUnplacedCaptionB:
    case kThemeDefault:
        return ButtonStyle::CaptionOnly;
    case kViewMapVideo:
    case kViewMapOnly:
    case kViewVideoOnly:
    case kViewVideoMap:
    case kPopOutBar:
    case kUnplacedIconCaption:
    case kPanelTrack:
    case kPanelRecSearch:
    case kPanelStatistics:
    case kEventPane:
    case kSuperiorMessages:
        return ButtonStyle::IconAndCaption;
    default:
        return ButtonStyle::Default;
    }
}

std::string MakeWindowTitle(const std::string& titleName, const std::string& defaultTitle, const std::string& user,
                            const std::string& server)
{
    // Empty parts are not dropped. With no titleName, "Client", "admin" and "main" give "Client
    // ---- admin[main]"; an empty user and server would still leave " ---- []" after the title.
    return (titleName.empty() ? defaultTitle : titleName) + " ---- " + user + "[" + server + "]";
}
