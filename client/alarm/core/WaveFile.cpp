/*
 * Turns the bytes of a WAVE file into interleaved 16-bit samples and back, handling the
 * little-endian fields byte by byte so the host's byte order does not matter. ReadWaveFile bounds
 * the size, loads the whole file and passes it to ParseWave, which walks the chunks up to the
 * first data chunk and needs the format chunk before it. Refusals go through Fail, which sets the
 * text only when the caller wants one. MakeWaveBytes writes a fixed 44-byte header and the
 * samples, a form ParseWave can read.
 */
#include "client/alarm/core/WaveFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

uint32_t U32(const uint8_t* p)
{
    // The top byte is widened to unsigned first, since 0x80 or more shifted by 24 as an int would
    // run into the sign bit. The bytes 40 1F 00 00 give 8000.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>* out, uint16_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

// A chunk's four-character tag.
void PutTag(std::vector<uint8_t>* out, const char (&tag)[5])
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(tag[i]));
}

bool Fail(std::string* error, const char* text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

uint32_t WaveSound::DurationMs() const
{
    if (sampleRate <= 0 || channels <= 0 || samples.empty())
        return 0;
    const uint64_t frames = samples.size() / static_cast<size_t>(channels);
    // Rounds up, so the time never falls short of the last frame: 2401 frames at 8000 Hz give
    // 2408999 / 8000 = 301 ms.
    const uint64_t ms = (frames * 1000 + static_cast<uint64_t>(sampleRate) - 1) / static_cast<uint64_t>(sampleRate);
    return static_cast<uint32_t>(ms ? ms : 1);
}

bool ParseWave(const uint8_t* data, size_t length, WaveSound* out, std::string* error)
{
    if (!data || length < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF WAVE file");
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= length) {
        const uint32_t size = U32(data + pos + 4);
        const uint8_t* body = data + pos + 8;
        const size_t available = length - pos - 8;
        if (std::memcmp(data + pos, "fmt ", 4) == 0) {
            // The fields read below reach up to byte 15 of the body, so 16 bytes must be both
            // declared and present.
            if (size < 16 || size > available)
                return Fail(error, "the format chunk is damaged");
            format = U16(body);
            channels = U16(body + 2);
            rate = U32(body + 4);
            bits = U16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(data + pos, "data", 4) == 0) {
            if (!haveFormat)
                return Fail(error, "the data chunk comes before the format");
            if (format != 1 || (bits != 8 && bits != 16))
                return Fail(error, "only 8-bit and 16-bit PCM sounds can be played");
            if (channels < 1 || channels > 2 || rate < 8000 || rate > 48000)
                return Fail(error, "unsupported channel count or sample rate");
            // A data size beyond the file (as streaming writers leave it) is
            // cut to what is there.
            const size_t bytes = std::min<size_t>(size, available);
            out->sampleRate = static_cast<int>(rate);
            out->channels = channels;
            out->samples.clear();
            if (bits == 16) {
                out->samples.resize(bytes / 2);
                for (size_t i = 0; i < out->samples.size(); ++i)
                    out->samples[i] = static_cast<int16_t>(U16(body + 2 * i));
            } else {
                out->samples.resize(bytes);
                // Unsigned 8-bit samples have their middle at 128: 128 becomes 0, 0 becomes -32768
                // and 255 becomes 32512.
                for (size_t i = 0; i < bytes; ++i)
                    out->samples[i] = static_cast<int16_t>((body[i] - 128) << 8);
            }
            // Drops a last frame that lacks a channel: 5 stereo samples become 5 / 2 * 2 = 4.
            out->samples.resize(out->samples.size() / channels * channels);
            if (out->samples.empty())
                return Fail(error, "the sound has no samples");
            return true;
        }
        // A chunk running past the end leaves nothing to read after it, and stopping here keeps
        // pos from jumping far beyond the buffer.
        if (size > available)
            break;
        pos += 8 + size + (size & 1); // chunks are padded to even sizes
    }
    return Fail(error, "the file holds no sound data");
}

bool ReadWaveFile(const std::string& path, WaveSound* out, std::string* error)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return Fail(error, "the file cannot be opened");
    // The file was opened at its end, so the position is its size, known before any memory is
    // taken for the contents.
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxWaveFileBytes)
        return Fail(error, "the file is too large for an alarm sound");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        return Fail(error, "the file cannot be read");
    return ParseWave(bytes.data(), bytes.size(), out, error);
}

std::vector<uint8_t> MakeWaveBytes(const WaveSound& sound)
{
    const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(&out, "RIFF");
    // Counts what follows this field: the 44 header bytes less the first 8, plus the data. Four
    // samples give 36 + 8 = 44.
    Put32(&out, 36 + dataBytes);
    PutTag(&out, "WAVE");
    PutTag(&out, "fmt ");
    Put32(&out, 16);
    Put16(&out, 1); // PCM
    Put16(&out, static_cast<uint16_t>(sound.channels));
    Put32(&out, static_cast<uint32_t>(sound.sampleRate));
    Put32(&out, static_cast<uint32_t>(sound.sampleRate * sound.channels * 2));
    Put16(&out, static_cast<uint16_t>(sound.channels * 2));
    Put16(&out, 16);
    PutTag(&out, "data");
    Put32(&out, dataBytes);
    for (int16_t s : sound.samples)
        Put16(&out, static_cast<uint16_t>(s));
    return out;
}
