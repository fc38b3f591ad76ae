/*
 * Runs the chunk writer in both buffering modes against real temporary files. One test builds the
 * expected file and index by hand beside the writer and compares them byte for byte; the other
 * limits the file size to make a chunk fail and checks what each mode can still do afterwards.
 */
#include "media/avi/AviBytes.h"
#include "media/avi/CAviChunkWriter.h"
#include "platform/testmedia/FileSizeLimit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("avicore_" + std::to_string(::getpid()) + "_" + name)).string();
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int OpenNew(const std::string& path)
{
    // Both modes use the same file names within a process, so O_TRUNC makes each start from an
    // empty file.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

struct Chunk {
    uint32_t ckid;
    uint32_t length;
    uint32_t flags;
};

// Chunks of every kind of length: empty, odd (padded), even, and larger
// than the buffer of the buffered writer.
const Chunk kChunks[] = {{AviFourCc("00dc"), 5, 0x10},
                         {AviFourCc("01wb"), 104, 0},
                         {AviFourCc("02dc"), 0, 0},
                         {AviFourCc("00dc"), uint32_t(CAviChunkWriter::kBufferBytes + 3), 0},
                         {AviFourCc("00dc"), 1, 0x10}};

class AviChunkWriterTest : public ::testing::TestWithParam<AviBuffering> {};

TEST_P(AviChunkWriterTest, ChunksPaddedInFileOrderAndTheirIndex)
{
    const std::string path = TempPath("chunks.bin");
    const uint64_t start = 20, base = 16;
    CAviChunkWriter writer(OpenNew(path), GetParam(), start, base);
    // Stands for the header region before the first chunk. The writer leaves these 20 bytes alone
    // until the WriteAt below fills them in.
    std::vector<uint8_t> expected(start, 0xAA);
    std::vector<uint8_t> index;
    AviAppend32(index, AviFourCc("idx1"));
    AviAppend32(index, uint32_t(16 * std::size(kChunks)));
    uint8_t fill = 1;
    for (const Chunk& c : kChunks) {
        // A different byte value for each chunk shows up data that lands in the wrong chunk. The
        // empty chunk may pass a null pointer, which AppendChunk accepts for length 0.
        const std::vector<uint8_t> data(c.length, fill++);
        AviAppend32(index, c.ckid);
        AviAppend32(index, c.flags);
        // Taken before the chunk is added, so the size is where its head starts: 20 - 16 = 4 for
        // the first, 34 - 16 = 18 for the second.
        AviAppend32(index, uint32_t(expected.size() - base));
        AviAppend32(index, c.length);
        AviAppend32(expected, c.ckid);
        AviAppend32(expected, c.length);
        expected.insert(expected.end(), data.begin(), data.end());
        if (c.length & 1)
            expected.push_back(0);
        ASSERT_TRUE(writer.AppendChunk(c.ckid, data.data(), c.length, c.flags));
        EXPECT_EQ(writer.Position(), expected.size());
    }
    const std::vector<uint8_t> head(start, 0xAA);
    // Written after the chunks, as a front end patches its header; in Buffered mode this seeks
    // away from the end of the stream.
    ASSERT_TRUE(writer.WriteAt(0, head.data(), head.size()));
    EXPECT_EQ(writer.IndexChunk(), index);
    EXPECT_EQ(writer.ChunkCount(), std::size(kChunks));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadAll(path), expected);
    fs::remove(path);
}

TEST_P(AviChunkWriterTest, AFullDiskFailsTheChunkThatDoesNotFit)
{
    const std::string path = TempPath("full.bin");
    CAviChunkWriter writer(OpenNew(path), GetParam(), 0, 0);
    const std::vector<uint8_t> big(CAviChunkWriter::kBufferBytes + 1, 7);
    {
        CFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(writer.AppendChunk(AviFourCc("00dc"), big.data(), 100, 0x10));
        // The data is larger than the stdio buffer, so Buffered mode also has to write to the file
        // within this call and cannot put the failure off to a later flush.
        EXPECT_FALSE(writer.AppendChunk(AviFourCc("00dc"), big.data(), uint32_t(big.size()), 0));
        EXPECT_EQ(writer.ChunkCount(), 1u) << "a failed chunk is not indexed";
        // Still the end of the first chunk, 8 + 100, so the next one starts where the failed one
        // did.
        EXPECT_EQ(writer.Position(), 108u);
        // Direct: the writer stays usable. Buffered: the chunks in the buffer
        // may be lost, so it fails from then on.
        const bool again = writer.AppendChunk(AviFourCc("00dc"), big.data(), 10, 0);
        EXPECT_EQ(again, GetParam() == AviBuffering::Direct);
        EXPECT_EQ(writer.Failed(), GetParam() == AviBuffering::Buffered);
        // In Buffered mode Close reports the earlier failure again, because Flush returns false
        // once m_failed is set.
        EXPECT_EQ(writer.Close(), GetParam() == AviBuffering::Direct);
    }
    fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Buffering, AviChunkWriterTest,
                         ::testing::Values(AviBuffering::Direct, AviBuffering::Buffered));

} // namespace
