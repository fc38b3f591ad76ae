// The control lines of the simulator's query and data servers.
#include "simserver/CSimServer.h"

#include <gtest/gtest.h>

namespace {

// Runs control lines one after another on a single CSimServer with an empty fleet and reads each
// effect back through Query().Settings() or DataServer().Faults(). A line that works answers "ok"
// exactly, and settings persist between lines, which is how "query refuse off" can be seen to undo
// the 17 set earlier.
TEST(SimDataControl, LinesSteerTheQueryAndDataServers)
{
    CSimServer sim{CSimFleet()};
    EXPECT_EQ("ok", sim.ExecuteControl("query refuse 17"));
    EXPECT_EQ(17, sim.Query().Settings().refuseByte);
    EXPECT_EQ("ok", sim.ExecuteControl("query end off"));
    EXPECT_FALSE(sim.Query().Settings().sendEnd);
    EXPECT_EQ("ok", sim.ExecuteControl("query refuse off"));
    EXPECT_EQ(-1, sim.Query().Settings().refuseByte);
    EXPECT_EQ("ok", sim.ExecuteControl("data refuse 20 3"));
    EXPECT_EQ(20, sim.DataServer().Faults().refuseOpen);
    EXPECT_EQ(3, sim.DataServer().Faults().refuseOpenCount);
    EXPECT_EQ("ok", sim.ExecuteControl("data cut 100000"));
    EXPECT_EQ(100000, sim.DataServer().Faults().cutAfterBytes);
    EXPECT_EQ("ok", sim.ExecuteControl("data error 25 1"));
    EXPECT_EQ(25, sim.DataServer().Faults().errorValue);
    EXPECT_EQ("ok", sim.ExecuteControl("data silent on"));
    EXPECT_TRUE(sim.DataServer().Faults().silent);
    // One line for each kind of bad argument: over a byte's 255, no switch word, negative, no
    // number, unknown command. Position 0 means the answer must begin with "error".
    for (const char* bad : {"query refuse 300", "query end maybe", "data cut -5", "data refuse x 1", "data nothing"})
        EXPECT_EQ(0u, sim.ExecuteControl(bad).find("error")) << bad;
}

} // namespace
