/*
 * Finds the first sequence parameter set in an H.264 buffer and works out the picture size in
 * pixels from it. ParseH264PictureSize locates the unit, ParseSpsAt copies its payload without the
 * emulation-prevention bytes, and ParseSps reads the fields through BitReader. Fields have
 * variable lengths, so even unused ones must be read, in stream order, to reach the next. The
 * outputs are written only on success.
 */
#include "platform/vidrane/H264Sps.h"

#include <vector>

namespace {

// Exp-Golomb reader over an RBSP (emulation-prevention bytes removed).
class BitReader {
public:
    // Keeps a reference: the vector must outlive the reader.
    explicit BitReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool Failed() const { return m_failed; }
    // Takes the highest bit of a byte first. Past the end it gives 0 and sets a flag that is not
    // cleared again, so callers can read on and check Failed once.
    uint32_t Bit()
    {
        if (m_pos >= m_bytes.size() * 8) {
            m_failed = true;
            return 0;
        }
        const uint32_t b = (m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return b;
    }
    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        while (n-- > 0)
            v = v << 1 | Bit();
        return v;
    }
    // Counts k zeros up to the first 1, then adds the next k bits to 2^k - 1: 00101 has k = 2 and
    // gives 3 + 1 = 4.
    uint32_t Ue()
    {
        int zeros = 0;
        while (!Bit()) {
            // Past the end Bit keeps giving 0, so the flag must end this loop; the limit of 31
            // keeps the shift inside 32 bits.
            if (m_failed || ++zeros > 31) {
                m_failed = true;
                return 0;
            }
        }
        return (zeros ? (1u << zeros) - 1 + Bits(zeros) : 0);
    }
    int32_t Se()
    {
        const uint32_t v = Ue();
        // Odd codes are positive, even ones zero or negative: 1, 2, 3, 4 give 1, -1, 2, -2.
        return (v & 1) ? static_cast<int32_t>((v + 1) / 2) : -static_cast<int32_t>(v / 2);
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos = 0;
    bool m_failed = false;
};

// The values are dropped, but next must be tracked: once it is 0, the rest of the list has no bits
// in the stream.
void SkipScalingList(BitReader& r, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size && !r.Failed(); ++j) {
        // The sum is 64-bit because a delta can be near the int limits. The second remainder lifts
        // negatives into 0..255: last 8 and delta -300 give -36, then 220.
        if (next != 0) // delta_scale: any value in a damaged stream
            next = static_cast<int>((last + int64_t{r.Se()} + 256) % 256 + 256) % 256;
        last = next == 0 ? last : next;
    }
}

bool ParseSps(const std::vector<uint8_t>& rbsp, int* width, int* height)
{
    BitReader r(rbsp);
    const uint32_t profile = r.Bits(8);
    r.Bits(16); // constraint flags, level
    r.Ue();     // seq_parameter_set_id
    uint32_t chromaFormat = 1;
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
        profile == 135) {
        chromaFormat = r.Ue();
        if (chromaFormat == 3)
            r.Bit(); // separate_colour_plane_flag
        r.Ue();      // bit depth luma
        r.Ue();      // bit depth chroma
        r.Bit();     // qpprime_y_zero_transform_bypass
        if (r.Bit()) {
            for (int i = 0; i < (chromaFormat == 3 ? 12 : 8); ++i)
                if (r.Bit())
                    SkipScalingList(r, i < 6 ? 16 : 64);
        }
    }
    r.Ue(); // log2_max_frame_num
    const uint32_t pocType = r.Ue();
    if (pocType == 0) {
        r.Ue();
    } else if (pocType == 1) {
        r.Bit();
        r.Se();
        r.Se();
        const uint32_t cycle = r.Ue();
        // Bounds the loop below against a damaged count.
        if (cycle > 255)
            return false;
        for (uint32_t i = 0; i < cycle; ++i)
            r.Se();
    }
    r.Ue();  // max_num_ref_frames
    r.Bit(); // gaps_in_frame_num_allowed
    const uint32_t mbWidth = r.Ue() + 1;
    const uint32_t mapHeight = r.Ue() + 1;
    const uint32_t frameMbsOnly = r.Bit();
    if (!frameMbsOnly)
        r.Bit(); // mb_adaptive_frame_field
    r.Bit();     // direct_8x8_inference
    uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (r.Bit()) {
        cropLeft = r.Ue();
        cropRight = r.Ue();
        cropTop = r.Ue();
        cropBottom = r.Ue();
    }
    // Failed reads returned 0 up to here, so this check must come before the size is used. 1024
    // macroblocks are 16384 pixels.
    if (r.Failed() || mbWidth > 1024 || mapHeight > 1024)
        return false;
    // Cropping is counted in chroma sample steps, and vertically doubled when the stream may hold
    // fields.
    const uint32_t cropX = chromaFormat == 1 || chromaFormat == 2 ? 2 : 1;
    const uint32_t cropY = (chromaFormat == 1 ? 2 : 1) * (2 - frameMbsOnly);
    // 64-bit, so large crop values turn the size negative instead of wrapping. For 1080 lines: 68
    // * 16 = 1088, less 2 * 4 for a bottom crop of 4.
    const int64_t w = int64_t(mbWidth) * 16 - int64_t(cropX) * (int64_t{cropLeft} + cropRight);
    const int64_t h = int64_t(mapHeight) * 16 * (2 - frameMbsOnly) - int64_t(cropY) * (int64_t{cropTop} + cropBottom);
    if (w <= 0 || h <= 0)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

} // namespace

namespace {

// The SPS whose NAL header byte is at data[nal], up to the next start code.
bool ParseSpsAt(const uint8_t* data, size_t length, size_t nal, int* width, int* height)
{
    std::vector<uint8_t> rbsp;
    for (size_t j = nal + 1; j < length; ++j) {
        // A third byte of 0 also ends the unit, which covers four-byte start codes and trailing
        // zeros.
        if (j + 2 < length && data[j] == 0 && data[j + 1] == 0 && data[j + 2] <= 1)
            break; // next start code
        if (j + 2 < length && data[j] == 0 && data[j + 1] == 0 && data[j + 2] == 3) {
            rbsp.push_back(0); // emulation prevention: 00 00 03 stands for 00 00
            rbsp.push_back(0);
            j += 2;
            continue;
        }
        rbsp.push_back(data[j]);
    }
    return ParseSps(rbsp, width, height);
}

// The low five bits are the unit type, so 0x67 and 0x27 both match.
bool IsSps(uint8_t nalHeader)
{
    return (nalHeader & 0x1F) == 7;
}

} // namespace

bool ParseH264PictureSize(const uint8_t* data, size_t length, int* width, int* height)
{
    if (!data || length <= 4)
        return false;
    // The first NAL unit follows the 4-byte prefix, later ones start codes.
    if (IsSps(data[4]))
        return ParseSpsAt(data, length, 4, width, height);
    // Four-byte start codes are found by their last three bytes. The first match decides, even if
    // its parsing fails.
    for (size_t i = 4; i + 3 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && IsSps(data[i + 3]))
            return ParseSpsAt(data, length, i + 3, width, height);
    }
    return false;
}
