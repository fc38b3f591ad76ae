// Fuzz entry of the AVI reader, Tavrino's AR_ calls over it and the
// picture-size reader. The first input byte picks what the rest is:
//   0 mod 4: a file as found on disk, read every way the readers offer.
//   2 mod 4: an H.264 access unit for the picture-size reader.
//   odd:     frames for our writer (stream, key, time step, length, data
//            ...) and a cut. The file the writer finishes reads back
//            exactly; the file as it was on disk before the writer
//            finished (a crash then), cut at any byte, gives back every
//            frame written wholly before the cut and nothing else.
// A broken rule aborts, so the fuzzer reports it like a crash.
#include "platform/tavrino/Tavrino.h"
#include "platform/testmedia/FuzzScratch.h"
#include "platform/vidrane/H264Sps.h"
#include "platform/vidrane/Vidrane.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string ScratchPath()
{
    static const std::string path = FuzzScratchPath("avi", ".avi");
    return path;
}

struct Frame {
    int type;
    int key;
    uint64_t timeUs;
    std::vector<uint8_t> data;
};

std::vector<Frame> ReadAll(VDR_HANDLE reader)
{
    std::vector<Frame> out;
    std::vector<uint8_t> buffer(1 << 16);
    int type = 0, key = 0;
    uint64_t time = 0;
    int n;
    while ((n = VDR_ReadFrame(reader, buffer.data(), int(buffer.size()), &type, &key, &time)) > 0) {
        FuzzCheck(n <= int(buffer.size()), "a frame fits the buffer it was read into");
        out.push_back({type, key, time, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
    }
    return out;
}

void ReadEveryWay(const std::string& path, size_t fileSize)
{
    if (VDR_HANDLE reader = VDR_CreateReader(path.c_str())) {
        size_t bytes = 0;
        for (const Frame& f : ReadAll(reader)) {
            FuzzCheck(f.type >= 0 && f.type <= 2, "a frame type is one of three");
            bytes += f.data.size();
        }
        FuzzCheck(bytes <= fileSize, "no frame comes from nowhere");
        std::vector<uint8_t> buffer(1 << 16);
        int type = 0, key = 0;
        uint64_t time = 0;
        for (int i = 0; i < 4 && VDR_BackwardIFrame(reader, buffer.data(), int(buffer.size()), &type, &key, &time) > 0;
             ++i)
            FuzzCheck(type == 0 && key == 1, "a backward read gives video key frames");
        uint64_t found = 0;
        VDR_SeekFrame(reader, 40000, 0, &found);
        VDR_ReadFrame(reader, buffer.data(), 7, &type, &key, &time);
        FuzzCheck(VDR_GetDuration(reader) >= 0, "a duration is not negative");
        uint8_t info[184], extra[288];
        VDR_ReadFileInfo(reader, info, extra);
        VDR_SeekStart(reader);
        VDR_DestroyReader(reader);
    }
    if (AR_HANDLE file = AR_OpenFile(path.c_str())) {
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[kTavrinoBufferBytes]);
        FuzzCheck(AR_Get_Total_Time(file) >= 0, "a duration is not negative");
        int type = 0, key = 0;
        uint64_t time = 0, time2 = 0, found = 0;
        AR_Seek_FirstIFrame(file);
        for (int i = 0; i < 64 && AR_ReadFrame(file, buffer.get(), &type, &key, &time, &time2) > 0; ++i) {
        }
        AR_Seek_IFrame(file, ~uint64_t{0}, &found);
        while (AR_ForwardIFrame(file, buffer.get(), &type, &key, &time, &time2) > 0)
            FuzzCheck(type == 0 && key == 1, "a forward key-frame read gives video key frames");
        AR_CloseFile(file);
    }
}

void FuzzPictureSize(const uint8_t* data, size_t size)
{
    // In an allocation of its own size, so a read past it shows.
    std::unique_ptr<uint8_t[]> unit(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(unit.get(), data, size);
    int width = 0, height = 0;
    if (ParseH264PictureSize(unit.get(), size, &width, &height))
        FuzzCheck(width > 0 && height > 0 && width <= 16384 && height <= 32768, "a picture size is plausible");
}

void FuzzWriter(const uint8_t* data, size_t size)
{
    const std::string path = ScratchPath();
    struct Written {
        int stream;
        int key;
        uint64_t timeUs;
        std::vector<uint8_t> data;
        size_t end; // the file offset after the chunk's data
    };
    std::vector<Written> frames;
    std::vector<uint8_t> unfinished;
    VDR_HANDLE writer = VDR_CreateWriter(path.c_str());
    FuzzCheck(writer != nullptr, "the writer opens");
    FuzzCheck(VDR_SetVideoFormat(writer, 352, 288, 25, "H264") == 0, "the format is taken");
    uint64_t time = 0;
    size_t offset = 0;
    while (offset + 4 <= size) {
        const int stream = data[offset] % 3;
        const int key = data[offset + 1] & 1;
        time += data[offset + 2] * 1000u;
        const size_t length = std::min<size_t>(1 + data[offset + 3] * 3u, size - offset - 4);
        const uint8_t* payload = data + offset + 4;
        offset += 4 + length;
        if (length == 0)
            break;
        FuzzCheck(VDR_WriteFrame(writer, payload, int(length), stream, key, uint32_t(time), uint32_t(time >> 32), 0,
                                 0) == int(length),
                  "a frame is written");
        frames.push_back({stream, key, time, std::vector<uint8_t>(payload, payload + length), 0});
    }
    // What the writer's buffered stream holds goes to the file, as it would
    // before a crash: the file without what finishing it adds.
    std::fflush(nullptr);
    unfinished = FuzzReadFile(path);
    FuzzCheck(VDR_DestroyWriter(writer) == 0, "the writer finishes");

    VDR_HANDLE reader = VDR_CreateReader(path.c_str());
    FuzzCheck(reader != nullptr, "a finished file opens");
    const std::vector<Frame> got = ReadAll(reader);
    VDR_DestroyReader(reader);
    FuzzCheck(got.size() == frames.size(), "a finished file gives every frame back");
    for (size_t i = 0; i < got.size(); ++i) {
        const Written& w = frames[i];
        FuzzCheck(got[i].type == w.stream && got[i].data == w.data && got[i].timeUs == w.timeUs,
                  "a finished file reads back exactly");
        FuzzCheck(got[i].key == (w.key || w.stream == VDR_STREAM_AUDIO), "a finished file keeps the key flags");
    }

    // The unfinished file cut at any byte: the chunks lie one after the
    // other from where the headers end.
    size_t chunks = 0;
    for (const Written& w : frames)
        chunks += 8 + w.data.size() + (w.data.size() & 1);
    FuzzCheck(unfinished.size() >= chunks, "the unfinished file holds every chunk");
    size_t end = unfinished.size() - chunks;
    for (Written& w : frames) {
        w.end = end + 8 + w.data.size();
        end = w.end + (w.data.size() & 1);
    }
    const uint32_t pick = size >= 4 ? uint32_t(data[size - 1]) << 8 | data[size - 2] : 0;
    const size_t cut = unfinished.size() - std::min<size_t>(pick, unfinished.size());
    FuzzWriteFile(path, unfinished.data(), cut);
    std::vector<Frame> cutFrames;
    if (VDR_HANDLE cutReader = VDR_CreateReader(path.c_str())) {
        cutFrames = ReadAll(cutReader);
        VDR_DestroyReader(cutReader);
    }
    size_t whole = 0;
    while (whole < frames.size() && frames[whole].end <= cut)
        ++whole;
    FuzzCheck(cutFrames.size() == whole, "an unfinished file gives back every frame written wholly before the cut");
    for (size_t i = 0; i < whole; ++i)
        FuzzCheck(cutFrames[i].type == frames[i].stream && cutFrames[i].data == frames[i].data,
                  "an unfinished file gives back the frames as written");
    ReadEveryWay(path, cut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 1) {
        FuzzWriter(data + 1, size - 1);
    } else if (data[0] % 4 == 2) {
        FuzzPictureSize(data + 1, size - 1);
    } else {
        FuzzWriteFile(ScratchPath(), data + 1, size - 1);
        ReadEveryWay(ScratchPath(), size - 1);
    }
    std::remove(ScratchPath().c_str());
    return 0;
}
