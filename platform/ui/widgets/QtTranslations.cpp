#include "platform/ui/widgets/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QString>
#include <QTranslator>

namespace {

// The Qt locale of a language name of the language files, empty for none.
QString QtLocaleOf(const std::string& languageName)
{
    if (languageName == "chinese")
        return QStringLiteral("zh_CN");
    return QString();
}

QPointer<QTranslator> g_installed;

} // namespace

bool InstallQtTranslations(const std::string& languageName, const std::string& folder)
{
    if (!QCoreApplication::instance())
        return false;
    if (g_installed) {
        QCoreApplication::removeTranslator(g_installed);
        delete g_installed;
    }
    const QString locale = QtLocaleOf(languageName);
    if (locale.isEmpty())
        return false;
    const QString path =
        folder.empty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : QString::fromStdString(folder);
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt_<locale>" gathers the catalogues of Qt's modules (base, multimedia, ...).
    if (!translator->load(QStringLiteral("qt_") + locale, path)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_installed = translator;
    return true;
}
