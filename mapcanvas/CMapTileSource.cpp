/*
 * Serves raster map tiles by zoom, x and y, looking first in memory, then in a folder on disk,
 * then on the network. A request never waits: when a download is needed the caller gets a null
 * image, and TileArrived tells it later to ask again. Downloads in progress and recent failures
 * are kept under the tile's key, so that repeated paints do not repeat requests.
 */
#include "mapcanvas/CMapTileSource.h"

#include "mapcanvas/MapGeo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

namespace {

// Tiles bigger than this are no tiles.
constexpr qint64 kMaxTileBytes = 4 * 1024 * 1024;
constexpr int kRequestTimeoutMs = 10000;

} // namespace

CMapTileSource::CMapTileSource(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Each image is inserted at the default cost of 1, so this is a count of tiles, not bytes.
    m_memory.setMaxCost(768);
}

CMapTileSource::~CMapTileSource() = default;

void CMapTileSource::SetTemplate(const std::string& urlTemplate)
{
    if (urlTemplate == m_template)
        return;
    m_template = urlTemplate;
    m_memory.clear();
    m_failedAtMs.clear();
    // The sub-folder's name derives from the template, so it is worked out again for the new one.
    SetCacheFolder(m_cacheFolder);
}

void CMapTileSource::SetCacheFolder(const QString& folder)
{
    m_cacheFolder = folder;
    m_templateFolder.clear();
    if (folder.isEmpty() || m_template.empty())
        return;
    // One sub-folder per template, so that two sources never mix tiles.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(m_template), QCryptographicHash::Sha1).toHex().left(12);
    m_templateFolder = QDir(folder).filePath(QString::fromLatin1(hash));
}

QString CMapTileSource::CacheFile(int zoom, int x, int y) const
{
    if (m_templateFolder.isEmpty())
        return {};
    return QStringLiteral("%1/%2/%3/%4.png").arg(m_templateFolder).arg(zoom).arg(x).arg(y);
}

QImage CMapTileSource::Tile(int zoom, int x, int y)
{
    if (m_template.empty())
        return {};
    const quint64 key = Key(zoom, x, y);
    if (QImage* image = m_memory.object(key))
        return *image;
    const QString file = CacheFile(zoom, x, y);
    if (!file.isEmpty()) {
        QFileInfo info(file);
        // A file past its age is passed over here and replaced once a new download succeeds.
        if (info.exists() && info.lastModified().secsTo(QDateTime::currentDateTime()) < kCacheDays * 86400LL) {
            QImage image(file);
            if (!image.isNull()) {
                m_memory.insert(key, new QImage(image));
                return image;
            }
        }
    }
    if (m_pending.contains(key))
        return {};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto failed = m_failedAtMs.find(key);
    // A tile that failed stays null until kRetryMs has passed; without this every repaint would
    // request it again.
    if (failed != m_failedAtMs.end() && now - failed.value() < kRetryMs)
        return {};
    const std::string url = mapgeo::TileUrl(m_template, zoom, x, y);
    if (url.empty())
        return {};
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setTransferTimeout(kRequestTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    ++m_requests;
    m_pending.insert(key, now);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, key, zoom, x, y] { Finished(reply, key, zoom, x, y); });
    return {};
}

void CMapTileSource::Finished(QNetworkReply* reply, quint64 key, int zoom, int x, int y)
{
    reply->deleteLater();
    m_pending.remove(key);
    QByteArray bytes;
    // An oversized reply leaves bytes empty and so counts as a failure below, like a network error
    // or data that does not decode.
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= kMaxTileBytes)
        bytes = reply->read(kMaxTileBytes);
    QImage image;
    if (!bytes.isEmpty())
        image.loadFromData(bytes);
    if (image.isNull()) {
        ++m_failures;
        m_failedAtMs.insert(key, QDateTime::currentMSecsSinceEpoch());
        return;
    }
    m_failedAtMs.remove(key);
    // The cache owns and may evict what it holds, hence a heap copy.
    m_memory.insert(key, new QImage(image));
    const QString file = CacheFile(zoom, x, y);
    if (!file.isEmpty() && QDir().mkpath(QFileInfo(file).path())) {
        // QSaveFile replaces the target only on commit, so a failed write leaves no partial tile.
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
            out.commit();
    }
    emit TileArrived();
}
