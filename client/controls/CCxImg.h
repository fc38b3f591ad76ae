// An image file of the current theme, held as a premultiplied-alpha QImage
// and drawn stretched with its per-pixel alpha.
//
// Loading reads any format Qt's image readers know (PNG, JPEG, BMP, GIF's
// first frame, ...). An image with an alpha channel is kept as
// Format_ARGB32_Premultiplied, each colour value multiplied by its alpha
// and divided by 255, rounding down; an image without one is kept as
// Format_RGB32. A file that does not load, or that decodes to an empty
// image (width or height 0), leaves the object empty.
//
// Drawing happens on the user-interface thread into any QPainter (a
// widget, a memory QImage). The painter's smooth-pixmap hint is switched off
// for the call and restored after it, so stretched images keep hard pixel
// edges.
//
// Threads: the live count is guarded by a process-wide lock; everything
// else is used by one thread at a time.
#pragma once

#include "base/WinTypes.h"

#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

class CCxImg {
public:
    CCxImg();
    virtual ~CCxImg();
    CCxImg(const CCxImg&) = delete;
    CCxImg& operator=(const CCxImg&) = delete;

    // 1 when the file was loaded, 0 otherwise; the previous image is
    // released first in any case.
    int LoadFile(const QString& path);
    // Releases the image.
    void Release();
    bool IsLoaded() const { return !m_image.isNull(); }

    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    // The loaded file had an alpha channel.
    bool HasAlpha() const { return m_alpha; }
    const QImage& GetImage() const { return m_image; }

    // Draws the image, or the source part of it, into (x, y, width,
    // height); a negative width or height stands for the image's own.
    // 1 when drawn, 0 when no image is loaded or the painter is null.
    int Draw(QPainter* painter, int x, int y, int width = -1, int height = -1, const QRect* source = nullptr) const;
    // The same stretched into the destination rectangle.
    int DrawToRect(QPainter* painter, const QRect& dest, const QRect* source = nullptr) const;

    // Number of image objects alive in the process.
    static int GetLiveCount();

    // Premultiplies an ARGB32 image the way LoadFile does (floor of
    // c * a / 255); returns a Format_ARGB32_Premultiplied image.
    static QImage Premultiply(const QImage& image);

private:
    QImage m_image;
    bool m_alpha = false;
};
