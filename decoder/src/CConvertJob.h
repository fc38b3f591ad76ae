// Conversion of recordings to AVI: one file with its H.264 frames as they
// are, or up to ten channel files decoded, laid out in a grid and encoded
// to MPEG-4 with xvidcore; sound of one channel as 8 kHz PCM. A worker
// thread drives the run and reports through the job's callback.
#pragma once

#include "common/CBaseThread.h"
#include "decoder/include/Quillan.h"
#include "decoder/src/AviWriter.h"
#include "decoder/src/CAudioOut.h"
#include "decoder/src/CFileReader.h"
#include "decoder/src/CXvidEncoder.h"
#include "decoder/src/ChannelFrameTags.h"
#include "media/video/CH264Decoder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The rate digit of a recorder's file name ("H" + ... 26 characters, '-' at
// the tenth, the rate as a hex digit at the 21st); 0 for any other name.
int RateFromFileName(const char* path);

class CChannelSource {
public:
    static constexpr uint32_t kRawBytes = 1048576;
    using AudioFn = std::function<void(const uint8_t* data, uint32_t length, uint64_t time)>;

    ~CChannelSource() { Close(); }
    // 1 opened (the decoder has seen the first picture or the file ended).
    int Open(const char* path, bool decode);
    void Close();
    // Reads until one video frame was handled; false when the source ended.
    bool ReadNextVideo();
    void Seek(int ms);
    void SetEndTime(uint64_t us) { m_endTime = us; }
    void ClearEnd() { m_end = false; }
    bool Ended() const { return m_end; }
    uint64_t FrameTime() const { return m_frameTime; }
    const ReaderInfo& Info() const { return m_info; }
    int Rate() const { return m_rate; }
    int Width() { return m_decoder.Width(); }
    int Height() { return m_decoder.Height(); }
    CH264Decoder& Decoder() { return m_decoder; }
    const uint8_t* Raw() const { return m_raw.data(); }
    uint32_t RawLength() const { return m_rawLength; }
    bool RawKey() const { return m_rawKey; }
    void SetAudioCallBack(AudioFn fn) { m_audio = std::move(fn); }

private:
    std::unique_ptr<CFileReader> m_reader;
    ReaderInfo m_info;
    CH264Decoder m_decoder;
    bool m_decode = false;
    bool m_end = false;
    uint64_t m_frameTime = 0;
    uint64_t m_endTime = 0;
    int m_rate = 0;
    std::vector<uint8_t> m_raw;
    uint32_t m_rawLength = 0;
    bool m_rawKey = false;
    AudioFn m_audio;
};

class CMosaicSource {
public:
    ~CMosaicSource() { Close(); }
    // 1 opened, 0 failed (nothing stays open).
    int Open(const std::vector<std::string>& paths, bool reEncode, int audioChannel, CChannelSource::AudioFn audio);
    void Close();
    void SetWindow(int startMs, int endMs);
    // 1 with the next picture; 0 at the master's end.
    int NextPicture(const uint8_t** data, int* length, bool* key, uint32_t* elapsedMs);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Rate() const { return m_rate; }
    int Count() const { return int(m_channels.size()); }
    CChannelSource* Master() { return m_master < 0 ? nullptr : m_channels[size_t(m_master)].get(); }
    static void Grid(int count, int* columns, int* rows);

private:
    void Compose();

    std::vector<std::unique_ptr<CChannelSource>> m_channels;
    bool m_reEncode = false;
    int m_master = -1;
    uint64_t m_start = 0;
    int m_rate = 0;
    int m_columns = 1, m_rows = 1;
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_yuv;
    std::vector<uint8_t> m_out;
    CXvidEncoder m_encoder;
    bool m_pending = false; // the master's first frame of the window is unread by NextPicture
};

class CConvertJob {
public:
    ~CConvertJob();
    int Open(const std::vector<std::string>& paths, bool reEncode, int audioChannel);
    void GetFileInfo(_tagConvertFileInfo* out);
    void SetCallBack(void* user, AsfNotifyCallback callback);
    int Start(int startMs, int endMs, const char* aviPath);
    int Stop();
    bool IsRunning() const { return m_thread.IsRunning(); }
    // Microseconds the last run spent in its pauses (every 200th picture).
    uint64_t PauseUs() const { return m_pauseUs; }

private:
    uint32_t Run();
    void OnAudio(const uint8_t* data, uint32_t length);
    void Notify(int code, intptr_t value);

    CBaseThread m_thread;
    CMosaicSource m_source;
    AviWriter* m_avi = nullptr;
    std::unique_ptr<quillan::CAudioDecoder> m_audioDecoder;
    AsfNotifyCallback m_callback = nullptr;
    void* m_user = nullptr;
    uint8_t m_pcm[4096];
    bool m_reEncode = false;
    bool m_writeFailed = false;
    uint64_t m_pauseUs = 0;
};
