// The main of a test executable without Qt widgets. The process gets a
// program folder of its own before any static object is constructed.
#include "TestProgramFolder.h"

#include <gtest/gtest.h>

namespace {
__attribute__((constructor(101))) void MakeProgramFolder()
{
    CTestProgramFolder::ForThisProcess();
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
