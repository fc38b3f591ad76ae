// A picture control that shows an image file at its own size and plays an
// animated GIF.
//
// The control is resized to the picture's size (its position kept). A GIF
// with more than one image is split into frames, each with its position,
// delay and disposal method; Draw plays them in a loop on a timer of the
// user-interface thread, painting each frame into an off-screen image that
// the control copies on paint. Loading, releasing and destroying stop the
// animation first. Everything runs on the user-interface thread.
#pragma once

#include "base/WinTypes.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <vector>

class CPictureEx : public QWidget {
    Q_OBJECT
public:
    // Files above this size are refused.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    // Reads the whole file and loads it. 1 on success; 0 when the file
    // cannot be opened or read, is too large, or its data does not load.
    int LoadFile(const QString& path);
    // Loads a picture from memory; 1 on success, 0 otherwise.
    int LoadData(const QByteArray& data);
    // Shows the loaded picture: starts the animation of a GIF with more
    // than one frame (returns 0), else renders the single picture into the
    // off-screen image and repaints (1; 0 when nothing is loaded).
    int Draw();
    // Stops the animation; the last frame drawn stays.
    void Stop();
    // Stops and releases everything loaded.
    void UnLoad();

    bool IsGif() const { return m_isGif; }
    bool IsAnimating() const { return m_timer.isActive(); }
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    int GetCurrentFrame() const { return m_currentFrame; }
    void SetBkColor(COLORREF color) { m_bkColor = color; }
    // The off-screen picture the control shows.
    const QImage& GetOffscreen() const { return m_offscreen; }
    // What the frame timer does: disposes of the current frame and shows
    // the next one (the first again after the last).
    void AdvanceFrame();
    // Milliseconds frame `index` stays on screen.
    int FrameDurationMs(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Frame {
        QImage image;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int delay = -1; // hundredths of a second
        int disposal = 0;
    };

    bool LoadGif(const QByteArray& data);
    bool PrepareOffscreen();
    void ShowFrame();
    void ApplyDisposal(int index);

    QImage m_picture; // a single picture
    std::vector<Frame> m_frames;
    QSize m_size;
    COLORREF m_bkColor = 0xFFFFFF;
    QImage m_offscreen;
    QImage m_saved; // pixels under the current frame (disposal method 3)
    QTimer m_timer;
    int m_currentFrame = 0;
    bool m_prepared = false;
    bool m_isGif = false;
};
