// Writes the sample recording the build leaves beside the programs:
// MakeSampleRecording <path> [seconds]. 352 x 288 at 25 fps with a tone.
#include "decoder/testrec/TestRecording.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: MakeSampleRecording <path> [seconds]\n");
        return 2;
    }
    TestRecordingOptions options;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    options.frames = (seconds > 0 && seconds <= 600 ? seconds : 10) * 25;
    if (!WriteTestRecording(argv[1], options)) {
        std::fprintf(stderr, "MakeSampleRecording: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
