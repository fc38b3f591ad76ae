// The operator client's language texts: which language the data folder's
// Lang.ini names, the language list of the program folder's Lang.ini, the
// language interface that loads a language's folder, and the texts by id,
// kept once read until the language changes. The application object
// (CZuqClientApp) owns the one instance and hands it its folders.
//
// Threads: Load, Release and the list on the user-interface thread; GetText
// from any thread (one lock).
#pragma once

#include "client/core/ILangTexts.h"

#include <string>
#include <vector>

class ILanguage;

class CClientLanguage : public ILangTexts {
public:
    // programFolder (ending in "/") and langIniPath (the data folder's
    // Lang.ini) are the owner's, read at each call, and outlive this object.
    CClientLanguage(const std::string& programFolder, const std::string& langIniPath);
    ~CClientLanguage() override;
    CClientLanguage(const CClientLanguage&) = delete;
    CClientLanguage& operator=(const CClientLanguage&) = delete;

    // [LANGUAGE] LANG of the data folder's Lang.ini ("chinese" when
    // missing), kept as the language name; returns program folder +
    // "Language/" + name.
    std::string GetLanguageFolder();
    // The same reading without keeping it.
    std::string ReadLanguageName() const;
    std::string GetLanguageName() const { return m_languageName; }
    // The language list of the settings sheet: the display names DISP1 ...
    // of the program folder's Lang.ini (the NAMEs become the language list)
    // and the index of LANG of the data folder's Lang.ini ("english" when
    // missing), -1 when no name matches.
    void FillLanguageList(std::vector<std::string>* displayNames, int* selected);
    // The language list's name at index; empty outside the list.
    std::string GetLanguageNameAt(int index) const;
    // Writes LANG of the data folder's Lang.ini; applies from the next start.
    void SaveLanguageName(const std::string& name);
    // Creates the language interface and loads the chosen language's
    // folder (or folder, when given).
    void Load(const std::string& folder = {});
    void Release();
    // The text of an id (at most 259 characters); empty when none.
    std::string GetText(int id) const override;
    // [TITLE] key of "ZuqTitle_Chinese.ini" or "ZuqTitle_English.ini" for the
    // languages "chinese" and "english"; empty for any other language.
    std::string ReadTitleText(const char* key) const;

private:
    const std::string& m_programFolder;
    const std::string& m_langIniPath;
    std::string m_languageName;
    std::vector<std::string> m_languageNames;
    ILanguage* m_language = nullptr;
};
