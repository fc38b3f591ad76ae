/*
 * Writes a small container with a key frame, an audio frame and a dependent frame, then reads it
 * back through the ASF_ calls. The steps share one reader and depend on its position: forward to
 * the end, backward to the key frame, then a seek. A missing file is tried last.
 */
#include "media/molveno/Molveno.h"

#include "media/reccontainer/CRecContainerWriter.h"
#include "media/reccontainer/RecHeadData.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(Molveno, ReadsTheContainerThroughTheReaderCalls)
{
    const std::string path = (fs::temp_directory_path() / ("molveno_" + std::to_string(::getpid()) + ".rec")).string();
    RecContainer::RecHeadData head;
    head.start = {2023, 12, 31, 23, 59, 58};
    {
        CRecContainerWriter w;
        ASSERT_TRUE(w.Open(path, {4, 5, 6}, RecContainer::BuildHeadData(head)));
        ASSERT_TRUE(w.WriteFrame(4, true, 10000, "key", 3));
        ASSERT_TRUE(w.WriteFrame(5, false, 10020, "aud", 3));
        ASSERT_TRUE(w.WriteFrame(4, false, 10040, "p", 1));
        ASSERT_TRUE(w.Close());
    }
    ASF_READER r = nullptr;
    ASSERT_EQ(ASF_CreateReader(&r, path.c_str()), 0);
    _tagContainerInfo info{};
    ASSERT_EQ(ASF_ReadFileInfo(r, &info), 0);
    EXPECT_EQ(info.videoStream, 4u);
    EXPECT_EQ(info.audioStream, 5u);
    EXPECT_EQ(info.dataStream, 6u);
    EXPECT_EQ(info.seconds, 10u);
    ASSERT_EQ(info.headLength, 116u);
    EXPECT_EQ(info.headData[1], 23);

    _tagContainerFrame f{};
    ASSERT_EQ(ASF_ReadFrame(r, &f), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data), f.length), "key");
    EXPECT_EQ(f.key, 1u);
    ASF_FreeFrame(&f);
    ASSERT_EQ(ASF_ReadFrame(r, &f), 0);
    EXPECT_EQ(f.stream, 5u);
    EXPECT_EQ(f.time, 10020u);
    ASSERT_EQ(ASF_ReadFrame(r, &f), 0);
    // The three frames are used up, so the fourth read reports the end.
    EXPECT_NE(ASF_ReadFrame(r, &f), 0);
    // From the end, the step back passes the frames at 10040 and 10020, which are not key frames.
    ASSERT_EQ(ASF_BackwardIFrame(r, &f), 0);
    EXPECT_EQ(f.time, 10000u);
    // No key frame lies before the one at 10000.
    EXPECT_NE(ASF_BackwardIFrame(r, &f), 0);
    // Stream 0 means any. The frame at 10040 is not a key frame, so the next read starts at 10000.
    ASSERT_EQ(ASF_SeekFrame(r, 0, 10040, 0), 0);
    ASSERT_EQ(ASF_ReadFrame(r, &f), 0);
    EXPECT_EQ(f.time, 10000u);
    ASF_DestroyReader(r);

    ASF_READER none = nullptr;
    EXPECT_NE(ASF_CreateReader(&none, (path + ".missing").c_str()), 0);
    // A failed create does not write to the handle.
    EXPECT_EQ(none, nullptr);
    fs::remove(path);
}
