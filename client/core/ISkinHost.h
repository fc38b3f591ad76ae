// What the application object (CZuqClientApp) asks of the window kit for
// the skin: load a skin's style sheet, tell the main window the theme and
// close the main window for the restart. The widget part of the client
// implements it (CStyleSheetSkinHost); tests put a recorder in its place.
// User-interface thread only.
#pragma once

#include <string>

class ISkinHost {
public:
    virtual ~ISkinHost() = default;
    // Loads the skin file of a theme folder (both under the program
    // folder); false when it cannot be read.
    virtual bool LoadSkin(const std::string& folder, const std::string& iniFile) = 0;
    // Tells the main window the theme number (it updates its menus); does
    // nothing while there is no main window.
    virtual void TellMainWindow(int theme) = 0;
    // Closes the main window (the restart); does nothing while there is none.
    virtual void CloseMainWindow() = 0;
};
