#include "IVideoRenderer.h"

#include <atomic>

namespace {
std::atomic<RendererFactory> g_factory{nullptr};
}

void SetRendererFactory(RendererFactory factory)
{
    g_factory = factory;
}

std::unique_ptr<IVideoRenderer> CreateRenderer(bool rgb565)
{
    if (RendererFactory f = g_factory.load())
        if (auto renderer = f(rgb565))
            return renderer;
    return std::make_unique<CNullRenderer>();
}
