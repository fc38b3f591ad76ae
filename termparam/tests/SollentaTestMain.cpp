// Widget tests need a QApplication; the platform is offscreen. The pages
// built in this program read the English texts.
#include "CSollentaApp.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theSollentaApp().SetLanguage("english");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
