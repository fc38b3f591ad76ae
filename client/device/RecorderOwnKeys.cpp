/*
 * Strips a configuration file in place by loading, removing and saving, and words the sentence
 * that lists the keys.
 */
#include "client/device/RecorderOwnKeys.h"

#include "client/core/LangMessageBox.h"
#include "platform/kestral/Kestral.h"
#include "platform/kestral/MdvrConfig.h"

namespace {

constexpr int kListJoin = 91001;

} // namespace

OwnKeysResult LeaveOutDeviceOwnKeys(const std::string& path, std::string* error)
{
    CMdvrConfig config;
    if (!config.Load(path, error))
        return OwnKeysResult::Unreadable;
    config.RemoveDeviceOwnKeys();
    // Nothing was written yet, so the file on disk still holds what was loaded.
    if (config.Empty())
        return OwnKeysResult::NothingLeft;
    if (!config.Save(path)) {
        if (error)
            *error = path;
        return OwnKeysResult::Unwritable;
    }
    return OwnKeysResult::Ready;
}

QString KeptOwnKeysText(int textId)
{
    QString names;
    for (const MdvrOwnKey& own : kMdvrDeviceOwnKeys) {
        const QString name = QString::fromStdString(KestralText(own.textId, own.fallback));
        // Joins from the left, so a text with two places serves a list of any length: a, b, c
        // become join(join(a, b), c).
        names = names.isEmpty() ? name : LangText(kListJoin).arg(names, name);
    }
    return LangText(textId).arg(names);
}
