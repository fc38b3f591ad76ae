/*
 * Turns language texts into QString and shows them through the message-box service. The question
 * and notice functions fetch their text once, when called. The two Install functions instead
 * register a function with the service, which fetches the words on each call.
 */
#include "client/core/LangMessageBox.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "platform/ui/widgets/MessageBoxService.h"

QString LangText(int id)
{
    return QString::fromStdString(GetLangText(id));
}

int ShowLangMessage(int id, QWidget* parent)
{
    return ShowMessage(LangText(id), parent);
}

void ShowLangNotice(int id, QWidget* parent)
{
    UiMessageBoxAsync(parent, LangText(id), MessageButtons::Ok, nullptr);
}

void InstallLangButtonTexts()
{
    SetMessageBoxButtonTexts([](MessageButtonWord word) {
        // The value of word indexes both arrays, so their order has to follow MessageButtonWord.
        static const int kIds[] = {10001, 10003, 39820, 39821}; // OK, Cancel, Yes, No
        static const char* const kQtWords[] = {"OK", "Cancel", "Yes", "No"};
        const int index = static_cast<int>(word);
        // An empty result leaves the button to Qt: "Cancel" equals Qt's word and gives empty,
        // while a translated word is returned as it is.
        const QString text = LangText(kIds[index]);
        // Qt's own word keeps Qt's text, with its shortcut.
        return text == QLatin1String(kQtWords[index]) ? QString() : text;
    });
}

QString ProgramTitle()
{
    const QString named = QString::fromStdString(theApp.ReadTitleText("TITLE_NAME"));
    return named.isEmpty() ? LangText(10005) : named;
}

void InstallLangBoxTitle()
{
    SetMessageBoxTitle(ProgramTitle);
}

int AskLangOkCancel(int id, QWidget* parent)
{
    return AskOkCancel(LangText(id), parent);
}

int AskLangYesNoCancel(int id, QWidget* parent)
{
    return UiMessageBox(parent, LangText(id), MessageButtons::YesNoCancel);
}

int ShowMessage(const QString& text, QWidget* parent)
{
    return UiMessageBox(parent, text, MessageButtons::Ok);
}

int AskOkCancel(const QString& text, QWidget* parent)
{
    return UiMessageBox(parent, text, MessageButtons::OkCancel);
}
