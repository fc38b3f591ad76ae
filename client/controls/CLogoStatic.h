// A logo: one image that the owner loads directly, drawn 50 pixels high
// (width in proportion, at most 160) centred on a background colour.
#pragma once

#include "client/controls/CCxImg.h"

#include <QWidget>

constexpr COLORREF kLogoBackground = 0xE5F0F2;
constexpr int kLogoHeight = 50;
constexpr int kLogoMaxWidth = 160;

class CLogoStatic : public QWidget {
    Q_OBJECT
public:
    explicit CLogoStatic(QWidget* parent = nullptr);

    CCxImg& Logo() { return m_logo; }
    // Sets the background colour (COLORREF) and repaints.
    void SetBkColor(COLORREF color);
    // Once per control, when an image is loaded: the drawn height becomes
    // 50 and the width 50 / image height * image width (truncated), at
    // most 160. Also called by each paint.
    void UpdateLogoSize();
    QSize GetLogoSize() const { return QSize(m_logoWidth, m_logoHeight); }

    void PaintTo(QPainter* painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CCxImg m_logo;
    COLORREF m_bkColor = kLogoBackground;
    int m_logoWidth = 1;
    int m_logoHeight = 1;
    bool m_sizeFixed = false;
};
