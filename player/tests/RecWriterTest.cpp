/*
 * Writes AVI files through CRecWriter and reads them back with two independent readers, VDR for
 * the chunks and libavformat for the picture size. A frame's tag decides which stream it goes to,
 * and nothing is stored until a key frame has come. The second test checks that failures to open
 * or to write reach the caller.
 */
#include "platform/testmedia/FileSizeLimit.h"
#include "platform/testmedia/H264TestStream.h"
#include "platform/vidrane/Vidrane.h"
#include "player/src/CRecWriter.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(RecWriter, WritesByTagClassFromTheFirstKeyFrameWithItsPictureSize)
{
    const auto frames = MakeH264Frames(704, 576, 3, 25);
    ASSERT_EQ(frames.size(), 3u);
    const std::string path =
        (fs::temp_directory_path() / ("recwriter_" + std::to_string(::getpid()) + ".avi")).string();
    CRecWriter writer;
    ASSERT_EQ(writer.Open(path.c_str()), 0);
    std::vector<uint8_t> audio(208, 1);
    // The second lowest byte of the tag gives the class: 0x30 key frame, 0x31 other video, 0x32
    // audio, 0x39 side data. The lowest byte varies in these calls (0x00, 0xFF, 0x31) without
    // changing the class.
    EXPECT_EQ(writer.WriteFrame(frames[1].data.data(), int(frames[1].data.size()), 0x63643100, 0, 0),
              0);                                                         // before a key: dropped
    EXPECT_EQ(writer.WriteFrame(audio.data(), 208, 0x63643200, 0, 0), 0); // dropped too
    EXPECT_EQ(writer.WriteFrame(frames[0].data.data(), int(frames[0].data.size()), 0x636430FF, 0, 0), 0);
    EXPECT_EQ(writer.WriteFrame(frames[1].data.data(), int(frames[1].data.size()), 0x63643131, 40000, 0), 0);
    EXPECT_EQ(writer.WriteFrame(audio.data(), 208, 0x63643230, 40000, 0), 0);
    // Audio is stored in blocks of 104 bytes, so 208 make two chunks and 100 make none. Dropping
    // them still returns 0.
    EXPECT_EQ(writer.WriteFrame(audio.data(), 100, 0x63643230, 40000, 0), 0); // no whole block
    EXPECT_EQ(writer.WriteFrame(audio.data(), 9, 0x63643900, 40000, 0), 0);   // side data: stream 2
    EXPECT_EQ(writer.Close(), 0);

    VDR_HANDLE r = VDR_CreateReader(path.c_str());
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> buf(512000);
    int type, key;
    uint64_t t;
    std::vector<std::pair<int, int>> chunks;
    while (int n = VDR_ReadFrame(r, buf.data(), int(buf.size()), &type, &key, &t))
        chunks.push_back({type, n});
    VDR_DestroyReader(r);
    // Key frame, second picture, two audio blocks and the side data; the dropped frames leave no
    // empty chunks.
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0], std::make_pair(0, int(frames[0].data.size())));
    EXPECT_EQ(chunks[2], std::make_pair(1, 104));
    EXPECT_EQ(chunks[3], std::make_pair(1, 104));
    EXPECT_EQ(chunks[4], std::make_pair(2, 9));

    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    // Open was given no size, so the one in the header has to come from the key frame itself.
    EXPECT_EQ(fmt->streams[0]->codecpar->width, 704);
    EXPECT_EQ(fmt->streams[0]->codecpar->height, 576);
    avformat_close_input(&fmt);
    fs::remove(path);
}

TEST(RecWriter, WriteFailuresAreReported)
{
    CRecWriter bad;
    EXPECT_EQ(bad.Open("/no/such/dir/x.avi"), -1);
    const auto frames = MakeH264Frames(352, 288, 1, 25);
    ASSERT_EQ(frames.size(), 1u);
    const std::string path =
        (fs::temp_directory_path() / ("recwriter_full_" + std::to_string(::getpid()) + ".avi")).string();
    CRecWriter full;
    ASSERT_EQ(full.Open(path.c_str()), 0);
    {
        // The small key frame fits within 64 KiB, but the 300,000 bytes after it cannot. Close
        // runs under the limit too and reports -2 again, so a caller that looks only at Close
        // still learns of the loss.
        CFileSizeLimit limit(64 * 1024);
        EXPECT_EQ(full.WriteFrame(frames[0].data.data(), int(frames[0].data.size()), 0x63643000, 0, 0), 0);
        std::vector<uint8_t> big(300000, 0);
        EXPECT_EQ(full.WriteFrame(big.data(), int(big.size()), 0x63643100, 40000, 0), -2);
        EXPECT_EQ(full.Close(), -2);
    }
    fs::remove(path);
}

} // namespace
