// Installs the library's Qt renderer (media/picture) and Qt Multimedia sound devices when
// the library is loaded. PAVREL_AUDIO=null keeps the silent output and the
// fake capture (machines whose sound devices must not be touched).
#include "media/picture/CPictureRenderer.h"
#include "media/video/IVideoRenderer.h"
#include "player/src/AudioDevice.h"
#include "player/src/AudioQt.h"

#include <cstdlib>
#include <cstring>

namespace {

std::unique_ptr<IVideoRenderer> MakeQtRenderer(bool rgb565)
{
    return std::make_unique<CPictureRenderer>(rgb565, PictureHost::WidgetOrNativeWindow);
}

struct CPavrelModule {
    CPavrelModule()
    {
        SetRendererFactory(&MakeQtRenderer);
        const char* audio = std::getenv("PAVREL_AUDIO");
        if (!audio || std::strcmp(audio, "null") != 0)
            SetAudioBackends(&CreateAudioOutQt, &CreateAudioInQt);
    }
};

const CPavrelModule g_module;

} // namespace
