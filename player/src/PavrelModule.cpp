// Installs the library's Qt renderer and Qt Multimedia sound devices when
// the library is loaded. PAVREL_AUDIO=null keeps the silent output and the
// fake capture (machines whose sound devices must not be touched).
#include "AudioDevice.h"
#include "AudioQt.h"
#include "CQtRenderer.h"
#include "IVideoRenderer.h"

#include <cstdlib>
#include <cstring>

namespace {

std::unique_ptr<IVideoRenderer> MakeQtRenderer(bool rgb565)
{
    return std::make_unique<CQtRenderer>(rgb565);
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
