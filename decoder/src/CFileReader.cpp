/*
 * Gives record containers and AVI files one common interface of timed, typed frames.
 * CreateFileReader picks and opens the reader; each read then takes a chunk from the underlying
 * file, copies it into a pool frame and converts its time and type. Opening also fills the shared
 * information block, whose first frame time the AVI reader needs for later seeks. Reads, seeks and
 * Close take the same lock, and a frame goes back to the pool through ReleaseFrame.
 */
#include "decoder/src/CFileReader.h"

#include "common/CAutoLock.h"
#include "decoder/src/QuillanUtil.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

void CFileReader::ReleaseFrame(_tagReaderFrame* frame)
{
    m_pool.Give(frame);
}

_tagReaderFrame* CFileReader::GetFreeFrame(uint32_t size)
{
    return m_pool.Take(size);
}

// ---- container files

CRecordFileReader::~CRecordFileReader()
{
    // Called from the derived class, since the base destructor does not close the file.
    Close();
}

int CRecordFileReader::Open(const char* path)
{
    Close();
    if (!path)
        return 1;
    m_path = std::string(path).substr(0, 259);
    if (!m_reader.Open(path))
        return 1;
    m_info.firstFrameUs = ContainerMsToUs(m_reader.FirstFrameMs());

    const _tagContainerInfo& container = m_reader.Info();
    // More than 9 seconds are shortened by 9, so the result stays above zero: 100 gives 91, 10
    // gives 1 and 9 stays 9.
    int s = DurationSeconds(container.hours, container.minutes, container.seconds);
    if (s > 9)
        s -= 9;
    m_info.durationMs = s * 1000;
    const uint8_t* head = container.headData;
    const uint32_t headLength = head ? container.headLength : 0;
    // 108 is where the terminal block ends: 100 bytes from offset 8. The start time and the flag
    // at 98 lie inside it, so one test covers these reads.
    if (headLength >= 108) {
        m_makerTag = (head[98] & 1) != 0;
        std::memcpy(m_terminal, head + 8, sizeof m_terminal);
        m_hasTerminal = true;
        // The year is a signed offset from 2000: 24 gives 2024, and a byte of 255 gives 1999.
        m_info.start.wYear = WORD(int8_t(head[1]) + 2000);
        m_info.start.wMonth = head[2];
        m_info.start.wDay = head[3];
        m_info.start.wHour = head[4];
        m_info.start.wMinute = head[5];
        m_info.start.wSecond = head[6];
    }
    // The IO names only when the whole block is there.
    if (headLength >= kIoNamesBlockEnd && (head[108] & 1)) {
        // 116 plus the 180 bytes copied is 296, the length tested above.
        std::memcpy(m_ioNames, head + 116, sizeof m_ioNames);
        m_hasIoNames = true;
    }
    return 0;
}

void CRecordFileReader::Close()
{
    CAutoLock lock(&m_lock);
    m_reader.Close();
}

int CRecordFileReader::SeekToStart()
{
    if (!m_reader.IsOpen())
        return 1;
    m_reader.Seek(m_reader.Info().videoStream, 0);
    return 0;
}

int CRecordFileReader::Seek(int ms, int)
{
    CAutoLock lock(&m_lock);
    // A negative position counts as 0.
    m_reader.Seek(0, uint64_t(ms < 0 ? 0 : ms) + 10000u);
    return 0;
}

int CRecordFileReader::Read(CContainerRecordReader::Direction direction, _tagReaderFrame** out)
{
    CAutoLock lock(&m_lock);
    CContainerRecordReader::Frame in;
    if (!m_reader.Next(direction, &in))
        return 1;
    _tagReaderFrame* frame = GetFreeFrame(in.length + 128);
    if (!frame) {
        // The reader's frame is given back on this path too. The record has already been taken
        // from the file, and the caller sees the same result as at the end.
        m_reader.Release();
        return 1;
    }
    frame->time = ContainerMsToUs(in.timeMs);
    frame->type = int32_t(in.kind); // the reader's kinds are ReaderFrameType's numbers
    frame->length = in.length;
    // Copied before Release, after which the reader's data is no longer used.
    if (in.length)
        std::memcpy(frame->data, in.data, in.length);
    m_reader.Release();
    *out = frame;
    return 0;
}

int CRecordFileReader::ReadFrame(_tagReaderFrame** out)
{
    return Read(CContainerRecordReader::Direction::Forward, out);
}

int CRecordFileReader::ReadKeyFrame(_tagReaderFrame** out)
{
    return Read(CContainerRecordReader::Direction::BackwardKeyFrames, out);
}

// ---- AVI files

CAviFileReader::~CAviFileReader()
{
    Close();
}

int CAviFileReader::Open(const char* path)
{
    Close();
    if (!path)
        return 1;
    m_path = std::string(path).substr(0, 259);
    if (!m_file.Open(path))
        return 1;
    // One chunk is read to learn the time of the first frame, and the file is rewound afterwards.
    // An AVI without a readable chunk does not open.
    m_file.SeekKeyFrame(0);
    CAviRecordReader::Chunk first;
    if (m_file.Read(&first) <= 0) {
        Close();
        return 1;
    }
    m_info.firstFrameUs = first.timeUs;
    // The reader's duration comes from the file's header fields.
    m_info.durationMs = std::clamp(m_file.DurationSeconds(), 0, kMaxDurationSeconds) * 1000;
    m_file.SeekKeyFrame(0);
    return 0;
}

void CAviFileReader::Close()
{
    CAutoLock lock(&m_lock);
    m_file.Close();
}

int CAviFileReader::SeekToStart()
{
    if (!m_file.IsOpen())
        return 1;
    m_file.SeekKeyFrame(0);
    return 0;
}

int CAviFileReader::Seek(int ms, int)
{
    CAutoLock lock(&m_lock);
    // The file is searched by its own clock, so the first frame's time is added: 5000 ms with a
    // first frame at 40000 looks for 5040000.
    if (m_file.IsOpen())
        m_file.SeekKeyFrame(uint64_t(ms < 0 ? 0 : ms) * 1000u + m_info.firstFrameUs);
    return 0;
}

// Copies the chunk into a pool frame; both callers hold m_lock meanwhile. An empty pool gives 1,
// the same as the end of the file.
int CAviFileReader::Hand(const CAviRecordReader::Chunk& chunk, _tagReaderFrame** out)
{
    _tagReaderFrame* frame = GetFreeFrame(uint32_t(chunk.length) + 128);
    if (!frame)
        return 1;
    frame->time = chunk.timeUs;
    frame->length = uint32_t(chunk.length);
    // Types 2 and 1 are data and sound; other chunks count as video, split by their key flag.
    frame->type = chunk.type == 2   ? kFrameData
                  : chunk.type == 1 ? kFrameAudio
                  : chunk.key       ? kFrameKeyVideo
                                    : kFrameVideo;
    std::memcpy(frame->data, chunk.data, size_t(chunk.length));
    *out = frame;
    return 0;
}

int CAviFileReader::ReadFrame(_tagReaderFrame** out)
{
    CAutoLock lock(&m_lock);
    CAviRecordReader::Chunk chunk;
    return m_file.Read(&chunk) <= 0 ? 1 : Hand(chunk, out);
}

int CAviFileReader::ReadKeyFrame(_tagReaderFrame** out)
{
    CAutoLock lock(&m_lock);
    CAviRecordReader::Chunk chunk;
    // Goes forward, whereas the record container's ReadKeyFrame goes backward.
    return m_file.ReadForwardKeyFrame(&chunk) <= 0 ? 1 : Hand(chunk, out);
}

std::unique_ptr<CFileReader> CreateFileReader(const char* path)
{
    if (!path)
        return nullptr;
    const size_t n = std::strlen(path);
    std::unique_ptr<CFileReader> reader;
    // The length test keeps path + n - 4 inside the string. The name alone decides, not the
    // content.
    if (n >= 4 && strcasecmp(path + n - 4, ".avi") == 0)
        reader = std::make_unique<CAviFileReader>();
    else
        reader = std::make_unique<CRecordFileReader>();
    // On failure the reader is destroyed on return, which also closes what it had opened.
    if (reader->Open(path) != 0)
        return nullptr;
    return reader;
}
