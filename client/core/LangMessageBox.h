// Language texts as UI texts, and the message boxes that take a text id.
// The boxes go through the message-box service (MessageBoxService.h), so
// tests answer them. User-interface thread.
#pragma once

#include <QString>

class QWidget;

// The language text of an id as a UI text (empty when there is none).
QString LangText(int id);

// OK box with the language text; returns IDOK.
int ShowLangMessage(int id, QWidget* parent = nullptr);
// The same notice shown without waiting for it to be closed (for handlers
// of pushed events: nothing waits behind it).
void ShowLangNotice(int id, QWidget* parent = nullptr);
// OK and Cancel; IDOK or IDCANCEL.
int AskLangOkCancel(int id, QWidget* parent = nullptr);
// Yes, No and Cancel; IDYES, IDNO or IDCANCEL.
int AskLangYesNoCancel(int id, QWidget* parent = nullptr);
// The buttons of the message boxes (OK, Cancel, Yes, No) read the
// language's own words, looked up when a box is made.
void InstallLangButtonTexts();
// The boxes are titled with the program's name in the operator's language
// (the title file's TITLE_NAME, else text 10005), as the main window is,
// looked up when a box is made.
void InstallLangBoxTitle();
// That name.
QString ProgramTitle();
// The same with a ready text.
int ShowMessage(const QString& text, QWidget* parent = nullptr);
int AskOkCancel(const QString& text, QWidget* parent = nullptr);
