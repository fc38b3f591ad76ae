// Device names of outside as the recording library meets them: names that
// clean alike record at once each into a folder of its own, a long name is
// cut between whole characters and recorded, and a record file is never
// made over a file that is there.
#include "base/CodePage.h"
#include "base/TickClock.h"
#include "common/FrameTags.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "platform/dexalon/DexalonRecFile.h"
#include "platform/stordel/Stordel.h"
#include "recording/CRecChan.h"
#include "recording/CRecMgr.h"
#include "recording/CRecSearch.h"
#include "recording/tests/LocalSeconds.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RecNamesTest : public ::testing::Test {
protected:
    static constexpr uint32_t kKey = FrameTag::kLiveKeyVideo;
    static constexpr uint32_t kP = FrameTag::kLiveVideo;
    static constexpr int kFrameBytes = 600;

    // The paths a local search of one device finds on 14 December 2026.
    static std::vector<fs::path> SearchPaths(const std::string& deviceName)
    {
        struct Found {
            std::mutex lock;
            std::condition_variable done;
            std::vector<fs::path> paths;
            bool ended = false;
        } found;
        CRecSearch search;
        search.SetPacing(false);
        search.SetDataCB(&found, [](const _tagRecFileInfo* record, void* user) {
            auto* self = static_cast<Found*>(user);
            std::lock_guard<std::mutex> guard(self->lock);
            self->paths.emplace_back(AnsiFieldToUtf8(record->path, sizeof record->path));
        });
        search.SetMsgCB(&found, [](int, int, void* user) {
            auto* self = static_cast<Found*>(user);
            std::lock_guard<std::mutex> guard(self->lock);
            self->ended = true;
            self->done.notify_all();
        });
        if (!search.SetConditions(deviceName.c_str(), -1, -1, 2026, 12, 14, 0, 86399) || !search.Start())
            return {};
        std::unique_lock<std::mutex> guard(found.lock);
        found.done.wait_for(guard, std::chrono::seconds(30), [&found] { return found.ended; });
        std::sort(found.paths.begin(), found.paths.end());
        return found.paths;
    }

    // The frames of a record file: each one's first byte; empty when it does
    // not open.
    static std::vector<uint8_t> FrameMarks(const fs::path& file)
    {
        CRecContainerReader reader;
        std::vector<uint8_t> marks;
        if (!reader.Open(file.string()))
            return marks;
        RecFrame frame;
        while (reader.ReadFrame(&frame))
            marks.push_back(frame.length == kFrameBytes ? frame.data[0] : 0);
        return marks;
    }

    static std::vector<fs::path> FilesIn(const fs::path& folder)
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (auto& entry : fs::directory_iterator(folder, error))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    static std::string ReadAll(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("recnames_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        STO_InitializeEx(1, 0, 0, 0, 0, m_root.c_str());
        CRecMgr::GetInstance()->SetSplitTime(30);
        m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, 11, 4, 17));
    }
    void TearDown() override
    {
        CRecMgr::ReleaseInstance();
        STO_UnInitialize();
        fs::remove_all(m_root);
    }
    fs::path DayFolder() const { return m_root / "ZUQ_MEDIA/RECORD/2026-12-14"; }
    static void Feed(CRecChan& chan, uint32_t tag, uint64_t timeUs, uint8_t mark)
    {
        const std::vector<uint8_t> data(kFrameBytes, mark);
        ASSERT_TRUE(chan.InputData(data.data(), kFrameBytes, tag, uint32_t(timeUs), uint32_t(timeUs >> 32)));
    }
    CFakeClock m_clock{1000};
    CScopedClock m_scoped{&m_clock};
    fs::path m_root;
};

} // namespace

// Three identity numbers that clean alike record at once, in one second,
// through the manager's pool: each into a folder of its own (the one that
// needs no cleaning keeps its plain folder), each file whole with its own
// frames, and each device's search lists its own file only.
TEST_F(RecNamesTest, NamesThatCleanAlikeRecordAtOnceEachIntoItsOwnFolder)
{
    struct Device {
        const char* name;
        const char* folder;
        uint8_t mark;
        CRecChan* chan;
    } devices[] = {
        {"12/3", "12_3~fe9287c4", 0x31, nullptr},
        {"12_3", "12_3", 0x32, nullptr},
        {"12:3", "12_3~66ad6ef9", 0x33, nullptr},
    };
    constexpr int kFrames = 400; // more than a batch: the pool's threads open the files
    CRecMgr* manager = CRecMgr::GetInstance();
    const int values[5] = {1, 0, 0, 0, 0};
    ASSERT_TRUE(manager->StartEx(nullptr, 30, values, m_root.c_str()));
    int id = 0;
    for (Device& device : devices)
        device.chan = manager->OpenChannel(device.name, ++id, 0, 0);
    for (int i = 0; i < kFrames; ++i) {
        for (Device& device : devices) {
            ASSERT_TRUE(WaitUntil([&] { return device.chan->HasRoomFor(kFrameBytes); }));
            Feed(*device.chan, i % 25 == 0 ? kKey : kP, 5000000000ull + i * 40000ull, device.mark);
        }
    }
    for (Device& device : devices)
        device.chan->Release();
    ASSERT_TRUE(WaitUntil([&] { return manager->ChannelCount() == 0; }));
    manager->Stop(); // every closed file renamed
    STO_InitializeEx(1, 0, 0, 0, 0, m_root.c_str());

    std::vector<std::string> folders;
    for (const fs::path& folder : FilesIn(DayFolder()))
        folders.push_back(folder.filename().string());
    EXPECT_EQ(folders, (std::vector<std::string>{"12_3", "12_3~66ad6ef9", "12_3~fe9287c4"}));
    for (const Device& device : devices) {
        SCOPED_TRACE(device.name);
        const std::vector<fs::path> files = FilesIn(DayFolder() / device.folder);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(FrameMarks(files[0]), std::vector<uint8_t>(kFrames, device.mark));
        EXPECT_EQ(SearchPaths(device.name), files);
    }
}

// A device name longer than the library keeps whose 63rd byte falls inside
// a character is cut before that character: it records into the folder of
// the whole characters, and a search by the same long name finds the file.
TEST_F(RecNamesTest, ALongNameCutInsideACharacterRecordsAndIsFound)
{
    std::string name = "A";
    for (int i = 0; i < 22; ++i)
        name += "车"; // 67 bytes: bytes 61..63 are the 21st character
    const std::string kept = name.substr(0, 1 + 20 * 3);
    CRecMgr* manager = CRecMgr::GetInstance();
    const int values[5] = {1, 0, 0, 0, 0};
    ASSERT_TRUE(manager->StartEx(nullptr, 30, values, m_root.c_str()));
    CRecChan* chan = manager->OpenChannel(name.c_str(), 1, 0, 0);
    EXPECT_EQ(manager->OpenChannel(name.c_str(), 1, 0, 0), chan); // the same channel, opened twice
    EXPECT_STREQ(chan->DeviceName(), kept.c_str());
    std::vector<int> codes;
    std::mutex codesLock;
    struct Codes {
        std::vector<int>* codes;
        std::mutex* lock;
    } sink{&codes, &codesLock};
    chan->SetMsgCB(&sink, [](int code, int, void* user) {
        auto* self = static_cast<Codes*>(user);
        std::lock_guard<std::mutex> guard(*self->lock);
        self->codes->push_back(code);
    });
    for (int i = 0; i < 50; ++i)
        Feed(*chan, i % 25 == 0 ? kKey : kP, 5000000000ull + i * 40000ull, 0x44);
    chan->Release();
    chan->Release();
    ASSERT_TRUE(WaitUntil([&] { return manager->ChannelCount() == 0; }));
    manager->Stop();
    STO_InitializeEx(1, 0, 0, 0, 0, m_root.c_str());
    {
        std::lock_guard<std::mutex> guard(codesLock);
        EXPECT_TRUE(codes.empty()) << "path refused";
    }
    const std::vector<fs::path> files = FilesIn(DayFolder() / kept);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(FrameMarks(files[0]).size(), 50u);
    EXPECT_EQ(SearchPaths(name), files);
}

// A record file is made only where no file is: a file or a link of its
// path is left as it was (its target too) and the call fails; a channel
// then takes the next free second.
TEST_F(RecNamesTest, ARecordFileIsNeverMadeOverAFileThatIsThere)
{
    const fs::path folder = DayFolder() / "1001";
    fs::create_directories(folder);
    const fs::path planted = folder / "CH01_20261214110417_20261214110417_N.zrec";
    const fs::path target = m_root / "target";
    const fs::path linked = folder / "CH01_20261214110418_20261214110418_N.zrec";
    std::ofstream(planted) << "another file";
    std::ofstream(target) << "the link's target";
    fs::create_symlink(target, linked);
    for (const fs::path& path : {planted, linked}) {
        DXL_RECFILE file = nullptr;
        EXPECT_EQ(DXL_OpenRecFile(nullptr, &file, path.c_str()), 1) << path;
        EXPECT_EQ(file, nullptr);
    }
    EXPECT_EQ(ReadAll(planted), "another file");
    EXPECT_EQ(ReadAll(target), "the link's target");

    {
        CRecChan chan("1001", 1, 0, 0);
        chan.AddRef();
        Feed(chan, kKey, 1000000, 0x55);
        chan.Release();
        chan.Tick();
        char path[260];
        chan.GetFileName(path);
        EXPECT_EQ(fs::path(path).filename(), "CH01_20261214110419_20261214110419_N.zrec");
    }
    EXPECT_EQ(ReadAll(planted), "another file");
    EXPECT_EQ(ReadAll(target), "the link's target");
    EXPECT_TRUE(fs::is_symlink(linked));
}
