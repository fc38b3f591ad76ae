// The main of a widget test executable: one QApplication for the whole run
// (posted events and widgets need one), on the offscreen platform unless
// the environment names another (its program folder:
// ProcessProgramFolder.cpp).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test discovery runs without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
