/*
 * Keeps one folder per purpose, plus the latest of all as fallback, in a single process-wide
 * record that the three functions share.
 */
#include "platform/ui/LastFolder.h"

#include <QFileInfo>

#include <map>
#include <string>

namespace {

struct Folders {
    std::map<std::string, QString> byPurpose;
    QString last;
};

Folders& TheFolders()
{
    static Folders folders;
    return folders;
}

} // namespace

QString LastFolder(const char* purpose)
{
    const Folders& folders = TheFolders();
    // A null purpose shares the entry of the empty text.
    const auto found = folders.byPurpose.find(purpose ? purpose : "");
    return found != folders.byPurpose.end() ? found->second : folders.last;
}

void RememberFolder(const char* purpose, const QString& chosen, bool isFolder)
{
    if (chosen.isEmpty())
        return;
    // For /a/b, absolutePath would give the parent /a, so a chosen folder takes absoluteFilePath
    // instead.
    const QString folder = isFolder ? QFileInfo(chosen).absoluteFilePath() : QFileInfo(chosen).absolutePath();
    Folders& folders = TheFolders();
    folders.byPurpose[purpose ? purpose : ""] = folder;
    folders.last = folder;
}

void ForgetFolders()
{
    TheFolders() = Folders();
}
