// Fuzz entry of the media player's stream input and its queue drain. The
// input is the first byte (the sizes of the pieces, and which voice codec
// the sound queue drains through) and then stream bytes as a recorder
// sends them. They go to one stream player whole and to another in pieces:
// both queue the same frames. Then one player drains its queues as the
// worker and the sound output do: every video frame through the decode
// step and the H.264 decoder, every sound frame through the voice decoder.
// A broken rule aborts, so the fuzzer reports it like a crash.
#include "common/CFrameBuf.h"
#include "media/audio/AudioCodec.h"
#include "player/src/AudioDevice.h"
#include "player/src/CPlayerStream.h"
#include "player/src/CWaveOut.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// A stream player without its worker thread: the harness drives the queues.
class FuzzPlayer : public CPlayerStream {
public:
    FuzzPlayer()
    {
        // Room for all an input can hold.
        m_VideoBuf.Create(1000, 1 << 16);
        m_AudioBuf.Create(1000, 1 << 16);
    }
    // A fresh stream: empty queues and parser. The decoders stay (a new
    // H.264 decoder costs more than the rest of a run); the first run of a
    // process, which reproduces a finding, has new ones.
    void Restart()
    {
        ResetStream();
        if (!m_vdec)
            CreateDecoders();
    }
    bool DecodeOne() { return DecodeNextFrame(); }
};

// A sound device that plays nothing and never calls back: the harness asks
// for the buffers itself.
class SilentDevice : public pavrel::IAudioOut {
public:
    bool Open(DoneFn) override { return true; }
    void Write(int, const uint8_t*, int) override {}
    void Close() override {}
    void SetVolume(int) override {}
};

struct QueuedFrame {
    uint32_t kind;
    int32_t length;
    uint64_t time;
    std::vector<uint8_t> data;
    bool operator==(const QueuedFrame&) const = default;
};

std::vector<QueuedFrame> Take(CFrameBuf& queue)
{
    std::vector<QueuedFrame> out;
    _tagFrameHead head{};
    static std::vector<uint8_t> data(1 << 16);
    while (queue.GetFrame(&head, data.data(), static_cast<int32_t>(data.size())))
        out.push_back(
            {head.kind, head.length, head.timeStamp, std::vector<uint8_t>(data.begin(), data.begin() + head.length)});
    Check(queue.GetFrameNum() == 0, "a queue gives back every frame");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t seed = data[0];
    const uint8_t* stream = data + 1;
    const int bytes = static_cast<int>(size - 1);

    // The H.264 decoder would report every damaged frame on the console.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    // Players hold large buffers: two for every run, each restarted.
    static FuzzPlayer whole, pieces;
    whole.Restart();
    pieces.Restart();
    Check(whole.InputStreamData(stream, bytes) == 0, "a small input is taken");
    unsigned step = 0;
    for (int offset = 0; offset < bytes;) {
        const int piece = std::min(bytes - offset, 1 + static_cast<int>((seed * (step++ + 3)) % 29));
        Check(pieces.InputStreamData(stream + offset, piece) == 0, "a small piece is taken");
        offset += piece;
    }
    const std::vector<QueuedFrame> video = Take(whole.VideoQueue());
    const std::vector<QueuedFrame> audio = Take(whole.AudioQueue());
    Check(Take(pieces.VideoQueue()) == video, "the same video frames whole or in pieces");
    Check(Take(pieces.AudioQueue()) == audio, "the same sound frames whole or in pieces");

    // The drain: the frames back into the queues, then out as the worker
    // and the sound output take them.
    for (const QueuedFrame& f : video) {
        const _tagFrameHead head{f.kind, f.length, f.time};
        Check(whole.VideoQueue().PutFrame(&head, f.data.data()) != 0, "a frame taken fits again");
    }
    for (const QueuedFrame& f : audio) {
        const _tagFrameHead head{f.kind, f.length, f.time};
        Check(whole.AudioQueue().PutFrame(&head, f.data.data()) != 0, "a frame taken fits again");
    }
    size_t decoded = 0;
    while (whole.DecodeOne())
        ++decoded;
    Check(decoded <= video.size() && whole.VideoQueue().GetFrameNum() == 0, "the decode step empties the queue");

    CWaveOut out(std::make_unique<SilentDevice>());
    std::unique_ptr<CADEC> decoder;
    if (seed & 0x80)
        decoder = std::make_unique<CADECAdpcm>();
    else
        decoder = std::make_unique<CADECG726>();
    decoder->Reset();
    out.SetSource(&whole.AudioQueue());
    out.SetDecoder(decoder.get());
    Check(out.Open() == 1, "the silent device opens");
    // Each buffer takes at least one frame while enough are queued; a
    // buffer with too few left plays silence.
    for (size_t i = 0; i <= audio.size() && whole.AudioQueue().GetFrameNum() >= CWaveOut::kReadyFrames; ++i)
        out.OnBufferDone(int(i % 2));
    Check(whole.AudioQueue().GetFrameNum() < CWaveOut::kReadyFrames || audio.size() < CWaveOut::kPrimeFrames,
          "the sound output drains its queue");
    out.Close();
    out.SetDecoder(nullptr);
    return 0;
}
