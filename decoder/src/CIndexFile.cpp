/*
 * Builds an index file from the data frames of a recording and plays such a file back through a
 * callback. The builder's worker first fills the header area with zeros, appends the records and
 * writes the real header last, so its presence marks a finished index. The reader checks that
 * header, moves to the first record and hands the records out one by one from its own worker. Both
 * classes are used in the order Open, SetCallBack, Start, Stop, and their callbacks run on the
 * worker thread.
 */
#include "decoder/src/CIndexFile.h"

#include "decoder/src/CLogFile.h"
#include "decoder/src/QuillanUtil.h"

#include <chrono>
#include <cstring>

namespace {
// Numbers are stored byte by byte with the lowest first, so the file does not depend on the
// machine's byte order.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

// ---- builder

CIndexBuilder::~CIndexBuilder()
{
    // The worker uses the reader and the file, so it has to end before they are released.
    Stop();
    if (m_reader)
        ASF_DestroyReader(m_reader);
    if (m_file)
        std::fclose(m_file);
}

int CIndexBuilder::Open(const char* recordPath, const char* indexPath)
{
    if (!recordPath || !indexPath)
        return 1;
    m_recordPath = std::string(recordPath).substr(0, 259);
    m_indexPath = std::string(indexPath).substr(0, 259);
    // The recording is opened first: "wb" empties an existing index, which should not happen for a
    // recording that cannot be read.
    if (ASF_CreateReader(&m_reader, recordPath) != 0) {
        m_reader = nullptr;
        return 1;
    }
    m_file = std::fopen(indexPath, "wb");
    if (!m_file) {
        ASF_DestroyReader(m_reader);
        m_reader = nullptr;
        return 1;
    }
    m_first = 0;
    ASF_ReadFileInfo(m_reader, &m_info);
    return 0;
}

void CIndexBuilder::SetCallBack(void* user, AsfNotifyCallback callback)
{
    m_user = user;
    m_callback = callback;
}

int CIndexBuilder::GetTotalSecond() const
{
    return DurationSeconds(m_info.hours, m_info.minutes, m_info.seconds);
}

int CIndexBuilder::Start()
{
    // m_held stays set after the worker has finished by itself, so Stop is needed before another
    // Start.
    if (m_held || !m_file)
        return 1;
    if (!m_thread.StartThread([this] { return Run(); }))
        return 1;
    m_held = true;
    return 0;
}

int CIndexBuilder::Stop()
{
    if (!m_held)
        return 1;
    m_thread.StopThread(INFINITE);
    m_held = false;
    return 0;
}

void CIndexBuilder::Notify(int code, intptr_t value)
{
    if (m_callback)
        m_callback(code, value, m_user);
}

// Makes the header in memory; bytes not set here remain zero.
std::vector<uint8_t> CIndexBuilder::Header() const
{
    std::vector<uint8_t> h(kIndexHeaderBytes, 0);
    std::memcpy(h.data(), kIndexTag, 20);
    Put16(&h[32], 1);
    Put16(&h[34], uint16_t(kIndexHeaderBytes));
    const uint8_t begin[6] = {9, 1, 1, 0, 0, 0};
    std::memcpy(&h[68], begin, 6);
    // Both times carry the same fixed date and the end holds the duration as its time of day. A
    // recording of 1:02:03 runs from 2009-01-01 00:00:00 to 01:02:03.
    const uint8_t end[6] = {9, 1, 1, uint8_t(m_info.hours), uint8_t(m_info.minutes), uint8_t(m_info.seconds)};
    std::memcpy(&h[74], end, 6);
    // CIndexReader::Open reads four bytes from 85; the upper two stay zero, so the offset has to
    // fit in 16 bits.
    h[85] = uint8_t(kIndexFirstRecord);
    h[86] = uint8_t(kIndexFirstRecord >> 8);
    return h;
}

uint32_t CIndexBuilder::Run()
{
    static const uint8_t zeros[kIndexFirstRecord] = {};
    m_pauseMs = 0;
    std::fseek(m_file, 0, SEEK_SET);
    // Reserves the space up to the first record. If the worker is stopped, these zeros stay and
    // the tag test in CIndexReader::Open fails.
    bool failed = std::fwrite(zeros, 1, sizeof zeros, m_file) != sizeof zeros;
    if (m_thread.WaitStopEvent(0))
        return 0;
    uint32_t frames = 0;
    while (!failed) {
        _tagContainerFrame frame{};
        // A nonzero result ends the loop, after which the header is written.
        if (ASF_ReadFrame(m_reader, &frame) != 0)
            break;
        if (frame.stream == m_info.dataStream && frame.length >= 12) {
            // The body length is in bytes 2 and 3 of the frame. 2C 01 means 300, so the frame
            // needs 312 bytes and the record takes 324 with its own head.
            const uint32_t body = Get16(frame.data + 2);
            // A record is its head and exactly L bytes; shorter frames and
            // bodies the reader cannot hold are left out.
            if (body <= kIndexMaxBody && frame.length >= 12 + body) {
                uint8_t head[12];
                std::memcpy(head, "idx0", 4);
                for (int i = 0; i < 8; ++i)
                    head[4 + i] = uint8_t(frame.time >> (8 * i));
                failed = std::fwrite(head, 1, 12, m_file) != 12 ||
                         std::fwrite(frame.data, 1, 12 + body, m_file) != 12 + body;
                if (!failed) {
                    const uint64_t t = ContainerMsToUs(frame.time);
                    // The first nonzero time becomes the base for the progress in seconds.
                    if (!m_first)
                        m_first = t;
                    Notify(0, intptr_t(UsToSeconds(m_first, t)));
                }
            }
        }
        ASF_FreeFrame(&frame);
        // A pause of up to 5 ms after 50 frames; its real length is added to m_pauseMs, and a stop
        // request ends the run here.
        if (++frames % 50 == 0) {
            const auto pause = std::chrono::steady_clock::now();
            const bool stop = m_thread.WaitStopEvent(5);
            m_pauseMs +=
                uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pause)
                             .count());
            if (stop)
                return 0;
        }
        if (m_thread.WaitStopEvent(0))
            return 0;
    }
    if (!failed) {
        const std::vector<uint8_t> h = Header();
        // The records are flushed before the header is written, so an error in writing them is
        // noticed while the header is still zero.
        failed = std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0 ||
                 std::fwrite(h.data(), 1, h.size(), m_file) != h.size() || std::fflush(m_file) != 0;
        if (!failed) {
            Notify(1, 0);
            return 0;
        }
    }
    // The index cannot be trusted: it keeps no header, so no reader opens it.
    CLogFile::GetInstance()->Write(0, "Index: writing %s failed", m_indexPath.c_str());
    Notify(1, -1);
    return 0;
}

// ---- reader

CIndexReader::~CIndexReader()
{
    Stop();
    if (m_file)
        std::fclose(m_file);
}

int CIndexReader::Open(const char* indexPath)
{
    if (!indexPath)
        return 1;
    m_path = std::string(indexPath).substr(0, 259);
    m_file = std::fopen(indexPath, "rb");
    if (!m_file)
        return 1;
    // A file shorter than the header fails just like one with another tag. m_file goes back to
    // null, which makes Start refuse.
    if (std::fread(m_header, 1, kIndexHeaderBytes, m_file) != kIndexHeaderBytes ||
        std::memcmp(m_header, kIndexTag, 20) != 0) {
        std::fclose(m_file);
        m_file = nullptr;
        return 1;
    }
    // Run does not seek, so this sets where its reading begins.
    std::fseek(m_file, long(Get32(m_header + 85)), SEEK_SET);
    m_first = 0;
    return 0;
}

void CIndexReader::SetCallBack(void* user, AsfNotifyCallback callback)
{
    m_user = user;
    m_callback = callback;
}

// Gives the start in out[0] and the end in out[1], each from six bytes: the header has them at 68
// and 74.
void CIndexReader::GetFileInfo(ASF_SYSTEMTIME out[2]) const
{
    for (int i = 0; i < 2; ++i) {
        const uint8_t* t = m_header + 68 + 6 * i;
        out[i].wYear = uint16_t(t[0] + 2000);
        out[i].wMonth = t[1];
        out[i].wDay = t[2];
        out[i].wHour = t[3];
        out[i].wMinute = t[4];
        out[i].wSecond = t[5];
    }
}

int CIndexReader::Start()
{
    if (m_held || !m_file)
        return 1;
    if (!m_thread.StartThread([this] { return Run(); }))
        return 1;
    m_held = true;
    return 0;
}

int CIndexReader::Stop()
{
    if (!m_held)
        return 1;
    // The worker looks at its stop event after every record; it is waited
    // for rather than left running on a freed reader.
    m_thread.StopThread(INFINITE);
    m_held = false;
    return 0;
}

void CIndexReader::Notify(int code, intptr_t value)
{
    if (m_callback)
        m_callback(code, value, m_user);
}

uint32_t CIndexReader::Run()
{
    if (m_thread.WaitStopEvent(0))
        return 0;
    uint32_t records = 0;
    for (;;) {
        // 12 bytes of index head and the first 12 of the data frame. The time is at 4, and the
        // frame's length field at 2 is therefore at 14.
        uint8_t head[24];
        // Tag, time and the data frame's head; a record cut anywhere ends
        // the reading.
        if (std::fread(head, 1, sizeof head, m_file) != sizeof head)
            break;
        uint64_t time = 0;
        for (int i = 0; i < 8; ++i)
            time |= uint64_t(head[4 + i]) << (8 * i);
        _tagIndexRecord record{};
        record.head0 = Get16(head + 12);
        record.length = Get16(head + 14);
        // The length is tested before the read because m_body has a fixed size. The loop ends here
        // in the same way as at the end of the file.
        if (record.length > kIndexMaxBody || std::fread(m_body, 1, record.length, m_file) != record.length)
            break;
        record.timeUs = ContainerMsToUs(time);
        record.data = m_body;
        // The record is a local and its data is m_body, which the next record overwrites; a
        // callback that needs them later has to copy them.
        Notify(0, reinterpret_cast<intptr_t>(&record));
        if (!m_first && record.timeUs)
            m_first = record.timeUs;
        // Seconds since the first record with a nonzero time; 0 until there is one.
        Notify(1, intptr_t(m_first ? UsToSeconds(m_first, record.timeUs) : 0));
        if (++records % 50 == 0 && m_thread.WaitStopEvent(5))
            return 0;
        if (m_thread.WaitStopEvent(0))
            return 0;
    }
    // Sent when the records run out or one is cut, but not after a stop.
    Notify(2, 0);
    return 0;
}
