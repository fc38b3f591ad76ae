#include "client/snapshot/SnapshotPlace.h"

#include "base/AppFolders.h"
#include "base/AtomicFile.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

std::function<void(const std::string&, bool)>& ShowHook()
{
    static std::function<void(const std::string&, bool)> hook;
    return hook;
}

// A copy of from in a temporary file of folder; null when it could not be
// made whole.
std::unique_ptr<QTemporaryFile> CopyInto(const QString& from, const QString& folder)
{
    auto copy = std::make_unique<QTemporaryFile>(folder + "/.snapshot-XXXXXX");
    QFile in(from);
    if (!copy->open() || !in.open(QIODevice::ReadOnly))
        return nullptr;
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty() || copy->write(block) != block.size())
            return nullptr;
    }
    return copy->flush() ? std::move(copy) : nullptr;
}

// Moves from to the first name of wanted, "_2", ... "_999" that no file
// holds, never over a file that is there, whenever it appeared. From
// another file system the picture is copied beside its place first, and
// the copy takes the name. The name taken; empty when none did.
QString MoveToFreeName(const QString& from, const QString& wanted)
{
    const int dot = static_cast<int>(wanted.lastIndexOf('.'));
    std::unique_ptr<QTemporaryFile> copy;
    for (int n = 1; n < 1000;) {
        const QString target = n == 1 ? wanted : wanted.left(dot) + "_" + QString::number(n) + wanted.mid(dot);
        const QByteArray source = QFile::encodeName(copy ? copy->fileName() : from);
        if (RenameNoReplace(source.constData(), QFile::encodeName(target).constData())) {
            if (copy) {
                copy->setAutoRemove(false);
                QFile::remove(from);
            }
            return target;
        }
        if (errno == EEXIST) {
            ++n;
            continue;
        }
        if (errno != EXDEV || copy || !(copy = CopyInto(from, QFileInfo(wanted).absolutePath())))
            break;
    }
    return {};
}

} // namespace

SnapshotName MakeSnapshotName(CVMgrDevice& devices, const std::string& captureFolder, int deviceId, int channel,
                              bool downloaded, const SYSTEMTIME& time)
{
    // Built whole, however long the capture folder and the names are: a
    // path the file system cannot hold is refused when the picture is
    // placed, never cut here into another folder.
    CVDvsDevice* device = devices.FindDevice(deviceId);
    char day[16];
    snprintf(day, sizeof(day), "%04d-%02d-%02d/", time.wYear % 10000, time.wMonth % 100, time.wDay % 100);
    SnapshotName result;
    if (device)
        result.folder =
            captureFolder + CleanPathComponent(device->GetName() + "(" + device->GetIdno() + ")") + "/" + day;
    else
        result.folder = captureFolder + std::to_string(deviceId) + "/" + day;
    // The channel's name is cleaned alone, so the stamp and the extension
    // after it stay whole (a device the model lacks has none).
    const std::string channelName = device ? device->GetChannelName(channel) : std::string();
    char stamp[32];
    snprintf(stamp, sizeof(stamp), "-%04d%02d%02d-%02d%02d%02d", time.wYear % 10000, time.wMonth % 100, time.wDay % 100,
             time.wHour % 100, time.wMinute % 100, time.wSecond % 100);
    result.file = result.folder + (channelName.empty() ? std::string() : CleanPathComponent(channelName)) + stamp +
                  (downloaded ? ".JPG" : ".BMP");
    return result;
}

std::string MakeSnapshotSaveName(const std::string& deviceName, const std::string& channelName, const SYSTEMTIME& time)
{
    char stamp[48];
    snprintf(stamp, sizeof(stamp), "___%04d-%02d-%02d %02d-%02d-%02d.jpg", time.wYear % 10000, time.wMonth % 100,
             time.wDay % 100, time.wHour % 100, time.wMinute % 100, time.wSecond % 100);
    return CleanPathComponent(deviceName + "_" + channelName) + stamp;
}

std::string PlaceSnapshot(CVMgrDevice& devices, const std::string& source, const std::string& captureFolder,
                          int deviceId, int channel, bool downloaded, const SYSTEMTIME& time, LocalPathFit* fit)
{
    const SnapshotName place = MakeSnapshotName(devices, captureFolder, deviceId, channel, downloaded, time);
    // Room for a "_999" a second picture of the same second may take.
    const LocalPathFit placeFit = CheckLocalPath(place.file + "_999");
    if (fit)
        *fit = placeFit;
    if (placeFit != LocalPathFit::Fits || !QDir().mkpath(QString::fromStdString(place.folder)))
        return {};
    return MoveToFreeName(QString::fromStdString(source), QString::fromStdString(place.file)).toStdString();
}

void SetShowFileInFolderHook(std::function<void(const std::string& path, bool folder)> hook)
{
    ShowHook() = std::move(hook);
}

void ShowFileInFolder(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    const bool folder = QFileInfo(file).isDir();
    if (ShowHook()) {
        ShowHook()(path, folder);
        return;
    }
    if (!folder) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
            message << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
            if (bus.send(message))
                return;
        }
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder ? file : QFileInfo(file).absolutePath()));
}
