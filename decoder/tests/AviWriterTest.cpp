// The AVI writer's bytes, and what FFmpeg reads back from its files.
#include "decoder/src/AviWriter.h"

#include "decoder/tests/AvProbe.h"
#include "platform/testmedia/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The process id keeps test programs that run at the same time from using each other's files.
std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("qa_" + std::to_string(::getpid()) + "_" + name)).string();
}

// A file that cannot be opened gives an empty vector, so the tests assert the size before they
// read at fixed offsets.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Little-endian, as RIFF stores its numbers. There is no range check: at + 3 must lie inside b.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}
std::string Code(const std::vector<uint8_t>& b, size_t at)
{
    return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

// The files of path's folder that are written for path: its hidden
// temporary files.
std::vector<std::string> TemporariesOf(const std::string& path)
{
    // For "a.avi" the prefix is ".a.avi."; the closing dot keeps out names that merely begin
    // alike.
    const std::string prefix = std::string(".").append(fs::path(path).filename().string()).append(".");
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

} // namespace

TEST(AviWriter, EmptyFileIsHeaderAndEmptyIndex)
{
    const std::string path = TempPath("empty.avi");
    AviWriter* w = AviOpenOutput(path.c_str());
    ASSERT_TRUE(w);
    AviSetVideo(w, 352, 288, 25, "h264");
    AviSetAudio(w, 1, 8000, 16, 1, 128);
    ASSERT_EQ(AviClose(w), 0);
    const auto b = ReadAll(path);
    // The header area takes 2048 bytes, and the index with no entries is just its 8-byte chunk
    // head.
    ASSERT_EQ(b.size(), 2056u);
    EXPECT_EQ(Code(b, 2048), "idx1");
    EXPECT_EQ(U32(b, 2052), 0u);
    // A RIFF size leaves out its own 8-byte head: 2056 - 8.
    EXPECT_EQ(U32(b, 4), 2048u);
    EXPECT_EQ(U32(b, 48), 0u);
    EXPECT_EQ(U32(b, 2040), 4u); // movi list: "movi" only
    fs::remove(path);
}

TEST(AviWriter, FinalHeaderFields)
{
    const std::string path = TempPath("header.avi");
    AviWriter* w = AviOpenOutput(path.c_str());
    ASSERT_TRUE(w);
    AviSetVideo(w, 352, 288, 25, "h264");
    AviSetAudio(w, 1, 8000, 16, 1, 128);
    // The odd length of 11 makes the writer pad the chunk to 12 bytes; the second video frame
    // below passes 10 bytes and needs no padding.
    const uint8_t frame[11] = {0, 0, 0, 1, 0x65};
    const uint8_t pcm[320] = {};
    ASSERT_EQ(AviWriteFrame(w, frame, sizeof frame, 1), 0);
    ASSERT_EQ(AviWriteAudio(w, pcm, sizeof pcm), 0);
    ASSERT_EQ(AviWriteFrame(w, frame, 10, 0), 0);
    ASSERT_EQ(AviClose(w), 0);
    const auto b = ReadAll(path);
    // 2048 + (8 + 12) + (8 + 320) + (8 + 10) chunks, then 8 + 3 x 16 of index.
    ASSERT_EQ(b.size(), 2048u + 20 + 328 + 18 + 8 + 48);
    // Offsets count from the start of the file. At 25 fps a frame lasts 40000 µs, and the video
    // rate is 25000000 over a scale of 1000000. Audio counts in bytes: 8000 samples of 2 bytes
    // give 16000 per second, and its length is the 320 bytes written. The JUNK chunk at 396 fills
    // the header up to 2036, where the movi list starts: 404 + 1632 = 2036.
    struct Field {
        size_t at;
        uint32_t value;
    } fields[] = {{4, uint32_t(b.size() - 8)},
                  {16, 292},
                  {28, 56},
                  {32, 40000},
                  {44, 0x110},
                  {48, 2},
                  {56, 2},
                  {64, 352},
                  {68, 288},
                  {92, 116},
                  {104, 56},
                  {128, 1000000},
                  {132, 25000000},
                  {140, 2},
                  {148, 0xFFFFFFFF},
                  {168, 40},
                  {172, 40},
                  {176, 352},
                  {180, 288},
                  {192, 352 * 288 * 3},
                  {216, 92},
                  {228, 56},
                  {252, 1},
                  {256, 16000},
                  {264, 320},
                  {272, 0xFFFFFFFF},
                  {276, 1},
                  {292, 16},
                  {300, 8000},
                  {304, 16000},
                  {312 + 4, 76},
                  {312 + 16, 64},
                  {312 + 88, 1944 - 312},
                  {2040, uint32_t(2048 + 20 + 328 + 18 - 2044)}};
    for (const Field& f : fields)
        EXPECT_EQ(U32(b, f.at), f.value) << "offset " << f.at;
    struct CodeAt {
        size_t at;
        const char* code;
    } codes[] = {{0, "RIFF"},    {8, "AVI "},   {12, "LIST"},  {20, "hdrl"},   {24, "avih"},   {88, "LIST"},
                 {96, "strl"},   {100, "strh"}, {108, "vids"}, {112, "h264"},  {164, "strf"},  {188, "h264"},
                 {212, "LIST"},  {220, "strl"}, {224, "strh"}, {232, "auds"},  {288, "strf"},  {312, "LIST"},
                 {320, "INFO"},  {324, "ISFT"}, {396, "JUNK"}, {2036, "LIST"}, {2044, "movi"}, {2048, "00db"},
                 {2068, "01wb"}, {2396, "00db"}};
    for (const CodeAt& c : codes)
        EXPECT_EQ(Code(b, c.at), c.code) << "offset " << c.at;
    EXPECT_EQ(U16(b, 184), 1);
    EXPECT_EQ(U16(b, 186), 24);
    EXPECT_EQ(U16(b, 296), 1); // PCM
    EXPECT_EQ(U16(b, 298), 1); // mono
    EXPECT_EQ(U16(b, 308), 1); // block alignment
    EXPECT_EQ(U16(b, 310), 16);
    // The odd frame is padded; the next chunk starts on an even offset.
    EXPECT_EQ(b[2048 + 8 + 11], 0);
    // An index entry has 16 bytes: code, flags, offset and size. The three entries thus start at
    // idx + 8, idx + 24 and idx + 40. Offsets count from the start of the file, not from the movi
    // list, and the size is the 11 bytes given, without the padding.
    const size_t idx = 2048 + 20 + 328 + 18;
    EXPECT_EQ(Code(b, idx), "idx1");
    EXPECT_EQ(U32(b, idx + 4), 48u);
    EXPECT_EQ(Code(b, idx + 8), "00db");
    EXPECT_EQ(U32(b, idx + 12), 0x10u);
    EXPECT_EQ(U32(b, idx + 16), 2048u);
    EXPECT_EQ(U32(b, idx + 20), 11u);
    EXPECT_EQ(U32(b, idx + 28), 0u);
    EXPECT_EQ(U32(b, idx + 32), 2068u);
    EXPECT_EQ(U32(b, idx + 44), 0u); // the second video frame is not a key frame

    // The fixed offsets only show that the fields are where this test expects them; FFmpeg shows
    // that another reader understands the file.
    const AvProbe probe = ProbeMedia(path);
    ASSERT_TRUE(probe.opened);
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0].codec, "h264");
    EXPECT_EQ(probe.streams[0].packets, 2);
    EXPECT_EQ(probe.streams[1].codec, "pcm_s16le");
    EXPECT_EQ(probe.streams[1].sampleRate, 8000);
    EXPECT_EQ(probe.streams[1].bytes, 320);
    fs::remove(path);
}

TEST(AviWriter, RatesAndProvisionalHeader)
{
    // The frame time is rounded: 1000000 / 29.97 is 33366.7 and gives 33367. A rate as small as
    // 0.0005 is treated like 0, so both fields are 0 rather than a frame time of 2000000000 µs.
    struct Case {
        double fps;
        uint32_t us;
        uint32_t rate;
    } cases[] = {{25, 40000, 25000000}, {0, 0, 0}, {29.97, 33367, 29970000}, {0.0005, 0, 0}};
    for (const Case& c : cases) {
        const std::string path = TempPath("rate.avi");
        AviWriter* w = AviOpenOutput(path.c_str());
        ASSERT_TRUE(w);
        AviSetVideo(w, 16, 16, c.fps, "RGB ");
        const auto h = AviHeaderImage(w, false);
        EXPECT_EQ(U32(h, 32), c.us) << c.fps;
        EXPECT_EQ(U32(h, 132), c.rate) << c.fps;
        EXPECT_EQ(U32(h, 112), 0u); // an "RGB" code is stored as 0
        EXPECT_EQ(U32(h, 4), 0xFEFFF003u);
        EXPECT_EQ(Code(h, 212), "JUNK");
        // Without an audio stream the filler starts at 212, where the second stream list stands in
        // the test above. It still ends at 2036: 212 + 8 + 1816.
        EXPECT_EQ(U32(h, 216), 2028u - 212);
        // The provisional header is on disk, in the file being written;
        // the target's name only shows the finished file.
        const auto temporaries = TemporariesOf(path);
        ASSERT_EQ(temporaries.size(), 1u);
        EXPECT_EQ(ReadAll(temporaries[0]).size(), 2048u);
        EXPECT_FALSE(fs::exists(path));
        AviClose(w);
        // Closing leaves no temporary behind; until then the target's name did not exist.
        EXPECT_TRUE(TemporariesOf(path).empty());
        fs::remove(path);
    }
}

TEST(AviWriter, ReopeningALongerFileCutsIt)
{
    const std::string path = TempPath("cut.avi");
    {
        // The old file is far longer than the new one, so any tail of it that survived would show
        // in the size.
        std::ofstream out(path, std::ios::binary);
        out << std::string(100000, 'x');
    }
    AviWriter* w = AviOpenOutput(path.c_str());
    ASSERT_TRUE(w);
    AviSetVideo(w, 16, 16, 25, "h264");
    ASSERT_EQ(AviClose(w), 0);
    EXPECT_EQ(fs::file_size(path), 2056u);
    fs::remove(path);
}

TEST(AviWriter, WriteErrorsAreReported)
{
    const std::string path = TempPath("full.avi");
    AviWriter* w = AviOpenOutput(path.c_str());
    ASSERT_TRUE(w);
    AviSetVideo(w, 16, 16, 25, "h264");
    std::vector<uint8_t> frame(4000, 1);
    {
        // The first frame ends at 2048 + 8 + 4000 = 6056, below the limit; the second would end at
        // 10064. The block closes before AviClose, so the index is written without the limit.
        CFileSizeLimit limit(8000);
        EXPECT_EQ(AviWriteFrame(w, frame.data(), long(frame.size()), 1), 0);
        EXPECT_EQ(AviWriteFrame(w, frame.data(), long(frame.size()), 0), -1);
    }
    EXPECT_EQ(AviClose(w), 0);
    const AvProbe probe = ProbeMedia(path);
    ASSERT_TRUE(probe.opened);
    // The failed frame must not be counted or indexed, or a reader would look for data that is not
    // there.
    EXPECT_EQ(probe.streams[0].packets, 1); // consistent up to the last whole chunk
    fs::remove(path);
    // An output that cannot be created is reported by a null writer, so there is nothing to close.
    EXPECT_EQ(AviOpenOutput("/nonexistent/folder/x.avi"), nullptr);
}

TEST(AviWriter, TheFinishedFileTakesTheModeOfTheUmask)
{
    const std::string path = TempPath("mode.avi");
    // The umask belongs to the whole process, so the old value is kept and put back after the
    // loop.
    const mode_t saved = ::umask(022);
    // The expected mode is 0666 without the bits of the mask: 0666 & ~022 is 0644. With three
    // masks, a file that had one fixed mode would fail at least two cases.
    for (auto [mask, mode] : {std::pair<mode_t, unsigned>{022, 0644}, {077, 0600}, {002, 0664}}) {
        ::umask(mask);
        AviWriter* w = AviOpenOutput(path.c_str());
        ASSERT_TRUE(w);
        AviSetVideo(w, 16, 16, 25, "h264");
        ASSERT_EQ(AviClose(w), 0);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode) << std::oct << mask;
        EXPECT_TRUE(TemporariesOf(path).empty());
        fs::remove(path);
    }
    ::umask(saved);
}
