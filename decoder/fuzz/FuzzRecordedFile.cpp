// Fuzz entry of the recorded-file decoder's readers and index files. The
// first input byte picks what the rest is:
//   0 mod 4: a record container file as found on disk, read through the
//            decoder's record reader every way it offers, and indexed by
//            the index builder, whose index the index reader reads back.
//   1 mod 4: the same for an AVI file through the AVI reader.
//   2 mod 4: an index file for the index reader.
//   3 mod 4: data frames for our container writer (time step, length,
//            data ...): the index built from the file reads back exactly.
// The index builder pauses 5 ms every 50 frames to spare the machine: files
// of more frames are read but not indexed, so each run stays quick.
// A broken rule aborts, so the fuzzer reports it like a crash.
#include "decoder/src/CFileReader.h"
#include "decoder/src/CIndexFile.h"
#include "decoder/src/QuillanUtil.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "platform/testmedia/FuzzScratch.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Scratch(const char* extension)
{
    return FuzzScratchPath("decoder", extension);
}

struct Record {
    uint16_t head0;
    uint64_t timeUs;
    std::vector<uint8_t> body;
    bool operator==(const Record&) const = default;
};

// What the index builder and reader tell their callbacks.
struct Notes {
    std::atomic<bool> ended{false};
    int endValue = 0;
    std::vector<Record> records;
    static void Build(int code, intptr_t value, void* user)
    {
        auto* n = static_cast<Notes*>(user);
        if (code == 1) {
            n->endValue = int(value);
            n->ended = true;
            n->ended.notify_all();
        }
    }
    static void Read(int code, intptr_t value, void* user)
    {
        auto* n = static_cast<Notes*>(user);
        if (code == 0) {
            const auto* r = reinterpret_cast<const _tagIndexRecord*>(value);
            FuzzCheck(r->length <= kIndexMaxBody, "an index record is bounded");
            n->records.push_back({r->head0, r->timeUs, std::vector<uint8_t>(r->data, r->data + r->length)});
        } else if (code == 2) {
            n->ended = true;
            n->ended.notify_all();
        }
    }
    void Wait() const { ended.wait(false); }
};

// The records the index file holds, or none when it does not open.
std::vector<Record> ReadIndex(const std::string& path)
{
    CIndexReader reader;
    Notes notes;
    if (reader.Open(path.c_str()) != 0)
        return {};
    ASF_SYSTEMTIME times[2];
    reader.GetFileInfo(times);
    reader.SetCallBack(&notes, &Notes::Read);
    FuzzCheck(reader.Start() == 0, "the index reader starts");
    notes.Wait();
    reader.Stop();
    return std::move(notes.records);
}

constexpr uint32_t kFramesIndexed = 49;

// Builds the index of a record file; false when the file does not open or
// holds more than kFramesIndexed frames.
bool BuildIndex(const std::string& record, const std::string& index)
{
    {
        ASF_READER counter = nullptr;
        if (ASF_CreateReader(&counter, record.c_str()) != 0)
            return false;
        _tagContainerFrame frame{};
        uint32_t frames = 0;
        while (frames <= kFramesIndexed && ASF_ReadFrame(counter, &frame) == 0)
            ++frames;
        ASF_DestroyReader(counter);
        if (frames > kFramesIndexed)
            return false;
    }
    CIndexBuilder builder;
    if (builder.Open(record.c_str(), index.c_str()) != 0)
        return false;
    FuzzCheck(builder.GetTotalSecond() >= 0, "a duration is not negative");
    Notes notes;
    builder.SetCallBack(&notes, &Notes::Build);
    FuzzCheck(builder.Start() == 0, "the index build starts");
    notes.Wait();
    builder.Stop();
    return notes.endValue == 0;
}

void ReadEveryWay(const std::string& path)
{
    std::unique_ptr<CFileReader> reader = CreateFileReader(path.c_str());
    if (!reader)
        return;
    ReaderInfo info;
    reader->GetInfo(&info);
    FuzzCheck(info.durationMs >= 0, "a duration is not negative");
    _tagReaderFrame* frame = nullptr;
    for (int i = 0; i < 10000 && reader->ReadFrame(&frame) == 0; ++i) {
        FuzzCheck(frame->length <= frame->capacity, "a frame fits its buffer");
        FuzzCheck(frame->type >= kFrameKeyVideo && frame->type <= kFrameData, "a frame type is one of four");
        reader->ReleaseFrame(frame);
    }
    reader->Seek(0, 0);
    for (int i = 0; i < 4 && reader->ReadKeyFrame(&frame) == 0; ++i)
        reader->ReleaseFrame(frame);
    reader->Seek(1000000, 0);
    if (reader->ReadFrame(&frame) == 0)
        reader->ReleaseFrame(frame);
    reader->SeekToStart();
}

void FuzzWriter(const uint8_t* data, size_t size, const std::string& record, const std::string& index)
{
    std::vector<Record> expected;
    {
        CRecContainerWriter writer;
        const RecStreamNumbers streams;
        FuzzCheck(writer.Open(record, streams, {}), "the writer opens");
        // A video frame first: the record reader needs one to open.
        const uint8_t video[8] = {0, 0, 0, 1, 0x65, 1, 2, 3};
        FuzzCheck(writer.WriteFrame(streams.video, true, 10000, video, sizeof video), "a frame is written");
        uint64_t time = 10000;
        size_t offset = 0;
        while (offset + 2 <= size && writer.FrameCount() < kFramesIndexed) {
            time += data[offset] * 40u;
            const size_t length = std::min<size_t>(data[offset + 1] * 5u, size - offset - 2);
            const uint8_t* payload = data + offset + 2;
            offset += 2 + length;
            FuzzCheck(writer.WriteFrame(streams.data, false, time, payload, uint32_t(length)), "a frame is written");
            // The index keeps a data frame whose head's L fits it.
            if (length >= 12) {
                const uint16_t body = uint16_t(payload[2] | payload[3] << 8);
                if (body <= kIndexMaxBody && length >= 12u + body)
                    expected.push_back({uint16_t(payload[0] | payload[1] << 8), ContainerMsToUs(time),
                                        std::vector<uint8_t>(payload + 12, payload + 12 + body)});
            }
        }
        FuzzCheck(writer.Close(), "the writer closes");
    }
    FuzzCheck(BuildIndex(record, index), "a file of our writer is indexed");
    FuzzCheck(ReadIndex(index) == expected, "the index of a file of our writer reads back exactly");
    ReadEveryWay(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string record = Scratch(".264"), avi = Scratch(".avi"), index = Scratch(".idx");
    switch (data[0] % 4) {
    case 0:
        FuzzWriteFile(record, data + 1, size - 1);
        ReadEveryWay(record);
        if (BuildIndex(record, index))
            ReadIndex(index);
        break;
    case 1:
        FuzzWriteFile(avi, data + 1, size - 1);
        ReadEveryWay(avi);
        break;
    case 2:
        FuzzWriteFile(index, data + 1, size - 1);
        ReadIndex(index);
        break;
    default:
        FuzzWriter(data + 1, size - 1, record, index);
    }
    for (const std::string& path : {record, avi, index})
        std::remove(path.c_str());
    return 0;
}
