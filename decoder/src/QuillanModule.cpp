// What loading and unloading libQuillan.so does: the log opens as
// "Quillan", the colour tables and xvidcore are set up once, channels paint
// through the widget renderer of media/picture, and sound goes to Qt
// Multimedia unless QUILLAN_AUDIO=null keeps it silent.
#include "decoder/src/CLogFile.h"
#include "decoder/src/CMultiPlayer.h"
#include "decoder/src/CXvidEncoder.h"
#include "decoder/src/QuillanUtil.h"
#include "media/picture/CPictureRenderer.h"
#include "media/video/YuvConvert.h"
#include "player/src/AudioDevice.h"
#include "player/src/AudioQt.h"

#include <cstdlib>
#include <cstring>

namespace {

std::unique_ptr<IVideoRenderer> MakeWidgetRenderer(bool rgb565)
{
    return std::make_unique<CPictureRenderer>(rgb565, PictureHost::BoundWidget);
}

struct CQuillanModule {
    CQuillanModule()
    {
        CLogFile* log = CLogFile::GetInstance();
        log->SetLevel(0);
        log->SetName("Quillan");
        log->Write(0, "Quillan Initialize");
        YuvConvert::Yuv24Tables();
        YuvConvert::Rgb565Tables();
        CXvidEncoder::GlobalInit();
        SetChannelRendererFactory(&MakeWidgetRenderer);
        const char* audio = std::getenv("QUILLAN_AUDIO");
        if (!audio || std::strcmp(audio, "null") != 0)
            SetAudioBackends(&CreateAudioOutQt, nullptr);
    }
    ~CQuillanModule()
    {
        CLogFile::GetInstance()->Write(0, "Quillan UnInitialize");
        CLogFile::Release();
    }
};

const CQuillanModule g_module;

} // namespace
