// A small Qt host for the map library's tests: the application object with
// the context sharing the web view needs, on the offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

// Qt WebEngine's own Chromium frees some objects through another type than
// it made them with, and keeps some to the end; that is its affair, not the
// library's. The sanitizer runtime finds this through the program's dynamic
// symbols (the link exports it); the tests' environment says the same.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No GPU and no sandbox for the page process on a test machine.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
