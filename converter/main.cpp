// Dorvik: converts a recording to an AVI file through Quillan.
#include "AppFolders.h"
#include "CConvertApp.h"
#include "CConvertDlg.h"
#include "Quillan.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    CConvertApp app;
    app.InitInstance(GetProgramFolder());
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
