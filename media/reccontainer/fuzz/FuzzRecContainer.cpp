// Fuzz entry of the record container reader and Molveno's ASF_ calls over
// it. The first input byte picks what the rest is:
//   even: a file as found on disk. It is opened and read every way the
//         readers offer: forward, backwards by key frames, after seeks.
//   odd:  frames for our writer (stream, flags, time step, length, data
//         ...) and a cut. The file the writer closes reads back exactly;
//         the file as it was on disk just before Close (a crash then),
//         cut at any byte, gives back every frame written wholly before
//         the cut and nothing else.
// A broken rule aborts, so the fuzzer reports it like a crash.
#include "media/molveno/Molveno.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "media/reccontainer/RecContainerFormat.h"
#include "platform/testmedia/FuzzScratch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace RecContainer;

namespace {

std::string ScratchPath()
{
    static const std::string path = FuzzScratchPath("reccontainer", ".rec");
    return path;
}

struct Frame {
    uint16_t stream;
    bool key;
    uint64_t timeMs;
    std::vector<uint8_t> data;
    bool operator==(const Frame&) const = default;
};

// Every way of reading the file, through the reader and through Molveno.
void ReadEveryWay(const std::string& path, uint64_t fileSize)
{
    CRecContainerReader reader;
    if (!reader.Open(path))
        return;
    FuzzCheck(reader.HeadData().size() <= kMaxHeadBytes, "the head data is bounded");
    RecFrame f;
    size_t frames = 0;
    uint64_t bytes = 0;
    while (reader.ReadFrame(&f)) {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < f.length; ++i)
            sum = sum + f.data[i];
        bytes += f.length;
        ++frames;
    }
    FuzzCheck(frames <= reader.FrameCount() && bytes <= fileSize, "no frame comes from nowhere");
    for (int i = 0; i < 4 && reader.BackwardKeyFrame(&f); ++i)
        FuzzCheck(f.key, "a backward read gives key frames");
    reader.Seek(reader.VideoStream(), 10000);
    reader.ReadFrame(&f);
    reader.Seek(0, ~uint64_t{0});
    reader.BackwardKeyFrame(&f);

    ASF_READER asf = nullptr;
    if (ASF_CreateReader(&asf, path.c_str()) != 0)
        return;
    _tagContainerInfo info{};
    FuzzCheck(ASF_ReadFileInfo(asf, &info) == 0, "an open file has its information");
    FuzzCheck(info.headLength <= kMaxHeadBytes, "the head data is bounded");
    _tagContainerFrame frame{};
    while (ASF_ReadFrame(asf, &frame) == 0)
        ASF_FreeFrame(&frame);
    ASF_SeekFrame(asf, info.videoStream, 0, 0);
    for (int i = 0; i < 4 && ASF_BackwardIFrame(asf, &frame) == 0; ++i)
        ASF_FreeFrame(&frame);
    ASF_DestroyReader(asf);
}

std::vector<Frame> ReadAll(CRecContainerReader& reader)
{
    std::vector<Frame> out;
    RecFrame f;
    while (reader.ReadFrame(&f))
        out.push_back({f.stream, f.key, f.timeMs, std::vector<uint8_t>(f.data, f.data + f.length)});
    return out;
}

void FuzzWriter(const uint8_t* data, size_t size)
{
    const std::string path = ScratchPath();
    const RecStreamNumbers streams;
    const size_t headLength = size ? data[0] % 128 : 0;
    const std::vector<uint8_t> head(headLength, 0x5A);
    std::vector<Frame> frames;
    std::vector<uint64_t> ends; // file offset after each frame record
    std::vector<uint8_t> unfinished;
    {
        CRecContainerWriter writer;
        FuzzCheck(writer.Open(path, streams, head), "the writer opens");
        uint64_t time = kTimeBaseMs;
        size_t offset = 1;
        while (offset + 4 <= size) {
            const uint16_t stream = uint16_t(1 + data[offset] % 3);
            const bool key = (data[offset + 1] & 1) != 0;
            time += data[offset + 2] * 7u;
            const size_t length = std::min<size_t>(data[offset + 3] * 3u, size - offset - 4);
            const uint8_t* payload = data + offset + 4;
            offset += 4 + length;
            FuzzCheck(writer.WriteFrame(stream, key, time, payload, uint32_t(length)), "a frame is written");
            frames.push_back({stream, key, time, std::vector<uint8_t>(payload, payload + length)});
            ends.push_back(writer.BytesWritten());
        }
        // What the writer's buffered stream holds goes to the file, as it
        // would before a crash: the file without what Close adds.
        std::fflush(nullptr);
        unfinished = FuzzReadFile(path);
        FuzzCheck(writer.Close(), "the writer closes");
    }
    {
        CRecContainerReader reader;
        FuzzCheck(reader.Open(path) && reader.WasIndexed(), "a closed file opens with its index");
        FuzzCheck(reader.HeadData() == head, "the head data reads back");
        FuzzCheck(ReadAll(reader) == frames, "a closed file reads back exactly");
    }

    // The unfinished file, cut at any byte.
    std::vector<uint8_t>& file = unfinished;
    const uint64_t dataStart = kFileHeaderBytes + kInfoBytes + headLength;
    // The cut: the input's last four bytes pick it.
    const uint32_t pick = size >= 4 ? Get32(data + size - 4) : 0;
    const uint64_t cut = dataStart + pick % (file.size() - dataStart + 1);
    FuzzWriteFile(path, file.data(), cut);
    CRecContainerReader reader;
    FuzzCheck(reader.Open(path) && !reader.WasIndexed(), "an unfinished file opens by its scan");
    std::vector<Frame> whole;
    for (size_t i = 0; i < frames.size() && ends[i] <= cut; ++i)
        whole.push_back(frames[i]);
    FuzzCheck(ReadAll(reader) == whole, "an unfinished file gives back every frame written wholly before the cut");
    FuzzCheck(Get32(reader.InfoRecord() + kInfoFrameCount) == whole.size(), "the frame count of an unfinished file");
    ReadEveryWay(path, cut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        FuzzWriteFile(ScratchPath(), data + 1, size - 1);
        ReadEveryWay(ScratchPath(), size - 1);
    } else {
        FuzzWriter(data + 1, size - 1);
    }
    std::remove(ScratchPath().c_str());
    return 0;
}
