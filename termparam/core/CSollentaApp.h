// The library's process-wide state: its language interface. Created on
// first use and kept for the process's lifetime. User-interface thread only.
#pragma once

#include <string>

class ILanguage;

class CSollentaApp {
public:
    // Loads the texts of the library folder's "808Config/Language/<name>/"
    // (name in the legacy code page, at most 259 characters used). 1 when
    // texts were loaded; 0 for a null name, a path over 260 bytes or a
    // language without texts (every text is then empty).
    int SetLanguage(const char* legacyName);
    // The UTF-8 text of a text id, fetched anew on every call; empty when the
    // language has none.
    std::string Text(int id);

private:
    ILanguage* Language();

    ILanguage* m_language = nullptr;
    bool m_started = false;
};

CSollentaApp& theSollentaApp();
