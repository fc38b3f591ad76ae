#include "simserver/CSimDataPlayback.h"

#include "media/reccontainer/CRecContainerReader.h"
#include "media/reccontainer/RecContainerFormat.h"
#include "protocol/WireBytes.h"
#include "simserver/CSimDataFiles.h"
#include "simserver/CSimTcpListener.h"
#include "simserver/SimDataConnection.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kKeyFrameTag = 0x63643000;
constexpr uint32_t kVideoFrameTag = 0x63643100;
constexpr uint32_t kAudioFrameTag = 0x63643200;
constexpr uint32_t kUserDataTag = 0x63643939;
constexpr size_t kMaxRecordBytes = 65479; // the largest media part of a PlaybackRecord

} // namespace

std::vector<std::pair<uint32_t, uint32_t>> CSimDataPlayback::Controls() const
{
    std::lock_guard lock(m_mutex);
    return m_controls;
}

void CSimDataPlayback::SetIntervalMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_intervalMs = ms;
}

int CSimDataPlayback::IntervalMs() const
{
    std::lock_guard lock(m_mutex);
    return m_intervalMs;
}

void CSimDataPlayback::AddControl(uint32_t code, uint32_t value)
{
    std::lock_guard lock(m_mutex);
    m_controls.emplace_back(code, value);
}

void CSimDataPlayback::Serve(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    const PlaybackFields fields = ReadPlaybackBlock(block);
    if (m_files.RecordingsEnabled()) {
        ServeRecorded(client, wakeFd, BlockIdNo(block.data()), fields);
        return;
    }
    SimFile file;
    bool found = false;
    for (const auto& f : m_files.Files(BlockIdNo(block.data()))) {
        if (f.channel == fields.channel && f.typeValue < 11) {
            file = f;
            found = true;
            break;
        }
    }
    if (!found || !file.diskPath.empty()) {
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, 3));
        SimDrainUntilClosed(client, wakeFd);
        return;
    }
    const uint32_t records = static_cast<uint32_t>((file.bytes.size() + kMediaBytes - 1) / kMediaBytes);
    uint32_t index = 0;
    bool hold = false;
    CSimFrameReader reader(client, wakeFd);
    auto onFrame = [&](const CAVParse::Frame& f) {
        if (f.type == kFrameStop)
            return false;
        if (f.type == kFramePlaybackControl && f.length >= 16) {
            const uint32_t code = GetU32(f.data, 8);
            const uint32_t value = GetU32(f.data, 12);
            AddControl(code, value);
            // Code 0 moves to a second of the day; code 1 holds (1) or
            // sends on (0).
            if (code == 0)
                index = value >= fields.begin ? std::min(records, (value - fields.begin) * kRecordsPerSecond) : 0;
            else if (code == 1)
                hold = value == 1;
        }
        return true;
    };
    while (index < records || hold) {
        const int intervalMs = IntervalMs();
        if (!hold && index < records) {
            uint8_t sub[kPlaybackSubHeaderBytes] = {};
            const size_t at = size_t{index} * kMediaBytes;
            const size_t n = std::min(kMediaBytes, file.bytes.size() - at);
            PutU32(sub, 0, index % kRecordsPerSecond == 0 ? kKeyFrameTag : kVideoFrameTag);
            PutU32(sub, 4, static_cast<uint32_t>(n));
            const uint64_t stampUs = uint64_t{index} * 1000000 / kRecordsPerSecond;
            memcpy(sub + 8, &stampUs, 8);
            PutU32(sub, 16, index);                                    // record number
            PutU32(sub, 20, fields.begin + index / kRecordsPerSecond); // second of the day
            if (!SimSend(client, wakeFd, BuildPlaybackRecordFrame(sub, file.bytes.data() + at, n)))
                return;
            ++index;
        }
        if (!reader.Poll(static_cast<DWORD>(intervalMs), onFrame))
            return;
    }
    if (SimSend(client, wakeFd, BuildFrame(kFrameEnd)))
        SimDrainUntilClosed(client, wakeFd);
}

// Streams the recordings of the span frame by frame, one frame a
// PlaybackRecord, as fast as the pace allows while the client does not hold
// it; then a record of length 0 and the End frame. Control code 0 moves to
// a second of the day, code 1 holds (1) or sends on (0).
void CSimDataPlayback::ServeRecorded(SOCKET client, int wakeFd, const std::string& idNo, const PlaybackFields& fields)
{
    const std::vector<SimFile> files = m_files.Recordings(idNo, static_cast<int>(fields.year),
                                                          static_cast<int>(fields.month), static_cast<int>(fields.day));
    std::vector<const SimFile*> span; // the channel's recordings over the span, in time order
    for (const SimFile& f : files)
        if (f.channel == fields.channel && f.begin < fields.end && f.end > fields.begin)
            span.push_back(&f);
    std::sort(span.begin(), span.end(), [](const SimFile* a, const SimFile* b) { return a->begin < b->begin; });
    if (span.empty()) {
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, 3));
        SimDrainUntilClosed(client, wakeFd);
        return;
    }
    CRecContainerReader reader;
    size_t current = 0;
    // Opens the recording holding the second (or the first after it) and
    // moves to the key frame at or before it; false past the span.
    auto moveTo = [&](uint32_t second) {
        reader.Close();
        for (current = 0; current < span.size(); ++current)
            if (span[current]->end > second)
                break;
        if (current == span.size() || !reader.Open(span[current]->diskPath))
            return false;
        const uint32_t from = std::max(second, span[current]->begin);
        reader.Seek(reader.VideoStream(), RecContainer::kTimeBaseMs + uint64_t{from - span[current]->begin} * 1000);
        return true;
    };
    bool open = moveTo(fields.begin);
    bool hold = false;
    uint32_t recordNo = 0;
    const uint64_t endUs = uint64_t{fields.end} * 1000000;
    CSimFrameReader control(client, wakeFd);
    auto onFrame = [&](const CAVParse::Frame& f) {
        if (f.type == kFrameStop)
            return false;
        if (f.type == kFramePlaybackControl && f.length >= 16) {
            const uint32_t code = GetU32(f.data, 8);
            const uint32_t value = GetU32(f.data, 12);
            AddControl(code, value);
            if (code == 0 && value < 86400)
                open = moveTo(std::clamp(value, fields.begin, fields.end));
            else if (code == 1)
                hold = value == 1;
        }
        return true;
    };
    // One frame of the span as a PlaybackRecord; false when the span ended.
    auto sendNext = [&](bool* sent) {
        *sent = false;
        RecFrame frame;
        while (open) {
            if (!reader.ReadFrame(&frame)) {
                if (current + 1 >= span.size())
                    return false;
                open = moveTo(span[current + 1]->begin);
                continue;
            }
            const uint64_t us =
                uint64_t{span[current]->begin} * 1000000 + (frame.timeMs - RecContainer::kTimeBaseMs) * 1000;
            if (us >= endUs)
                return false;
            if (frame.length > kMaxRecordBytes)
                continue;
            uint32_t tag = kUserDataTag;
            if (frame.stream == reader.VideoStream())
                tag = frame.key ? kKeyFrameTag : kVideoFrameTag;
            else if (frame.stream == reader.AudioStream())
                tag = kAudioFrameTag;
            uint8_t sub[kPlaybackSubHeaderBytes] = {};
            PutU32(sub, 0, tag);
            PutU32(sub, 4, frame.length);
            memcpy(sub + 8, &us, 8);
            PutU32(sub, 16, recordNo++);
            PutU32(sub, 20, static_cast<uint32_t>(us / 1000000));
            *sent = true;
            return SimSend(client, wakeFd, BuildPlaybackRecordFrame(sub, frame.data, frame.length));
        }
        return false;
    };
    for (;;) {
        const int intervalMs = IntervalMs();
        bool more = true;
        if (!hold) {
            // A batch at each pace tick (64 without a pace), so a recording
            // streams far ahead of real time unless the client holds it.
            for (int n = 0; n < (intervalMs > 0 ? 16 : 64) && more; ++n) {
                bool sent = false;
                more = sendNext(&sent);
            }
        }
        if (!more)
            break;
        if (!control.Poll(static_cast<DWORD>(hold ? 50 : intervalMs), onFrame))
            return;
    }
    // The end: a record of length 0, then End.
    uint8_t sub[kPlaybackSubHeaderBytes] = {};
    PutU32(sub, 0, kVideoFrameTag);
    PutU32(sub, 16, recordNo);
    PutU32(sub, 20, fields.end);
    if (SimSend(client, wakeFd, BuildPlaybackRecordFrame(sub, nullptr, 0)) &&
        SimSend(client, wakeFd, BuildFrame(kFrameEnd)))
        SimDrainUntilClosed(client, wakeFd);
}
