// Record files of the local recordings over the project's record
// container: one writer and one reader, shared with the player library.
#include "platform/dexalon/DexalonRecFile.h"

#include "common/FrameTags.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "media/reccontainer/RecContainerFormat.h"
#include "media/reccontainer/RecHeadData.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr char kPattern[] = "*.zrec";
constexpr char kBlockMagic[4] = {'Z', 'L', 'R', 'F'};
const RecStreamNumbers kStreams{};
// A recording's bytes are handed to the disk's write-back every 4 MiB.
constexpr uint64_t kWriteBackBytes = 4u << 20;

// The 32-byte block of a local recording's head data.
constexpr size_t kBlkMagic = 0;      // "ZLRF"
constexpr size_t kBlkChannel = 4;    // i32, 0-based
constexpr size_t kBlkRecordType = 8; // i32
constexpr size_t kBlkStart = 12;     // SYSTEMTIME, 16 bytes

struct RecFile {
    CRecContainerWriter writer;
    bool haveFirst = false;
    uint64_t firstUs = 0;
    // Holds the file's advisory lock while it is written (-1: none).
    int lockFd = -1;
};

// Takes the exclusive advisory lock of a file just created, on a
// descriptor of its own (a lock is per open file, so a reader in this
// process that opens the file again is refused too). -1 when the file
// system cannot lock: the file is then written without one.
int LockWrittenFile(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int result;
    do
        result = flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct RecReader {
    _tagRecFileHead head{};
};

void Put32(uint8_t* p, int32_t v)
{
    RecContainer::Put32(p, static_cast<uint32_t>(v));
}

int32_t Get32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

uint64_t Get64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

bool ValidTime(const SYSTEMTIME& t)
{
    return t.wYear >= 2000 && t.wYear <= 2127 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= 31 &&
           t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

bool ParseStamp(const char* text, SYSTEMTIME* out)
{
    unsigned y, mo, d, h, mi, s;
    for (int i = 0; i < 14; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    if (std::sscanf(text, "%4u%2u%2u%2u%2u%2u", &y, &mo, &d, &h, &mi, &s) != 6)
        return false;
    *out = SYSTEMTIME{};
    out->wYear = static_cast<WORD>(y);
    out->wMonth = static_cast<WORD>(mo);
    out->wDay = static_cast<WORD>(d);
    out->wHour = static_cast<WORD>(h);
    out->wMinute = static_cast<WORD>(mi);
    out->wSecond = static_cast<WORD>(s);
    return ValidTime(*out);
}

// Channel, start time and kind from a name DXL_MakeRecFileName made; the
// end time too when asked for.
bool ParseName(const std::string& path, _tagRecFileHead* head, SYSTEMTIME* endOut = nullptr)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    unsigned channel = 0;
    int used = 0;
    if (std::sscanf(name.c_str(), "CH%3u_%n", &channel, &used) != 1 || used < 5 || channel < 1)
        return false;
    const char* rest = name.c_str() + used;
    if (std::strlen(rest) != 14 + 1 + 14 + 1 + 1 + 5 || rest[14] != '_' || rest[29] != '_' ||
        std::strcmp(rest + 31, ".zrec") != 0 || (rest[30] != 'N' && rest[30] != 'A'))
        return false;
    SYSTEMTIME end{};
    if (!ParseStamp(rest, &head->start) || !ParseStamp(rest + 15, &end))
        return false;
    head->stamp = head->start;
    head->channel = static_cast<int32_t>(channel) - 1;
    head->recordType = rest[30] == 'A' ? 1 : 0;
    head->durationMs = 0;
    if (endOut)
        *endOut = end;
    return true;
}

std::vector<uint8_t> MakeHeadData(const _tagRecFileHead& head)
{
    RecContainer::RecHeadData data;
    data.hasStart = true;
    data.start = {head.start.wYear, head.start.wMonth,  head.start.wDay,
                  head.start.wHour, head.start.wMinute, head.start.wSecond};
    data.hasFlags = true;
    data.hasExtra = true;
    std::memcpy(&data.extra[kBlkMagic], kBlockMagic, 4);
    Put32(&data.extra[kBlkChannel], head.channel);
    Put32(&data.extra[kBlkRecordType], head.recordType);
    std::memcpy(&data.extra[kBlkStart], &head.start, sizeof(SYSTEMTIME));
    return RecContainer::BuildHeadData(data);
}

// The head of an open container; false when it is no local recording.
bool HeadOf(const CRecContainerReader& reader, _tagRecFileHead* head)
{
    RecContainer::RecHeadData data;
    const std::vector<uint8_t>& bytes = reader.HeadData();
    if (!RecContainer::ParseHeadData(bytes.data(), bytes.size(), &data) || !data.hasExtra ||
        std::memcmp(&data.extra[kBlkMagic], kBlockMagic, 4) != 0)
        return false;
    *head = _tagRecFileHead{};
    std::memcpy(&head->start, &data.extra[kBlkStart], sizeof(SYSTEMTIME));
    head->stamp = head->start;
    head->channel = Get32(&data.extra[kBlkChannel]);
    head->recordType = Get32(&data.extra[kBlkRecordType]);
    const uint8_t* info = reader.InfoRecord();
    const uint64_t first = Get64(info + RecContainer::kInfoFirstTimeMs);
    const uint64_t last = Get64(info + RecContainer::kInfoLastTimeMs);
    const uint64_t duration = last > first ? last - first : 0;
    head->durationMs = static_cast<int32_t>(duration > 0x7FFFFFFF ? 0x7FFFFFFF : duration);
    return true;
}

} // namespace

int DXL_MakeRecFileName(void*, const SYSTEMTIME* start, const SYSTEMTIME* end, int channel, int alarm, char* name)
{
    if (!start || !end || !name || channel < 0 || channel > 998)
        return -1;
    std::snprintf(name, 260, "CH%02d_%04u%02u%02u%02u%02u%02u_%04u%02u%02u%02u%02u%02u_%c.zrec", channel + 1,
                  start->wYear % 10000u, start->wMonth % 100u, start->wDay % 100u, start->wHour % 100u,
                  start->wMinute % 100u, start->wSecond % 100u, end->wYear % 10000u, end->wMonth % 100u,
                  end->wDay % 100u, end->wHour % 100u, end->wMinute % 100u, end->wSecond % 100u, alarm ? 'A' : 'N');
    return 0;
}

int DXL_ParseRecFileName(const char* name, int* channel, SYSTEMTIME* start, SYSTEMTIME* end, int* alarm)
{
    _tagRecFileHead head{};
    SYSTEMTIME endTime{};
    if (!name || !channel || !start || !end || !alarm || !ParseName(name, &head, &endTime))
        return 1;
    *channel = head.channel;
    *start = head.start;
    *end = endTime;
    *alarm = head.recordType;
    return 0;
}

const char* DXL_GetRecFilePattern(void*)
{
    return kPattern;
}

int DXL_GetRecFileHead(void*, const char* path, _tagRecFileHead* head)
{
    if (!path || !head)
        return 1;
    CRecContainerReader reader;
    _tagRecFileHead found{};
    if (!reader.Open(path) || !HeadOf(reader, &found))
        return 1;
    if (!reader.WasIndexed())
        found.durationMs = 0; // never closed: only a reader counts its frames
    *head = found;
    return 0;
}

int DXL_OpenRecFile(void*, DXL_RECFILE* file, const char* path)
{
    if (!file)
        return 1;
    *file = nullptr;
    _tagRecFileHead head{};
    if (!path || !ParseName(path, &head))
        return 1;
    auto* rec = new (std::nothrow) RecFile;
    if (!rec)
        return 1;
    // A recording is renamed and reported once closed: its bytes are on the
    // disk by then. They go to the disk as they come, so the sync at the
    // close has little left to wait for.
    rec->writer.SetSyncOnClose(true);
    // A recording never truncates a file: one of that path (another
    // channel's of the same second, one a crash left) stays as it was.
    rec->writer.SetCreateNew(true);
    rec->writer.SetWriteBackBytes(kWriteBackBytes);
    if (!rec->writer.Open(path, kStreams, MakeHeadData(head))) {
        delete rec;
        return 1;
    }
    // The start-up's recovery of files left open by a crash never takes a
    // file that is being written.
    rec->lockFd = LockWrittenFile(path);
    *file = rec;
    return 0;
}

int DXL_WriteRecFrame(DXL_RECFILE file, const void* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh,
                      int* frames, int* kilobytes)
{
    auto* rec = static_cast<RecFile*>(file);
    if (!rec || length < 0 || (length > 0 && !data))
        return -1;
    const uint64_t timeUs = static_cast<uint64_t>(timeHigh) << 32 | timeLow;
    if (!rec->haveFirst) {
        rec->haveFirst = true;
        rec->firstUs = timeUs;
    }
    // Times never go back within a channel; a stray earlier one counts as 0.
    const uint64_t offsetMs = timeUs > rec->firstUs ? (timeUs - rec->firstUs) / 1000 : 0;
    uint16_t stream = kStreams.data;
    if (FrameTag::IsVideo(tag))
        stream = kStreams.video;
    else if (FrameTag::IsAudio(tag))
        stream = kStreams.audio;
    const bool ok = rec->writer.WriteFrame(stream, FrameTag::IsKeyVideo(tag), RecContainer::kTimeBaseMs + offsetMs,
                                           data, static_cast<uint32_t>(length));
    if (frames)
        *frames = static_cast<int>(rec->writer.FrameCount());
    if (kilobytes)
        *kilobytes = static_cast<int>(rec->writer.BytesWritten() >> 10);
    return ok ? 0 : 1;
}

int DXL_CloseRecFile(DXL_RECFILE file)
{
    auto* rec = static_cast<RecFile*>(file);
    if (!rec)
        return -1;
    const bool ok = rec->writer.Close();
    if (rec->lockFd >= 0)
        close(rec->lockFd);
    delete rec;
    return ok ? 0 : 1;
}

int DXL_OpenRecReader(void*, DXL_RECREADER* reader, const char* path)
{
    if (!reader)
        return 1;
    *reader = nullptr;
    CRecContainerReader container;
    _tagRecFileHead head{};
    if (!path || !container.Open(path) || !HeadOf(container, &head))
        return 1;
    auto* rec = new (std::nothrow) RecReader{head};
    if (!rec)
        return 1;
    *reader = rec;
    return 0;
}

int DXL_GetRecReaderHead(DXL_RECREADER reader, _tagRecFileHead* head)
{
    if (!reader || !head)
        return 1;
    *head = static_cast<RecReader*>(reader)->head;
    return 0;
}

int DXL_CloseRecReader(DXL_RECREADER reader)
{
    delete static_cast<RecReader*>(reader);
    return 0;
}
