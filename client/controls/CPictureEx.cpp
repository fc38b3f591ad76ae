/*
 * Decodes a picture from a file or from memory, composes it in an off-screen image and copies that
 * image to the widget on paint. A load starts by dropping the old content; a GIF with several
 * images becomes a list of separately decoded frames, other data one still picture. The picture
 * does not appear until Draw is called, which renders the still or shows frame 0. From then on
 * each timer tick applies the current frame's disposal, steps the index and shows the next frame,
 * which arms the timer again.
 */
#include "client/controls/CPictureEx.h"

#include "client/controls/ColorRef.h"
#include "client/controls/GifBlocks.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>

namespace {

constexpr int kMinDelay = 5; // hundredths; shorter delays wait 100 ms
constexpr int kShortDelayMs = 100;
constexpr int kDisposeBackground = 2;
constexpr int kDisposePrevious = 3;

} // namespace

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CPictureEx::AdvanceFrame);
}

CPictureEx::~CPictureEx()
{
    Stop();
}

int CPictureEx::LoadFile(const QString& path)
{
    QFile file(path);
    // The size is checked before readAll, so an oversized file is never brought into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return 0;
    const QByteArray data = file.readAll();
    if (data.size() != file.size())
        return 0;
    return LoadData(data);
}

void CPictureEx::Stop()
{
    m_timer.stop();
}

void CPictureEx::UnLoad()
{
    Stop();
    m_picture = QImage();
    m_frames.clear();
    m_offscreen = QImage();
    m_saved = QImage();
    m_size = QSize();
    m_currentFrame = 0;
    m_prepared = false;
    m_isGif = false;
    m_bkColor = 0xFFFFFF;
}

int CPictureEx::LoadData(const QByteArray& data)
{
    // Clearing first means that a failed load leaves nothing loaded, not the previous picture.
    UnLoad();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    bool loaded = false;
    if (IsGifData(bytes, static_cast<size_t>(data.size()))) {
        m_isGif = true;
        loaded = LoadGif(data);
    } else {
        m_picture = QImage::fromData(data);
        loaded = !m_picture.isNull();
        m_size = m_picture.size();
    }
    if (!loaded || !PrepareOffscreen()) {
        UnLoad();
        return 0;
    }
    return 1;
}

bool CPictureEx::LoadGif(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    GifLayout layout;
    if (!ParseGifBlocks(bytes, static_cast<size_t>(data.size()), &layout) || layout.images.empty())
        return false;
    m_size = QSize(layout.screenWidth, layout.screenHeight);
    if (layout.images.size() == 1) {
        m_picture = QImage::fromData(data, "GIF");
        return !m_picture.isNull();
    }
    for (const GifImageBlocks& image : layout.images) {
        const std::string one = BuildSingleImageGif(bytes, layout, image);
        Frame frame;
        // fromRawData does not copy the bytes, so the string has to stay alive until decoding is
        // done.
        frame.image = QImage::fromData(QByteArray::fromRawData(one.data(), static_cast<qsizetype>(one.size())), "GIF")
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // An image that does not decode is dropped and the others still play, so a frame's index
        // can differ from its place in the file.
        if (frame.image.isNull())
            continue;
        frame.x = image.x;
        frame.y = image.y;
        frame.width = image.width;
        frame.height = image.height;
        frame.delay = image.delay;
        frame.disposal = image.disposal;
        m_frames.push_back(std::move(frame));
    }
    return !m_frames.empty();
}

bool CPictureEx::PrepareOffscreen()
{
    if (m_size.width() <= 0 || m_size.height() <= 0)
        return false;
    m_offscreen = QImage(m_size, QImage::Format_ARGB32_Premultiplied);
    if (m_offscreen.isNull())
        return false;
    resize(m_size);
    m_offscreen.fill(QApplication::palette().color(QPalette::Window));
    // Loading resets the colour, so SetBkColor has to be called after a load to have an effect.
    m_bkColor = 0xFFFFFF;
    m_prepared = true;
    return true;
}

int CPictureEx::Draw()
{
    if (!m_prepared)
        return 0;
    if (m_frames.size() > 1) {
        Stop();
        m_currentFrame = 0;
        ShowFrame();
        return 0;
    }
    // With one entry in m_frames, the other images of the GIF failed to decode; m_picture is null
    // then and that frame serves as the still.
    const QImage& still = m_picture.isNull() && !m_frames.empty() ? m_frames.front().image : m_picture;
    if (still.isNull())
        return 0;
    QPainter painter(&m_offscreen);
    painter.drawImage(QRect(QPoint(0, 0), m_size), still);
    painter.end();
    update();
    return 1;
}

int CPictureEx::FrameDurationMs(int index) const
{
    if (index < 0 || index >= GetFrameCount())
        return 0;
    // A frame without a control block (delay -1) stays as long as a short one.
    const int delay = m_frames[static_cast<size_t>(index)].delay;
    // A delay of 5 gives 50 ms, for example, while 4, 0 and -1 all give 100 ms.
    return delay >= kMinDelay ? delay * 10 : kShortDelayMs;
}

void CPictureEx::ShowFrame()
{
    const Frame& frame = m_frames[static_cast<size_t>(m_currentFrame)];
    const QRect area(frame.x, frame.y, frame.width, frame.height);
    // The copy has to be taken before the frame is painted, since ApplyDisposal puts these pixels
    // back when the frame's time is over.
    if (frame.disposal == kDisposePrevious)
        m_saved = m_offscreen.copy(area);
    QPainter painter(&m_offscreen);
    painter.drawImage(area, frame.image);
    painter.end();
    update();
    m_timer.start(FrameDurationMs(m_currentFrame));
}

void CPictureEx::ApplyDisposal(int index)
{
    const Frame& frame = m_frames[static_cast<size_t>(index)];
    const QRect area(frame.x, frame.y, frame.width, frame.height);
    QPainter painter(&m_offscreen);
    if (frame.disposal == kDisposeBackground) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, ColorFromRef(m_bkColor));
    } else if (frame.disposal == kDisposePrevious && !m_saved.isNull()) {
        // Source mode overwrites the pixels, alpha included, instead of blending the saved ones
        // over the frame.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area.topLeft(), m_saved);
    }
}

void CPictureEx::AdvanceFrame()
{
    if (m_frames.empty())
        return;
    // This has to come before the index moves on, as it needs the frame now shown, and before
    // ShowFrame can overwrite m_saved.
    ApplyDisposal(m_currentFrame);
    ++m_currentFrame;
    if (m_currentFrame >= GetFrameCount()) {
        // After the last frame the loop starts again on the background.
        m_currentFrame = 0;
        m_offscreen.fill(ColorFromRef(m_bkColor));
    }
    ShowFrame();
}

void CPictureEx::paintEvent(QPaintEvent*)
{
    if (m_offscreen.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_offscreen);
}
