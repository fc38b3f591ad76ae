/*
 * Writes small AVI recordings through the VDR_ writer and checks them with libavformat, with the
 * VDR_ reader, and after cutting the file short. The fixture's tests share one set of encoded
 * frames. WriteSample turns them into a file with a fixed layout, and the counts and times the
 * first three tests expect follow from that layout. The remaining tests cover the picture-size
 * parser, with encoder output and with parameter sets built bit by bit, and the writer's refusals.
 */
#include "platform/vidrane/Vidrane.h"

#include "platform/testmedia/FileSizeLimit.h"
#include "platform/testmedia/H264TestStream.h"
#include "platform/vidrane/H264Sps.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Each test gets its own file, named after the process id and the test, so test processes running
// at once do not overwrite each other's recordings.
class VidraneTest : public ::testing::Test {
protected:
    // Encoding is done once for the suite, so tests must treat s_frames as read-only.
    static void SetUpTestSuite() { s_frames = MakeH264Frames(352, 288, 50); }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the bodies may index s_frames
        // up to 49 without checking.
        ASSERT_EQ(s_frames.size(), 50u) << "libx264 encoder missing";
        m_path =
            (fs::temp_directory_path() / ("vidrane_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".avi"))
                .string();
    }
    void TearDown() override
    {
        // With VDR_KEEP set in the environment, the recording stays behind for inspection.
        if (!getenv("VDR_KEEP"))
            fs::remove(m_path);
    }

    // Two seconds: 50 video frames 40 ms apart, two 104-byte audio blocks
    // per frame, a data chunk every 25 frames.
    void WriteSample(int width = 352, int height = 288)
    {
        VDR_HANDLE w = VDR_CreateWriter(m_path.c_str());
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(VDR_SetVideoFormat(w, width, height, 25.0, "H264"), 0);
        std::vector<uint8_t> audio(104, 0x55);
        for (size_t i = 0; i < s_frames.size(); ++i) {
            // Times start at 1 s, not 0, so a time read from the file differs from one computed
            // from the frame number. Frame 25 is stored at 1000000 + 25 * 40000 = 2000000.
            const uint64_t t = 1000000 + i * 40000;
            const auto& f = s_frames[i];
            ASSERT_EQ(VDR_WriteFrame(w, f.data.data(), int(f.data.size()), VDR_STREAM_VIDEO, f.key, uint32_t(t),
                                     uint32_t(t >> 32), uint32_t(t), uint32_t(t >> 32)),
                      int(f.data.size()));
            for (int a = 0; a < 2; ++a) {
                // The two blocks split the 40 ms frame into 20 ms steps. These times stay far
                // below 2^32 µs, so the high word can be passed as 0.
                const uint64_t ta = t + a * 20000;
                ASSERT_EQ(VDR_WriteFrame(w, audio.data(), 104, VDR_STREAM_AUDIO, 0, uint32_t(ta), 0, 0, 0), 104);
            }
            // True for frames 3 and 28, which gives two data chunks. Their length of 3 is odd, so
            // the file also has chunks that need a pad byte.
            if (i % 25 == 3) {
                ASSERT_EQ(VDR_WriteFrame(w, "odd", 3, VDR_STREAM_DATA, 0, uint32_t(t), 0, 0, 0), 3);
            }
        }
        ASSERT_EQ(VDR_DestroyWriter(w), 0);
    }

    std::string m_path;
    static std::vector<H264TestFrame> s_frames;
};
std::vector<H264TestFrame> VidraneTest::s_frames;

TEST_F(VidraneTest, WrittenFileOpensInLibavformatWithItsStreamsFramesAndDuration)
{
    WriteSample();
    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, m_path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    ASSERT_EQ(fmt->nb_streams, 3u);
    const AVStream* video = fmt->streams[0];
    EXPECT_EQ(video->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(video->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(video->codecpar->width, 352);
    EXPECT_EQ(video->codecpar->height, 288);
    EXPECT_EQ(video->nb_frames, 50);
    EXPECT_EQ(fmt->streams[1]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(fmt->streams[1]->codecpar->sample_rate, 8000);
    // The data stream has no codec libavformat knows; it is kept as a stream.
    EXPECT_NE(fmt->streams[2]->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_NE(fmt->streams[2]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    // 50 frames at 25 per second make 2.0 s.
    EXPECT_NEAR(double(fmt->duration) / AV_TIME_BASE, 2.0, 0.05);
    // Every video packet comes back with its key flag.
    av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BACKWARD);
    AVPacket* pkt = av_packet_alloc();
    int packets[3] = {}, keys = 0;
    while (av_read_frame(fmt, pkt) == 0) {
        ++packets[pkt->stream_index];
        if (pkt->stream_index == 0) {
            keys += (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            // The counter has already been raised for this packet, so packet 1 is compared with
            // frame 0.
            EXPECT_EQ(pkt->size, int(s_frames[packets[0] - 1].data.size()));
        }
        // The packet is reused on each pass, so its data must be released before the next read.
        av_packet_unref(pkt);
    }
    EXPECT_EQ(packets[0], 50);
    EXPECT_EQ(packets[1], 100);
    EXPECT_EQ(packets[2], 2);
    // The key frames are 0 and 25, the ones stored at 1.0 s and 2.0 s.
    EXPECT_EQ(keys, 2);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
}

TEST_F(VidraneTest, ReaderGivesChunksWithTypesKeysAndTimes)
{
    WriteSample();
    VDR_HANDLE r = VDR_CreateReader(m_path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(VDR_GetDuration(r), 2);
    uint8_t info[184], extra[288];
    ASSERT_EQ(VDR_ReadFileInfo(r, info, extra), 0);
    uint32_t fields[7];
    // Copied rather than cast, because a byte array need not be aligned for uint32_t.
    std::memcpy(fields, info, sizeof fields);
    EXPECT_EQ(fields[0], 352u);
    EXPECT_EQ(fields[1], 288u);
    // The rate is given in thousandths of a frame per second: 25 * 1000. The last field is the
    // duration in milliseconds.
    EXPECT_EQ(fields[2], 25000u);
    EXPECT_EQ(fields[3], 50u);
    EXPECT_EQ(fields[4], 100u);
    EXPECT_EQ(fields[5], 2u);
    EXPECT_EQ(fields[6], 2000u);

    std::vector<uint8_t> buf(512000);
    int type = -1, key = -1;
    uint64_t t = 0;
    int counts[3] = {};
    // Only 0 ends the loop. A negative result enters the body and fails the assertion there, so an
    // error is not mistaken for the end of the file.
    while (int n = VDR_ReadFrame(r, buf.data(), int(buf.size()), &type, &key, &t)) {
        ASSERT_GT(n, 0);
        // The bound keeps the s_frames index valid even if the reader returns too many video
        // frames.
        if (type == 0 && counts[0] < 50) {
            EXPECT_EQ(t, 1000000 + counts[0] * 40000ull);
            EXPECT_EQ(key, s_frames[counts[0]].key ? 1 : 0);
        }
        ++counts[type];
    }
    EXPECT_EQ(counts[0], 50);
    EXPECT_EQ(counts[1], 100);
    EXPECT_EQ(counts[2], 2);

    // Backwards from the end: the key frames at 2.0 s and 1.0 s, then none.
    std::vector<uint64_t> back;
    // This relies on the loop above having left the reader at the end of the file.
    while (VDR_BackwardIFrame(r, buf.data(), int(buf.size()), &type, &key, &t) > 0) {
        EXPECT_EQ(type, 0);
        EXPECT_EQ(key, 1);
        back.push_back(t);
    }
    EXPECT_EQ(back, (std::vector<uint64_t>{2000000, 1000000}));

    uint64_t found = 0;
    // A seek lands on the last video key frame at or before the requested time. 1.99 s therefore
    // goes back to 1.0 s, and 2.5 s goes to 2.0 s although ordinary frames lie closer.
    ASSERT_EQ(VDR_SeekFrame(r, 1990000, 0, &found), 0);
    EXPECT_EQ(found, 1000000u);
    ASSERT_EQ(VDR_SeekFrame(r, 2500000, 0, &found), 0);
    EXPECT_EQ(found, 2000000u);
    // The read after a seek returns the found key frame itself, not the chunk after it.
    ASSERT_GT(VDR_ReadFrame(r, buf.data(), int(buf.size()), &type, &key, &t), 0);
    EXPECT_EQ(t, 2000000u);
    // A chunk larger than the buffer is skipped, not overrun.
    VDR_SeekStart(r);
    uint8_t small[200];
    // The first chunk is a key frame, expected to exceed 200 bytes. The next one is a 104-byte
    // audio block, which fits.
    int n = VDR_ReadFrame(r, small, sizeof small, &type, &key, &t);
    EXPECT_TRUE(n == 104 || n == 3) << n;
    VDR_DestroyReader(r);
}

TEST_F(VidraneTest, FileWithoutIndexIsScannedAndForeignFilesRefused)
{
    WriteSample();
    std::ifstream in(m_path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Cut at the index: the chunks stay, times come from the rates.
    const std::string idx1 = "idx1";
    auto at = std::search(bytes.begin(), bytes.end(), idx1.begin(), idx1.end());
    ASSERT_NE(at, bytes.end());
    // The time chunk follows the index, so this removes both. The headers stay as finished, with
    // the final "movi" size.
    bytes.erase(at, bytes.end());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the reader opens it.
    std::ofstream(m_path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    VDR_HANDLE r = VDR_CreateReader(m_path.c_str());
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> buf(512000);
    int type, key, videos = 0, keys = 0;
    uint64_t t;
    while (VDR_ReadFrame(r, buf.data(), int(buf.size()), &type, &key, &t) > 0)
        if (type == 0) {
            // With the stored times gone, counting starts at 0 instead of 1.0 s.
            EXPECT_EQ(t, videos * 40000ull);
            ++videos;
            keys += key;
        }
    EXPECT_EQ(videos, 50);
    EXPECT_EQ(keys, 2);
    VDR_DestroyReader(r);

    std::ofstream(m_path, std::ios::binary) << "RIFF\x04\0\0\0WAVE";
    EXPECT_EQ(VDR_CreateReader(m_path.c_str()), nullptr);
    EXPECT_EQ(VDR_CreateReader((m_path + ".none").c_str()), nullptr);
    // Opening for writing creates a file but no missing directories, so this fails.
    EXPECT_EQ(VDR_CreateWriter("/no/such/dir/x.avi"), nullptr);
}

// A recording its writer never finished (a crash, power loss, a full disk)
// has the headers as the writer created them, with a "movi" list of size
// 0, and the chunks written so far: each cut gives back every frame written
// wholly before it.
TEST_F(VidraneTest, UnfinishedFileGivesBackEveryFrameWrittenBeforeTheCut)
{
    VDR_HANDLE w = VDR_CreateWriter(m_path.c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(VDR_SetVideoFormat(w, 352, 288, 25.0, "H264"), 0);
    // The handle gives no access to the writer's buffered stream, so every open output stream is
    // flushed. The file then holds the headers alone, and its size is where the first chunk
    // starts.
    std::fflush(nullptr);
    const uintmax_t headers = fs::file_size(m_path);
    std::vector<size_t> ends; // the file offset after each chunk's data
    size_t end = headers;
    for (size_t i = 0; i < 20; ++i) {
        const auto& f = s_frames[i];
        const uint64_t t = i * 40000;
        ASSERT_EQ(VDR_WriteFrame(w, f.data.data(), int(f.data.size()), VDR_STREAM_VIDEO, f.key, uint32_t(t), 0, 0, 0),
                  int(f.data.size()));
        // A chunk is an 8-byte header, its data, and a pad byte if the length is odd. With 101
        // data bytes starting at offset H, the data ends at H + 109 and the next chunk starts at H
        // + 110.
        ends.push_back(end + 8 + f.data.size());
        end = ends.back() + (f.data.size() & 1);
    }
    std::fflush(nullptr); // what a crash now leaves on disk
    // The file must be read before VDR_DestroyWriter, which appends the index and rewrites the
    // headers.
    std::ifstream in(m_path, std::ios::binary);
    const std::vector<char> unfinished{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(unfinished.size(), end);
    ASSERT_EQ(VDR_DestroyWriter(w), 0);

    // In order, these cuts leave 0, 0, 1, 10, 19, 20 and 20 whole frames. The fourth falls short
    // of the eleventh frame's data end, and the last two differ only if the final chunk has a pad
    // byte.
    const size_t cuts[] = {size_t(headers), ends[0] - 1, ends[0], ends[9] + 3, ends[19] - 1, ends[19], end};
    for (const size_t cut : cuts) {
        SCOPED_TRACE(cut);
        std::ofstream(m_path, std::ios::binary | std::ios::trunc).write(unfinished.data(), std::streamsize(cut));
        // A frame counts as whole once its data is there, even if its pad byte is cut off.
        const size_t whole = size_t(std::count_if(ends.begin(), ends.end(), [&](size_t e) { return e <= cut; }));
        VDR_HANDLE r = VDR_CreateReader(m_path.c_str());
        ASSERT_NE(r, nullptr);
        std::vector<uint8_t> buf(512000);
        int type = 0, key = 0;
        uint64_t t = 0;
        size_t got = 0;
        for (int n; (n = VDR_ReadFrame(r, buf.data(), int(buf.size()), &type, &key, &t)) > 0; ++got) {
            // Fatal, because a surplus frame must not go on to be compared with one that lies
            // beyond the cut.
            ASSERT_LT(got, whole);
            const auto& f = s_frames[got].data;
            EXPECT_EQ(type, VDR_STREAM_VIDEO);
            EXPECT_TRUE(size_t(n) == f.size() && std::equal(f.begin(), f.end(), buf.begin())) << "frame " << got;
            EXPECT_EQ(key, s_frames[got].key ? 1 : 0) << "told by the NAL type";
            // The time chunk is written only on finishing, so these times come from the frame
            // rate. They match because the frames were written at exactly 40 ms steps from 0.
            EXPECT_EQ(t, got * 40000u);
        }
        EXPECT_EQ(got, whole);
        VDR_DestroyReader(r);
    }
}

TEST(H264Sps, PictureSizeFromTheSequenceParameterSet)
{
    struct Case {
        // 350 is not a multiple of the 16-pixel macroblock, so that picture is coded 352 wide and
        // gets its size from the cropping fields.
        int width, height;
    } cases[] = {{352, 288}, {704, 576}, {350, 240}, {1280, 720}};
    for (const Case& c : cases) {
        const auto frames = MakeH264Frames(c.width, c.height, 1);
        ASSERT_FALSE(frames.empty());
        int w = 0, h = 0;
        ASSERT_TRUE(ParseH264PictureSize(frames[0].data.data(), frames[0].data.size(), &w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // A recorder's 4-byte prefix in place of the start code.
        auto prefixed = frames[0].data;
        prefixed[0] = prefixed[1] = prefixed[2] = prefixed[3] = 0xEE;
        EXPECT_TRUE(ParseH264PictureSize(prefixed.data(), prefixed.size(), &w, &h));
        // Cut inside the SPS: refused, nothing read past the end.
        int w2 = 0, h2 = 0;
        // Eight bytes are the start code, the NAL header and three bytes of profile and level, so
        // the size fields are not reached.
        EXPECT_FALSE(ParseH264PictureSize(frames[0].data.data(), 8, &w2, &h2));
    }
    // The low five bits of 0x41 give NAL type 1, an ordinary slice. A sequence parameter set is
    // type 7.
    const uint8_t junk[] = {0, 0, 0, 1, 0x41, 0xff};
    int w, h;
    EXPECT_FALSE(ParseH264PictureSize(junk, sizeof junk, &w, &h));
}

// A sequence parameter set from a damaged stream: a scaling list's delta
// at the largest value Exp-Golomb codes and crops whose sum passes 2^32 are
// read without overflow (the sanitizer of the test build aborts on one).
TEST(H264Sps, ExtremeFieldsAreReadWithoutOverflow)
{
    // Collects the fields of a parameter set bit by bit, for values an ordinary encoder would not
    // produce.
    struct Bits {
        std::vector<bool> bits;
        void Put(uint64_t v, int n)
        {
            // n is already lowered inside the body, so bits go out from n - 1 down to 0, the
            // highest first: Put(5, 3) appends 1, 0, 1.
            while (n-- > 0)
                bits.push_back((v >> n) & 1);
        }
        void Ue(uint64_t v) // Exp-Golomb: v + 1 in binary after as many zeros
        {
            int n = 0;
            // Finds the position of the highest set bit of v + 1. For Ue(21), v + 1 is 22 = 10110
            // in binary, so n is 4 and the code is 0000 10110.
            while ((v + 1) >> (n + 1))
                ++n;
            Put(0, n);
            Put(v + 1, n + 1);
        }
        // Annex B bytes with emulation prevention.
        std::vector<uint8_t> Unit() const
        {
            // The low five bits of 0x67 are 7, the type of a sequence parameter set.
            std::vector<uint8_t> out = {0, 0, 0, 1, 0x67};
            int zeros = 0;
            for (size_t i = 0; i < bits.size() + 7; i += 8) {
                uint8_t b = 0;
                // Positions past the last bit count as 0, which fills up the final byte.
                for (size_t k = 0; k < 8; ++k)
                    b = uint8_t(b << 1 | (i + k < bits.size() && bits[i + k]));
                // After two zero bytes, a value of 0 to 3 gets a 3 in front, so the payload cannot
                // imitate a start code: 00 00 01 becomes 00 00 03 01.
                if (zeros >= 2 && b <= 3) {
                    out.push_back(3);
                    zeros = 0;
                }
                out.push_back(b);
                zeros = b == 0 ? zeros + 1 : 0;
            }
            return out;
        }
    };
    Bits scaling;
    // The chroma format, bit depth and scaling matrix fields below exist only for the High family
    // of profiles.
    scaling.Put(100, 8); // High profile
    scaling.Put(0, 16);
    scaling.Ue(0); // sps id
    scaling.Ue(1); // 4:2:0
    scaling.Ue(0); // bit depths
    scaling.Ue(0);
    scaling.Put(0, 1);         // bypass
    scaling.Put(1, 1);         // scaling matrix
    scaling.Put(1, 1);         // the first list
    // Signed Exp-Golomb maps an odd code k to (k + 1) / 2, here 0xFFFFFFFE / 2 = 2^31 - 1. Adding
    // that to the starting scale of 8 does not fit a 32-bit int.
    scaling.Ue(0xFFFFFFFDull); // delta 2^31 - 1
    const std::vector<uint8_t> unit = scaling.Unit();
    int w = 0, h = 0;
    // Refused because the unit ends after this delta, before any size field.
    EXPECT_FALSE(ParseH264PictureSize(unit.data(), unit.size(), &w, &h));

    Bits crop;
    crop.Put(66, 8); // Baseline
    crop.Put(0, 16);
    crop.Ue(0);
    crop.Ue(0); // log2 max frame num
    crop.Ue(2); // no picture order count fields
    crop.Ue(1); // reference frames
    crop.Put(0, 1);
    // The field holds the width in macroblocks minus one: (21 + 1) * 16 = 352. Likewise the height
    // is (17 + 1) * 16 = 288.
    crop.Ue(21);    // 22 macroblocks wide
    crop.Ue(17);    // 18 high
    crop.Put(1, 1); // frames only
    crop.Put(1, 1);
    crop.Put(1, 1); // cropping
    // In 32 bits the two crops would add up to 0 and look like no cropping, giving a plausible
    // 352x288. The refusal below shows that the sum is not taken that way.
    crop.Ue(0x80000000ull);
    crop.Ue(0x80000000ull); // left + right = 2^32
    crop.Ue(0);
    crop.Ue(0);
    crop.Put(0, 1);
    const std::vector<uint8_t> cropped = crop.Unit();
    EXPECT_FALSE(ParseH264PictureSize(cropped.data(), cropped.size(), &w, &h)) << "cropped to nothing";
}

// Uses no encoded frames, so it needs neither the fixture nor an encoder.
TEST(VidraneWriter, RefusesBadArgumentsAndAFullDisk)
{
    EXPECT_EQ(VDR_WriteFrame(nullptr, "x", 1, 0, 1, 0, 0, 0, 0), -1);
    EXPECT_EQ(VDR_DestroyWriter(nullptr), -1);
    const std::string path = (fs::temp_directory_path() / ("vdr_args_" + std::to_string(::getpid()) + ".avi")).string();
    VDR_HANDLE w = VDR_CreateWriter(path.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(VDR_SetVideoFormat(w, 352, 288, 25.0, "MP4V"), -1);
    EXPECT_EQ(VDR_SetVideoFormat(w, 8, 288, 25.0, "H264"), -1);
    EXPECT_EQ(VDR_WriteFrame(w, "x", 1, 3, 1, 0, 0, 0, 0), -1);
    EXPECT_EQ(VDR_WriteFrame(w, "x", 0, 0, 1, 0, 0, 0, 0), -1);
    // Refused arguments do not count as write failures, so the writer still finishes with 0.
    EXPECT_EQ(VDR_DestroyWriter(w), 0);
    fs::remove(path);
    // A full disk: the chunk that does not fit fails, and so does the end.
    VDR_HANDLE full = VDR_CreateWriter(path.c_str());
    ASSERT_NE(full, nullptr);
    {
        // The limit starts after the writer has put down its headers, so creation succeeds and
        // only later writes meet it.
        CFileSizeLimit limit(64 * 1024);
        std::vector<uint8_t> chunk(300000, 1);
        EXPECT_EQ(VDR_WriteFrame(full, chunk.data(), int(chunk.size()), 0, 1, 0, 0, 0, 0), -1);
        // Ten bytes are refused too: once a write has failed, the writer accepts no further
        // chunks.
        EXPECT_EQ(VDR_WriteFrame(full, chunk.data(), 10, 0, 1, 0, 0, 0, 0), -1);
        // The handle is freed despite the -1 and must not be used again.
        EXPECT_EQ(VDR_DestroyWriter(full), -1);
    }
    fs::remove(path);
}

} // namespace
