// The main of a widget test executable: a program folder of its own (made
// before any static object is constructed) and one QApplication for the
// whole run (posted events and widgets need one), on the offscreen
// platform unless the environment names another.
#include "TestProgramFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {
__attribute__((constructor(101))) void MakeProgramFolder()
{
    CTestProgramFolder::ForThisProcess();
}
} // namespace

int main(int argc, char** argv)
{
    // Test discovery runs without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
