/*
 * Prepares in memory what the live streams send: eight video clips cut into frames, a snapshot
 * picture and a second of encoded tone. Load reads the files, and SplitAccessUnits cuts each clip
 * at its delimiters with the help of NalStarts. Clip then maps a channel and stream to one of the
 * clips.
 */
#include "simserver/CSimLiveMedia.h"

#include "base/AppFolders.h"
#include "media/audio/VoiceCodec.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// False means the file could not be opened; an empty file gives true and an empty vector.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Offsets of the NAL units' first header byte (after each start code).
std::vector<size_t> NalStarts(const std::vector<uint8_t>& s)
{
    std::vector<size_t> starts;
    // The bound keeps one byte after the start code in range, so a code at the very end, with no
    // header byte, is not reported.
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    return starts;
}

} // namespace

std::vector<SimLiveFrame> CSimLiveMedia::SplitAccessUnits(const std::vector<uint8_t>& stream)
{
    std::vector<SimLiveFrame> frames;
    const std::vector<size_t> starts = NalStarts(stream);
    size_t unitStart = 0;
    bool key = false;
    // Copies the bytes from unitStart up to end, start codes included. A delimiter at offset 0
    // closes nothing, so no empty frame comes first.
    auto close = [&](size_t end) {
        if (end > unitStart)
            frames.push_back({std::vector<uint8_t>(stream.begin() + unitStart, stream.begin() + end), key});
    };
    for (size_t start : starts) {
        // The start code begins 3 bytes before (4 with a leading zero).
        size_t codeStart = start - 3;
        // In 00 00 00 01 09 the header byte is at 4 and the code found at 1; the zero before it
        // moves the cut to 0, so that zero does not end up in the previous unit.
        if (codeStart > 0 && stream[codeStart - 1] == 0)
            --codeStart;
        const int type = stream[start] & 0x1F;
        if (type == 9) { // access-unit delimiter: a new unit
            close(codeStart);
            unitStart = codeStart;
            key = false;
        } else if (type == 5) {
            key = true;
        }
    }
    close(stream.size());
    return frames;
}

bool CSimLiveMedia::Load(const std::string& folder)
{
    const std::string base = (folder.empty() ? GetProgramFolder() + "live" : folder) + "/";
    for (int channel = 0; channel < 4; ++channel) {
        for (int stream = 0; stream < 2; ++stream) {
            std::vector<uint8_t> bytes;
            const std::string name =
                std::string(stream == 0 ? "d1" : "cif") + "_ch" + std::to_string(channel + 1) + ".h264";
            if (!ReadFile(base + name, &bytes))
                return false;
            m_clips[channel][stream].frames = SplitAccessUnits(bytes);
            // Playing begins at frame 0, and a decoder can start only from a key frame.
            if (m_clips[channel][stream].frames.empty() || !m_clips[channel][stream].frames[0].key)
                return false;
        }
    }
    // A missing picture does not fail the load; snapshot requests are then refused.
    if (!ReadFile(base + "snapshot.jpg", &m_snapshot))
        m_snapshot.clear();
    // One second of a 1 kHz tone at a quarter of full scale, 40 ms a frame.
    CVoiceEncoder encoder(VoiceCodec::G726_40);
    m_tone.clear();
    for (int f = 0; f < 25; ++f) {
        int16_t pcm[320];
        // The sample count runs on across frames, so the wave has no jump between them. At 8
        // samples a cycle, 8000 samples are 1000 whole cycles, and the loop closes smoothly too.
        for (int i = 0; i < 320; ++i)
            pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * (f * 320 + i) / 8000.0));
        std::vector<uint8_t> frame;
        encoder.EncodeBlock(pcm, 320, &frame);
        m_tone.push_back(std::move(frame));
    }
    return true;
}

const SimLiveClip& CSimLiveMedia::Clip(int channel, int stream) const
{
    // Channels beyond the fourth reuse the clips: 5 gives 1, and -1 gives 3 because of the added
    // 4.
    return m_clips[(channel % 4 + 4) % 4][stream == 0 ? 0 : 1];
}
