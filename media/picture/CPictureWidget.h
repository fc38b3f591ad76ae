// The child widget a renderer paints its pictures in: it fills the host's
// widget (following its size), paints the picture scaled to fit (black
// before the first one) and the overlay lines over it. Mouse input passes
// through to the host.
//
// The picture and the lines are shared with the renderer (CPictureState);
// the renderer writes them on the thread that decodes, the surface reads
// them on the GUI thread, both under the state's mutex.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <mutex>

// One overlay line: text (at most 511 bytes), position, colour.
struct COverlayLine {
    QString text;
    int x = 20, y = 20;
    bool valid = true; // line 2: white when valid, else red
};

// What the surface paints: the picture and both overlay lines.
struct CPictureState {
    std::mutex mutex;
    QImage image;
    COverlayLine line1;
    COverlayLine line2{QString(), 20, 10, true};
};

class CPictureWidget : public QWidget {
    Q_OBJECT
public:
    CPictureWidget(std::shared_ptr<CPictureState> state, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PaintLines(QPainter& painter);

    std::shared_ptr<CPictureState> m_state;
};
