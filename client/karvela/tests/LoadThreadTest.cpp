// The loader's record handlers, fed as the library's download threads feed
// them, and the stages they post.
#include "client/karvela/CLoadThread.h"
#include "client/model/CVMgrDevice.h"
#include "serverclient/include/VaderId.h"

#include <QCoreApplication>
#include <QObject>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

class StageRecorder : public QObject {
public:
    std::vector<int> stages;
    std::vector<size_t> lists; // devices in each list received
    void OnPosted(LoadProgress progress) { stages.push_back(progress.stage); }
    void OnPosted(std::unique_ptr<CVMgrDevice> loaded) { lists.push_back(loaded->GetDeviceCount()); }
    bool event(QEvent* e) override { return DeliverPosted(e) || QObject::event(e); }
};

// A store that posts a re-login's list as a device model, as the client's
// does; the rest as the kept store.
class ModelPostingStore : public CKeptLoadStore {
public:
    void PostDeviceList(const CDevListTarget& target, std::unique_ptr<DeviceListData> list) override
    {
        auto model = std::make_unique<CVMgrDevice>();
        model->Merge(list->devices, list->groups);
        target.Post(std::move(model));
    }
};

_tagDeviceInfo Device(int id, const char* name, int online = 1)
{
    _tagDeviceInfo d;
    std::memset(&d, 0, sizeof(d));
    d.deviceId = id;
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.online = online;
    return d;
}

MapMarkRecord Mark(int id, const char* name)
{
    MapMarkRecord m;
    std::memset(&m, 0, sizeof(m));
    std::memcpy(m.bytes, &id, 4);
    std::strncpy(reinterpret_cast<char*>(m.bytes) + 4, name, 255);
    return m;
}

} // namespace

TEST(CLoadThread, CollectsHandsOverAndReportsEachStage)
{
    SetLoadStore(nullptr);
    StageRecorder owner;
    CLoadThread loader;
    loader.SetOwner(&owner);

    const _tagDeviceInfo first = Device(7, "first");
    const _tagDeviceInfo second = Device(7, "second", 0);
    const _tagDeviceInfo other = Device(8, "other", 0);
    _tagDeviceGroup group;
    std::memset(&group, 0, sizeof(group));
    group.groupId = 3;
    loader.OnDevRecord(0, &first);
    loader.OnDevRecord(0, &second);
    loader.OnDevRecord(0, &other);
    loader.OnDevRecord(1, &group);
    loader.OnDevRecord(0, nullptr);
    EXPECT_EQ(loader.DeviceCount(), 2u);
    EXPECT_EQ(loader.GroupCount(), 1u);
    loader.OnDevRecord(3, nullptr);
    EXPECT_EQ(GetKeptLoadStore().DeviceCount(), 2u);
    EXPECT_EQ(GetKeptLoadStore().OnlineCount(), 1); // the first record of 7 stayed

    const int32_t types[] = {19, 20};
    loader.OnArmShieldRecord(1, &types[0]);
    loader.OnArmShieldRecord(1, &types[1]);
    loader.OnArmShieldRecord(1, nullptr);
    loader.OnArmShieldRecord(3, nullptr);
    EXPECT_EQ(GetKeptLoadStore().ShieldCount(), 2u);

    const MapMarkRecord a = Mark(1, "depot");
    const MapMarkRecord b = Mark(2, "depot");
    const MapMarkRecord c = Mark(3, "yard");
    loader.OnMapTabRecord(1, &a);
    loader.OnMapTabRecord(1, &b);
    loader.OnMapTabRecord(1, &c);
    EXPECT_EQ(loader.MarkCount(), 2u);
    loader.OnMapTabRecord(3, nullptr);
    loader.OnDevRecord(2, nullptr);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GetKeptLoadStore().MarkCount(), 2u);
    // Stage 2 was posted before the marks' hand-over ran on this thread.
    EXPECT_EQ(owner.stages, (std::vector<int>{8, 9, 2, 5}));
}

TEST(CLoadThread, EveryAttemptStartsEmpty)
{
    SetLoadStore(nullptr);
    CLoadThread loader;
    const int32_t type = 5;
    loader.OnArmShieldRecord(1, &type);
    const _tagDeviceInfo device = Device(1, "a");
    loader.OnDevRecord(0, &device);
    // A new attempt (no library handle open: nothing is downloaded).
    loader.StopDevDown();
    EXPECT_EQ(loader.DeviceCount(), 0u);
    loader.StartArmShieldDown();
    EXPECT_EQ(loader.ShieldCount(), 0u);
    loader.OnArmShieldRecord(3, nullptr);
    EXPECT_EQ(GetKeptLoadStore().ShieldCount(), 0u); // an empty reply gives an empty list
}

// Records followed by a failure (a list that broke off after its first
// records) hand nothing over: the store keeps what it had, the owner reads
// the failure. A list handed over is handed over once.
TEST(CLoadThread, RecordsFollowedByAFailureAreNotHandedOver)
{
    SetLoadStore(nullptr);
    StageRecorder owner;
    {
        CLoadThread loader;
        const _tagDeviceInfo a = Device(1, "a"), b = Device(2, "b");
        loader.OnDevRecord(0, &a);
        loader.OnDevRecord(0, &b);
        loader.OnDevRecord(3, nullptr);
        EXPECT_EQ(loader.DeviceCount(), 0u); // the store took the list
        loader.OnDevRecord(3, nullptr);
        EXPECT_EQ(GetKeptLoadStore().DeviceCount(), 2u);
    }
    CLoadThread loader;
    loader.SetOwner(&owner);
    const _tagDeviceInfo half = Device(3, "half");
    loader.OnDevRecord(0, &half);
    loader.OnDevRecord(2, reinterpret_cast<const void*>(uintptr_t{9}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(owner.stages, std::vector<int>{2});
    EXPECT_EQ(GetKeptLoadStore().DeviceCount(), 2u);
}

// A server that takes the connection and never answers: a download started
// against it neither ends nor fails until it is stopped, so what the test
// feeds the handlers is all the loader reports (without it, the download
// would fail at once and its failure could come before the loader is gone).
class SilentServer {
public:
    SilentServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(m_socket, 8) == 0 && getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            VADERID_SetRealServer("127.0.0.1", ntohs(address.sin_port), VADERID_REAL_SERVER_ACCESS);
    }
    ~SilentServer()
    {
        if (m_socket >= 0)
            close(m_socket);
    }

private:
    int m_socket = -1;
};

TEST(CLoadThread, ReloginHandsTheListOverByAnOwnedPostedEvent)
{
    ModelPostingStore store;
    SetLoadStore(&store);
    SilentServer server;
    StageRecorder owner;
    StageRecorder pane;
    {
        CLoadThread loader;
        loader.SetOwner(&owner);
        loader.SetDevListTarget(&pane);
        loader.StartDevDown(CLoadThread::Mode::Relogin);
        const _tagDeviceInfo device = Device(11, "bus");
        loader.OnDevRecord(0, &device);
        loader.OnDevRecord(3, nullptr); // returns without waiting for the pane
        // The list went to the pane whole: the loader holds none of it, and a
        // second end of the download hands no (empty) list over again.
        EXPECT_EQ(loader.DeviceCount(), 0u);
        loader.OnDevRecord(3, nullptr);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(pane.lists, (std::vector<size_t>{1}));
    EXPECT_EQ(owner.stages, (std::vector<int>{1, 8, 8}));

    // A pane that is gone before delivery: the event still frees the list
    // (checked by the leak sanitizer).
    auto* gone = new StageRecorder;
    CLoadThread loader;
    loader.SetDevListTarget(gone);
    loader.StartDevDown(CLoadThread::Mode::Relogin);
    loader.OnDevRecord(3, nullptr);
    delete gone;
    QCoreApplication::sendPostedEvents();
    SetLoadStore(nullptr);
}

TEST(CLoadThread, TheKeptStoreKeepsAReloginsListItMakesNoModelOf)
{
    SetLoadStore(nullptr);
    SilentServer server;
    StageRecorder pane;
    CLoadThread loader;
    loader.SetDevListTarget(&pane);
    loader.StartDevDown(CLoadThread::Mode::Relogin);
    const _tagDeviceInfo devices[] = {Device(21, "a"), Device(22, "b"), Device(23, "c")};
    for (const _tagDeviceInfo& device : devices)
        loader.OnDevRecord(0, &device);
    loader.OnDevRecord(3, nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(pane.lists.empty());
    EXPECT_EQ(GetKeptLoadStore().DeviceCount(), 3u);
}
