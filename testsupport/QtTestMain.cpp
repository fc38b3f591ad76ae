// The main of a Qt test executable: one application object for the whole
// run (posted events need one), on the offscreen platform unless the
// environment names another (its program folder: ProcessProgramFolder.cpp).
// Logic tests run on a QCoreApplication, without Qt Widgets; the widget
// tests' main is this file built with ZUQ_TEST_WIDGETS, a QApplication.
#ifdef ZUQ_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test discovery runs without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
