// What loading and unloading libQuillan.so does: the log opens as
// "Quillan", the colour tables and xvidcore are set up once, and sound goes
// to Qt Multimedia unless QUILLAN_AUDIO=null keeps it silent.
#include "AudioDevice.h"
#include "AudioQt.h"
#include "CLogFile.h"
#include "CXvidEncoder.h"
#include "QuillanUtil.h"
#include "YuvConvert.h"

#include <cstdlib>
#include <cstring>

namespace {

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
