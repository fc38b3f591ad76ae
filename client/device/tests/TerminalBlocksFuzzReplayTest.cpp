// Replays the committed corpus of the terminal block fuzz target.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Supplied by the fuzz target linked into this test, so the corpus runs through the same code
// without the fuzzing engine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(TerminalBlocksFuzzCorpus, ReplaysCleanly)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_TERMINAL_BLOCKS_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size())) << entry.path();
        ++files;
    }
    // Without this check an empty corpus folder would pass with nothing replayed.
    EXPECT_GT(files, 3u);
}
