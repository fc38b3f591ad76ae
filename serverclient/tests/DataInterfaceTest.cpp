// The query and data-server families through libBrevant.so's C header,
// loaded as a caller loads it, against the simulator.
#include "protocol/UpgradeImage.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/tests/Recorder.h"
#include "serverclient/tests/SimFleetFixture.h"
#include "simserver/CSimServer.h"
#include "testsupport/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// libBrevant.so, opened as a caller opens it.
class Library : public CSharedLibrary {
public:
    // The path is a macro the build must define. Each test makes its own Library and asserts
    // Loaded() before the first call, since a function looked up in a library that failed to open
    // could not be called.
    Library() : CSharedLibrary(BREVANT_LIBRARY_PATH) {}
};

// Expands with the name lib, so a function using FN needs a Library called lib in scope. The
// lambdas below meet this by capturing it by reference.
#define FN(name) ZUQ_LIBRARY_FN(lib, name)

using Msg = std::pair<int, int>;

// user must be the address of a CRecorder<Msg>, as nothing checks the cast from void*. The
// recorder also has to outlive the session that calls back, so the tests close the handle before
// the recorder goes out of scope.
void RecordMsg(int type, int value, void* user)
{
    static_cast<CRecorder<Msg>*>(user)->Add({type, value});
}

void RecordFile(const _IDNRecFileInfo* entry, void* user)
{
    // Keeps a copy of the record, which lets the tests use it after the search handle is closed.
    static_cast<CRecorder<_IDNRecFileInfo>*>(user)->Add(*entry);
}

void RecordAlarm(const void* row, int length, void* user)
{
    // The length guards the cast to _IDNAlarmInfo. A row of another size is dropped here, so it
    // shows up later as a count that is too low instead of as a misread record.
    if (length == 236)
        static_cast<CRecorder<_IDNAlarmInfo>*>(user)->Add(*static_cast<const _IDNAlarmInfo*>(row));
}

bool WaitFor(CRecorder<Msg>& messages, Msg wanted)
{
    // Each poll scans from the first recorded message, so one that came before this call still
    // counts and progress messages in between do no harm. Gives false if the wanted pair has not
    // come after 5000 ms.
    return WaitUntil(
        [&] {
            for (const Msg& m : messages.Values())
                if (m == wanted)
                    return true;
            return false;
        },
        5000);
}

TEST(DataInterface, NullHandlesAndKindsWithoutSearch)
{
    Library lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    EXPECT_EQ(1, FN(VADERID_StartAlarmQuery)(nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(1, FN(VADERID_VTCloseVehiTrack)(nullptr));
    EXPECT_EQ(1, FN(VADERID_DLStartDownFile)(nullptr, nullptr, nullptr));
    EXPECT_EQ(1, FN(VADERID_PBControlPlayback)(nullptr, 0, 0));
    EXPECT_EQ(1, FN(VADERID_ULGetDestFileName)(nullptr, nullptr, nullptr));
    EXPECT_EQ(1, FN(VADERID_DUCloseDevUpgrade)(nullptr));
    // Starts out non-null so that the null check after the open proves the library wrote to it.
    VADERID_HANDLE handle = reinterpret_cast<VADERID_HANDLE>(0x1);
    // Kind 2 has no search behind it here, yet the open still answers 0. Callers therefore have to
    // test the handle as well as the return value.
    EXPECT_EQ(0, FN(VADERID_DLOpenSearchFile)(&handle, "10001", 2));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(0, FN(VADERID_DLOpenSrchFileEx)(&handle, "10001", 4, 2));
    EXPECT_EQ(nullptr, handle);
    // A playback that never opened refuses control.
    ASSERT_EQ(0, FN(VADERID_PBOpenPlayback)(&handle));
    // The handle itself is valid, as the close that follows answers 0. The refusal comes from the
    // missing playback, not from the handle.
    EXPECT_EQ(1, FN(VADERID_PBControlPlayback)(handle, 0, 5));
    EXPECT_EQ(0, FN(VADERID_PBClosePlayback)(handle));
}

TEST(DataInterface, ClosedForeignAndOtherKindHandlesAnswerOne)
{
    Library lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    // One handle of each family, opened without a server (downloads and
    // playbacks share the receivers' family and its close).
    enum Family { kConfig, kQuery, kStatus, kRun, kDownload, kPlayback, kSearch, kFamilies };
    // Returns nothing because the ASSERT macros leave the enclosing function with a plain return,
    // which a lambda with a result could not compile.
    auto open = [&](VADERID_HANDLE handles[kFamilies]) {
        ASSERT_EQ(0, FN(VADERID_DEVOpenDevDown)(&handles[kConfig]));
        ASSERT_EQ(0, FN(VADERID_OpenAlarmQuery)(&handles[kQuery], 0, 10, 0));
        ASSERT_EQ(0, FN(VADERID_VSOpenVehiStatus)(&handles[kStatus]));
        ASSERT_EQ(0, FN(VADERID_VROpenVehiRun)(&handles[kRun]));
        ASSERT_EQ(0, FN(VADERID_DLOpenDownFile)(&handles[kDownload]));
        ASSERT_EQ(0, FN(VADERID_PBOpenPlayback)(&handles[kPlayback]));
        ASSERT_EQ(0, FN(VADERID_DLOpenSearchFile)(&handles[kSearch], "10001", 1));
        for (int f = 0; f < kFamilies; ++f)
            ASSERT_NE(nullptr, handles[f]) << f;
    };
    // Gives the download start a real record to point at, so its refusal comes from the handle and
    // not from a null entry.
    const _IDNRecFileInfo entry{};
    // Each row ties a call to the family whose handle it needs. The name is more than a label:
    // isClose picks the closing calls out by it, so a new row for a close must have "Close" in its
    // name and other rows must not.
    const struct Call {
        Family family;
        const char* name;
        std::function<int(VADERID_HANDLE)> call;
    } calls[] = {
        {kConfig, "DEVRegDevDownCB",
         [&](VADERID_HANDLE h) { return FN(VADERID_DEVRegDevDownCB)(h, nullptr, nullptr); }},
        {kConfig, "DEVStopDevDown", [&](VADERID_HANDLE h) { return FN(VADERID_DEVStopDevDown)(h); }},
        {kConfig, "DEVStartLastStatusInfoDown",
         [&](VADERID_HANDLE h) { return FN(VADERID_DEVStartLastStatusInfoDown)(h, "10001", 1); }},
        {kQuery, "SetAlarmQueryMsgCB",
         [&](VADERID_HANDLE h) { return FN(VADERID_SetAlarmQueryMsgCB)(h, nullptr, nullptr); }},
        {kQuery, "SetAckAlarmQueryDataCB",
         [&](VADERID_HANDLE h) { return FN(VADERID_SetAckAlarmQueryDataCB)(h, nullptr, nullptr); }},
        {kQuery, "StopAlarmQuery", [&](VADERID_HANDLE h) { return FN(VADERID_StopAlarmQuery)(h); }},
        {kRun, "VRSetRunningCB", [&](VADERID_HANDLE h) { return FN(VADERID_VRSetRunningCB)(h, nullptr, nullptr); }},
        {kRun, "VRAddDevice", [&](VADERID_HANDLE h) { return FN(VADERID_VRAddDevice)(h, 1, "10001"); }},
        {kRun, "VRStopVRChan", [&](VADERID_HANDLE h) { return FN(VADERID_VRStopVRChan)(h); }},
        {kStatus, "VSSetStatusCB", [&](VADERID_HANDLE h) { return FN(VADERID_VSSetStatusCB)(h, nullptr, nullptr); }},
        {kStatus, "VSSetDisOnlineStatusCB",
         [&](VADERID_HANDLE h) { return FN(VADERID_VSSetDisOnlineStatusCB)(h, nullptr, nullptr); }},
        {kDownload, "DLStartDownFile",
         [&](VADERID_HANDLE h) { return FN(VADERID_DLStartDownFile)(h, &entry, "/no/x"); }},
        {kDownload, "DLStopDownFile", [&](VADERID_HANDLE h) { return FN(VADERID_DLStopDownFile)(h); }},
        {kPlayback, "PBSetPlaybackMsgCallBack",
         [&](VADERID_HANDLE h) { return FN(VADERID_PBSetPlaybackMsgCallBack)(h, nullptr, nullptr); }},
        {kPlayback, "PBControlPlayback", [&](VADERID_HANDLE h) { return FN(VADERID_PBControlPlayback)(h, 0, 5); }},
        {kSearch, "DLSetSearchFileCB",
         [&](VADERID_HANDLE h) { return FN(VADERID_DLSetSearchFileCB)(h, nullptr, nullptr); }},
        {kSearch, "DLStopSearchFile", [&](VADERID_HANDLE h) { return FN(VADERID_DLStopSearchFile)(h); }},
        // The closes last.
        {kConfig, "DEVCloseDevDown", [&](VADERID_HANDLE h) { return FN(VADERID_DEVCloseDevDown)(h); }},
        {kQuery, "CloseAlarmQuery", [&](VADERID_HANDLE h) { return FN(VADERID_CloseAlarmQuery)(h); }},
        {kStatus, "VSCloseVehiStatus", [&](VADERID_HANDLE h) { return FN(VADERID_VSCloseVehiStatus)(h); }},
        {kRun, "VRCloseVehiRun", [&](VADERID_HANDLE h) { return FN(VADERID_VRCloseVehiRun)(h); }},
        {kDownload, "DLCloseDownFile", [&](VADERID_HANDLE h) { return FN(VADERID_DLCloseDownFile)(h); }},
        {kPlayback, "PBClosePlayback", [&](VADERID_HANDLE h) { return FN(VADERID_PBClosePlayback)(h); }},
        {kSearch, "DLCloseSearchFile", [&](VADERID_HANDLE h) { return FN(VADERID_DLCloseSearchFile)(h); }},
    };
    auto isClose = [](const Call& c) { return std::strstr(c.name, "Close") != nullptr; };
    // The live ones are opened first, so none takes the place of a closed
    // one.
    VADERID_HANDLE closed[kFamilies] = {}, live[kFamilies] = {};
    open(live);
    open(closed);
    // Closes one full set and keeps the pointer values, which are the stale handles for the rounds
    // below.
    for (const Call& c : calls) {
        if (isClose(c)) {
            ASSERT_EQ(0, c.call(closed[c.family])) << c.name;
        }
    }
    // A non-null, aligned block that the library never gave out, so it is a handle of no family.
    alignas(16) char foreign[1024] = {};
    for (int round = 0; round < 2; ++round) { // the second: closed twice
        for (const Call& c : calls) {
            EXPECT_EQ(1, c.call(closed[c.family])) << "closed " << c.name;
            EXPECT_EQ(1, c.call(foreign)) << "foreign " << c.name;
            // The step of 2 matters. With 1, kDownload (4) would get kPlayback (5), which shares
            // its family and close, and the call could succeed. With 2 the pairs are 0-2, 1-3,
            // 2-4, 3-5, 4-6, 5-0 and 6-1, and none of them joins those two.
            EXPECT_EQ(1, c.call(live[(c.family + 2) % kFamilies])) << "another family " << c.name;
            EXPECT_EQ(1, c.call(nullptr)) << "null " << c.name;
        }
    }
    // A download handle of the configuration family, not of the class the
    // last-status start needs.
    EXPECT_EQ(1, FN(VADERID_DEVStartLastStatusInfoDown)(live[kConfig], "10001", 1));
    // An answer of 0 here also proves that none of the refused calls above closed or damaged a
    // live handle. The table has one close for each family, so each handle is closed once.
    for (const Call& c : calls) {
        if (isClose(c)) {
            EXPECT_EQ(0, c.call(live[c.family])) << c.name;
        }
    }
}

TEST(DataInterface, SearchDownloadQueryAndUploadAgainstTheSimulator)
{
    // Declared before the library object, so the simulator is destroyed after it.
    CSimServer sim(TestFleet());
    ASSERT_TRUE(sim.Start());
    Library lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    // Later calls find the query and data servers through this login, so it has to come before the
    // first session starts. The simulator must be running by then, as its port is asked for here.
    ASSERT_EQ(0, FN(VADERID_SetRealServer)("127.0.0.1", sim.LoginPort(), VADERID_REAL_SERVER_ACCESS));
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("zuq_iface_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    // Search the vehicle for its recordings on channel 2.
    CRecorder<Msg> searchMsgs;
    CRecorder<_IDNRecFileInfo> found;
    VADERID_HANDLE search = nullptr;
    ASSERT_EQ(0, FN(VADERID_DLOpenSearchFile)(&search, "10001", 1));
    ASSERT_NE(nullptr, search);
    FN(VADERID_DLSetSearchMsgCB)(search, &searchMsgs, RecordMsg);
    FN(VADERID_DLSetSearchFileCB)(search, &found, RecordFile);
    // The last two arguments are seconds of the day: 0 to 86399 runs from 00:00:00 to 23:59:59.
    ASSERT_EQ(0, FN(VADERID_DLStartSearchFile)(search, 2024, 5, 1, 0, 2, 0, 86399));
    // The pair {3, 0} means that everything was delivered. Closing the search before it could cut
    // off records still on their way.
    ASSERT_TRUE(WaitFor(searchMsgs, {3, 0}));
    EXPECT_EQ(0, FN(VADERID_DLCloseSearchFile)(search));
    ASSERT_EQ(1u, found.Values().size());
    const _IDNRecFileInfo entry = found.At(0);

    // Download it.
    CRecorder<Msg> downMsgs;
    VADERID_HANDLE down = nullptr;
    ASSERT_EQ(0, FN(VADERID_DLOpenDownFile)(&down));
    FN(VADERID_DLSetDFileMsgCB)(down, &downMsgs, RecordMsg);
    const std::string local = (dir / "rec.264").string();
    ASSERT_EQ(0, FN(VADERID_DLStartDownFile)(down, &entry, local.c_str()));
    EXPECT_EQ(1, FN(VADERID_DLStartDownFile)(down, &entry, local.c_str())); // running
    ASSERT_TRUE(WaitFor(downMsgs, {3, 0}));
    // The session is closed before the file is read back, so the comparison sees the finished
    // file.
    EXPECT_EQ(0, FN(VADERID_DLCloseDownFile)(down));
    std::ifstream in(local, std::ios::binary);
    const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> expected;
    for (const SimFile& f : sim.DataServer().Files("10001"))
        if (f.path == entry.path)
            expected = f.bytes;
    // If no simulator file matched the path, expected would stay empty and would equal an empty or
    // missing download. This check rules that out.
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(got == expected);

    // Alarm history of the device.
    CRecorder<Msg> queryMsgs;
    CRecorder<_IDNAlarmInfo> alarms;
    VADERID_HANDLE query = nullptr;
    ASSERT_EQ(0, FN(VADERID_OpenAlarmQuery)(&query, 0, 100, 0));
    FN(VADERID_SetAlarmQueryMsgCB)(query, &queryMsgs, RecordMsg);
    FN(VADERID_SetAlarmQueryDataCB)(query, &alarms, RecordAlarm);
    // The third field is the day of the week, left at 0, and the fourth is the day. The two times
    // are 08:00 and 18:00 on 1 May 2024.
    VADERID_SYSTEMTIME t{2024, 5, 0, 1, 8, 0, 0, 0}, later{2024, 5, 0, 1, 18, 0, 0, 0};
    // A null type list with count 0 asks for alarms without naming types.
    ASSERT_EQ(0, FN(VADERID_StartAlarmQuery)(query, "10001", 1, nullptr, 0, &t, &later));
    ASSERT_TRUE(WaitFor(queryMsgs, {3, 0}));
    // The end message comes just before the session thread leaves, so a
    // stop right after it may still find the thread (0) or not (1); after
    // it nothing runs.
    const int stopped = FN(VADERID_StopAlarmQuery)(query);
    EXPECT_TRUE(stopped == 0 || stopped == 1) << stopped;
    // By now the first stop has seen the thread out, so there is nothing left to stop.
    EXPECT_EQ(1, FN(VADERID_StopAlarmQuery)(query));
    EXPECT_EQ(0, FN(VADERID_CloseAlarmQuery)(query));
    EXPECT_EQ(5u, alarms.Values().size());

    // Check and upload a firmware image.
    const std::string image = (dir / "DVR-V15-test.bin").string();
    const auto bytes = BuildUpgradeImage("V2.0", std::vector<uint8_t>(5000, 0x3C));
    // The temporary stream closes at the end of this statement, so the whole image is on disk
    // before the library opens it.
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    _IDNUpgradeFileInfo info{};
    // Reads the image and fills info, which the upload open below takes as its description of the
    // file.
    ASSERT_EQ(0, FN(VADERID_GetDevUpgradeFileInfo)(image.c_str(), &info));
    EXPECT_EQ(0x6101u, info.kindCode);
    CRecorder<Msg> upMsgs;
    VADERID_HANDLE upload = nullptr;
    ASSERT_EQ(0, FN(VADERID_ULOpenDevUpgradeFile)(&upload, &info, image.c_str()));
    FN(VADERID_ULSetUploadMsgCB)(upload, &upMsgs, RecordMsg);
    ASSERT_EQ(0, FN(VADERID_ULStartUpload)(upload));
    // For uploads the finishing message is type 2. Type 3, which ends a search or a download, is
    // progress here.
    ASSERT_TRUE(WaitFor(upMsgs, {2, 0}));
    char name[260] = {};
    uint32_t value = 0;
    EXPECT_EQ(0, FN(VADERID_ULGetDestFileName)(upload, &value, name));
    // The destination is built from the version in the image, "V2.0", and not from the local file
    // name.
    EXPECT_STREQ("/upload/V2.0", name);
    EXPECT_EQ(0, FN(VADERID_ULStopUpload)(upload));
    EXPECT_EQ(0, FN(VADERID_ULCloseUpload)(upload));
    EXPECT_EQ(bytes, sim.DataServer().Uploads().at("/upload/V2.0"));
    FN(VADERID_UnInitialize)(); // releases the login object SetRealServer made
    std::filesystem::remove_all(dir);
}

// Local paths reach the library as this machine names its files (UTF-8),
// whole however long; only the record's names go on the wire, in the
// legacy code page. A path longer than the library takes is refused at
// the start, never cut into another file's name.
TEST(DataInterface, LocalPathsAreTakenWholeAndOnlyNamesGoInTheLegacyCodePage)
{
    CSimServer sim(TestFleet());
    ASSERT_TRUE(sim.Start());
    Library lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    ASSERT_EQ(0, FN(VADERID_SetRealServer)("127.0.0.1", sim.LoginPort(), VADERID_REAL_SERVER_ACCESS));
    const auto top = std::filesystem::temp_directory_path() / ("zuq_paths_" + std::to_string(getpid()));
    std::filesystem::path dir = top;
    // Twelve levels of 30 bytes and a separator add 12 x 31 = 372 bytes to the top folder, which
    // is why the check below can ask for more than 360.
    for (int i = 0; i < 12; ++i)
        dir /= "很长的车队文件夹名称"; // 30 bytes each: the path passes 259 bytes
    std::filesystem::create_directories(dir);
    ASSERT_GT(dir.string().size(), 360u);

    // A file named "参数 五.conf" goes up under its legacy (GBK) name.
    const std::string source = (dir / "参数 五.conf").string();
    std::ofstream(source) << "kv5";
    // Written as byte escapes because this source is UTF-8: the name takes 12 bytes in GBK but 15
    // in UTF-8. The dot after \xE5 also ends that escape; a hex letter there would be read as part
    // of it.
    const std::string legacyName = "\xB2\xCE\xCA\xFD \xCE\xE5.conf";
    _IDNUpgradeFileInfo info{};
    // Copies no terminator. The zeroed info supplies it.
    memcpy(info.name, legacyName.data(), legacyName.size());
    CRecorder<Msg> upMsgs;
    VADERID_HANDLE upload = nullptr;
    ASSERT_EQ(0, FN(VADERID_ULOpenDevUserDefFile)(&upload, &info, source.c_str(), 0x6504));
    FN(VADERID_ULSetUploadMsgCB)(upload, &upMsgs, RecordMsg);
    ASSERT_EQ(0, FN(VADERID_ULStartUpload)(upload));
    ASSERT_TRUE(WaitFor(upMsgs, {2, 0}));
    // The test never set this field. The library wrote the size of the three-byte file into the
    // caller's record.
    EXPECT_EQ(3u, info.fileSize);
    char name[260] = {};
    uint32_t value = 0;
    EXPECT_EQ(0, FN(VADERID_ULGetDestFileName)(upload, &value, name));
    EXPECT_EQ("/upload/" + legacyName, std::string(name));
    EXPECT_EQ(0, FN(VADERID_ULCloseUpload)(upload));
    const auto uploads = sim.DataServer().Uploads();
    ASSERT_EQ(1u, uploads.count("/upload/" + legacyName));
    EXPECT_EQ(std::vector<uint8_t>({'k', 'v', '5'}), uploads.at("/upload/" + legacyName));

    // A path longer than the library takes: the start is refused.
    const std::string tooLong = (dir / std::string(4096, 'x')).string();
    // The open accepts the long path, and the refusal comes only with the start. The handle is
    // real in between and still has to be closed.
    ASSERT_EQ(0, FN(VADERID_ULOpenDevUserDefFile)(&upload, &info, tooLong.c_str(), 0x6504));
    EXPECT_EQ(1, FN(VADERID_ULStartUpload)(upload));
    EXPECT_EQ(0, FN(VADERID_ULCloseUpload)(upload));

    // A recording downloads into the long Chinese folder.
    CRecorder<Msg> searchMsgs;
    CRecorder<_IDNRecFileInfo> found;
    VADERID_HANDLE search = nullptr;
    ASSERT_EQ(0, FN(VADERID_DLOpenSearchFile)(&search, "10001", 1));
    FN(VADERID_DLSetSearchMsgCB)(search, &searchMsgs, RecordMsg);
    FN(VADERID_DLSetSearchFileCB)(search, &found, RecordFile);
    ASSERT_EQ(0, FN(VADERID_DLStartSearchFile)(search, 2024, 5, 1, 0, 2, 0, 86399));
    ASSERT_TRUE(WaitFor(searchMsgs, {3, 0}));
    EXPECT_EQ(0, FN(VADERID_DLCloseSearchFile)(search));
    ASSERT_EQ(1u, found.Values().size());
    const _IDNRecFileInfo entry = found.At(0);
    CRecorder<Msg> downMsgs;
    VADERID_HANDLE down = nullptr;
    ASSERT_EQ(0, FN(VADERID_DLOpenDownFile)(&down));
    FN(VADERID_DLSetDFileMsgCB)(down, &downMsgs, RecordMsg);
    // This name is not plain ASCII either, so folder and file name must both reach the file system
    // unchanged.
    const std::string local = (dir / "录像 一.264").string();
    ASSERT_EQ(0, FN(VADERID_DLStartDownFile)(down, &entry, local.c_str()));
    ASSERT_TRUE(WaitFor(downMsgs, {3, 0}));
    EXPECT_EQ(0, FN(VADERID_DLCloseDownFile)(down));
    // file_size throws if there is no file at this exact path, so a shortened or converted path
    // fails here as well as a wrong length.
    EXPECT_EQ(entry.fileSize, std::filesystem::file_size(local));
    FN(VADERID_UnInitialize)();
    std::filesystem::remove_all(top);
}

} // namespace
