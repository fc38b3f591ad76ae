// The skin host over Qt style sheets. While it lives it is theApp's skin
// host: it loads a skin file's style sheet into the whole application and,
// for a main window, tells that window the theme (themeChanged, may be
// null) and closes it from the event loop (PostClose). When it goes, the host it
// replaced is theApp's again. User-interface thread only.
#pragma once

#include "client/core/ISkinHost.h"

#include <QPointer>
#include <QWidget>

class CStyleSheetSkinHost : public ISkinHost {
public:
    explicit CStyleSheetSkinHost(QWidget* mainWindow = nullptr, void (*themeChanged)(QWidget*, int) = nullptr);
    ~CStyleSheetSkinHost() override;
    CStyleSheetSkinHost(const CStyleSheetSkinHost&) = delete;
    CStyleSheetSkinHost& operator=(const CStyleSheetSkinHost&) = delete;

    bool LoadSkin(const std::string& folder, const std::string& iniFile) override;
    void TellMainWindow(int theme) override;
    void CloseMainWindow() override;

private:
    const bool m_hasWindow;
    QPointer<QWidget> m_window;
    void (*m_themeChanged)(QWidget*, int);
    ISkinHost* m_previous;
};
