/*
 * Writes a synthetic recording and builds its head data from one set of options. One loop over the
 * video frames drives everything: each pass writes a clip frame, then the audio frames that fall
 * within that frame's time, then a data frame if one is due. Encoded clips are shared by the whole
 * process, so repeated recordings of one shape cost a single encoding. The first failed write ends
 * the loop.
 */
#include "decoder/testrec/TestRecording.h"

#include "decoder/src/CMultiPlayer.h"
#include "media/audio/AudioCodec.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "media/reccontainer/RecHeadData.h"
#include "platform/testmedia/H264TestStream.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {

const std::vector<H264TestFrame>& Clip(int width, int height, int frames, int gop)
{
    static std::mutex lock;
    static std::map<std::tuple<int, int, int, int>, std::vector<H264TestFrame>> clips;
    std::lock_guard<std::mutex> guard(lock);
    auto& clip = clips[{width, height, frames, gop}];
    // A new key gives an empty vector, so empty means not made yet, and a clip that came out empty
    // is tried again. The returned reference outlives the lock because map entries do not move and
    // a filled clip is not changed.
    if (clip.empty())
        clip = MakeH264Frames(width, height, frames, gop);
    return clip;
}

} // namespace

std::vector<uint8_t> TestHeadData(const TestRecordingOptions& o)
{
    RecContainer::RecHeadData head;
    head.hasStart = true;
    head.start = {o.startYear, 3, 4, 5, 6, 7};
    for (size_t i = 0; i < head.terminal.size(); ++i)
        head.terminal[i] = uint8_t('A' + i % 26);
    // Set after the filler, which would leave a nonzero letter here even without the tag (90 % 26
    // = 12, 'M').
    head.terminal[90] = o.makerTag ? 1 : 0;
    head.hasFlags = true;
    if (o.ioNames) {
        head.hasIoNames = true;
        for (size_t i = 0; i < head.ioNames.size(); ++i)
            head.ioNames[i] = uint8_t('a' + i % 26);
    }
    return RecContainer::BuildHeadData(head);
}

bool WriteTestRecording(const std::string& path, const TestRecordingOptions& o)
{
    const auto& clip = Clip(o.width, o.height, o.frames, o.gop);
    if (clip.empty())
        return false;
    CRecContainerWriter writer;
    if (!writer.Open(path, RecStreamNumbers{}, o.head ? TestHeadData(o) : std::vector<uint8_t>()))
        return false;
    const RecStreamNumbers streams;
    CAENCG726 encoder;
    encoder.Reset();
    const std::vector<int16_t> tone = MakeTone(1000, 160 * 64);
    const uint64_t frameMs = uint64_t(1000 / (o.fps > 0 ? o.fps : 25));
    uint64_t nextAudio = o.firstMs, nextData = o.firstMs;
    int audioFrame = 0;
    bool ok = true;
    for (int i = 0; i < o.frames && ok; ++i) {
        const uint64_t t = o.firstMs + uint64_t(i) * frameMs;
        std::vector<uint8_t> frame = clip[size_t(i)].data;
        if (o.makerTag) {
            const uint32_t length = uint32_t(frame.size() + 4);
            const uint32_t v = (o.makerTagValid ? kMakerTag : kMakerTag ^ 0x0F0F0F) + (length - 4);
            for (int b = 0; b < 4; ++b)
                frame.push_back(uint8_t(v >> (8 * b)));
        }
        ok = writer.WriteFrame(streams.video, clip[size_t(i)].key, t, frame.data(), uint32_t(frame.size()));
        // With 40 ms frames, the video frame at 10000 is followed by audio at 10000 and 10020;
        // 10040 waits for the next one.
        while (ok && o.audio && nextAudio <= t + frameMs - 1) {
            uint8_t coded[kG726FrameBytes];
            int bytes = 0;
            encoder.Encode(&tone[size_t(audioFrame % 64) * 160], 320, coded, sizeof coded, &bytes);
            ok = writer.WriteFrame(streams.audio, false, nextAudio, coded, uint32_t(bytes));
            nextAudio += 20;
            ++audioFrame;
        }
        if (ok && o.dataEveryMs > 0 && nextData <= t) {
            std::vector<uint8_t> data(12 + size_t(o.dataLength), 0);
            data[0] = 0x01;
            data[2] = uint8_t(o.dataLength);
            data[3] = uint8_t(o.dataLength >> 8);
            for (int b = 0; b < o.dataLength; ++b)
                data[12 + size_t(b)] = uint8_t(b + i);
            ok = writer.WriteFrame(streams.data, false, nextData, data.data(), uint32_t(data.size()));
            nextData += uint64_t(o.dataEveryMs);
        }
    }
    // Close comes first so that it also runs after a failed write.
    return writer.Close() && ok;
}
