/*
 * Checks a bounded frame queue that has two limits at once: a number of frame slots and a number
 * of bytes in a ring. Most tests go through one helper, which stores frames whose bytes and mark
 * can be predicted from the input, so a frame that comes back cut, swapped or paired with the
 * wrong header shows up. The early tests cover refusal, capacity and wrapping, the middle ones
 * time queries and selective dropping, and the last one runs a writer and a reader on two threads.
 * Each test creates its own queue, so their order does not matter.
 */
#include "common/CFrameBuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// These equal the "00dc", "01dc" and "02dc" values of FrameTag, but here they serve only as three
// distinct kinds to store and compare.
constexpr uint32_t A = 0x63643030, B = 0x63643130, C = 0x63643230;

// The frame's mark: its time plus 1000.
int Put(CFrameBuf& buf, uint32_t kind, int32_t length, uint64_t time, uint8_t fill = 0)
{
    // A negative length is clamped for the vector only, since cast to size_t it would ask for a
    // huge allocation. The header keeps the negative value, so the queue itself has to refuse it.
    std::vector<uint8_t> data(static_cast<size_t>(std::max(length, 0)), fill);
    _tagFrameHead head{kind, length, time};
    return buf.PutFrame(&head, data.data(), time + 1000);
}

TEST(CFrameBufTest, EmptyBeforeCreateAndAfterFree)
{
    // The first pass uses a queue that never had storage, the second one whose storage was
    // released; both must answer alike.
    for (int created = 0; created < 2; ++created) {
        CFrameBuf buf;
        if (created) {
            ASSERT_EQ(buf.Create(4, 100), 1);
            buf.Free();
        }
        uint32_t kind = 0, ms = 0;
        uint64_t t = 0;
        // With length 0 the refusal cannot come from a shortage of bytes.
        EXPECT_EQ(Put(buf, A, 0, 1), 0);
        EXPECT_EQ(buf.GetFrameCount(), 0);
        EXPECT_EQ(buf.PeekFrameKind(&kind), 0);
        EXPECT_EQ(buf.PeekTimeStamp(&t, 0, 0), 0);
        EXPECT_EQ(buf.GetBufferedTime(&ms), 0);
        _tagFrameHead head{};
        EXPECT_EQ(buf.GetFrame(&head, nullptr, 0), 0);
    }
}

TEST(CFrameBufTest, CreateRefusesBadSizes)
{
    CFrameBuf buf;
    EXPECT_EQ(buf.Create(0, 100), 0);
    EXPECT_EQ(buf.Create(4, 0), 0);
    EXPECT_EQ(buf.Create(-1, 100), 0);
    EXPECT_EQ(Put(buf, A, 1, 1), 0);
}

TEST(CFrameBufTest, CapacityAndFreeBytes)
{
    CFrameBuf buf;
    ASSERT_EQ(buf.Create(3, 1000), 1);
    // The slot count is one more than the requested capacity: 4 are reported, yet the queue is
    // full at 3 frames.
    EXPECT_EQ(buf.GetSlotCount(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Put(buf, A, 10, i), 1);
    EXPECT_EQ(buf.IsFull(), 1);
    EXPECT_EQ(Put(buf, A, 10, 3), 0); // no slot although the ring has room
    EXPECT_EQ(buf.GetUsedSize(), 30);

    // Creating again on a queue in use drops the three queued frames; the count of 2 at the end
    // would be off if they survived.
    ASSERT_EQ(buf.Create(8, 100), 1);
    EXPECT_EQ(Put(buf, A, 60, 0), 1);
    EXPECT_EQ(Put(buf, A, 50, 1), 0); // longer than the free bytes
    EXPECT_EQ(Put(buf, A, -1, 1), 0); // a negative length is refused
    _tagFrameHead head{};
    // A null destination takes the 60-byte frame off the queue without copying it, so a size of 0
    // is no obstacle here.
    EXPECT_EQ(buf.GetFrame(&head, nullptr, 0), 1);
    EXPECT_EQ(Put(buf, A, 50, 1), 1); // fits once the older frame is gone
    EXPECT_EQ(Put(buf, A, 0, 2), 1);  // a zero-length frame takes a slot, no bytes
    EXPECT_EQ(buf.GetFrameCount(), 2);
    EXPECT_EQ(buf.GetFreeSize(), 50);
}

TEST(CFrameBufTest, WrapComesBackByteForByteAndSmallBufferIsRefused)
{
    CFrameBuf buf;
    ASSERT_EQ(buf.Create(4, 100), 1);
    _tagFrameHead head{};
    ASSERT_EQ(Put(buf, A, 70, 1), 1);
    ASSERT_EQ(Put(buf, A, 10, 2), 1); // stays queued: an emptied ring starts again at its start
    ASSERT_EQ(buf.GetFrame(&head, nullptr, 0), 1);
    std::vector<uint8_t> in(60);
    // 7 is odd, so all 60 byte values differ, and a shifted or swapped part cannot compare equal.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<uint8_t>(i * 7 + 3);
    // The frames before it took 70 + 10 bytes, so this one starts at offset 80: 20 bytes go to the
    // end of the ring and the other 40 to its start.
    _tagFrameHead put{B, 60, 99};
    ASSERT_EQ(buf.PutFrame(&put, in.data()), 1); // crosses the ring's end at 100
    // Takes the 10-byte frame, which leaves the wrapped one as the oldest.
    ASSERT_EQ(buf.GetFrame(&head, nullptr, 0), 1);

    std::vector<uint8_t> small(59);
    EXPECT_EQ(buf.GetFrame(&head, small.data(), 59), 0); // kept, not cut
    EXPECT_EQ(buf.GetFrameCount(), 1);
    std::vector<uint8_t> out(60);
    ASSERT_EQ(buf.GetFrame(&head, out.data(), 60), 1);
    EXPECT_EQ(head.kind, B);
    EXPECT_EQ(head.length, 60);
    EXPECT_EQ(head.timeStamp, 99u);
    EXPECT_EQ(in, out);
}

// Frames come back whole whether the reader empties the ring after each one
// (the next starts at the ring's start again) or one stays queued (the
// frames walk round the ring and cross its end).
TEST(CFrameBufTest, FramesComeBackWholeWhetherTheRingEmptiesOrNot)
{
    for (const bool keepOneQueued : {false, true}) {
        SCOPED_TRACE(keepOneQueued ? "one frame stays queued" : "the ring empties");
        CFrameBuf buf;
        ASSERT_EQ(buf.Create(4, 200), 1);
        if (keepOneQueued) {
            ASSERT_EQ(Put(buf, A, 1, 0, 0xEE), 1);
        }
        for (int i = 1; i <= 12; ++i) {
            // Lengths run 40, 50, 60, 30 and repeat, 540 bytes in all, so with a frame always
            // queued the 200-byte ring is crossed more than once.
            const int32_t length = 30 + i % 4 * 10;
            ASSERT_EQ(Put(buf, B, length, static_cast<uint64_t>(i), static_cast<uint8_t>(i)), 1);
            _tagFrameHead head{};
            std::vector<uint8_t> out(64);
            ASSERT_EQ(buf.GetFrame(&head, out.data(), 64), 1);
            const bool older = keepOneQueued; // the frame before this one comes first
            EXPECT_EQ(head.timeStamp, static_cast<uint64_t>(older ? i - 1 : i));
            // With one frame queued each read returns the previous put: i = 1 gives the single
            // 0xEE byte, i = 5 gives frame 4 with 30 bytes of value 4.
            const int32_t expected = older ? (i == 1 ? 1 : 30 + (i - 1) % 4 * 10) : length;
            ASSERT_EQ(head.length, expected);
            const uint8_t fill = older ? (i == 1 ? 0xEE : static_cast<uint8_t>(i - 1)) : static_cast<uint8_t>(i);
            EXPECT_EQ(std::count(out.begin(), out.begin() + head.length, fill), head.length);
        }
        EXPECT_EQ(buf.GetFrameCount(), keepOneQueued ? 1 : 0);
        // Frame 12 is the one left over; it is 30 bytes long, so 170 are free.
        EXPECT_EQ(buf.GetFreeSize(), keepOneQueued ? 200 - (30 + 12 % 4 * 10) : 200);
    }
}

TEST(CFrameBufTest, TimeQueries)
{
    CFrameBuf buf;
    ASSERT_EQ(buf.Create(8, 100), 1);
    uint32_t ms = 1234;
    int32_t interval = 0;
    // Time stamps are in microseconds and results in milliseconds: 1000000 to 1500000 is reported
    // as 500.
    Put(buf, A, 1, 1000000);
    EXPECT_EQ(buf.GetFrameInterval(&interval), 0);
    Put(buf, B, 1, 1500000);
    ASSERT_EQ(buf.GetBufferedTime(&ms), 1);
    EXPECT_EQ(ms, 500u);
    EXPECT_EQ(buf.GetTimeSpan(), 500u);
    ASSERT_EQ(buf.GetFrameInterval(&interval), 1);
    EXPECT_EQ(interval, 500);
    Put(buf, A, 1, 400000); // the newest now runs behind the oldest
    ASSERT_EQ(buf.GetBufferedTime(&ms), 1);
    // The difference is -600 ms, but the result is the fixed value 0xFFFFFFFF, not -600 wrapped to
    // 32 bits (0xFFFFFDA8).
    EXPECT_EQ(ms, 0xFFFFFFFFu);

    _tagFrameHead head{};
    while (buf.GetFrame(&head, nullptr, 0)) {
    }
    ms = 77;
    EXPECT_EQ(buf.GetBufferedTime(&ms), 0); // empty: out untouched
    EXPECT_EQ(ms, 77u);
    Put(buf, A, 5, 1);
    EXPECT_EQ(buf.Reset(), 1);
    EXPECT_EQ(buf.GetFrameCount(), 0);
    EXPECT_EQ(buf.GetFreeSize(), 100);
}

// One row: the frames put in, a single call on the queue, and the frames that must remain, oldest
// first. Times must be unique within a row, because the check finds a frame's input position by
// its time.
struct QueueCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint64_t>> frames; // kind, time
    std::function<void(CFrameBuf&)> action;
    std::vector<std::pair<uint32_t, uint64_t>> left;
};

TEST(CFrameBufTest, DropAndKeepTable)
{
    // DropToTime removes from the front up to and including the first frame later than the given
    // time. With 20, the frames at 10 and 20 go, then 30 goes as the first later one, and 40
    // stays.
    const std::vector<QueueCase> cases = {
        {"DropToTime earlier than all drops exactly the oldest",
         {{A, 10}, {B, 20}, {C, 30}},
         [](CFrameBuf& b) { b.DropToTime(uint64_t{5}); },
         {{B, 20}, {C, 30}}},
        {"DropToTime drops through the first later frame",
         {{A, 10}, {B, 20}, {C, 30}, {A, 40}},
         [](CFrameBuf& b) { b.DropToTime(uint64_t{20}); },
         {{A, 40}}},
        {"DropToTime later than all empties",
         {{A, 10}, {B, 20}},
         [](CFrameBuf& b) { b.DropToTime(uint32_t{100}, uint32_t{0}); },
         {}},
        {"TrimToCount keeps the newest", {{A, 1}, {B, 2}, {C, 3}}, [](CFrameBuf& b) { b.TrimToCount(1); }, {{C, 3}}},
        {"KeepOnlyKind A,B,A,C with n = 1 keeps the second A",
         {{A, 1}, {B, 2}, {A, 3}, {C, 4}},
         [](CFrameBuf& b) { b.KeepOnlyKind(A, 1); },
         {{A, 3}}},
        {"KeepOnlyKind keeps order",
         {{A, 1}, {B, 2}, {A, 3}, {C, 4}, {A, 5}},
         [](CFrameBuf& b) { b.KeepKeyFrames(A, 10); },
         {{A, 1}, {A, 3}, {A, 5}}},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameBuf buf;
        // Five slots hold the longest row, and its 45 bytes fit into 64.
        ASSERT_EQ(buf.Create(5, 64), 1);
        uint8_t fill = 1;
        for (auto [kind, time] : c.frames)
            ASSERT_EQ(Put(buf, kind, 9, time, fill++), 1);
        c.action(buf);
        ASSERT_EQ(buf.GetFrameCount(), static_cast<int32_t>(c.left.size()));
        // Bytes of dropped frames must be given back too, including those taken from between kept
        // ones.
        EXPECT_EQ(buf.GetUsedSize(), static_cast<int32_t>(9 * c.left.size()));
        for (auto [kind, time] : c.left) {
            _tagFrameHead head{};
            uint8_t data[9];
            uint64_t mark = 0;
            ASSERT_EQ(buf.GetFrame(&head, data, sizeof(data), &mark), 1);
            EXPECT_EQ(head.kind, kind);
            EXPECT_EQ(head.timeStamp, time);
            EXPECT_EQ(mark, time + 1000); // the mark travelled with its frame
            // The data travelled with its frame (fill = position in the input).
            size_t pos = 0;
            // Ends because every remaining time also occurs in the input. In the row that keeps
            // the second A, time 3 is at position 2, so its bytes must be 3.
            while (c.frames[pos].second != time)
                ++pos;
            EXPECT_EQ(data[0], pos + 1);
            EXPECT_EQ(data[8], pos + 1);
        }
    }
}

TEST(CFrameBufTest, PeekTimeStampSkipsKind)
{
    CFrameBuf buf;
    ASSERT_EQ(buf.Create(5, 64), 1);
    Put(buf, A, 1, 10);
    Put(buf, A, 1, 20);
    uint64_t t = 0;
    // A second argument of 1 turns the skipping on; with 0, as further down, the kind is ignored
    // and the oldest frame answers. Peeking removes nothing, so time 10 is still found at the end.
    EXPECT_EQ(buf.PeekTimeStamp(&t, 1, A), 0); // every frame has the skipped kind
    Put(buf, B, 1, 30);
    ASSERT_EQ(buf.PeekTimeStamp(&t, 1, A), 1);
    EXPECT_EQ(t, 30u);
    ASSERT_EQ(buf.PeekTimeStamp(&t, 0, A), 1);
    EXPECT_EQ(t, 10u);
    uint32_t kind = 0;
    ASSERT_EQ(buf.PeekFrame(&kind, &t), 1);
    EXPECT_EQ(kind, A);
}

// A producer and a consumer on two threads: every frame arrives once, in
// order, with its own bytes, across many wraps of a small ring.
TEST(CFrameBufTest, ProducerConsumerMillionFrames)
{
    constexpr int kFrames = 1000000;
    // 64 frames of at most 60 bytes need 3840 bytes, less than the ring holds, so the writer is
    // held back by slots and not by bytes.
    CFrameBuf buf;
    ASSERT_EQ(buf.Create(64, 4096), 1);
    std::thread producer([&] {
        uint8_t data[64];
        // The index moves on only after a successful put, so a refused frame is built again and
        // retried, never skipped.
        for (int i = 0; i < kFrames;) {
            int32_t length = i % 61;
            for (int k = 0; k < length; ++k)
                data[k] = static_cast<uint8_t>(i + k);
            _tagFrameHead head{static_cast<uint32_t>(i), length, static_cast<uint64_t>(i)};
            if (buf.PutFrame(&head, data))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    uint8_t data[64];
    // Mismatches are counted, not asserted inside the loop: a fatal assertion would leave the
    // function with the producer still joinable, and destroying such a std::thread ends the
    // program.
    int bad = 0;
    for (int i = 0; i < kFrames;) {
        _tagFrameHead head{};
        if (!buf.GetFrame(&head, data, sizeof(data))) {
            std::this_thread::yield();
            continue;
        }
        bad += head.kind != static_cast<uint32_t>(i) || head.length != i % 61 ||
               head.timeStamp != static_cast<uint64_t>(i);
        for (int k = 0; k < head.length; ++k)
            bad += data[k] != static_cast<uint8_t>(i + k);
        ++i;
    }
    producer.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(buf.GetFrameCount(), 0);
    EXPECT_EQ(buf.GetFreeSize(), 4096);
}

} // namespace
