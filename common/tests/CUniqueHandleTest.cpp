#include "common/CUniqueHandle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The C interface of a fake library: handles are small integers cast to
// pointers, every close is recorded.
std::vector<void*> g_closed;

int FakeClose(void* handle)
{
    g_closed.push_back(handle);
    return 0;
}

int FakeOpen(void** handle, int number)
{
    *handle = reinterpret_cast<void*>(static_cast<intptr_t>(number));
    return 0;
}

using CFakeHandle = CUniqueHandle<void*, FakeClose>;

void* H(int number)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(number));
}

class CUniqueHandleTest : public ::testing::Test {
protected:
    void SetUp() override { g_closed.clear(); }
};

// Opened through Receive, closed exactly once when the owner goes; an empty
// owner closes nothing.
TEST_F(CUniqueHandleTest, ClosesOnceWhenTheOwnerGoes)
{
    {
        CFakeHandle handle;
        EXPECT_FALSE(handle);
        FakeOpen(handle.Receive(), 7);
        EXPECT_TRUE(handle);
        EXPECT_EQ(handle.Get(), H(7));
        CFakeHandle empty;
    }
    EXPECT_EQ(g_closed, std::vector<void*>{H(7)});
}

// A move leaves the source empty, so only the destination closes; a move
// assignment closes what the destination held first.
TEST_F(CUniqueHandleTest, MoveLeavesTheSourceEmptyAndClosesTheOldTarget)
{
    {
        CFakeHandle first(H(1));
        CFakeHandle second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), H(1));
        EXPECT_TRUE(g_closed.empty());

        CFakeHandle third(H(3));
        third = std::move(second);
        EXPECT_FALSE(second);
        EXPECT_EQ(third.Get(), H(1));
        EXPECT_EQ(g_closed, std::vector<void*>{H(3)});

        CFakeHandle& alias = third;
        third = std::move(alias); // a self-move keeps the handle
        EXPECT_EQ(third.Get(), H(1));
    }
    EXPECT_EQ(g_closed, (std::vector<void*>{H(3), H(1)}));
}

// Reset and Receive close the handle held before taking a new one; Detach
// gives it up unclosed.
TEST_F(CUniqueHandleTest, ResetReceiveAndDetach)
{
    CFakeHandle handle(H(1));
    handle.Reset(H(2));
    EXPECT_EQ(g_closed, std::vector<void*>{H(1)});
    FakeOpen(handle.Receive(), 3);
    EXPECT_EQ(g_closed, (std::vector<void*>{H(1), H(2)}));
    EXPECT_EQ(handle.Detach(), H(3));
    EXPECT_FALSE(handle);
    handle.Reset();
    EXPECT_EQ(g_closed, (std::vector<void*>{H(1), H(2)}));
}

// The calls of a library behind an interface (a fake's, or the real
// library's adapter): the owner closes through the object it was given.
class CFakeCalls {
public:
    std::vector<void*> closed;
    int Close(void* handle)
    {
        closed.push_back(handle);
        return 0;
    }
};

using CFakeCallsHandle = CUniqueCallsHandle<CFakeCalls, void*, &CFakeCalls::Close>;

// Closed through its calls once, when reset, received into again or gone;
// an empty owner and an owner without calls close nothing.
TEST_F(CUniqueHandleTest, AnOwnerOverCallsClosesThroughThem)
{
    CFakeCalls calls;
    {
        CFakeCallsHandle handle(&calls);
        EXPECT_FALSE(handle);
        handle.Reset();
        EXPECT_TRUE(calls.closed.empty());
        FakeOpen(handle.Receive(), 1);
        EXPECT_EQ(handle.Get(), H(1));
        FakeOpen(handle.Receive(), 2);
        EXPECT_EQ(calls.closed, std::vector<void*>{H(1)});
        handle.Reset(H(3));
        EXPECT_EQ(calls.closed, (std::vector<void*>{H(1), H(2)}));
    }
    EXPECT_EQ(calls.closed, (std::vector<void*>{H(1), H(2), H(3)}));
    {
        CFakeCallsHandle orphan(nullptr);
        orphan.Reset(H(4));
    }
    EXPECT_EQ(calls.closed.size(), 3u);
}

} // namespace
