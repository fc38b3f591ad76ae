// The operator client's skin: the theme and style kept in the data folder's
// settings file, the skin loaded once through the window kit's host, and the
// restart a later theme change asks for (a loaded skin is never changed in
// place). The application object (CZuqClientApp) owns the one instance.
//
// User-interface thread only.
#pragma once

#include <string>

class CINIFile;
class CUIConfig;
class ISkinHost;

class CClientSkin {
public:
    // dataIni (the data folder's settings file) and programFolder (ending in
    // "/") are the owner's, read at each call, and outlive this object.
    CClientSkin(const CINIFile& dataIni, const std::string& programFolder);
    CClientSkin(const CClientSkin&) = delete;
    CClientSkin& operator=(const CClientSkin&) = delete;

    // Theme folder and skin file (relative to the program folder) of a theme
    // and style; both empty for an unknown theme.
    static void GetSkinFiles(int theme, int style, std::string* folder, std::string* file);
    // Start-up: theme and style from the data folder's file when the UI
    // configuration (handed by the start) lets the operator change them,
    // else its defaults; then SetTheme, which loads the skin.
    void ApplyStartupSkin(const CUIConfig& config);
    // Keeps and writes the theme; loads the skin the first time, and from
    // the second call on asks for a restart and closes the main window.
    void SetTheme(int theme, int style);
    void SetStyle(int style, bool noApply);
    int GetTheme() const { return m_theme; }
    int GetStyle() const { return m_style; }
    bool IsSkinLoaded() const { return m_skinLoaded; }
    bool IsRestartRequested() const { return m_restart; }
    void RequestRestart() { m_restart = true; }
    // Not owned; null: no skin is loaded and no main window is told or closed.
    void SetSkinHost(ISkinHost* host) { m_skinHost = host; }
    ISkinHost* GetSkinHost() const { return m_skinHost; }
    // When a restart was asked for, starts the program again; true when it
    // was started.
    bool RestartIfRequested();

private:
    const CINIFile& m_dataIni;
    const std::string& m_programFolder;
    int m_theme = 0;
    int m_style = 0;
    bool m_skinLoaded = false;
    bool m_restart = false;
    ISkinHost* m_skinHost = nullptr;
};
