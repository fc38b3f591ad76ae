// Qt's own texts (the standard buttons of message boxes, the file and print
// dialogs) in the language the program shows.
#pragma once

#include <QString>

#include <functional>
#include <string>

// Loads Qt's translations for the language name of the program's language
// files ("chinese", "english"): Qt's catalogue of that language from the
// folder (Qt's translations folder when empty), installed on the running
// application. English needs none (Qt's texts are English). False, and
// nothing installed, for a language without a catalogue or when the file is
// absent: Qt's dialogs then stay English. A second call replaces the first.
// The language's locale becomes the default one (dates and numbers Qt
// writes, as the file dialog's dates); English keeps the system's.
bool InstallQtTranslations(const std::string& languageName, const std::string& folder = std::string());

// Qt's texts its catalogue lacks (Qt's file dialog names a folder's type
// "Folder" whatever the language): `texts` names them by Qt's context and
// source text; an empty text leaves Qt's. Asked before Qt's catalogue,
// while one is installed. Null: none.
void SetQtOwnTexts(std::function<QString(const char* context, const char* source)> texts);
