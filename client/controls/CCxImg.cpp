/*
 * Turns a picture path into a premultiplied or opaque QImage and paints it, or a part of it,
 * through a QPainter. A load first looks in a table shared by the whole process, where an entry
 * counts only while the file's size and modification time still match, and decodes on a miss. Each
 * object then holds a QImage that shares its pixels with the table entry. The table and the count
 * of live objects have separate locks, and no code here takes both at once.
 */
#include "client/controls/CCxImg.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>

#include <mutex>

namespace {

std::mutex g_liveLock;
int g_liveCount = 0; // guarded by g_liveLock

// Pictures already read, by path: the same skin file is drawn by every
// button and cell of its kind (hundreds at a start), decoded once and
// shared. An entry is used while its file keeps its size and time.
struct LoadedPicture {
    QDateTime modified;
    qint64 size = 0;
    QImage image;
    bool alpha = false;
};
constexpr int kMaxLoadedPictures = 512;
std::mutex g_picturesLock;
QHash<QString, LoadedPicture>& LoadedPictures() // guarded by g_picturesLock
{
    static QHash<QString, LoadedPicture> pictures;
    return pictures;
}

} // namespace

CCxImg::CCxImg()
{
    std::lock_guard<std::mutex> guard(g_liveLock);
    ++g_liveCount;
}

CCxImg::~CCxImg()
{
    Release();
    std::lock_guard<std::mutex> guard(g_liveLock);
    --g_liveCount;
}

int CCxImg::GetLiveCount()
{
    std::lock_guard<std::mutex> guard(g_liveLock);
    return g_liveCount;
}

void CCxImg::Release()
{
    m_image = QImage();
    m_alpha = false;
}

// Converting to ARGB32 first gives plain colour values, so the loop can read any input format as
// QRgb. Example: red 200 at alpha 128 gives 25600 / 255 = 100.
QImage CCxImg::Premultiply(const QImage& image)
{
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    // A null input or a failed allocation ends here; LoadFile takes the null result as a failed
    // load.
    if (out.isNull())
        return out;
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const uint a = qAlpha(in[x]);
            // Each colour value times its alpha, divided by 255, rounded down.
            dst[x] = qRgba(qRed(in[x]) * a / 255, qGreen(in[x]) * a / 255, qBlue(in[x]) * a / 255, a);
        }
    }
    return out;
}

int CCxImg::LoadFile(const QString& path)
{
    Release();
    const QFileInfo file(path);
    if (!file.isFile())
        return 0;
    // Size and time are read before the decoding: if the file is rewritten meanwhile, the entry
    // carries the old values and the next load reads the file again.
    const QDateTime modified = file.lastModified();
    const qint64 size = file.size();
    {
        // The lock covers only the lookup, so a slow decode does not hold up other threads. Two
        // threads that miss on one path both decode it, and the later insert replaces the earlier.
        std::lock_guard<std::mutex> guard(g_picturesLock);
        auto found = LoadedPictures().constFind(path);
        if (found != LoadedPictures().constEnd() && found->modified == modified && found->size == size) {
            m_image = found->image;
            m_alpha = found->alpha;
            return 1;
        }
    }
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QImage loaded = reader.read();
    if (loaded.isNull() || loaded.width() <= 0 || loaded.height() <= 0)
        return 0;
    // The format decides, not the pixels: a picture with an alpha channel is blended even if every
    // pixel is opaque.
    m_alpha = loaded.hasAlphaChannel();
    m_image = m_alpha ? Premultiply(loaded) : loaded.convertToFormat(QImage::Format_RGB32);
    if (m_image.isNull()) {
        Release();
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_picturesLock);
    // A full table is emptied as a whole. Objects that took their image from it keep it, since
    // QImage counts its references.
    if (LoadedPictures().size() >= kMaxLoadedPictures)
        LoadedPictures().clear();
    LoadedPictures().insert(path, LoadedPicture{modified, size, m_image, m_alpha});
    return 1;
}

int CCxImg::Draw(QPainter* painter, int x, int y, int width, int height, const QRect* source) const
{
    if (!IsLoaded())
        return 0;
    // A negative size falls back to the source part's, not the whole picture's: with a 10 x 20
    // source, width -1 draws 10 pixels wide.
    const QRect src = source ? *source : m_image.rect();
    return DrawToRect(painter, QRect(x, y, width < 0 ? src.width() : width, height < 0 ? src.height() : height),
                      source);
}

int CCxImg::DrawToRect(QPainter* painter, const QRect& dest, const QRect* source) const
{
    if (!IsLoaded() || !painter)
        return 0;
    const QRect src = source ? *source : m_image.rect();
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    const QPainter::CompositionMode mode = painter->compositionMode();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Alpha images blend over what lies below; opaque ones are copied.
    painter->setCompositionMode(m_alpha ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    painter->drawImage(dest, m_image, src);
    painter->setCompositionMode(mode);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return 1;
}
