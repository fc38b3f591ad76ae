/*
 * Maps theme and style numbers to a skin file, stores the numbers in the settings file and has the
 * host load the skin. The first SetTheme call loads; later ones only store the theme, set the
 * restart flag and close the main window. RestartIfRequested then has to be called to start the
 * new process.
 */
#include "client/core/CClientSkin.h"

#include "client/core/CINIFile.h"
#include "client/core/CUIConfig.h"
#include "client/core/ISkinHost.h"

#include <QProcess>
#include <QString>

#include <unistd.h>

CClientSkin::CClientSkin(const CINIFile& dataIni, const std::string& programFolder)
    : m_dataIni(dataIni), m_programFolder(programFolder)
{
}

void CClientSkin::GetSkinFiles(int theme, int style, std::string* folder, std::string* file)
{
    static const char* const kTheme2[] = {"NormalBlack.ini", "NormalBlue.ini", "NormalSilver.ini"};
    static const char* const kTheme3[] = {"NormalBlack.ini", "NormalSilver.ini", "NormalAqua.ini"};
    std::string f;
    std::string name;
    // Guards the table index: theme 2 with style 2 gives "NormalBlue.ini", with style 4 the
    // fallback "NormalBlack2.ini".
    bool known = style >= 1 && style <= 3;
    switch (theme) {
    case 1:
        f = "Theme/1";
        name = "NormalBlue.ini";
        break;
    case 2:
        f = "Theme/2";
        name = known ? kTheme2[style - 1] : "NormalBlack2.ini";
        break;
    case 3:
        f = "Theme/3";
        name = known ? kTheme3[style - 1] : "NormalBlue.ini";
        break;
    default:
        break;
    }
    if (folder)
        *folder = f;
    if (file)
        *file = name;
}

void CClientSkin::ApplyStartupSkin(const CUIConfig& config)
{
    int theme = config.UI_DEFAULT_THEME;
    int style = config.UI_DEFAULT_STYLE;
    if (config.UI_SHOWTHEMESTYLE_CHANGE != 0) {
        theme = m_dataIni.ReadInt("CONFIG", "UI_THEME", theme);
        style = m_dataIni.ReadInt("CONFIG", "UI_STYLE", style);
    }
    // Kept here because SetTheme only passes the style on to GetSkinFiles.
    m_style = style;
    SetTheme(theme, style);
}

void CClientSkin::SetTheme(int theme, int style)
{
    m_theme = theme;
    // Written before the restart branch, so the next process can read the new theme.
    m_dataIni.WriteInt("CONFIG", "UI_THEME", theme);
    std::string folder;
    std::string file;
    GetSkinFiles(theme, style, &folder, &file);
    if (m_skinHost)
        m_skinHost->TellMainWindow(theme);
    if (m_skinLoaded) {
        // A loaded skin is never changed in place: the session ends and the
        // program starts again with the new skin.
        m_restart = true;
        if (m_skinHost)
            m_skinHost->CloseMainWindow();
        return;
    }
    // Set even without a host or a known theme, so a second call takes the restart path in those
    // cases too.
    m_skinLoaded = true;
    if (!folder.empty() && m_skinHost)
        m_skinHost->LoadSkin(m_programFolder + folder, file);
}

void CClientSkin::SetStyle(int style, bool noApply)
{
    m_style = style;
    m_dataIni.WriteInt("CONFIG", "UI_STYLE", style);
    if (!noApply)
        SetTheme(m_theme, style);
}

bool CClientSkin::RestartIfRequested()
{
    if (!m_restart)
        return false;
    char path[4096];
    // readlink adds no terminator, so the length n is handed on with the path.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return false;
    return QProcess::startDetached(QString::fromLocal8Bit(path, static_cast<int>(n)), {});
}
