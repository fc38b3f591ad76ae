/*
 * Reads AVI recordings behind a C interface: frames in file order, steps back to earlier key
 * frames, seeks by time and summary figures. VDR_CreateReader walks the top-level chunks once and
 * builds one index, from the stored "idx1" or, failing that, by scanning the "movi" list, and then
 * gives each entry a time. The other calls work on that index and two positions in it, next and
 * last; Deliver fetches the bytes. A reader holds one FILE and these positions without a lock, so
 * calls on the same handle must not overlap.
 */
#include "media/vidrane/VidraneReader.h"

#include "media/avi/AviBytes.h"
#include "media/vidrane/VidraneFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace vidrane;

namespace {

// One chunk of the "movi" list. The first four fields follow the order of an "idx1" record; size
// leaves out the 8-byte chunk header and the padding byte. timeUs stays 0 until AssignTimes runs.
struct IndexEntry {
    uint32_t ckid;
    uint32_t flags;
    uint32_t offset; // from the "movi" fourcc
    uint32_t size;
    uint64_t timeUs;
};

// State of one open recording. Entries go into index only after StreamOf has accepted their ckid,
// and streams never shrinks, so later code may use StreamOf's result as a subscript without a
// check.
struct CAviReader {
    FILE* file = nullptr;
    uint64_t fileSize = 0;
    uint32_t streamType[kStreams] = {2, 2, 2}; // 0 video, 1 audio, 2 data
    int streams = 0;
    int width = 0, height = 0;
    uint32_t scale = 1, rate = 25;
    uint32_t videoFrames = 0;
    // Base of the index offsets; it must be set before LoadIndex or ScanMovi runs.
    uint64_t moviFourccPos = 0;
    std::vector<IndexEntry> index;
    // Entry that VDR_ReadFrame tries next.
    size_t next = 0;
    // Entry tried last or sought to; VDR_BackwardIFrame looks only before it.
    size_t last = 0;
    bool ReadAt(uint64_t pos, void* data, size_t length);
    bool ParseHeaderList(uint64_t pos, uint32_t size);
    void ScanMovi(uint64_t pos, uint32_t size);
    bool LoadIndex(uint64_t pos, uint32_t size);
    void AssignTimes(const std::vector<uint64_t>* stored);
    int StreamOf(uint32_t ckid) const;
    int Deliver(size_t pos, uint8_t* buffer, int capacity, int* type, int* key, uint64_t* timeUs);
};

// Compares length with what remains after pos, so a huge value from the file cannot wrap the sum.
// On success the file stands right behind the bytes read, which Deliver relies on.
bool CAviReader::ReadAt(uint64_t pos, void* data, size_t length)
{
    if (pos > fileSize || length > fileSize - pos || std::fseek(file, static_cast<long>(pos), SEEK_SET) != 0)
        return false;
    return std::fread(data, 1, length, file) == length;
}

// The first character of the code is its lowest byte. "01wb" gives hi = 0 and lo = 1, so stream 1;
// the two letters play no part. Codes without two leading digits, or with a number no header
// announced, give -1.
int CAviReader::StreamOf(uint32_t ckid) const
{
    const int hi = int(ckid & 0xFF) - '0';
    const int lo = int((ckid >> 8) & 0xFF) - '0';
    if (hi < 0 || hi > 9 || lo < 0 || lo > 9)
        return -1;
    const int n = hi * 10 + lo;
    return n < streams && n < kStreams ? n : -1;
}

bool CAviReader::ParseHeaderList(uint64_t pos, uint32_t size)
{
    const uint64_t end = pos + size;
    pos += 4; // "hdrl"
    uint8_t ck[8];
    while (pos + 8 <= end && ReadAt(pos, ck, 8)) {
        const uint32_t id = AviLoad32(ck), len = AviLoad32(ck + 4);
        // A chunk reaching past its list means a damaged header. The check also keeps the step at
        // the end of the loop within 32 bits.
        if (len > end - pos - 8)
            return false;
        if (id == AviFourCc("avih") && len >= 40) {
            uint8_t avih[40];
            if (!ReadAt(pos + 8, avih, 40))
                return false;
            width = static_cast<int>(AviLoad32(avih + 32));
            height = static_cast<int>(AviLoad32(avih + 36));
        } else if (id == AviFourCc("LIST") && len >= 4 + 8 + 56) {
            uint8_t strl[4 + 8 + 56];
            if (!ReadAt(pos + 8, strl, sizeof strl))
                return false;
            // A stream list counts only when its "strh" comes first, since the fields below are
            // read at fixed places.
            if (AviLoad32(strl) == AviFourCc("strl") && AviLoad32(strl + 4) == AviFourCc("strh") &&
                streams < kStreams) {
                const uint8_t* strh = strl + 12;
                const uint32_t type = AviLoad32(strh);
                streamType[streams] = type == AviFourCc("vids") ? 0 : type == AviFourCc("auds") ? 1 : 2;
                if (streamType[streams] == 0) {
                    // Scale and rate are divisors later on, so a 0 in the file is raised to 1.
                    scale = std::max<uint32_t>(1, AviLoad32(strh + 20));
                    rate = std::max<uint32_t>(1, AviLoad32(strh + 24));
                    videoFrames = AviLoad32(strh + 32);
                }
                // Streams of other types count too, because the digits in a chunk code number the
                // streams in header order.
                ++streams;
            }
        }
        // Chunks are padded to an even length: one of 5 bytes moves pos by 8 + 5 + 1 = 14.
        pos += 8 + len + (len & 1);
    }
    return true;
}

// Rebuilds the index by stepping from chunk header to chunk header. Offsets count from the "movi"
// fourcc as LoadIndex expects them, so the first chunk has offset 4.
void CAviReader::ScanMovi(uint64_t pos, uint32_t size)
{
    const uint64_t end = std::min<uint64_t>(pos + size, fileSize);
    uint64_t p = pos + 4;
    uint8_t ck[8];
    while (p + 8 <= end && index.size() < kMaxIndexEntries && ReadAt(p, ck, 8)) {
        const uint32_t id = AviLoad32(ck), len = AviLoad32(ck + 4);
        if (len > end - p - 8)
            break; // torn tail
        if (StreamOf(id) >= 0)
            index.push_back({id, 0, static_cast<uint32_t>(p - moviFourccPos), len, 0});
        p += 8 + len + (len & 1);
    }
    // Without an index, key frames are told by the H.264 NAL type.
    for (IndexEntry& e : index) {
        if (streamType[StreamOf(e.ckid)] != 0)
            continue;
        // Four bytes precede the NAL header and are not looked at. The low five bits of the fifth
        // are the type: 0x65 gives 5, an IDR slice, and 0x67 gives 7, a parameter set sent ahead
        // of one.
        uint8_t nal[5];
        if (e.size >= 5 && ReadAt(moviFourccPos + e.offset + 8, nal, 5)) {
            const uint8_t t = nal[4] & 0x1F;
            if (t == 5 || t == 7)
                e.flags = kIndexKeyFrame;
        }
    }
}

// Takes whole 16-byte records and ignores a cut one at the end. A failed read leaves index as it
// was, and the caller then scans instead.
bool CAviReader::LoadIndex(uint64_t pos, uint32_t size)
{
    const uint32_t n = std::min<uint32_t>(size / 16, kMaxIndexEntries);
    std::vector<uint8_t> raw(size_t(n) * 16);
    if (!ReadAt(pos, raw.data(), raw.size()))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = raw.data() + size_t(i) * 16;
        IndexEntry e{AviLoad32(p), AviLoad32(p + 4), AviLoad32(p + 8), AviLoad32(p + 12), 0};
        if (StreamOf(e.ckid) < 0)
            continue; // unknown streams ("ix", "rec " lists) are skipped
        // Drops entries whose chunk would end past the file. The stored times then no longer match
        // in number, and AssignTimes falls back to the stream rates.
        if (moviFourccPos + e.offset + 8 + uint64_t(e.size) > fileSize)
            continue;
        index.push_back(e);
    }
    return true;
}

// Times from the private "zqts" chunk when it matches the index, else from
// the stream rates: video by frame number, audio by 20 ms block, data at the
// time of the video frame before it.
void CAviReader::AssignTimes(const std::vector<uint64_t>* stored)
{
    if (stored && stored->size() == index.size()) {
        for (size_t i = 0; i < index.size(); ++i)
            index[i].timeUs = (*stored)[i];
        return;
    }
    uint64_t video = 0, audioBytes = 0, lastVideo = 0;
    for (IndexEntry& e : index) {
        switch (streamType[StreamOf(e.ckid)]) {
        case 0:
            // Multiplies before dividing, so rounding does not add up from frame to frame. With
            // scale 1001 and rate 30000, frame 3 falls at 100100 us.
            e.timeUs = lastVideo = video++ * 1000000ull * scale / rate;
            break;
        case 1:
            // Counts whole blocks before this chunk: after 208 bytes the next one starts at 208 /
            // 104 * 20000 = 40000 us.
            e.timeUs = audioBytes / kAudioBlockBytes * 20000;
            audioBytes += e.size;
            break;
        default:
            e.timeUs = lastVideo;
        }
    }
}

// Copies one chunk to the caller and returns its size, or -1 if it is empty, too large or
// unreadable. The reader's positions are left to the callers, and type, key and timeUs are written
// only on success.
int CAviReader::Deliver(size_t pos, uint8_t* buffer, int capacity, int* type, int* key, uint64_t* timeUs)
{
    const IndexEntry& e = index[pos];
    if (!buffer || capacity < 0 || e.size > static_cast<uint32_t>(capacity) || e.size == 0)
        return -1;
    uint8_t ck[8];
    // The chunk's own header must agree with the index entry, so a wrong offset is not delivered
    // as a frame.
    if (!ReadAt(moviFourccPos + e.offset, ck, 8) || AviLoad32(ck) != e.ckid || AviLoad32(ck + 4) != e.size)
        return -1;
    if (std::fread(buffer, 1, e.size, file) != e.size)
        return -1;
    if (type)
        *type = static_cast<int>(streamType[StreamOf(e.ckid)]);
    if (key)
        *key = (e.flags & kIndexKeyFrame) ? 1 : 0;
    if (timeUs)
        *timeUs = e.timeUs;
    return static_cast<int>(e.size);
}

bool IsVideoKey(const CAviReader* r, const IndexEntry& e)
{
    return r->streamType[r->StreamOf(e.ckid)] == 0 && (e.flags & kIndexKeyFrame);
}

} // namespace

extern "C" {

VDR_HANDLE VDR_CreateReader(const char* path)
{
    if (!path)
        return nullptr;
    auto* r = new (std::nothrow) CAviReader;
    if (!r)
        return nullptr;
    r->file = std::fopen(path, "rb");
    struct stat st {};
    uint8_t riff[12];
    if (!r->file || fstat(fileno(r->file), &st) != 0 || !S_ISREG(st.st_mode)) {
        VDR_DestroyReader(r);
        return nullptr;
    }
    // Must be set before the first ReadAt, which refuses anything beyond fileSize.
    r->fileSize = static_cast<uint64_t>(st.st_size);
    if (!r->ReadAt(0, riff, 12) || AviLoad32(riff) != AviFourCc("RIFF") || AviLoad32(riff + 8) != AviFourCc("AVI ")) {
        VDR_DestroyReader(r);
        return nullptr;
    }
    uint64_t pos = 12, moviSize = 0;
    bool haveIndex = false, haveMovi = false;
    std::vector<uint64_t> times;
    bool haveTimes = false;
    uint8_t ck[12];
    // Near the end only 8 bytes may be left, and ck + 8 is then not filled. The len >= 4 tests
    // below keep it from being used, since len is cut to the bytes remaining.
    while (pos + 8 <= r->fileSize && r->ReadAt(pos, ck, 12 <= r->fileSize - pos ? 12 : 8)) {
        const uint32_t id = AviLoad32(ck);
        uint32_t len = std::min<uint64_t>(AviLoad32(ck + 4), r->fileSize - pos - 8);
        // The writer sets the "movi" list's size when it finishes: a file it
        // never finished (a crash, power loss, a full disk) has 0 there, and
        // its chunks run to the end of the file.
        if (id == AviFourCc("LIST") && len < 4 && r->fileSize - pos >= 12 && AviLoad32(ck + 8) == AviFourCc("movi"))
            len = static_cast<uint32_t>(std::min<uint64_t>(r->fileSize - pos - 8, UINT32_MAX));
        if (id == AviFourCc("LIST") && len >= 4 && AviLoad32(ck + 8) == AviFourCc("hdrl")) {
            if (!r->ParseHeaderList(pos + 8, len))
                break;
        } else if (id == AviFourCc("LIST") && len >= 4 && AviLoad32(ck + 8) == AviFourCc("movi")) {
            r->moviFourccPos = pos + 8;
            moviSize = len;
            haveMovi = true;
        } else if (id == AviFourCc("idx1") && haveMovi) {
            // Needs the "movi" position, so an index standing before that list is passed over.
            haveIndex = r->LoadIndex(pos + 8, len);
        } else if (id == AviFourCc("zqts") && len / 8 <= kMaxIndexEntries) {
            std::vector<uint8_t> raw(len / 8 * 8);
            if (r->ReadAt(pos + 8, raw.data(), raw.size())) {
                haveTimes = true;
                // Each time is stored as two 32-bit halves, the low one first.
                for (size_t i = 0; i + 8 <= raw.size(); i += 8)
                    times.push_back(uint64_t(AviLoad32(&raw[i])) | uint64_t(AviLoad32(&raw[i + 4])) << 32);
            }
        }
        // Widened to 64 bits because len can be UINT32_MAX here, and a 32-bit sum would wrap and
        // send the walk back over the same chunks.
        pos += 8 + uint64_t(len) + (len & 1);
    }
    const bool hasVideo = std::find(r->streamType, r->streamType + r->streams, 0u) != r->streamType + r->streams;
    if (!haveMovi || !hasVideo) {
        VDR_DestroyReader(r);
        return nullptr;
    }
    if (!haveIndex)
        r->ScanMovi(r->moviFourccPos, static_cast<uint32_t>(moviSize));
    // Stored times belong to the stored index by position, so they are not applied to a scanned
    // one.
    r->AssignTimes(haveTimes && haveIndex ? &times : nullptr);
    return r;
}

// Also takes a reader whose file was never opened, as VDR_CreateReader uses it on its failure
// paths.
int VDR_DestroyReader(VDR_HANDLE reader)
{
    auto* r = static_cast<CAviReader*>(reader);
    if (!r)
        return -1;
    if (r->file)
        std::fclose(r->file);
    delete r;
    return 0;
}

int VDR_SeekStart(VDR_HANDLE reader)
{
    auto* r = static_cast<CAviReader*>(reader);
    if (!r)
        return -1;
    r->next = r->last = 0;
    return 0;
}

int VDR_ReadFrame(VDR_HANDLE reader, uint8_t* buffer, int capacity, int* type, int* key, uint64_t* timeUs)
{
    auto* r = static_cast<CAviReader*>(reader);
    if (!r)
        return 0;
    while (r->next < r->index.size()) {
        // Moves on before delivering, so a chunk that fails is not tried again by the next call.
        const size_t pos = r->next++;
        r->last = pos;
        const int n = r->Deliver(pos, buffer, capacity, type, key, timeUs);
        if (n > 0)
            return n; // chunks too large for the buffer, empty or torn are skipped
    }
    return 0;
}

// Steps to the nearest key frame before last and leaves next behind it, so reading goes on from
// there. With keys at 0, 10 and 20 and last at 15, repeated calls give 10, then 0, then return 0.
int VDR_BackwardIFrame(VDR_HANDLE reader, uint8_t* buffer, int capacity, int* type, int* key, uint64_t* timeUs)
{
    auto* r = static_cast<CAviReader*>(reader);
    if (!r)
        return 0;
    for (size_t pos = r->last; pos-- > 0;) {
        if (!IsVideoKey(r, r->index[pos]))
            continue;
        r->last = pos;
        r->next = pos + 1;
        const int n = r->Deliver(pos, buffer, capacity, type, key, timeUs);
        if (n > 0)
            return n;
    }
    r->last = 0;
    return 0;
}

// Moves to the last video key frame at or before the given time; the next VDR_ReadFrame then tries
// that frame first. With keys at 0, 2 and 4 seconds, a time of 3 seconds lands on the one at 2. A
// time before the first key frame leads to entry 0. The early break expects key frame times to
// rise.
int VDR_SeekFrame(VDR_HANDLE reader, uint32_t timeLow, uint32_t timeHigh, uint64_t* found)
{
    auto* r = static_cast<CAviReader*>(reader);
    if (!r)
        return -1;
    const uint64_t t = uint64_t(timeHigh) << 32 | timeLow;
    size_t target = 0;
    for (size_t i = 0; i < r->index.size(); ++i) {
        if (!IsVideoKey(r, r->index[i]))
            continue;
        if (r->index[i].timeUs > t)
            break;
        target = i;
    }
    r->next = r->last = target;
    if (found)
        *found = r->index.empty() ? 0 : r->index[target].timeUs;
    return 0;
}

int VDR_GetDuration(VDR_HANDLE reader)
{
    auto* r = static_cast<CAviReader*>(reader);
    if (!r)
        return 0;
    uint32_t frames = r->videoFrames;
    if (frames == 0) // a file whose header was never finished
        for (const IndexEntry& e : r->index)
            frames += r->streamType[r->StreamOf(e.ckid)] == 0;
    // Counts and rates come from the file: a damaged one may give any value.
    const unsigned __int128 seconds = static_cast<unsigned __int128>(frames) * r->scale / r->rate;
    // Whole seconds, the fraction cut: 260 frames at 25 a second give 10.
    return static_cast<int>(std::min<unsigned __int128>(seconds, INT32_MAX));
}

// Fills seven 32-bit fields at the front of info and leaves the rest zero. The caller's buffers
// must hold 184 and 288 bytes; either pointer may be null.
int VDR_ReadFileInfo(VDR_HANDLE reader, uint8_t* info, uint8_t* extra)
{
    auto* r = static_cast<CAviReader*>(reader);
    if (!r)
        return -1;
    if (info) {
        std::memset(info, 0, 184);
        uint32_t counts[3] = {};
        for (const IndexEntry& e : r->index)
            ++counts[r->streamType[r->StreamOf(e.ckid)]];
        // The frame rate is given in thousandths, so 30000 / 1001 becomes 29970. The last field is
        // the duration in milliseconds, made from whole seconds and capped at the 32-bit maximum.
        const uint32_t fields[7] = {
            static_cast<uint32_t>(r->width),
            static_cast<uint32_t>(r->height),
            static_cast<uint32_t>(uint64_t(r->rate) * 1000 / r->scale),
            counts[0],
            counts[1],
            counts[2],
            static_cast<uint32_t>(std::min<uint64_t>(uint64_t(VDR_GetDuration(r)) * 1000, UINT32_MAX))};
        std::memcpy(info, fields, sizeof fields);
    }
    if (extra)
        std::memset(extra, 0, 288);
    return 0;
}
}
