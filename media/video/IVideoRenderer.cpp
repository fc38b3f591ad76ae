/*
 * Creates renderers through the installed factory; with no factory, or when it returns null, the
 * caller gets a CNullRenderer instead.
 */
#include "media/video/IVideoRenderer.h"

namespace {
CRendererSlot g_playerRenderers;
}

std::unique_ptr<IVideoRenderer> CRendererSlot::Create(bool rgb565) const
{
    // Loaded once, so an Install on another thread cannot change the pointer between test and
    // call.
    if (RendererFactory f = m_factory.load())
        if (auto renderer = f(rgb565))
            return renderer;
    return std::make_unique<CNullRenderer>();
}

void SetRendererFactory(RendererFactory factory)
{
    g_playerRenderers.Install(factory);
}

std::unique_ptr<IVideoRenderer> CreateRenderer(bool rgb565)
{
    return g_playerRenderers.Create(rgb565);
}
