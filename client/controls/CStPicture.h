// A picture static: one theme image stretched over the control, with an
// overlay that derived pictures draw on top. Without an image the control
// is filled with COLORREF 0xFFDBBF (a light blue).
#pragma once

#include "client/controls/CCxImg.h"

#include <QWidget>

constexpr COLORREF kEmptyPictureColor = 0xFFDBBF;

class CStPicture : public QWidget {
    Q_OBJECT
public:
    explicit CStPicture(QWidget* parent = nullptr);

    // Loads the file and repaints; 1 when it loaded, 0 otherwise (the
    // control then shows the empty colour).
    int SetImage(const QString& file);
    int GetImageWidth() const { return m_image.GetWidth(); }
    int GetImageHeight() const { return m_image.GetHeight(); }
    CCxImg& Image() { return m_image; }

    // Paints the control over (0, 0, width, height) into any painter.
    void PaintTo(QPainter* painter);

protected:
    // Called after the image is painted, with the client rectangle.
    virtual void DrawOverlay(QPainter* painter, int left, int top, int right, int bottom);
    void paintEvent(QPaintEvent* event) override;

private:
    CCxImg m_image;
};
