#include "AviWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kHeaderBytes = 2048;
constexpr uint64_t kRiffLimit = 0xFEFFF7FFu;
constexpr int kMaxTracks = 8;

struct Track {
    int channels = 0;
    long rate = 0;
    int bits = 0;
    int format = 0;
    long byteRate = 0;
    uint64_t bytes = 0;
};

struct IndexEntry {
    char code[4];
    uint32_t flags;
    uint32_t offset;
    uint32_t length;
};

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutCode(uint8_t* p, const char* code)
{
    std::memcpy(p, code, 4);
}

// The chunk head, the data and the pad byte in one call (fewer system
// calls per chunk); short writes continue where they stopped.
bool WriteChunkBytes(int fd, const uint8_t* head, const void* data, size_t length, bool pad)
{
    static const uint8_t zero = 0;
    iovec parts[3] = {{const_cast<uint8_t*>(head), 8},
                      {const_cast<void*>(data), length},
                      {const_cast<uint8_t*>(&zero), pad ? 1u : 0u}};
    iovec* v = parts;
    int count = 3;
    while (count > 0) {
        const ssize_t n = ::writev(fd, v, count);
        if (n <= 0)
            return false;
        size_t done = size_t(n);
        while (count > 0 && done >= v->iov_len) {
            done -= v->iov_len;
            ++v;
            --count;
        }
        if (count > 0) {
            v->iov_base = static_cast<uint8_t*>(v->iov_base) + done;
            v->iov_len -= done;
        }
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (length) {
        const ssize_t n = ::write(fd, p, length);
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace

struct AviWriter {
    int fd = -1;
    std::string target;    // the name the file gets when it is closed
    std::string temporary; // where it is written until then
    uint64_t pos = 0;
    int width = 0, height = 0;
    double fps = 0;
    char compressor[4] = {0, 0, 0, 0};
    uint32_t videoFrames = 0;
    std::vector<Track> tracks;
    std::vector<IndexEntry> index;
    bool indexFailed = false;
    bool mustUseIndex = false;
};

std::vector<uint8_t> AviHeaderImage(const AviWriter* w, bool final)
{
    std::vector<uint8_t> h(kHeaderBytes, 0);
    uint8_t* p = h.data();
    const uint32_t tracks = uint32_t(w->tracks.size());
    const uint32_t o = 212 + 100 * tracks;
    const uint32_t usPerFrame = w->fps < 0.001 ? 0 : uint32_t(std::lround(1000000.0 / w->fps));
    const uint32_t rate = w->fps < 0.001 ? 0 : uint32_t(std::llround(w->fps * 1000000.0));
    const uint32_t frames = final ? w->videoFrames : 0;
    uint32_t flags = w->mustUseIndex ? 0x130 : 0x110;
    if (final && w->indexFailed)
        flags = 0x100;
    const uint64_t fileLength = w->pos + 8 + 16 * uint64_t(w->index.size());
    PutCode(p + 0, "RIFF");
    Put32(p + 4, final ? uint32_t(fileLength - 8) : 0xFEFFF003u);
    PutCode(p + 8, "AVI ");
    PutCode(p + 12, "LIST");
    Put32(p + 16, o - 20);
    PutCode(p + 20, "hdrl");
    PutCode(p + 24, "avih");
    Put32(p + 28, 56);
    Put32(p + 32, usPerFrame);
    Put32(p + 44, flags);
    Put32(p + 48, frames);
    Put32(p + 56, tracks + 1);
    Put32(p + 64, uint32_t(w->width));
    Put32(p + 68, uint32_t(w->height));
    PutCode(p + 88, "LIST");
    Put32(p + 92, 116);
    PutCode(p + 96, "strl");
    PutCode(p + 100, "strh");
    Put32(p + 104, 56);
    PutCode(p + 108, "vids");
    std::memcpy(p + 112, w->compressor, 4);
    Put32(p + 128, 1000000);
    Put32(p + 132, rate);
    Put32(p + 140, frames);
    Put32(p + 148, 0xFFFFFFFFu);
    PutCode(p + 164, "strf");
    Put32(p + 168, 40);
    Put32(p + 172, 40);
    Put32(p + 176, uint32_t(w->width));
    Put32(p + 180, uint32_t(w->height));
    Put16(p + 184, 1);
    Put16(p + 186, 24);
    std::memcpy(p + 188, w->compressor, 4);
    Put32(p + 192, uint32_t(w->width) * uint32_t(w->height) * 3);
    for (uint32_t t = 0; t < tracks; ++t) {
        const Track& a = w->tracks[t];
        uint8_t* q = p + 212 + 100 * t;
        uint32_t s = uint32_t((a.bits + 7) / 8 * a.channels);
        if (s < 4)
            s = 4;
        const uint32_t byteRate = uint32_t(1000 * a.byteRate / 8);
        PutCode(q + 0, "LIST");
        Put32(q + 4, 92);
        PutCode(q + 8, "strl");
        PutCode(q + 12, "strh");
        Put32(q + 16, 56);
        PutCode(q + 20, "auds");
        Put32(q + 40, s / 4);
        Put32(q + 44, byteRate);
        Put32(q + 52, uint32_t(4 * a.bytes / s));
        Put32(q + 60, 0xFFFFFFFFu);
        Put32(q + 64, s / 4);
        PutCode(q + 76, "strf");
        Put32(q + 80, 16);
        Put16(q + 84, uint16_t(a.format));
        Put16(q + 86, uint16_t(a.channels));
        Put32(q + 88, uint32_t(a.rate));
        Put32(q + 92, byteRate);
        Put16(q + 96, uint16_t(s / 4));
        Put16(q + 98, uint16_t(a.bits));
    }
    if (final) {
        PutCode(p + o, "LIST");
        Put32(p + o + 4, 76);
        PutCode(p + o + 8, "INFO");
        PutCode(p + o + 12, "ISFT");
        Put32(p + o + 16, 64);
        PutCode(p + o + 84, "JUNK");
        Put32(p + o + 88, 1944 - o);
    } else {
        PutCode(p + o, "JUNK");
        Put32(p + o + 4, 2028 - o);
    }
    PutCode(p + 2036, "LIST");
    Put32(p + 2040, final ? uint32_t(w->pos - 2044) : 0xFEFFF003u);
    PutCode(p + 2044, "movi");
    return h;
}

namespace {

void WriteHeader(AviWriter* w)
{
    const std::vector<uint8_t> h = AviHeaderImage(w, false);
    if (::pwrite(w->fd, h.data(), h.size(), 0) != ssize_t(h.size()))
        return; // the final header is written again at close
    ::lseek(w->fd, off_t(w->pos), SEEK_SET);
}

int WriteChunk(AviWriter* w, const char* code, const void* data, long length, uint32_t flags)
{
    if (!w || length < 0 || (length && !data))
        return -1;
    if (w->pos + 16 * uint64_t(w->index.size()) + uint64_t(length) + 32 > kRiffLimit)
        return -1;
    uint8_t head[8];
    PutCode(head, code);
    Put32(head + 4, uint32_t(length));
    ::lseek(w->fd, off_t(w->pos), SEEK_SET);
    if (!WriteChunkBytes(w->fd, head, data, size_t(length), (length & 1) != 0)) {
        ::lseek(w->fd, off_t(w->pos), SEEK_SET);
        return -1;
    }
    IndexEntry e{};
    std::memcpy(e.code, code, 4);
    e.flags = flags;
    e.offset = uint32_t(w->pos);
    e.length = uint32_t(length);
    w->index.push_back(e);
    w->pos += 8 + uint64_t((length + 1) & ~1L);
    return 0;
}

} // namespace

namespace {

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
    std::string temporary = folder + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const std::vector<uint8_t> zero(kHeaderBytes, 0);
    if (!WriteAll(fd, zero.data(), zero.size())) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    auto* w = new AviWriter;
    w->fd = fd;
    w->target = target;
    w->temporary = temporary;
    w->pos = kHeaderBytes;
    w->index.reserve(4096);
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
    if (compressor && std::strncmp(compressor, "RGB", 3) != 0)
        std::memcpy(w->compressor, compressor, std::min<size_t>(4, std::strlen(compressor)));
    WriteHeader(w);
}

void AviSetAudio(AviWriter* w, int channels, long rate, int bits, int format, long byteRateValue)
{
    if (!w || int(w->tracks.size()) >= kMaxTracks)
        return;
    w->tracks.push_back({channels, rate, bits, format, byteRateValue, 0});
    WriteHeader(w);
}

int AviWriteFrame(AviWriter* w, const void* data, long length, int key)
{
    if (WriteChunk(w, "00db", data, length, key ? 0x10 : 0) != 0)
        return -1;
    ++w->videoFrames;
    return 0;
}

int AviWriteAudio(AviWriter* w, const void* data, long length)
{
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
    std::vector<uint8_t> idx(8 + 16 * w->index.size());
    PutCode(idx.data(), "idx1");
    Put32(idx.data() + 4, uint32_t(16 * w->index.size()));
    for (size_t i = 0; i < w->index.size(); ++i) {
        uint8_t* q = idx.data() + 8 + 16 * i;
        std::memcpy(q, w->index[i].code, 4);
        Put32(q + 4, w->index[i].flags);
        Put32(q + 8, w->index[i].offset);
        Put32(q + 12, w->index[i].length);
    }
    if (::pwrite(w->fd, idx.data(), idx.size(), off_t(w->pos)) != ssize_t(idx.size())) {
        w->indexFailed = true;
        result = -1;
    }
    const uint64_t end = w->pos + (w->indexFailed ? 0 : idx.size());
    const std::vector<uint8_t> h = AviHeaderImage(w, true);
    std::vector<uint8_t> header = h;
    if (w->indexFailed) // no index after the chunks: the RIFF ends with them
        Put32(header.data() + 4, uint32_t(w->pos - 8));
    if (::pwrite(w->fd, header.data(), header.size(), 0) != ssize_t(header.size()))
        result = -1;
    if (::ftruncate(w->fd, off_t(end)) != 0)
        result = -1;
    // The mode a file created by this user gets (not the temporary file's
    // 0600).
    if (::fchmod(w->fd, CreationMode()) != 0)
        result = -1;
    if (::close(w->fd) != 0)
        result = -1;
    if (::rename(w->temporary.c_str(), w->target.c_str()) != 0) {
        ::unlink(w->temporary.c_str());
        result = -1;
    }
    delete w;
    return result;
}
