// Replays the committed corpus of the path-name fuzz target through its
// entry point: every hostile name there comes out as one path component.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(PathComponentFuzzCorpus, ReplaysCleanly)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_PATH_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size())) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 10u);
}
