#include "platform/ui/CBeatTimer.h"
#include "platform/ui/LastFolder.h"
#include "platform/ui/LiveTargets.h"
#include "platform/ui/PostedBatch.h"
#include "platform/ui/PostedEvent.h"
#include "testsupport/EventLoopWait.h"
#include "testsupport/WaitUntil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Record {
    int value = 0;
};
std::atomic<int> g_released{0}; // also counted on a poster's thread
void Release(Record* record)
{
    ++g_released;
    delete record;
}

// Takes typed posts: each payload's delivery noted by its type.
class CTypedReceiver : public QObject {
public:
    std::vector<std::string> delivered;
    std::unique_ptr<Record> kept;

    bool event(QEvent* event) override { return DeliverPosted(event) || QObject::event(event); }

private:
    friend class ::CPostedAccess;
    void OnPosted(int value) { delivered.push_back("int " + std::to_string(value)); }
    void OnPosted(std::unique_ptr<Record> record)
    {
        delivered.push_back("record " + std::to_string(record->value));
        if (record->value < 0)
            kept = std::move(record);
    }
    void OnPosted(CBatchQueued<Record>) { delivered.push_back("batch"); }
};

// The deleter of a payload a library gives back through a call of its own.
struct ReleaseRecord {
    void operator()(Record* record) const { Release(record); }
};
using ReleasedRecord = std::unique_ptr<Record, ReleaseRecord>;

// A second receiver class with a handler for another owner type.
class COtherReceiver : public QObject {
public:
    int delivered = 0;
    bool event(QEvent* event) override { return DeliverPosted(event) || QObject::event(event); }
    void OnPosted(ReleasedRecord record) { delivered += record->value; }
};

// The compiler checks that a payload reaches a handler of exactly its type:
// no handler, a near type (a conversion) or a copy of an owner does not post.
static_assert(PostableTo<CTypedReceiver, int>);
static_assert(PostableTo<CTypedReceiver, std::unique_ptr<Record>>);
static_assert(!PostableTo<CTypedReceiver, long>);
static_assert(!PostableTo<CTypedReceiver, std::string>);
static_assert(!PostableTo<CTypedReceiver, ReleasedRecord>);
static_assert(!PostableTo<COtherReceiver, std::unique_ptr<Record>>);
static_assert(!PostableTo<CTypedReceiver, CBatchQueued<int>>);
// Whether the calls compile, asked of the compiler.
template <class R, class P>
constexpr bool kPostsMoved = requires(R* r, P p)
{
    PostTo(r, std::move(p));
};
template <class R, class P>
constexpr bool kPostsLvalue = requires(R* r, P p)
{
    PostTo(r, p);
};
template <class R, class P>
constexpr bool kPostsLive = requires(P p)
{
    PostToLiveTarget<R>(nullptr, std::move(p));
};
template <class R>
constexpr bool kBatchPostsTo = requires(R* r)
{
    CPostedBatch<Record>(r, &Release);
};
static_assert(kPostsMoved<CTypedReceiver, std::unique_ptr<Record>> && kPostsLvalue<CTypedReceiver, int>);
static_assert(!kPostsLvalue<CTypedReceiver, std::unique_ptr<Record>>); // an owner is moved, never copied
static_assert(!kPostsMoved<CTypedReceiver, long> && !kPostsMoved<COtherReceiver, std::unique_ptr<Record>>);
static_assert(kPostsLive<COtherReceiver, ReleasedRecord> && !kPostsLive<COtherReceiver, std::unique_ptr<Record>>);
static_assert(kPostsLive<CTypedReceiver, int> && !kPostsLive<CTypedReceiver, double>);
static_assert(kBatchPostsTo<CTypedReceiver> && !kBatchPostsTo<QObject> && !kBatchPostsTo<COtherReceiver>);

// A window registered for its lifetime takes posts; once it is taken out a
// post does not happen and the caller keeps the payload, freed once when
// it goes. One delivered is freed once with its event.
TEST(LiveTargetsTest, AWindowTakesPostsOnlyWhileRegistered)
{
    g_released = 0;
    COtherReceiver receiver;
    const void* user = nullptr;
    {
        CLiveTarget live(&receiver);
        user = live.User();
        ASSERT_NE(user, nullptr);
        EXPECT_TRUE(PostToLiveTarget<COtherReceiver>(user, ReleasedRecord(new Record{1})));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(g_released, 1);
        live.Release();
        ReleasedRecord refused(new Record{2});
        EXPECT_FALSE(PostToLiveTarget<COtherReceiver>(user, std::move(refused)));
        ASSERT_TRUE(refused); // not posted: still the caller's
        EXPECT_EQ(g_released, 1);
    }
    EXPECT_EQ(g_released, 2); // the refused one freed by its owner, once
    ReleasedRecord late(new Record{4});
    EXPECT_FALSE(PostToLiveTarget<COtherReceiver>(user, std::move(late)));
    EXPECT_TRUE(late);
    late.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.delivered, 1);
    EXPECT_EQ(g_released, 3);
}

// A request's replies reach its window while the request is registered. A
// request dropped and asked again takes a new number: a late reply of the
// old one finds no window, and neither does a number never handed out. A
// moved request keeps its number; the source none. A refused reply stays
// the caller's.
TEST(LiveTargetsTest, ARequestNumberIsNeverUsedAgain)
{
    g_released = 0;
    COtherReceiver receiver;
    auto post = [](const void* user, int value) {
        ReleasedRecord record(new Record{value});
        const bool posted = PostToLiveTarget<COtherReceiver>(user, std::move(record));
        EXPECT_EQ(posted, !record); // posted: moved into the event; refused: still here
        return posted;
    };
    CLiveTarget first(&receiver);
    ASSERT_TRUE(first);
    void* firstUser = first.User();
    EXPECT_TRUE(post(firstUser, 1));
    first.Release();
    EXPECT_FALSE(first);
    EXPECT_FALSE(post(firstUser, 10));
    CLiveTarget second(&receiver);
    EXPECT_NE(second.User(), firstUser);
    EXPECT_FALSE(post(firstUser, 10));
    EXPECT_FALSE(post(nullptr, 10));
    CLiveTarget moved = std::move(second);
    EXPECT_FALSE(second); // NOLINT(bugprone-use-after-move): a moved request holds no number
    EXPECT_TRUE(post(moved.User(), 100));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.delivered, 101); // only the posted ones
    EXPECT_EQ(g_released, 5);           // every record freed once, delivered or refused
    {
        CLiveTarget scoped(&receiver);
        firstUser = scoped.User();
        EXPECT_TRUE(post(firstUser, 1000));
    }
    EXPECT_FALSE(post(firstUser, 10)); // gone with its owner
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.delivered, 1101);
    EXPECT_EQ(g_released, 7);
}

// A page that registers itself for its life, as the dialogs do, and the
// library's reply callback it hands its user value with.
class CReplyPage : public COtherReceiver {
public:
    CLiveTarget live{this};
    static void OnReplyCB(Record* reply, void* user)
    {
        // Posted, or freed here when no page takes it.
        PostToLiveTarget<CReplyPage>(user, ReleasedRecord(reply));
    }
};

// A late reply for a page that went reaches no new page made at the same
// address: the library was handed the old registration's number, never the
// address, and that number is not used again. The reply is freed once.
TEST(LiveTargetsTest, ALateReplyReachesNoNewPageAtTheGonePagesAddress)
{
    g_released = 0;
    alignas(CReplyPage) unsigned char storage[sizeof(CReplyPage)];
    auto* gone = new (storage) CReplyPage;
    void* goneUser = gone->live.User();
    CReplyPage::OnReplyCB(new Record{1}, goneUser);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(gone->delivered, 1);
    gone->~CReplyPage();
    for (int round = 0; round < 3; ++round) {
        auto* fresh = new (storage) CReplyPage; // the same address
        ASSERT_EQ(static_cast<void*>(fresh), static_cast<void*>(gone));
        EXPECT_NE(fresh->live.User(), goneUser);
        const int released = g_released;
        CReplyPage::OnReplyCB(new Record{10}, goneUser); // the late reply
        EXPECT_EQ(g_released, released + 1);             // refused and freed at once
        CReplyPage::OnReplyCB(new Record{100}, fresh->live.User());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(fresh->delivered, 100) << round; // its own reply only
        EXPECT_EQ(g_released, released + 2) << round;
        goneUser = fresh->live.User();
        fresh->~CReplyPage();
    }
}

// A payload reaches its handler once, in the order posted; one the handler
// does not keep goes with the event, one it keeps stays; an event never
// delivered (its target destroyed first) frees its payload; a post to no
// target leaves the payload with the caller.
TEST(PostedEventTest, APayloadReachesTheHandlerOfItsTypeOrIsFreedOnce)
{
    g_released = 0;
    {
        CTypedReceiver receiver;
        EXPECT_TRUE(PostTo(&receiver, 7));
        EXPECT_TRUE(PostTo(&receiver, std::make_unique<Record>(Record{3})));
        EXPECT_TRUE(PostTo(&receiver, std::make_unique<Record>(Record{-1})));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(receiver.delivered, (std::vector<std::string>{"int 7", "record 3", "record -1"}));
        ASSERT_TRUE(receiver.kept);
        EXPECT_EQ(receiver.kept->value, -1);
    }
    auto* gone = new COtherReceiver;
    EXPECT_TRUE(PostTo(gone, ReleasedRecord(new Record{4})));
    delete gone; // destroyed before delivery: the payload goes with the event
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(g_released, 1);

    ReleasedRecord mine(new Record{5});
    EXPECT_FALSE(PostTo(static_cast<COtherReceiver*>(nullptr), std::move(mine)));
    ASSERT_TRUE(mine); // not posted: still the caller's
    COtherReceiver other;
    EXPECT_TRUE(PostTo(&other, std::move(mine)));
    EXPECT_FALSE(mine);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(other.delivered, 5);
    EXPECT_EQ(g_released, 2);
}

// A typed post through the registry reaches a target registered as the
// post's class while it is registered; a user pointer registered as another
// class, taken out, or a request number dropped, takes nothing and the
// caller keeps the payload.
TEST(PostedEventTest, ATypedPostReachesOnlyALiveTargetOfItsClass)
{
    CTypedReceiver typed;
    COtherReceiver other;
    const void* user = nullptr;
    {
        CLiveTarget live(&typed);
        CLiveTarget liveOther(&other);
        user = live.User();
        EXPECT_TRUE(PostToLiveTarget<CTypedReceiver>(user, 1));
        EXPECT_FALSE(PostToLiveTarget<CTypedReceiver>(liveOther.User(), 2)); // registered as another class
        auto record = std::make_unique<Record>(Record{6});
        EXPECT_TRUE(PostToLiveTarget<CTypedReceiver>(user, std::move(record)));
        EXPECT_FALSE(record);
        QCoreApplication::sendPostedEvents();
    }
    auto record = std::make_unique<Record>(Record{8});
    EXPECT_FALSE(PostToLiveTarget<CTypedReceiver>(user, std::move(record)));
    EXPECT_TRUE(record); // not posted: still the caller's

    CLiveTarget request(&typed);
    void* number = request.User();
    EXPECT_TRUE(PostToLiveTarget<CTypedReceiver>(number, 9));
    EXPECT_FALSE(PostToLiveTarget<COtherReceiver>(number, ReleasedRecord(new Record{1})));
    request.Release();
    EXPECT_FALSE(PostToLiveTarget<CTypedReceiver>(number, 10));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(typed.delivered, (std::vector<std::string>{"int 1", "record 6", "int 9"}));
}

// A receiver whose destructor lets a poster run while it dies: it waits,
// before it goes on, until the poster's thread has posted once more.
class CDyingReceiver : public QObject {
public:
    static inline std::atomic<int> delivered{0};
    std::function<void()> onDying;

    ~CDyingReceiver() override
    {
        if (onDying)
            onDying();
    }
    bool event(QEvent* event) override { return DeliverPosted(event) || QObject::event(event); }
    void OnPosted(ReleasedRecord) { ++delivered; }
};

// A handle holds the receiver's registry number, not the receiver: a post
// reaches it while it lives; from its destruction on, a post from another
// thread does not happen and the payload stays the caller's. Every record
// is freed exactly once (posted ones with their events, which the dying
// receiver's destruction removes undelivered; refused ones by the caller),
// none reaches the dead receiver, and a receiver made later (at the same
// address or not) gets nothing of the old handle's posts.
TEST(PostTargetTest, ATargetDyingWhileAnotherThreadPostsTakesNothingAndFreesOnce)
{
    for (int round = 0; round < 10; ++round) {
        g_released = 0;
        CDyingReceiver::delivered = 0;
        auto* receiver = new CDyingReceiver;
        const CPostTarget<ReleasedRecord> handle(receiver);
        const CPostTarget<ReleasedRecord> copy = handle; // copies share the receiver's fate
        std::atomic<int> made{0}, posted{0}, refused{0};
        std::atomic<bool> dying{false};
        std::atomic<int> postedWhileDying{0};
        std::thread poster([&] {
            for (;;) {
                ReleasedRecord record(new Record{1});
                ++made;
                const bool wasDying = dying;
                if (!copy.Post(std::move(record))) {
                    EXPECT_TRUE(record); // not posted: still the caller's, freed here
                    ++refused;
                    return;
                }
                EXPECT_FALSE(record);
                ++posted;
                if (wasDying)
                    ++postedWhileDying;
            }
        });
        ASSERT_TRUE(WaitUntil([&] { return posted > 0; }));
        receiver->onDying = [&] {
            dying = true;
            // A post on its way while the receiver dies is queued, not delivered.
            EXPECT_TRUE(WaitUntil([&] { return postedWhileDying > 0 || refused > 0; }));
        };
        delete receiver;
        poster.join();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(refused, 1);
        EXPECT_EQ(CDyingReceiver::delivered, 0);
        EXPECT_EQ(g_released, made.load()) << "each record freed once";

        auto* later = new CDyingReceiver;
        ReleasedRecord late(new Record{2});
        EXPECT_FALSE(handle.Post(std::move(late)));
        EXPECT_TRUE(late);
        const CPostTarget<ReleasedRecord> fresh(later);
        EXPECT_NE(fresh.Handle(), handle.Handle()); // a number is never used again
        EXPECT_TRUE(fresh.Post(std::move(late)));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(CDyingReceiver::delivered, 1);
        delete later;
    }
    CPostTarget<ReleasedRecord> none;
    ReleasedRecord mine(new Record{3});
    EXPECT_FALSE(none.Post(std::move(mine)));
    EXPECT_TRUE(mine);
}

TEST(PostedBatchTest, ABurstWakesTheWindowOnceAndKeepsEveryRecordInOrder)
{
    g_released = 0;
    CTypedReceiver receiver;
    auto batch = std::make_shared<CPostedBatch<Record>>(&receiver, &Release);
    // Two threads of a burst: each one's records stay in its own order.
    std::thread a([&] {
        for (int i = 0; i < 500; ++i)
            batch->Append(new Record{i});
    });
    std::thread b([&] {
        for (int i = 0; i < 500; ++i)
            batch->Append(new Record{1000 + i});
    });
    a.join();
    b.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.delivered, std::vector<std::string>{"batch"}); // one wake for the burst
    std::vector<Record*> taken = batch->Take();
    ASSERT_EQ(taken.size(), 1000u);
    int nextA = 0, nextB = 1000;
    for (Record* record : taken) {
        int& next = record->value < 1000 ? nextA : nextB;
        EXPECT_EQ(record->value, next);
        ++next;
        delete record;
    }
    EXPECT_EQ(nextA, 500);
    EXPECT_EQ(nextB, 1500);
    EXPECT_TRUE(batch->Take().empty());

    // The next burst wakes the window again; a batch dropped with records
    // queued releases each once, and after StopPosting nothing is posted.
    batch->Append(new Record{1});
    batch->Append(new Record{2});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.delivered.size(), 2u);
    batch->StopPosting();
    batch->Append(new Record{3});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.delivered.size(), 2u);
    EXPECT_EQ(batch->Queued(), 3u);
    batch.reset();
    EXPECT_EQ(g_released, 3);
}

} // namespace

// A timer on the beat fires again and again until stopped, also by its own
// handler, and waits at most one period for its next beat.
TEST(BeatTimerTest, FiresUntilStoppedAlsoByItsHandler)
{
    for (int period : {1, 100, 250})
        for (int i = 0; i < 20; ++i) {
            const int ms = CBeatTimer::MsToBeat(period);
            EXPECT_GE(ms, 1);
            EXPECT_LE(ms, period);
        }
    CBeatTimer ticking, stopping;
    int ticks = 0, stops = 0;
    ticking.callOnTimeout([&] { ++ticks; });
    stopping.callOnTimeout([&] {
        ++stops;
        stopping.stop();
    });
    ticking.StartOnBeat(50);
    stopping.StartOnBeat(50);
    EXPECT_LE(ticking.remainingTime(), 50);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(stopping.isActive());
    EXPECT_TRUE(ticking.isActive());
    EXPECT_EQ(ticking.BeatPeriod(), 50);
    ticking.stop();
    EXPECT_FALSE(ticking.isActive());
}

TEST(LastFolderTest, EachPurposeOpensWhereItsLastDialogWasLeft)
{
    ForgetFolders();
    EXPECT_TRUE(LastFolder("upload").isEmpty()); // the dialog's own default
    RememberFolder("upload", QString());         // cancelled: nothing
    EXPECT_TRUE(LastFolder("upload").isEmpty());
    RememberFolder("recorder-config", "/tmp/configs/kv5.conf");
    EXPECT_EQ(LastFolder("recorder-config"), "/tmp/configs");
    // A purpose without its own folder starts where the last dialog was left.
    EXPECT_EQ(LastFolder("upload"), "/tmp/configs");
    RememberFolder("upload", "/var/tmp", true);
    EXPECT_EQ(LastFolder("upload"), "/var/tmp");
    EXPECT_EQ(LastFolder("recorder-config"), "/tmp/configs");
    ForgetFolders();
    EXPECT_TRUE(LastFolder("recorder-config").isEmpty());
}
