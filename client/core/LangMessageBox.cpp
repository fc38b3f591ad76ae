#include "LangMessageBox.h"

#include "LangTexts.h"
#include "MessageBoxService.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstring>

namespace {

// The platform theme names the standard buttons through the translators
// (context "QPlatformTheme"); this one answers with the language texts,
// read when a button is made, so a language loaded later applies too.
class CLangButtonTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        static const struct {
            const char* source;
            int id;
        } kButtons[] = {{"OK", 10001}, {"Cancel", 10003}, {"&Yes", 39820}, {"&No", 39821}, {"Close", 39713}};
        if (!context || !source || std::strcmp(context, "QPlatformTheme") != 0)
            return {};
        for (const auto& button : kButtons) {
            if (std::strcmp(source, button.source) != 0)
                continue;
            const QString text = LangText(button.id);
            // The same word keeps Qt's own text, with its shortcut.
            if (text.isEmpty() || text == QString::fromLatin1(source).remove(QLatin1Char('&')))
                return {};
            return text;
        }
        return {};
    }
};

} // namespace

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
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    QCoreApplication::installTranslator(new CLangButtonTranslator(QCoreApplication::instance()));
    installed = true;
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
