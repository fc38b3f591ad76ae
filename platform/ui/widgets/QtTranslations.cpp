/*
 * Switches Qt's default locale and translators to a named language. A call removes the translators
 * of the call before, sets the locale and, for a language with a Qt locale here, loads its
 * catalogue and puts a second translator in front that asks g_ownTexts. That function is read at
 * each lookup, so SetQtOwnTexts may run before or after the installation.
 */
#include "platform/ui/widgets/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTranslator>

#include <utility>

namespace {

// The Qt locale of a language name of the language files, empty for none.
QString QtLocaleOf(const std::string& languageName)
{
    if (languageName == "chinese")
        return QStringLiteral("zh_CN");
    return QString();
}

QPointer<QTranslator> g_installed;
QPointer<QTranslator> g_own;
std::function<QString(const char*, const char*)> g_ownTexts; // user-interface thread only

// The texts of SetQtOwnTexts, asked before Qt's catalogue.
class COwnTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        return g_ownTexts && context && sourceText ? g_ownTexts(context, sourceText) : QString();
    }
    bool isEmpty() const override { return !g_ownTexts; }
};

} // namespace

void SetQtOwnTexts(std::function<QString(const char* context, const char* source)> texts)
{
    g_ownTexts = std::move(texts);
}

bool InstallQtTranslations(const std::string& languageName, const std::string& folder)
{
    if (!QCoreApplication::instance())
        return false;
    // Both go before the load can fail, so a call that returns false further down leaves neither
    // installed.
    for (QPointer<QTranslator>* installed : {&g_own, &g_installed}) {
        if (*installed) {
            QCoreApplication::removeTranslator(*installed);
            delete installed->data();
        }
    }
    const QString locale = QtLocaleOf(languageName);
    // Stays changed when the load below fails: "chinese" without its catalogue returns false, yet
    // the default locale is zh_CN.
    QLocale::setDefault(locale.isEmpty() ? QLocale::system() : QLocale(locale));
    if (locale.isEmpty())
        return false;
    const QString path =
        folder.empty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : QString::fromStdString(folder);
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt_<locale>" gathers the catalogues of Qt's modules (base, multimedia, ...).
    if (!translator->load(QStringLiteral("qt_") + locale, path)) {
        // Not in g_installed yet, so nothing else would delete it before the application goes.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_installed = translator;
    // Installed last: asked first.
    g_own = new COwnTexts(QCoreApplication::instance());
    QCoreApplication::installTranslator(g_own);
    return true;
}
