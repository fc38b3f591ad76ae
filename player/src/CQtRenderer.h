// The renderer of the library: converts each picture with the library's
// colour tables (24-bit path, or RGB 5-6-5 when the host asked for 16-bit
// drawing) into an image and paints it, scaled, into the host's window:
// a child widget of a QWidget*, or a child window of a native window id.
//
// Pictures are converted on the decoding thread; painting happens on the
// GUI thread, which only reads the shared image under its lock.
#pragma once

#include "IVideoRenderer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <mutex>

struct CSharedPicture {
    std::mutex mutex;
    QImage image;
};

class CVideoSurface : public QWidget {
    Q_OBJECT
public:
    CVideoSurface(std::shared_ptr<CSharedPicture> picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<CSharedPicture> m_picture;
};

class CQtRenderer : public IVideoRenderer {
public:
    explicit CQtRenderer(bool rgb565);
    ~CQtRenderer() override;
    void SetWindow(void* window) override;
    void UpdateWindowRect() override;
    int Create(int width, int height) override;
    void Release() override;
    int Display(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int marker) override;
    void SetDisplayCallBack(void* user, DisplayCallBack callback) override;

    // For tests: how often the display was set up, and the current image.
    int CreateCount() const { return m_creates; }
    QImage Snapshot();

private:
    void Attach(void* window); // GUI thread
    void RequestPaint();

    bool m_rgb565;
    std::shared_ptr<CSharedPicture> m_picture = std::make_shared<CSharedPicture>();
    QPointer<QObject> m_surface; // a CVideoSurface or a child window (m_picture->mutex)
    int m_width = 0, m_height = 0;
    int m_creates = 0;
    void* m_displayUser = nullptr;
    DisplayCallBack m_displayCallback = nullptr;
};
