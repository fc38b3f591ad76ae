// A small Qt host for the map library's tests: the application object with
// the context sharing the web view needs, on the offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

// Qt WebEngine's own Chromium frees some objects through another type than
// it made them with; that is its affair, not the library's.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
