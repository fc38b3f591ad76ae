#include "media/avi/AviBytes.h"
#include "media/avi/CAviChunkWriter.h"
#include "media/vidrane/VidraneFormat.h"
#include "platform/vidrane/Vidrane.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace vidrane;

namespace {

constexpr uint64_t kMaxRiffBytes = 1ull << 30; // one RIFF, no OpenDML

// The VDR_ front end of the AVI writer core: its header region, the
// "zqts" chunk of chunk times after the index, and the 1 GiB limit.
struct CAviWriter {
    std::unique_ptr<CAviChunkWriter> chunks; // the "movi" chunks and their index
    int width = 352;
    int height = 288;
    uint32_t rateNum = 25; // video rate = rateNum / rateDen frames per second
    uint32_t rateDen = 1;
    uint64_t moviFourccPos = 0; // offset of the "movi" fourcc
    uint32_t count[kStreams] = {};
    uint64_t bytes[kStreams] = {};
    uint32_t maxChunk = 0;
    std::vector<uint64_t> times; // each chunk's time in µs, in index order
    std::vector<uint8_t> BuildHeaders() const;
    // Before the chunk writer exists (the first headers): the "movi" size 0 of an
    // unfinished file.
    uint64_t End() const { return chunks ? chunks->Position() : moviFourccPos; }
};

// hdrl LIST and the movi LIST header: a fixed size, written at creation
// with zero counts and again at the end with the final ones.
std::vector<uint8_t> CAviWriter::BuildHeaders() const
{
    std::vector<uint8_t> b;
    const uint32_t usPerFrame = static_cast<uint32_t>(1000000.0 * rateDen / rateNum + 0.5);
    auto strh = [&](const char(&type)[5], uint32_t handler, uint32_t scale, uint32_t rate, uint32_t length,
                    uint32_t sampleSize) {
        AviAppend32(b, AviFourCc("strh"));
        AviAppend32(b, 56);
        AviAppend32(b, AviFourCc(type));
        AviAppend32(b, handler);
        AviAppend32(b, 0);          // dwFlags
        AviAppend32(b, 0);          // wPriority, wLanguage
        AviAppend32(b, 0);          // dwInitialFrames
        AviAppend32(b, scale);      // dwScale
        AviAppend32(b, rate);       // dwRate
        AviAppend32(b, 0);          // dwStart
        AviAppend32(b, length);     // dwLength
        AviAppend32(b, maxChunk);   // dwSuggestedBufferSize
        AviAppend32(b, 0xFFFFFFFF); // dwQuality
        AviAppend32(b, sampleSize); // dwSampleSize
        AviAppend16(b, 0);          // rcFrame
        AviAppend16(b, 0);
        AviAppend16(b, static_cast<uint16_t>(width));
        AviAppend16(b, static_cast<uint16_t>(height));
    };
    AviAppend32(b, AviFourCc("LIST"));
    const size_t hdrlSize = b.size();
    AviAppend32(b, 0);
    AviAppend32(b, AviFourCc("hdrl"));
    AviAppend32(b, AviFourCc("avih"));
    AviAppend32(b, 56);
    AviAppend32(b, usPerFrame); // dwMicroSecPerFrame
    AviAppend32(b, 0);          // dwMaxBytesPerSec
    AviAppend32(b, 0);          // dwPaddingGranularity
    AviAppend32(b, 0x10);       // dwFlags: AVIF_HASINDEX
    AviAppend32(b, count[0]);   // dwTotalFrames
    AviAppend32(b, 0);          // dwInitialFrames
    AviAppend32(b, kStreams);   // dwStreams
    AviAppend32(b, maxChunk);   // dwSuggestedBufferSize
    AviAppend32(b, static_cast<uint32_t>(width));
    AviAppend32(b, static_cast<uint32_t>(height));
    for (int i = 0; i < 4; ++i)
        AviAppend32(b, 0);

    // Video: H.264 in a BITMAPINFOHEADER.
    AviAppend32(b, AviFourCc("LIST"));
    AviAppend32(b, 4 + 64 + 48);
    AviAppend32(b, AviFourCc("strl"));
    strh("vids", AviFourCc("H264"), rateDen, rateNum, count[0], 0);
    AviAppend32(b, AviFourCc("strf"));
    AviAppend32(b, 40);
    AviAppend32(b, 40);
    AviAppend32(b, static_cast<uint32_t>(width));
    AviAppend32(b, static_cast<uint32_t>(height));
    AviAppend16(b, 1);
    AviAppend16(b, 24);
    AviAppend32(b, AviFourCc("H264"));
    AviAppend32(b, static_cast<uint32_t>(width * height * 3));
    for (int i = 0; i < 4; ++i)
        AviAppend32(b, 0);

    // Audio: 104-byte voice-engine blocks of G.726 at 40 kbit/s, 8 kHz mono.
    AviAppend32(b, AviFourCc("LIST"));
    AviAppend32(b, 4 + 64 + 8 + 18);
    AviAppend32(b, AviFourCc("strl"));
    strh("auds", 0, kAudioBlockBytes, kAudioBlockBytes * kAudioBlocksPerSec,
         static_cast<uint32_t>(bytes[1] / kAudioBlockBytes), kAudioBlockBytes);
    AviAppend32(b, AviFourCc("strf"));
    AviAppend32(b, 18);
    AviAppend16(b, 0x0045); // WAVE_FORMAT_G726_ADPCM
    AviAppend16(b, 1);
    AviAppend32(b, 8000);
    AviAppend32(b, kAudioBlockBytes * kAudioBlocksPerSec);
    AviAppend16(b, kAudioBlockBytes);
    AviAppend16(b, 5); // wBitsPerSample
    AviAppend16(b, 0); // cbSize

    // Other data: one chunk per item at the video rate.
    AviAppend32(b, AviFourCc("LIST"));
    AviAppend32(b, 4 + 64);
    AviAppend32(b, AviFourCc("strl"));
    strh("dats", 0, rateDen, rateNum, count[2], 0);

    const uint32_t hdrl = static_cast<uint32_t>(b.size() - hdrlSize - 4);
    std::memcpy(b.data() + hdrlSize, &hdrl, 4);

    AviAppend32(b, AviFourCc("LIST"));
    AviAppend32(b, static_cast<uint32_t>(End() - moviFourccPos)); // movi size (patched at the end)
    AviAppend32(b, AviFourCc("movi"));
    return b;
}

} // namespace

extern "C" {

VDR_HANDLE VDR_CreateWriter(const char* path)
{
    if (!path)
        return nullptr;
    auto* w = new (std::nothrow) CAviWriter;
    if (!w)
        return nullptr;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        delete w;
        return nullptr;
    }
    const std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    const std::vector<uint8_t> headers = w->BuildHeaders();
    w->moviFourccPos = riff.size() + headers.size() - 4;
    w->chunks =
        std::make_unique<CAviChunkWriter>(fd, AviBuffering::Buffered, riff.size() + headers.size(), w->moviFourccPos);
    if (!w->chunks->WriteAt(0, riff.data(), riff.size()) ||
        !w->chunks->WriteAt(riff.size(), headers.data(), headers.size())) {
        w->chunks.reset();
        std::remove(path);
        delete w;
        return nullptr;
    }
    return w;
}

int VDR_SetVideoFormat(VDR_HANDLE writer, int width, int height, double fps, const char* fourcc)
{
    auto* w = static_cast<CAviWriter*>(writer);
    if (!w || width < 16 || width > 8192 || height < 16 || height > 8192 || !(fps >= 1 && fps <= 240) || !fourcc ||
        std::strcmp(fourcc, "H264") != 0)
        return -1;
    w->width = width;
    w->height = height;
    // A rate as a fraction over 1000 (29.97 = 29970/1000), reduced.
    uint32_t num = static_cast<uint32_t>(std::lround(fps * 1000)), den = 1000;
    for (uint32_t a = num, b = den; b;) {
        const uint32_t t = a % b;
        a = b;
        b = t;
        if (!b) {
            num /= a;
            den /= a;
        }
    }
    w->rateNum = num;
    w->rateDen = den;
    return 0;
}

int VDR_WriteFrame(VDR_HANDLE writer, const void* data, int length, int stream, int key, uint32_t timeLow,
                   uint32_t timeHigh, uint32_t, uint32_t)
{
    auto* w = static_cast<CAviWriter*>(writer);
    if (!w || !data || length <= 0 || stream < 0 || stream >= kStreams || w->chunks->Failed())
        return -1;
    const uint64_t chunk = 8 + uint64_t(length) + (length & 1);
    // The index and time chunks come after the last chunk: keep room for them.
    const size_t entries = w->chunks->ChunkCount();
    const uint64_t tail = 8 + (entries + 1) * 16 + 8 + (entries + 1) * 8;
    if (w->End() + chunk + tail > kMaxRiffBytes || entries >= kMaxIndexEntries)
        return -1;
    const uint32_t flags = (key || stream == VDR_STREAM_AUDIO) ? CAviChunkWriter::kKeyFrameFlag : 0;
    if (!w->chunks->AppendChunk(kChunkIds[stream], data, static_cast<uint32_t>(length), flags))
        return -1;
    w->times.push_back(uint64_t(timeHigh) << 32 | timeLow);
    ++w->count[stream];
    w->bytes[stream] += static_cast<uint64_t>(length);
    w->maxChunk = std::max(w->maxChunk, static_cast<uint32_t>(length));
    return length;
}

int VDR_DestroyWriter(VDR_HANDLE writer)
{
    auto* w = static_cast<CAviWriter*>(writer);
    if (!w)
        return -1;
    std::vector<uint8_t> tail = w->chunks->IndexChunk();
    AviAppend32(tail, AviFourCc("zqts"));
    AviAppend32(tail, static_cast<uint32_t>(w->times.size() * 8));
    for (const uint64_t t : w->times) {
        AviAppend32(tail, static_cast<uint32_t>(t));
        AviAppend32(tail, static_cast<uint32_t>(t >> 32));
    }
    const uint64_t moviEnd = w->End();
    w->chunks->WriteAt(moviEnd, tail.data(), tail.size());
    const uint64_t fileEnd = moviEnd + tail.size();
    std::vector<uint8_t> riffSize;
    AviAppend32(riffSize, static_cast<uint32_t>(fileEnd - 8));
    w->chunks->WriteAt(4, riffSize.data(), 4);
    const std::vector<uint8_t> headers = w->BuildHeaders(); // movi size = end - movi fourcc
    w->chunks->WriteAt(12, headers.data(), headers.size());
    const bool ok = w->chunks->Close();
    delete w;
    return ok ? 0 : -1;
}
}
