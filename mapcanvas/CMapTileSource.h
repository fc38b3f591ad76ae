// Raster tiles of the map canvas from an XYZ address template, kept in a
// disk cache (a folder, normally the data folder's "MapTiles/") for seven
// days and in memory. A tile not at hand is fetched once in the background;
// the canvas asks again when TileArrived fires. A source that fails is asked
// again at the earliest after a pause, so a broken or missing source costs
// no request storm; meanwhile the canvas draws its grid there.
//
// User-interface thread only (Qt Network on the owner's event loop).
#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

class CMapTileSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kCacheDays = 7;

    explicit CMapTileSource(QObject* parent = nullptr);
    ~CMapTileSource() override;

    // The address template ({z}, {x}, {y}); empty: no source (the grid).
    void SetTemplate(const std::string& urlTemplate);
    const std::string& Template() const { return m_template; }
    bool HasSource() const { return !m_template.empty(); }
    // The cache folder; empty keeps tiles in memory only.
    void SetCacheFolder(const QString& folder);

    // The tile when it is in memory or fresh on disk; otherwise a null
    // image, and the tile is requested unless a request is running or the
    // source failed a short while ago.
    QImage Tile(int zoom, int x, int y);
    // The file a tile is cached in (empty without a cache folder).
    QString CacheFile(int zoom, int x, int y) const;
    // Requests sent since the start (tests count them).
    int RequestCount() const { return m_requests; }
    int FailureCount() const { return m_failures; }

signals:
    void TileArrived();

private:
    static quint64 Key(int zoom, int x, int y) { return (quint64(zoom) << 48) | (quint64(x) << 24) | quint64(y); }
    void Finished(QNetworkReply* reply, quint64 key, int zoom, int x, int y);

    std::string m_template;
    QString m_cacheFolder;
    QString m_templateFolder; // cache folder + a short hash of the template
    QNetworkAccessManager* m_network = nullptr;
    QCache<quint64, QImage> m_memory;
    QHash<quint64, qint64> m_pending;    // key -> 1 while a request runs
    QHash<quint64, qint64> m_failedAtMs; // key -> when it last failed
    int m_requests = 0;
    int m_failures = 0;
    // Milliseconds a failed tile waits before it is asked again.
    static constexpr int kRetryMs = 15000;
};
