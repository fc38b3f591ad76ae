// Replays the simulator's committed fuzz corpus of client bytes through its
// entry point. The seeds are what the project's own writers send: the
// control lines its tests and run.sh write, the look-up the client's web
// geocoder asks (CWebGeocoder::RequestUrl's form) and the tile requests of
// the map viewer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(SimFuzzCorpus, ReplaysCleanly)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_SIM_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size())) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 20u);
}
