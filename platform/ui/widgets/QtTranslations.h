// Qt's own texts (the standard buttons of message boxes, the file and print
// dialogs) in the language the program shows.
#pragma once

#include <string>

// Loads Qt's translations for the language name of the program's language
// files ("chinese", "english"): Qt's catalogue of that language from the
// folder (Qt's translations folder when empty), installed on the running
// application. English needs none (Qt's texts are English). False, and
// nothing installed, for a language without a catalogue or when the file is
// absent: Qt's dialogs then stay English. A second call replaces the first.
bool InstallQtTranslations(const std::string& languageName, const std::string& folder = std::string());
