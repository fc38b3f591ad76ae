/*
 * Makes itself theApp's skin host when built and puts the earlier host back when destroyed,
 * handing skin files to LoadSkinStyleSheet.
 */
#include "client/core/CStyleSheetSkinHost.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/SkinStyleSheet.h"
#include "platform/ui/widgets/PostClose.h"

CStyleSheetSkinHost::CStyleSheetSkinHost(QWidget* mainWindow, void (*themeChanged)(QWidget*, int))
    : m_hasWindow(mainWindow != nullptr), m_window(mainWindow), m_themeChanged(themeChanged),
      m_previous(theApp.GetSkinHost())
{
    theApp.SetSkinHost(this);
}

CStyleSheetSkinHost::~CStyleSheetSkinHost()
{
    // If another host has taken over since, that one stays.
    if (theApp.GetSkinHost() == this)
        theApp.SetSkinHost(m_previous);
}

bool CStyleSheetSkinHost::LoadSkin(const std::string& folder, const std::string& iniFile)
{
    return LoadSkinStyleSheet(QString::fromStdString(folder), QString::fromStdString(iniFile));
}

void CStyleSheetSkinHost::TellMainWindow(int theme)
{
    if (m_window && m_themeChanged)
        m_themeChanged(m_window.data(), theme);
}

void CStyleSheetSkinHost::CloseMainWindow()
{
    // m_hasWindow stays true after the window is destroyed; the QPointer then yields null.
    if (m_hasWindow)
        PostClose(m_window.data());
}
