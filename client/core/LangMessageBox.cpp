#include "LangMessageBox.h"

#include "LangTexts.h"
#include "MessageBoxService.h"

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
