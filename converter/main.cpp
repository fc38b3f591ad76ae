// Dorvik: converts a recording to an AVI file through Quillan.
#include "base/AppFolders.h"
#include "converter/CConvertApp.h"
#include "converter/CConvertDlg.h"
#include "decoder/include/Quillan.h"
#include "platform/ui/widgets/QtTranslations.h"
#include "platform/ui/widgets/WindowTitleFit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    CConvertApp app;
    app.InitInstance(GetProgramFolder());
    // Qt's own dialogs (the file dialog, the standard buttons) in the same
    // language, and message boxes that show their whole title.
    InstallQtTranslations(app.LanguageName());
    InstallWindowTitleFit();
    qapp.setApplicationDisplayName(LangText(10004));
    qapp.setStyleSheet(app.StyleSheet());
    ASF_Initialize();
    int result = 0;
    {
        CConvertDlg dialog(&app);
        result = dialog.exec();
    }
    CLanguageText::Release();
    ASF_UnInitialize();
    return result == QDialog::Accepted ? 0 : 0;
}
