#pragma once

// A language of a test's own, loaded from a folder and handed to the texts
// by id (GetLangText) while it lives: no test loads the settings store's.
#include "base/AppFolders.h"
#include "client/core/CClientLanguage.h"
#include "client/core/LangTexts.h"

#include <string>

class CTestLanguage {
public:
    explicit CTestLanguage(const std::string& folder)
    {
        m_texts.Load(folder);
        SetLangTexts(&m_texts);
    }
    CTestLanguage(const CTestLanguage&) = delete;
    CTestLanguage& operator=(const CTestLanguage&) = delete;

    CClientLanguage& Texts() { return m_texts; }

private:
    std::string m_programFolder = GetProgramFolder();
    std::string m_langIni;
    CClientLanguage m_texts{m_programFolder, m_langIni};
};
