/*
 * Paints a loaded image over the whole control and then calls the overlay hook, or fills the
 * control with one colour when no image is loaded.
 */
#include "client/controls/CStPicture.h"

#include "client/controls/ColorRef.h"

#include <QPainter>

CStPicture::CStPicture(QWidget* parent) : QWidget(parent) {}

int CStPicture::SetImage(const QString& file)
{
    const int loaded = m_image.LoadFile(file);
    update();
    return loaded;
}

void CStPicture::DrawOverlay(QPainter*, int, int, int, int) {}

void CStPicture::PaintTo(QPainter* painter)
{
    const QRect client(0, 0, width(), height());
    if (!m_image.IsLoaded()) {
        // Returns before the overlay, so derived pictures draw nothing of their own without an
        // image.
        painter->fillRect(client, ColorFromRef(kEmptyPictureColor));
        return;
    }
    m_image.DrawToRect(painter, client);
    DrawOverlay(painter, 0, 0, width(), height());
}

void CStPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintTo(&painter);
}
