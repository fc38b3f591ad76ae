// A language's texts by id, as the texts by id (LangTexts.h, GetLangText)
// read them: the language the settings store loads (CClientLanguage)
// implements it. Any thread.
#pragma once

#include <string>

class ILangTexts {
public:
    virtual ~ILangTexts() = default;
    // The text of an id; empty when the language has none.
    virtual std::string GetText(int id) const = 0;
};
