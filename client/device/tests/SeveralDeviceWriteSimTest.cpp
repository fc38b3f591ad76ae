// The several-device write without a window, against the simulator on
// loopback over the real server client library: a recorder configuration
// uploaded once and set on online recorders, an offline recorder refused by
// the server, a device of another kind refused before anything is sent, a
// stopped set resumed without a second upload, and a failure retried alone;
// a terminal block to terminals, one offline and one of another kind.
#include "client/device/CSeveralDeviceWrite.h"
#include "client/device/JT808Command.h"
#include "client/model/CClientModel.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "protocol/PacketHeader.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimServer.h"
#include "testsupport/SimLoginSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using State = CSeveralDeviceWrite::State;
using Press = CSeveralDeviceWrite::Press;

constexpr int kRecorder = 0x6001;
constexpr int kTerminal = 0x6201;

SimCompany Fleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups.push_back({1, "Fleet", -1});
    auto add = [&](int id, const char* name, const char* idno, int type) {
        SimDevice device;
        device.id = id;
        device.name = name;
        device.idNo = idno;
        device.group = 1;
        device.channels = 2;
        device.type = type;
        company.devices.push_back(device);
    };
    add(1, "rec A", "9101", kRecorder);
    add(2, "rec B", "9102", kRecorder);
    add(3, "rec C", "9103", 0x6101);
    add(4, "rec D", "9104", kRecorder);
    add(5, "term E", "9105", kTerminal);
    add(6, "term F", "9106", kTerminal);
    add(7, "term G", "9107", kTerminal);
    return company;
}

} // namespace

class SeveralDeviceWriteSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_sim = new CSimServer([] {
            CSimFleet fleet;
            fleet.AddCompany(Fleet());
            return fleet;
        }());
        ASSERT_TRUE(s_sim->Start());
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        ASSERT_TRUE(LoginToSimulator(s_sim->LoginPort(), "zuq"));
    }
    static void TearDownTestSuite()
    {
        VADERID_UnInitialize();
        delete s_sim;
        s_sim = nullptr;
        CVMgrDevice::ReleaseInstance();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        FillModel();
    }
    void TearDown() override
    {
        for (const char* idno : {"9101", "9102", "9103", "9104", "9105", "9106", "9107"}) {
            Control(std::string("online ") + idno + " on");
            for (const char* what : {"setcfg", "0x8103"})
                Control(std::string("devresult ") + idno + " " + what + " off");
        }
    }
    static std::string Control(const std::string& line) { return s_sim->ExecuteControl(line); }
    // The live model holds the simulator's devices, device changedId with
    // another type when given.
    static void FillModel(int changedId = 0, int type = 0)
    {
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(1, "Fleet", -1));
        uint32_t count = 0;
        const std::vector<uint8_t> records = s_sim->Vehicles().DeviceRecords(&count);
        for (uint32_t i = 0; i < count; ++i) {
            _tagDeviceInfo info;
            std::memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
            if (info.deviceId == changedId)
                info.deviceType = type;
            model->AddDevice(info);
        }
    }
    // Writes a configuration that sets the APN to apn; its path.
    std::string ConfigFile(const std::string& apn)
    {
        const std::string path = m_dir.path().toStdString() + "/配置 " + apn + ".cfg";
        std::ofstream(path) << "ZUQ-MDVR-CONFIG 1\n[Network]\nApn=" << apn << "\n";
        return path;
    }
    static std::vector<State> States(const CSeveralDeviceWrite& write)
    {
        std::vector<State> out;
        for (int i = 0; i < write.Count(); ++i)
            out.push_back(write.At(i).state);
        return out;
    }
    static bool HasApn(const char* idno, const std::string& apn)
    {
        return Control(std::string("devconfig ") + idno).find("Apn=" + apn) != std::string::npos;
    }

    static inline CSimServer* s_sim = nullptr;
    QTemporaryDir m_dir;
};

// Only recorders are listed; an online recorder takes the configuration,
// the offline one is refused by the server (its row keeps the code), and a
// listed recorder whose record says terminal by the time it is reached is
// refused, never set. A failure is retried alone from the same upload.
TEST_F(SeveralDeviceWriteSimTest, ARecorderConfigurationGoesToTheRecordersAndAFailureIsRetriedAlone)
{
    CSeveralDeviceWrite write(CClientModel::Process(), CSeveralDeviceWrite::Order::RecorderConfig);
    for (int id : {1, 2, 5, 3, 4, 1})
        write.Add(id);
    ASSERT_EQ(write.Count(), 4); // not the terminal, each device once
    EXPECT_FALSE(write.Contains(5));
    std::vector<int> prepared;
    const std::string file = ConfigFile("alone");
    write.SetPrepare([&](int mode, std::string* path) {
        prepared.push_back(mode);
        *path = file;
        return true;
    });
    EXPECT_EQ(write.Configure(), Press::ChooseMode);
    write.SetMode(0);
    int ended = 0;
    std::vector<int> sent; // the indices whose set started, in order
    QObject::connect(&write, &CSeveralDeviceWrite::passEnded, [&] { ++ended; });
    QObject::connect(&write, &CSeveralDeviceWrite::rowChanged, [&](int index) {
        if (write.At(index).state == State::Setting && write.At(index).progress < 0)
            sent.push_back(index);
    });

    Control("online 9102 off");
    Control("devresult 9103 setcfg 5");
    FillModel(4, kTerminal); // rec D is a terminal by now
    EXPECT_EQ(write.Configure(), Press::Started);
    EXPECT_TRUE(write.IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return ended == 1; }));
    EXPECT_FALSE(write.IsRunning());
    EXPECT_EQ(prepared, std::vector<int>{0});
    EXPECT_EQ(write.UploadCount(), 1);
    EXPECT_EQ(States(write), (std::vector<State>{State::Done, State::Failed, State::Failed, State::Refused}));
    EXPECT_EQ(write.At(0).progress, 100);
    // Offline: the server never passed it on.
    EXPECT_EQ(write.At(1).code, MapServerResult(CSimDevices::kOfflineResult));
    EXPECT_EQ(write.At(1).code, 17);
    EXPECT_EQ(write.At(1).progress, -1);
    EXPECT_EQ(write.At(2).code, MapServerResult(5));
    EXPECT_EQ(write.DoneCount(), 1);
    EXPECT_EQ(sent, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(HasApn("9101", "alone"));
    for (const char* idno : {"9102", "9103", "9104"})
        EXPECT_FALSE(HasApn(idno, "alone")) << idno;

    // Again: only the devices not done, from the same upload; A would now
    // fail, so a second set on it would show.
    Control("devresult 9103 setcfg off");
    Control("devresult 9101 setcfg 5");
    Control("online 9102 on");
    FillModel();
    sent.clear();
    EXPECT_EQ(write.Configure(), Press::Started);
    ASSERT_TRUE(PumpUntil([&] { return ended == 2; }));
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(States(write), std::vector<State>(4, State::Done));
    EXPECT_EQ(write.UploadCount(), 1);
    EXPECT_EQ(prepared.size(), 1u);
    for (const char* idno : {"9102", "9103", "9104"})
        EXPECT_TRUE(HasApn(idno, "alone")) << idno;
    // Every device took this form: nothing is left to send.
    EXPECT_EQ(write.Configure(), Press::Started);
    ASSERT_TRUE(PumpUntil([&] { return ended == 3; }));
    EXPECT_EQ(States(write), std::vector<State>(4, State::Done));
}

// A press while a set runs stops it (its device paused); the next press
// sets again without a second upload. A press with nothing listed says
// so.
TEST_F(SeveralDeviceWriteSimTest, AStoppedSetResumesFromTheSameUpload)
{
    CSeveralDeviceWrite write(CClientModel::Process(), CSeveralDeviceWrite::Order::RecorderConfig);
    write.SetMode(1);
    EXPECT_EQ(write.Configure(), Press::NoDevices);
    write.Add(1);
    write.Add(3);
    const std::string file = ConfigFile("paused");
    write.SetPrepare([&](int, std::string* path) {
        *path = file;
        return true;
    });
    Control("devresult 9101 setcfg silent");
    int ended = 0;
    QObject::connect(&write, &CSeveralDeviceWrite::passEnded, [&] { ++ended; });
    EXPECT_EQ(write.Configure(), Press::Started);
    ASSERT_TRUE(PumpUntil([&] { return write.IsSetting(); }));
    EXPECT_TRUE(write.IsUploaded());
    EXPECT_EQ(write.Configure(), Press::StoppedSet);
    EXPECT_FALSE(write.IsSetting());
    EXPECT_FALSE(write.IsRunning());
    EXPECT_TRUE(write.IsSetPaused());
    EXPECT_EQ(write.At(0).state, State::Paused);
    Control("devresult 9101 setcfg off");
    EXPECT_EQ(write.Configure(), Press::Started);
    ASSERT_TRUE(PumpUntil([&] { return ended == 1; }));
    EXPECT_EQ(States(write), std::vector<State>(2, State::Done));
    EXPECT_EQ(write.UploadCount(), 1);
    EXPECT_TRUE(HasApn("9101", "paused"));
    EXPECT_TRUE(HasApn("9103", "paused"));
}

// A terminal block goes to every listed terminal anew on each press: the
// offline one's row keeps the server's refusal, one whose record says
// recorder by then is refused and keeps its parameters.
TEST_F(SeveralDeviceWriteSimTest, ATerminalBlockGoesToTheTerminals)
{
    CSeveralDeviceWrite write(CClientModel::Process(), CSeveralDeviceWrite::Order::TerminalParams);
    for (int id : {5, 1, 6, 7})
        write.Add(id);
    ASSERT_EQ(write.Count(), 3);     // not the recorder
    EXPECT_FALSE(write.SendBlock()); // no block yet
    const std::vector<uint8_t> block{1, 0, 0, 0, 1, 4, 0, 0, 0, 77};
    CJT808Record record;
    ASSERT_TRUE(BuildSetParams(block.data(), block.size(), &record));
    write.SetBlock(record.Data());
    Control("online 9106 off");
    FillModel(7, kRecorder);
    const std::string heldG = Control("devparams 9107");
    int ended = 0;
    QObject::connect(&write, &CSeveralDeviceWrite::passEnded, [&] { ++ended; });
    ASSERT_TRUE(write.SendBlock());
    ASSERT_TRUE(PumpUntil([&] { return ended == 1; }));
    EXPECT_FALSE(write.IsRunning());
    EXPECT_EQ(States(write), (std::vector<State>{State::Done, State::Failed, State::Refused}));
    EXPECT_EQ(write.At(1).code, 17);
    // The heartbeat item (0x0001, four bytes, 77) is held by E.
    EXPECT_NE(Control("devparams 9105").find("00000001040000004d"), std::string::npos) << Control("devparams 9105");
    EXPECT_EQ(Control("devparams 9107"), heldG);

    // Back online and a terminal again: every terminal gets the block anew.
    Control("online 9106 on");
    FillModel();
    ASSERT_TRUE(write.SendBlock());
    ASSERT_TRUE(PumpUntil([&] { return ended == 2; }));
    EXPECT_EQ(States(write), std::vector<State>(3, State::Done));
}
