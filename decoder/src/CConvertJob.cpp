/*
 * Converts recordings into one AVI file on a worker thread. A job opens a mosaic of channel
 * sources; each source pulls frames from a file reader, passes sound to a callback and either
 * decodes the video or keeps its raw bytes. One channel is the master: its frames set the pace,
 * the clock and the end of the run, and the others are read along with it by time. Start sets the
 * window, then the worker fetches and writes picture after picture, while sound is written from
 * inside those reads. Stop closes the AVI, also after a run that ended by itself.
 */
#include "decoder/src/CConvertJob.h"

#include "common/CAutoLock.h"
#include "common/CommonHelpers.h"
#include "decoder/src/CLogFile.h"

#include <chrono>
#include <cstring>

namespace {
// Microseconds a channel may be ahead of the master and still be read on, or behind it after a
// seek: 0.2 s.
constexpr uint64_t kAlignUs = 200000;
}

int RateFromFileName(const char* path)
{
    if (!path)
        return 0;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    if (std::strlen(name) != 26 || name[0] != 'H' || name[9] != '-')
        return 0;
    const char c = name[20];
    if (c >= '0' && c <= '9')
        return c - '0';
    // 'A' is 65, so it gives 10, and 'F' gives 15. A character below '0' gives 0, which the job
    // treats as an unknown rate.
    return c > '9' ? c - 55 : 0;
}

// ---- CChannelSource

int CChannelSource::Open(const char* path, bool decode)
{
    // Close also sets the end time back to 0, so an earlier window cannot cut the probe below
    // short.
    Close();
    m_reader = CreateFileReader(path);
    if (!m_reader)
        return 0;
    m_reader->GetInfo(&m_info);
    m_rate = RateFromFileName(path);
    m_decode = decode;
    m_decoder.Open();
    if (!decode)
        m_raw.assign(kRawBytes, 0);
    m_reader->SeekToStart();
    // Decode up to the first picture so the picture size is known.
    const bool was = m_decode;
    // Decoding is forced on even for a raw copy, because the picture size comes from the decoder.
    m_decode = true;
    while (!m_end && m_decoder.Width() == 0)
        ReadNextVideo();
    m_decode = was;
    // The probe may have reached the end of a file without a picture. The flag is cleared and the
    // reader rewound so that reading starts afresh; the width then stays 0.
    m_end = false;
    m_reader->SeekToStart();
    return 1;
}

void CChannelSource::Close()
{
    m_reader.reset();
    m_decoder.Close();
    m_raw.clear();
    m_raw.shrink_to_fit();
    m_end = false;
    m_endTime = 0;
}

void CChannelSource::Seek(int ms)
{
    if (m_reader)
        m_reader->Seek(ms, 0);
}

// Loops over the reader's frames until one video frame is decoded or copied; sound met on the way
// goes to the callback as a side effect. Frames that are not handled are passed over. A read error
// counts as the end, since ReadFrame returns the same for both.
bool CChannelSource::ReadNextVideo()
{
    if (!m_reader) {
        m_end = true;
        return false;
    }
    for (;;) {
        _tagReaderFrame* frame = nullptr;
        if (m_reader->ReadFrame(&frame) != 0) {
            m_end = true;
            return false;
        }
        bool handled = false;
        if (frame->type == kFrameAudio) {
            if (m_audio)
                m_audio(frame->data, frame->length, frame->time);
        } else if (frame->type == kFrameKeyVideo || frame->type == kFrameVideo) {
            // Noted before the frame is handled, so the time moves on even for a frame that is
            // passed over.
            m_frameTime = frame->time;
            const uint32_t tag = frame->type == kFrameKeyVideo ? kTagKeyVideo : kTagVideo;
            if (m_decode) {
                handled = m_decoder.DecodeFrame(tag, frame->data, int(frame->length), frame->time) != 0;
            } else if (frame->length > kRawBytes) {
                CLogFile::GetInstance()->Write(0, "Convert: a frame of %u bytes skipped", frame->length);
            } else if (frame->length >= 4) {
                std::memcpy(m_raw.data(), frame->data, frame->length);
                // The first four bytes give way to the H.264 start code 00 00 00 01; a shorter
                // frame has no room for it.
                m_raw[0] = m_raw[1] = m_raw[2] = 0;
                m_raw[3] = 1;
                m_rawLength = frame->length;
                m_rawKey = frame->type == kFrameKeyVideo;
                handled = true;
            }
            // Tested after the decoding, so the frame that reaches the end time is decoded but not
            // reported. An end time of 0 means no limit.
            if (m_endTime && m_frameTime >= m_endTime) {
                m_end = true;
                m_reader->ReleaseFrame(frame);
                return false;
            }
        }
        m_reader->ReleaseFrame(frame);
        if (handled)
            return true;
    }
}

// ---- CMosaicSource

void CMosaicSource::Grid(int count, int* columns, int* rows)
{
    // Five channels take 3 by 2 cells, and the sixth cell stays as Open painted it.
    if (count <= 1) {
        *columns = 1;
        *rows = 1;
    } else if (count == 2) {
        *columns = 2;
        *rows = 1;
    } else if (count <= 4) {
        *columns = 2;
        *rows = 2;
    } else if (count <= 6) {
        *columns = 3;
        *rows = 2;
    } else {
        *columns = 3;
        *rows = 3;
    }
}

// Opens the channels in path order, picks the rate and the master, then sizes the picture and the
// encoder. The failure paths leave the channel list empty and Master null.
int CMosaicSource::Open(const std::vector<std::string>& paths, bool reEncode, int audioChannel,
                        CChannelSource::AudioFn audio)
{
    Close();
    // Several channels need the mosaic: their frames cannot share one
    // H.264 stream.
    if (paths.empty() || paths.size() > 10 || (!reEncode && paths.size() != 1) || audioChannel < 0 ||
        audioChannel >= int(paths.size()))
        return 0;
    m_reEncode = reEncode;
    for (const std::string& path : paths) {
        auto channel = std::make_unique<CChannelSource>();
        if (!channel->Open(path.c_str(), reEncode)) {
            Close();
            return 0;
        }
        // The cells of the grid share one size, so a channel that differs from the first is
        // refused.
        if (reEncode && !m_channels.empty() &&
            (channel->Width() != m_channels[0]->Width() || channel->Height() != m_channels[0]->Height())) {
            Close();
            return 0;
        }
        m_channels.push_back(std::move(channel));
    }
    if (m_channels[0]->Width() <= 0 || m_channels[0]->Height() <= 0) {
        Close();
        return 0; // no picture at all
    }
    int rateChannel = 0;
    for (size_t i = 0; i < m_channels.size(); ++i)
        if (m_channels[i]->Rate() > m_rate) {
            m_rate = m_channels[i]->Rate();
            rateChannel = int(i);
        }
    // The channel that starts earliest leads, unless its rate is below the highest one; then the
    // first channel with the highest rate leads. With rates 8 and 15 and starts at 1 s and 3 s,
    // the second channel becomes master.
    m_master = 0;
    for (size_t i = 1; i < m_channels.size(); ++i)
        if (m_channels[i]->Info().firstFrameUs < m_channels[size_t(m_master)]->Info().firstFrameUs)
            m_master = int(i);
    if (m_channels[size_t(m_master)]->Rate() < m_rate)
        m_master = rateChannel;
    // Elapsed times count from the master's first frame, not from the window, so a window starting
    // at 60 s reports about 60000 ms at once.
    m_start = m_channels[size_t(m_master)]->Info().firstFrameUs;
    // Set after the channels were probed, so the sound met during probing is not handed on.
    m_channels[size_t(audioChannel)]->SetAudioCallBack(std::move(audio));
    Grid(int(m_channels.size()), &m_columns, &m_rows);
    if (!reEncode) {
        m_width = m_channels[0]->Width();
        m_height = m_channels[0]->Height();
        return 1;
    }
    m_width = m_columns * m_channels[0]->Width();
    m_height = m_rows * m_channels[0]->Height();
    const size_t luma = size_t(m_width) * size_t(m_height);
    // Empty cells are black: Y 16, U and V 128.
    m_yuv.assign(luma * 2, 128);
    std::memset(m_yuv.data(), 16, luma);
    // Room for the encoder's output, two bytes for each pixel: 811008 bytes for a 704 by 576
    // picture.
    m_out.assign(luma * 2, 0);
    if (!m_encoder.Create(m_width, m_height, m_rate > 0 ? m_rate : 25)) {
        Close();
        return 0;
    }
    return 1;
}

void CMosaicSource::Close()
{
    m_channels.clear();
    m_encoder.Destroy();
    m_yuv.clear();
    m_out.clear();
    // Must go along with clearing the channels, as Master would otherwise index an empty vector.
    m_master = -1;
    m_rate = 0;
    m_start = 0;
    m_width = m_height = 0;
    m_pending = false;
}

void CMosaicSource::SetWindow(int startMs, int endMs)
{
    CChannelSource* master = Master();
    if (!master)
        return;
    for (auto& c : m_channels) {
        c->ClearEnd();
        c->SetEndTime(0);
    }
    // The first picture is read here to learn the time the seek landed on. m_pending then makes
    // NextPicture hand it out instead of reading past it.
    master->Seek(startMs);
    master->ReadNextVideo();
    m_pending = !master->Ended();
    const ReaderInfo& info = master->Info();
    // An end equal to the duration sets no limit, so the file is read to its end. Otherwise half a
    // second is added: 10000 ms with a first frame at 2000000 gives 12500000.
    if (endMs != info.durationMs)
        master->SetEndTime(uint64_t(endMs < 0 ? 0 : endMs) * 1000u + info.firstFrameUs + 500000u);
    const uint64_t t = master->FrameTime();
    for (auto& c : m_channels) {
        if (c.get() == master)
            continue;
        const uint64_t first = c->Info().firstFrameUs;
        // Channels may start at different times, so the master's time is turned into an offset
        // within this file: 7000000 against a first frame at 2000000 seeks to 5000 ms. A channel
        // that starts later begins at 0.
        c->Seek(t > first ? int((t - first) / 1000) : 0);
        c->ReadNextVideo();
        // The seek may land early; read on until the channel is at most 0.2 s behind the master.
        while (!c->Ended() && c->FrameTime() + kAlignUs < t)
            c->ReadNextVideo();
    }
}

// Copies the last decoded picture of the channels into their cells. m_yuv is not cleared between
// pictures, so a cell that is skipped keeps its previous content.
void CMosaicSource::Compose()
{
    const int w = m_channels[0]->Width(), h = m_channels[0]->Height();
    const int cw = w / 2, ch = h / 2;
    uint8_t* yPlane = m_yuv.data();
    // The planes follow one another, U and V at half the width and height. At 1408 by 1152, U
    // begins at 1622016 and V 405504 bytes after it.
    uint8_t* uPlane = yPlane + size_t(m_width) * m_height;
    uint8_t* vPlane = uPlane + size_t(m_width / 2) * (m_height / 2);
    for (int i = 0; i < m_rows; ++i)
        for (int j = 0; j < m_columns; ++j) {
            const size_t index = size_t(j + m_columns * i);
            if (index >= m_channels.size())
                continue;
            CH264Decoder& d = m_channels[index]->Decoder();
            if (d.Width() != w || d.Height() != h)
                continue; // a channel whose size changed mid-way keeps its cell
            // Covers both LastPicture and the copying from the pointers it gives.
            CAutoLock lock(&d.PictureLock());
            const uint8_t *y, *u, *v;
            int ys, uvs;
            if (!d.LastPicture(&y, &u, &v, &ys, &uvs))
                continue;
            // In a grid of four 704 by 576 channels, the last one has i = 1 and j = 1, so its row
            // r goes to (576 + r) * 1408 + 704.
            for (int r = 0; r < h; ++r)
                std::memcpy(yPlane + size_t(i * h + r) * m_width + size_t(j) * w, y + ptrdiff_t(r) * ys, size_t(w));
            for (int r = 0; r < ch; ++r) {
                const size_t at = size_t(i * ch + r) * (m_width / 2) + size_t(j) * cw;
                std::memcpy(uPlane + at, u + ptrdiff_t(r) * uvs, size_t(cw));
                std::memcpy(vPlane + at, v + ptrdiff_t(r) * uvs, size_t(cw));
            }
        }
}

// The data handed out lies in the encoder's output or the master's raw buffer, and the next call
// overwrites it.
int CMosaicSource::NextPicture(const uint8_t** data, int* length, bool* key, uint32_t* elapsedMs)
{
    CChannelSource* master = Master();
    if (!master)
        return 0;
    if (m_pending)
        m_pending = false;
    else if (!master->ReadNextVideo())
        return 0;
    if (master->Ended())
        return 0;
    const uint64_t t = master->FrameTime();
    // The others move by at most one video frame for each master picture. With the master at
    // 1000000, a channel at 1150000 is read on, while one at 1250000 waits and its last picture is
    // shown again.
    for (auto& c : m_channels)
        if (c.get() != master && !c->Ended() && c->FrameTime() <= t + kAlignUs)
            c->ReadNextVideo();
    if (m_reEncode) {
        Compose();
        bool k = false;
        // A result of 0 or less becomes an empty picture; the call still returns 1 and the run
        // goes on.
        const int n = m_encoder.Encode(m_yuv.data(), m_out.data(), int(m_out.size()), &k);
        *data = m_out.data();
        *length = n > 0 ? n : 0;
        *key = k;
    } else {
        *data = master->Raw();
        *length = int(master->RawLength());
        *key = master->RawKey();
    }
    *elapsedMs = t > m_start ? uint32_t((t - m_start) / 1000) : 0;
    return 1;
}

// ---- CConvertJob

CConvertJob::~CConvertJob()
{
    Stop();
}

// Returns 0 on success, the reverse of the source's Open. The sound callback runs on the thread
// that reads the channel, which is the worker during a run.
int CConvertJob::Open(const std::vector<std::string>& paths, bool reEncode, int audioChannel)
{
    m_reEncode = reEncode;
    return m_source.Open(paths, reEncode, audioChannel,
                         [this](const uint8_t* data, uint32_t length, uint64_t) { OnAudio(data, length); })
               ? 0
               : 1;
}

void CConvertJob::GetFileInfo(_tagConvertFileInfo* out)
{
    std::memset(out, 0, sizeof *out);
    CChannelSource* master = m_source.Master();
    if (!master)
        return;
    const ReaderInfo& info = master->Info();
    std::memcpy(&out->info.start, &info.start, sizeof out->info.start);
    // 3725 seconds become 1 h, 2 min and 5 s.
    const int s = info.durationMs / 1000;
    out->info.duration.wHour = uint16_t(s / 3600);
    out->info.duration.wMinute = uint16_t(s % 3600 / 60);
    out->info.duration.wSecond = uint16_t(s % 60);
    out->info.seconds = s;
    out->info.firstFrameUs = info.firstFrameUs;
    out->width = m_source.Width();
    out->height = m_source.Height();
}

void CConvertJob::SetCallBack(void* user, AsfNotifyCallback callback)
{
    m_user = user;
    m_callback = callback;
}

void CConvertJob::Notify(int code, intptr_t value)
{
    if (m_callback)
        m_callback(code, value, m_user);
}

int CConvertJob::Start(int startMs, int endMs, const char* aviPath)
{
    // m_avi also marks a run as held: it stays set after the worker has finished, so a new Start
    // is refused until Stop.
    if (m_avi || !m_source.Master())
        return 1;
    m_avi = AviOpenOutput(aviPath);
    if (!m_avi)
        return 1;
    const int rate = m_source.Rate() > 0 ? m_source.Rate() : 25; // names without a rate digit: 25 fps
    AviSetVideo(m_avi, m_source.Width(), m_source.Height(), rate, m_reEncode ? "xvid" : "h264");
    AviSetAudio(m_avi, 1, 8000, 16, 1, 128);
    // The audio decoder does not exist yet, so OnAudio drops the sound read while the window is
    // being set.
    m_source.SetWindow(startMs, endMs);
    m_audioDecoder = std::make_unique<quillan::CAudioDecoder>();
    m_audioDecoder->Reset();
    m_writeFailed = false;
    // The worker uses the AVI and the audio decoder, so both are in place before it starts and are
    // undone if it does not.
    if (!m_thread.StartThread([this] { return Run(); })) {
        m_audioDecoder.reset();
        AviClose(m_avi);
        m_avi = nullptr;
        return 1;
    }
    return 0;
}

int CConvertJob::Stop()
{
    if (!m_avi)
        return 0;
    // The worker has to end first, as it still writes to the AVI and decodes sound.
    m_thread.StopThread(INFINITE);
    m_audioDecoder.reset();
    AviClose(m_avi);
    m_avi = nullptr;
    return 0;
}

void CConvertJob::OnAudio(const uint8_t* data, uint32_t length)
{
    if (!m_audioDecoder || !m_avi || m_writeFailed)
        return;
    const uint32_t block = uint32_t(m_audioDecoder->InputSize());
    // Decodes whole blocks and drops a shorter rest: with blocks of 100 bytes, 250 bytes make two.
    for (uint32_t at = 0; at + block <= length; at += block) {
        int16_t samples = 0;
        m_audioDecoder->Decode(data + at, m_pcm, &samples);
        // The AVI writer takes bytes, two for each 16-bit sample. A failure is kept in
        // m_writeFailed, as this callback returns nothing; Run looks at it after NextPicture.
        if (samples > 0 && AviWriteAudio(m_avi, m_pcm, samples * 2) != 0) {
            m_writeFailed = true;
            return;
        }
    }
}

uint32_t CConvertJob::Run()
{
    DebugPrintA(0, "ConvertProcess Begin ");
    uint32_t pictures = 0;
    bool stopped = false;
    m_pauseUs = 0;
    for (;;) {
        if (m_thread.WaitStopEvent(0)) {
            stopped = true;
            break;
        }
        const uint8_t* data = nullptr;
        int length = 0;
        bool key = false;
        uint32_t elapsed = 0;
        if (!m_source.NextPicture(&data, &length, &key, &elapsed) || m_writeFailed)
            break;
        if (AviWriteFrame(m_avi, data, length, key) != 0) {
            m_writeFailed = true;
            break;
        }
        // Progress in milliseconds, reported from the worker thread at pictures 0, 20, 40 and so
        // on.
        if (pictures % 20 == 0)
            Notify(0, intptr_t(elapsed));
        if (pictures % 200 == 0) {
            const auto pause = std::chrono::steady_clock::now();
            m_thread.WaitStopEvent(5);
            m_pauseUs +=
                uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - pause)
                             .count());
        }
        ++pictures;
    }
    // A stopped run sends no final notification; one that ends by itself sends code 1 with 0, or
    // -1 after a failed write.
    if (!stopped) {
        if (m_writeFailed)
            CLogFile::GetInstance()->Write(0, "Convert: writing the AVI file failed");
        Notify(1, m_writeFailed ? -1 : 0);
    }
    DebugPrintA(0, "ConvertProcess End ");
    return 0;
}
