/*
 * Builds one AVI file on top of CAviChunkWriter, behind a 2048-byte header region reserved at
 * open. Each stream declaration rewrites that region provisionally. Frames and sound are then
 * appended as chunks, and the counters in AviWriter grow only when a chunk was accepted.
 * AviHeaderImage turns those counters and the chunk position into header bytes, so AviClose can
 * write the final header only after it knows whether the index went in. AviClose ends the life of
 * the writer whatever its result.
 */
#include "decoder/src/AviWriter.h"

#include "media/avi/AviBytes.h"
#include "media/avi/CAviChunkWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kHeaderBytes = 2048;
// Keeps every offset and size within the 32-bit fields of RIFF. The provisional movi size
// 0xFEFFF003 is this limit minus 2044, where that list starts counting.
constexpr uint64_t kRiffLimit = 0xFEFFF7FFu;
// With 8 tracks the lists end at 212 + 800 = 1012 and the final INFO and JUNK heads at 1104, well
// before the movi list at 2036.
constexpr int kMaxTracks = 8;

struct Track {
    int channels = 0;
    long rate = 0;
    int bits = 0;
    int format = 0;
    // Used as kilobits per second: the header stores 1000 * value / 8, so 64 becomes 8000 bytes
    // per second.
    long byteRate = 0;
    uint64_t bytes = 0;
};

void PutCode(uint8_t* p, const char (&code)[5])
{
    AviStore32(p, AviFourCc(code));
}

} // namespace

// Quillan's front end of the AVI writer core: the 2048-byte header region,
// absolute index offsets, the RIFF limit, and the temporary file renamed at
// close.
struct AviWriter {
    std::unique_ptr<CAviChunkWriter> chunks; // the "movi" chunks and their index
    std::string target;                      // the name the file gets when it is closed
    std::string temporary;                   // where it is written until then
    int width = 0, height = 0;
    double fps = 0;
    char compressor[4] = {0, 0, 0, 0};
    uint32_t videoFrames = 0;
    std::vector<Track> tracks;
    bool indexFailed = false;
    bool mustUseIndex = false;
};

// The image starts as zeros, so a field not stored below is zero. With final set, Position() must
// still be the end of the chunks, even if the index has already been written there.
std::vector<uint8_t> AviHeaderImage(const AviWriter* w, bool final)
{
    std::vector<uint8_t> h(kHeaderBytes, 0);
    uint8_t* p = h.data();
    const uint32_t tracks = uint32_t(w->tracks.size());
    // End of the stream lists: 212 bytes up to the end of the video list, then 100 per audio
    // track. Two tracks give 412, and the hdrl size is 392 because it counts from offset 20.
    const uint32_t o = 212 + 100 * tracks;
    // 25 fps gives 40000 microseconds here and a rate of 25000000 over the scale 1000000 below.
    // Rates under 0.001 become 0, which avoids dividing by zero.
    const uint32_t usPerFrame = w->fps < 0.001 ? 0 : uint32_t(std::lround(1000000.0 / w->fps));
    const uint32_t rate = w->fps < 0.001 ? 0 : uint32_t(std::llround(w->fps * 1000000.0));
    const uint32_t frames = final ? w->videoFrames : 0;
    // 0x10 says the file has an index, 0x20 that players must use it, 0x100 that it is
    // interleaved. A failed index leaves only the last.
    uint32_t flags = w->mustUseIndex ? 0x130 : 0x110;
    if (final && w->indexFailed)
        flags = 0x100;
    const uint64_t pos = w->chunks->Position();
    // The index takes an 8-byte chunk head plus 16 bytes per chunk.
    const uint64_t fileLength = pos + 8 + 16 * uint64_t(w->chunks->ChunkCount());
    PutCode(p + 0, "RIFF");
    AviStore32(p + 4, final ? uint32_t(fileLength - 8) : 0xFEFFF003u);
    PutCode(p + 8, "AVI ");
    PutCode(p + 12, "LIST");
    AviStore32(p + 16, o - 20);
    PutCode(p + 20, "hdrl");
    PutCode(p + 24, "avih");
    AviStore32(p + 28, 56);
    AviStore32(p + 32, usPerFrame);
    AviStore32(p + 44, flags);
    AviStore32(p + 48, frames);
    AviStore32(p + 56, tracks + 1);
    AviStore32(p + 64, uint32_t(w->width));
    AviStore32(p + 68, uint32_t(w->height));
    PutCode(p + 88, "LIST");
    AviStore32(p + 92, 116);
    PutCode(p + 96, "strl");
    PutCode(p + 100, "strh");
    AviStore32(p + 104, 56);
    PutCode(p + 108, "vids");
    std::memcpy(p + 112, w->compressor, 4);
    AviStore32(p + 128, 1000000);
    AviStore32(p + 132, rate);
    AviStore32(p + 140, frames);
    AviStore32(p + 148, 0xFFFFFFFFu);
    PutCode(p + 164, "strf");
    AviStore32(p + 168, 40);
    AviStore32(p + 172, 40);
    AviStore32(p + 176, uint32_t(w->width));
    AviStore32(p + 180, uint32_t(w->height));
    AviStore16(p + 184, 1);
    AviStore16(p + 186, 24);
    std::memcpy(p + 188, w->compressor, 4);
    AviStore32(p + 192, uint32_t(w->width) * uint32_t(w->height) * 3);
    for (uint32_t t = 0; t < tracks; ++t) {
        const Track& a = w->tracks[t];
        uint8_t* q = p + 212 + 100 * t;
        uint32_t s = uint32_t((a.bits + 7) / 8 * a.channels);
        // Keeps s / 4 at least 1, and the length division below from dividing by zero when a track
        // has no channels.
        if (s < 4)
            s = 4;
        const uint32_t byteRate = uint32_t(1000 * a.byteRate / 8);
        PutCode(q + 0, "LIST");
        AviStore32(q + 4, 92);
        PutCode(q + 8, "strl");
        PutCode(q + 12, "strh");
        AviStore32(q + 16, 56);
        PutCode(q + 20, "auds");
        AviStore32(q + 40, s / 4);
        AviStore32(q + 44, byteRate);
        AviStore32(q + 52, uint32_t(4 * a.bytes / s));
        AviStore32(q + 60, 0xFFFFFFFFu);
        AviStore32(q + 64, s / 4);
        PutCode(q + 76, "strf");
        AviStore32(q + 80, 16);
        AviStore16(q + 84, uint16_t(a.format));
        AviStore16(q + 86, uint16_t(a.channels));
        AviStore32(q + 88, uint32_t(a.rate));
        AviStore32(q + 92, byteRate);
        AviStore16(q + 96, uint16_t(s / 4));
        AviStore16(q + 98, uint16_t(a.bits));
    }
    // Both layouts must end exactly at 2036. With one track o is 312: the INFO list ends at 396,
    // the JUNK head at 404, and 1632 bytes of filler reach 2036.
    if (final) {
        PutCode(p + o, "LIST");
        AviStore32(p + o + 4, 76);
        PutCode(p + o + 8, "INFO");
        PutCode(p + o + 12, "ISFT");
        AviStore32(p + o + 16, 64);
        PutCode(p + o + 84, "JUNK");
        AviStore32(p + o + 88, 1944 - o);
    } else {
        PutCode(p + o, "JUNK");
        AviStore32(p + o + 4, 2028 - o);
    }
    PutCode(p + 2036, "LIST");
    AviStore32(p + 2040, final ? uint32_t(pos - 2044) : 0xFEFFF003u);
    PutCode(p + 2044, "movi");
    return h;
}

namespace {

// Needed after every declaration, because each audio track moves what follows the stream lists by
// 100 bytes.
void WriteHeader(AviWriter* w)
{
    const std::vector<uint8_t> h = AviHeaderImage(w, false);
    w->chunks->WriteAt(0, h.data(), h.size()); // the final header is written again at close
}

int WriteChunk(AviWriter* w, const char (&code)[5], const void* data, long length, uint32_t flags)
{
    if (!w || length < 0 || (length && !data))
        return -1;
    // The 32 covers the new chunk's head (8), its index entry (16) and the index's own head (8),
    // so a file that accepted this chunk still has room for its index at close.
    if (w->chunks->Position() + 16 * uint64_t(w->chunks->ChunkCount()) + uint64_t(length) + 32 > kRiffLimit)
        return -1;
    return w->chunks->AppendChunk(AviFourCc(code), data, uint32_t(length), flags) ? 0 : -1;
}

mode_t CreationMode()
{
    // The process's umask, read without changing it (umask() would, for a
    // moment, for every thread); 022 when the kernel does not tell.
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    // A umask of 022 gives 0644.
    return 0666 & ~mask;
}

} // namespace

AviWriter* AviOpenOutput(const char* path)
{
    if (!path || !*path)
        return nullptr;
    // Written under a hidden temporary name in the target's folder and
    // renamed at close, so the target name only ever shows a finished file.
    const std::string target = path;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // "clips/a.avi" becomes "clips/.a.avi.XXXXXX", whose last six characters mkostemp replaces in
    // place. Staying in the same folder keeps the later rename within one file system.
    std::string temporary = folder + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // The chunk writer takes over the descriptor; nothing here closes fd itself.
    auto chunks = std::make_unique<CAviChunkWriter>(fd, AviBuffering::Direct, kHeaderBytes, 0);
    const std::vector<uint8_t> zero(kHeaderBytes, 0);
    if (!chunks->WriteAt(0, zero.data(), zero.size())) {
        chunks.reset();
        ::unlink(temporary.c_str());
        return nullptr;
    }
    auto* w = new AviWriter;
    w->chunks = std::move(chunks);
    w->target = target;
    w->temporary = temporary;
    return w;
}

void AviSetVideo(AviWriter* w, int width, int height, double fps, const char* compressor)
{
    if (!w)
        return;
    w->width = width;
    w->height = height;
    w->fps = fps;
    std::memset(w->compressor, 0, 4);
    // An "RGB" name leaves four zero bytes, the AVI code for uncompressed pictures. Shorter names
    // are padded with zeros.
    if (compressor && std::strncmp(compressor, "RGB", 3) != 0)
        std::memcpy(w->compressor, compressor, std::min<size_t>(4, std::strlen(compressor)));
    WriteHeader(w);
}

void AviSetAudio(AviWriter* w, int channels, long rate, int bits, int format, long byteRateValue)
{
    // A track past the eighth is ignored without telling the caller.
    if (!w || int(w->tracks.size()) >= kMaxTracks)
        return;
    w->tracks.push_back({channels, rate, bits, format, byteRateValue, 0});
    WriteHeader(w);
}

int AviWriteFrame(AviWriter* w, const void* data, long length, int key)
{
    // 0x10 marks a key frame in the index entry.
    if (WriteChunk(w, "00db", data, length, key ? 0x10 : 0) != 0)
        return -1;
    ++w->videoFrames;
    return 0;
}

int AviWriteAudio(AviWriter* w, const void* data, long length)
{
    // Sound goes to stream 01, the first declared track, so AviSetAudio must come first.
    if (!w || w->tracks.empty())
        return -1;
    if (WriteChunk(w, "01wb", data, length, 0) != 0)
        return -1;
    w->tracks[0].bytes += uint64_t(length);
    return 0;
}

int AviClose(AviWriter* w)
{
    if (!w)
        return -1;
    int result = 0;
    const uint64_t pos = w->chunks->Position();
    const std::vector<uint8_t> idx = w->chunks->IndexChunk();
    if (!w->chunks->WriteAt(pos, idx.data(), idx.size())) {
        w->indexFailed = true;
        result = -1;
    }
    // After a failed index write the cut at pos removes whatever part of it reached the file.
    const uint64_t end = pos + (w->indexFailed ? 0 : idx.size());
    const std::vector<uint8_t> h = AviHeaderImage(w, true);
    std::vector<uint8_t> header = h;
    if (w->indexFailed) // no index after the chunks: the RIFF ends with them
        AviStore32(header.data() + 4, uint32_t(pos - 8));
    if (!w->chunks->WriteAt(0, header.data(), header.size()))
        result = -1;
    if (::ftruncate(w->chunks->Fd(), off_t(end)) != 0)
        result = -1;
    // The mode a file created by this user gets (not the temporary file's
    // 0600).
    if (::fchmod(w->chunks->Fd(), CreationMode()) != 0)
        result = -1;
    if (!w->chunks->Close())
        result = -1;
    // Runs even after an earlier failure, so a file without an index still gets its name while the
    // caller receives -1.
    if (::rename(w->temporary.c_str(), w->target.c_str()) != 0) {
        ::unlink(w->temporary.c_str());
        result = -1;
    }
    delete w;
    return result;
}
