// Dorvik's application object and language texts.
//
// Settings: "Dorvik.ini" beside the program (private-profile, legacy code
// page): CONFIG/PATH the output folder (with a trailing "/"), LANGUAGE/LANG
// the number n of the language entry, LANGUAGE/FILE<n> its file name under
// "Language/Dorvik/" (default "chinese"). A language file maps text ids to
// texts in its section STRING.
#pragma once

#include "common/CMutexLock.h"

#include <QString>

#include <map>
#include <string>

class CLanguageText {
public:
    static CLanguageText* GetInstance();
    static void Release();
    // True when a new, readable file was taken (the cache is emptied).
    bool Load(const std::string& path);
    // The text, or an empty one when the id is missing.
    QString GetText(int id);

private:
    CMutexLock m_lock;
    std::string m_path;
    std::map<int, QString> m_texts;
};

inline QString LangText(int id)
{
    return CLanguageText::GetInstance()->GetText(id);
}

class CConvertApp {
public:
    // Reads the settings and the language; programFolder ends in "/".
    void InitInstance(const std::string& programFolder);
    const std::string& ProgramFolder() const { return m_programFolder; }
    const std::string& SettingsPath() const { return m_settingsPath; }
    const std::string& OutputFolder() const { return m_outputFolder; }
    // The name of the language folder the texts come from ("chinese", "english").
    const std::string& LanguageName() const { return m_languageName; }
    // Stores a new output folder and writes it to CONFIG/PATH.
    void SetOutputFolder(const std::string& folder);
    // The style sheet of the skin ("Styles/Dorvik.qss" beside the program).
    QString StyleSheet() const;

private:
    std::string m_programFolder;
    std::string m_settingsPath;
    std::string m_outputFolder;
    std::string m_languageName;
};
