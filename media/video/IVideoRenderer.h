// What a player draws its pictures through: one renderer per player, set up
// for a picture size at the first picture and again at each size change.
//
// Display and Release run on the thread that decodes, repaints on the
// host's thread under the decoder's picture lock; a renderer takes no lock
// of its own for drawing beyond what its window needs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// A host's hook into drawing (the shape of the player library's
// DisplayCallBack): stored and never called.
using DisplayHookCallback = void (*)(void* dc, void* user);

class IVideoRenderer {
public:
    virtual ~IVideoRenderer() = default;
    // The host's window: a QWidget* or a native window id.
    virtual void SetWindow(void* window) = 0;
    virtual void UpdateWindowRect() = 0;
    // Sets the renderer up for pictures of width x height; 0 on success.
    virtual int Create(int width, int height) = 0;
    virtual void Release() = 0;
    // Draws one planar YUV 4:2:0 picture of the set-up size; `marker`
    // differs between a new picture (0) and a repaint (1). 0 shown, -1 not.
    virtual int Display(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                        int marker) = 0;
    virtual void SetDisplayCallBack(void* user, DisplayHookCallback callback) = 0;
    // Text lines painted over the picture (UTF-8): line 1 at (x, y),
    // line 2 the verdict line, white when valid, else red. Renderers that
    // paint nothing ignore them.
    virtual void SetOverlayText(const char*, int, int) {}
    virtual void SetVerdictText(const char*, bool) {}
};

// Keeps the size and counts the pictures, draws nothing: the renderer of a
// library without a window system, and of tests.
class CNullRenderer : public IVideoRenderer {
public:
    void SetWindow(void* window) override { m_window = window; }
    void UpdateWindowRect() override {}
    int Create(int width, int height) override
    {
        m_width = width;
        m_height = height;
        ++m_creates;
        return 0;
    }
    void Release() override { ++m_releases; }
    int Display(const uint8_t*, int, const uint8_t*, const uint8_t*, int, int) override
    {
        ++m_displays;
        return 0;
    }
    void SetDisplayCallBack(void*, DisplayHookCallback) override {}

    void* m_window = nullptr;
    int m_width = 0, m_height = 0;
    int m_creates = 0, m_releases = 0, m_displays = 0;
};

// Makes a renderer; `rgb565` selects the 16-bit colour path.
using RendererFactory = std::unique_ptr<IVideoRenderer> (*)(bool rgb565);

// Where a library installs, at load, the factory of the renderers its
// players get. Any thread.
class CRendererSlot {
public:
    // Null restores CNullRenderer.
    void Install(RendererFactory factory) { m_factory = factory; }
    // What the installed factory makes, else a CNullRenderer.
    std::unique_ptr<IVideoRenderer> Create(bool rgb565) const;

private:
    std::atomic<RendererFactory> m_factory{nullptr};
};

// The renderer every new player of the player library gets: the library
// installs its Qt renderer at load; null restores CNullRenderer. `rgb565`
// follows PAVREL_SetDDrawParam.
void SetRendererFactory(RendererFactory factory);
std::unique_ptr<IVideoRenderer> CreateRenderer(bool rgb565);
