// libBrevant.so through its C header, loaded as a caller loads it.
#include "platform/livrane/Livrane.h"
#include "protocol/LoginPackets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/src/VaderIdOrdinals.h"
#include "serverclient/tests/Recorder.h"
#include "serverclient/tests/SimFleetFixture.h"
#include "simserver/CSimServer.h"
#include "testsupport/SharedLibrary.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// libBrevant.so, opened as a caller opens it.
class Brevant : public CSharedLibrary {
public:
    Brevant() : CSharedLibrary(BREVANT_LIBRARY_PATH) {}
};

// Gives the library's function of that name, to be called in place, so the tests go through the
// loaded library and its exported names.
#define BREVANT_FN(lib, name) ZUQ_LIBRARY_FN(lib, name)

TEST(ExportTable, EveryOrdinalResolvesByName)
{
    Brevant lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    std::set<int> ordinals;
    std::set<std::string> names;
    int decorated = 0;
    // Collecting ordinals and names in sets makes duplicates vanish, so a repeated entry in place
    // of a proper one shows up as a count below 183.
    for (const VaderIdExport& e : kVaderIdExports) {
        ordinals.insert(e.ordinal);
        names.insert(e.name);
        EXPECT_NE(nullptr, lib.Find(e.name)) << e.name;
        // A decorated name is present for just 35 entries and null for the others. Where there is
        // one, it must begin with an underscore, the plain name and an @ sign.
        if (e.decoratedName) {
            ++decorated;
            const std::string text = e.decoratedName;
            EXPECT_EQ(0u, text.find(std::string("_") + e.name + "@")) << text;
        }
    }
    // 183 different numbers with 1 as the lowest and 183 as the highest leave no gap in the
    // ordinals.
    EXPECT_EQ(183u, ordinals.size());
    EXPECT_EQ(1, *ordinals.begin());
    EXPECT_EQ(183, *ordinals.rbegin());
    EXPECT_EQ(183u, names.size());
    EXPECT_EQ(35, decorated);
    // This is the mangled C++ name of CIDirLogin::Get(), an internal method, so finding it would
    // mean that internals are exported.
    EXPECT_EQ(nullptr, lib.Find("_ZN10CIDirLogin3GetEv")); // nothing but the interface leaves
}

// Every family is built now; without a login, a handle or an argument the
// calls still fail rather than pretend to work.
TEST(ExportTable, CallsWithoutLoginOrArgumentsFail)
{
    Brevant lib;
    ASSERT_TRUE(lib.Loaded());
    EXPECT_EQ(1, BREVANT_FN(lib, VADERID_DEVDownDevList)(0, 0, nullptr, nullptr, 0));
    EXPECT_EQ(1, BREVANT_FN(lib, VADERID_GetDevUpgradeFileInfo)("x", nullptr));
    EXPECT_EQ(1, BREVANT_FN(lib, VADERID_VSStartVSChan)(nullptr));
}

TEST(ExportTable, ExportsWithoutEffect)
{
    Brevant lib;
    ASSERT_TRUE(lib.Loaded());
    // The made-up value works as a marker: if the call wrote to the handle, the comparison after
    // it would fail. It points at nothing that could be used.
    VADERID_HANDLE handle = reinterpret_cast<VADERID_HANDLE>(0x1234);
    EXPECT_EQ(1, BREVANT_FN(lib, VADERID_USROpenDownUsrList)(&handle, 1, 2));
    EXPECT_EQ(reinterpret_cast<VADERID_HANDLE>(0x1234), handle);
    EXPECT_EQ(1, BREVANT_FN(lib, VADERID_USRStartDownUsrList)(handle));
    EXPECT_EQ(1, BREVANT_FN(lib, VADERID_UDPOpenUploadDevParams)(&handle));
    EXPECT_EQ(1, BREVANT_FN(lib, VADERID_MCSetDevIOName)(nullptr, 0, nullptr, nullptr, nullptr, nullptr));
}

TEST(ExportTable, SetRecntCountReturnsItsArgument)
{
    Brevant lib;
    ASSERT_TRUE(lib.Loaded());
    // The argument comes back unchanged even when it lies outside the range the library keeps, so
    // the return value does not tell which count is in force. The last call puts back 3.
    for (int n : {0, 5, 10, 50, -1})
        EXPECT_EQ(n, BREVANT_FN(lib, VADERID_SetRecntCount)(n));
    BREVANT_FN(lib, VADERID_SetRecntCount)(3);
    // Without the right access text the call returns 1; with it, the same address and port are
    // accepted.
    EXPECT_EQ(1, BREVANT_FN(lib, VADERID_SetRealServer)("10.0.0.1", 1, "not-the-text"));
    EXPECT_EQ(0, BREVANT_FN(lib, VADERID_SetRealServer)("10.0.0.1", 1, VADERID_REAL_SERVER_ACCESS));
    EXPECT_EQ(0, BREVANT_FN(lib, VADERID_UnInitialize)());
}

TEST(Interface, LogsInKeepsTheLinkAndLogsOut)
{
    CSimServer sim{TestFleet()};
    ASSERT_TRUE(sim.Start());
    CTextRecorder calls;
    // The trace records what the library tells the outside library, in order. It is installed
    // before the first call and removed before the recorder goes out of scope.
    IRP_SetCallTrace(RecordText, &calls);
    {
        Brevant lib;
        ASSERT_TRUE(lib.Loaded());
        _IDNInitParam param{};
        // The value 7 comes back in the first line of the expected trace, which shows that the
        // parameter block reaches the outside library.
        param.livraneParam = 7;
        param.abonixParam = 8;
        strcpy(param.version, "V9.9 test");
        EXPECT_EQ(0, BREVANT_FN(lib, VADERID_Initialize2)(&param));
        // 0x102 keeps its low byte, 2. That value is seen again in the trace and in the extra
        // field of the login request.
        EXPECT_EQ(0, BREVANT_FN(lib, VADERID_SetLinkAddrType)(0x102)); // the low byte counts
        CStatusRecorder statuses;
        EXPECT_EQ(0, BREVANT_FN(lib, VADERID_RegLoginMsg)(&statuses, RecordStatus));
        EXPECT_EQ(0,
                  BREVANT_FN(lib, VADERID_LoginDirSvr)("127.0.0.1", sim.LoginPort(), "zuq", "admin", "123456", 0, 0));
        ASSERT_TRUE(statuses.WaitFor(1));
        EXPECT_EQ(VADERID_LOGIN_OK, statuses.At(0));
        const SimDatagram request = sim.Login().Received().at(0);
        // The version text sits right behind the 52-byte header, in a field of 64 bytes.
        EXPECT_EQ("V9.9 test", ReadTextField(request.bytes.data(), request.bytes.size(), 52, 64));
        EXPECT_EQ(2, request.extra);

        // The client pushes data on the login channel.
        EXPECT_EQ(0, BREVANT_FN(lib, VADERID_DoCBLoginData)(4100, "abc", 3));
        EXPECT_TRUE(sim.Login().WaitForCommand(4100, 1, 60000));

        EXPECT_EQ(0, BREVANT_FN(lib, VADERID_LogoutDirSvr)());
        // A logout goes out as two datagrams, so the test waits for both before it shuts the
        // library down.
        EXPECT_TRUE(sim.Login().WaitForCommand(kLoginLogout, 2, 60000));
        EXPECT_EQ(0, BREVANT_FN(lib, VADERID_UnInitialize)());
        // One status in total: neither the logout nor the shutdown reports another.
        EXPECT_EQ(1u, statuses.Values().size());
    }
    IRP_SetCallTrace(nullptr, nullptr);
    std::string sessionId;
    // The session id is taken from the logout datagrams the simulator received, because the
    // interface calls used here do not hand it out. It is then looked for in the trace.
    for (const SimDatagram& d : sim.Login().Received())
        if (d.command == kLoginLogout)
            sessionId = d.sessionId;
    EXPECT_FALSE(sessionId.empty());
    const std::string port = std::to_string(sim.LoginPort());
    // The session id follows the server address, and the shutdown comes last. The address pair
    // appears twice, so a change that drops a repetition breaks this test too.
    const std::vector<std::string> expected = {
        "IRP_Initialize 7",
        "IRP_SetLinkAddrType 2",
        "IRP_SetLinkAddrType 2",
        "IRP_SetServerAddr 127.0.0.1 " + port,
        "IRP_SetLinkAddrType 2",
        "IRP_SetServerAddr 127.0.0.1 " + port,
        "IRP_SetSessionID " + sessionId,
        "IRP_UnInitialize",
    };
    EXPECT_EQ(expected, calls.Values());
}

TEST(Interface, WrongPasswordReportsItsStatus)
{
    CSimServer sim{TestFleet()};
    ASSERT_TRUE(sim.Start());
    Brevant lib;
    ASSERT_TRUE(lib.Loaded());
    BREVANT_FN(lib, VADERID_Initialize)();
    CStatusRecorder statuses;
    BREVANT_FN(lib, VADERID_RegLoginMsg)(&statuses, RecordStatus);
    EXPECT_EQ(0, BREVANT_FN(lib, VADERID_LoginDirSvr)("127.0.0.1", sim.LoginPort(), "zuq", "admin", "bad", 0, 0));
    ASSERT_TRUE(statuses.WaitFor(1));
    // Status 4 is what a result byte of 2 turns into, the mapping checked value by value in the
    // login tests.
    EXPECT_EQ(4, statuses.At(0));
    EXPECT_EQ(0, BREVANT_FN(lib, VADERID_UnInitialize)());
    // No login was reached, so shutting down has nothing to log out from and sends no logout.
    EXPECT_EQ(0u, sim.Login().CountCommand(kLoginLogout));
}

} // namespace
