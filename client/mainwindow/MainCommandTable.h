// The main window's command bars as data: the controls of toolbars 224
// (view), 151 (settings) and 147 (full screen) with their text ids, the
// popups of menu bar 128, the hide rules over the UI configuration, the
// button styles, the window title and the host entries of the public map
// service. The window builds its bars from these tables; tests read them.
#pragma once

#include "client/services/MainCommandIds.h"

#include <string>
#include <vector>

class CUIConfig;

enum class HideRule { Never, Always, MapHideAll, UnlessJT809, UnlessPositionFocus, UnlessMapSearch };
bool IsHiddenBy(HideRule rule, const CUIConfig& config);

// One control of a toolbar; a text id of 0 means none.
struct ToolbarControl {
    int command; // 0: a group separator
    int caption;
    int tooltip;
    int description;
    HideRule hide;
};
struct ToolbarSpec {
    int id;
    int title; // text id of the bar's title
    std::vector<ToolbarControl> controls;
};
const std::vector<ToolbarSpec>& MainToolbars();

// One item of a menu popup; command 0 is a separator, a non-empty sub list
// a nested popup.
struct MenuItemSpec {
    int command;
    int caption;
    int tooltip;
    HideRule hide;
};
struct MenuPopupSpec {
    int caption;
    std::vector<MenuItemSpec> items;
};
// System, View, Settings and Help (the Interface-settings popup is built
// from the theme tables below).
const std::vector<MenuPopupSpec>& MainMenuPopups();
constexpr int kMenuBarTitle = 33024;
constexpr int kInterfacePopupCaption = 80004;
constexpr int kThemePopupCaption = 80005;
constexpr int kColourPopupCaption = 80006;

// Theme commands 0 to 3 and the colour-style commands of each theme.
constexpr int kThemeCommands[4] = {cmd::kThemeDefault, cmd::kThemeXP, cmd::kThemeVista, cmd::kThemeOffice};
std::vector<int> StyleCommandsOfTheme(int theme);
// The theme (0 to 3) and style (0 to 3) of a theme or style command; -1
// when it is none.
int ThemeOfCommand(int command);
int StyleOfCommand(int command, int* theme = nullptr);
// The name shown for a theme or a colour style in the language.
std::string ThemeName(int theme, bool chinese);
std::string StyleName(int theme, int style, bool chinese);

enum class ButtonStyle { Default, CaptionOnly, IconAndCaption };
// The style of a toolbar control by command (the kit's button-style request).
ButtonStyle ToolbarButtonStyle(int command);

// The window title: titleName, or defaultTitle when empty, then " ---- ",
// the user, "[", the server and "]".
std::string MakeWindowTitle(const std::string& titleName, const std::string& defaultTitle, const std::string& user,
                            const std::string& server);
