#include "CMainDialogRunner.h"

#include "CClientSession.h"
#include "CDlgLogin.h"
#include "CDlgPaneDev.h"
#include "CDlgRelogin.h"
#include "CLiveCellWindow.h"
#include "CLivePreview.h"
#include "CPVPlay.h"
#include "CVideoDataRecv.h"
#include "CVMgrDevice.h"
#include "CZuqClientApp.h"
#include "CZuqClientDlg.h"
#include "ICommandDialog.h"
#include "Ostrana.h"
#include "SkinStyleSheet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

ReloginOutcome RunRelogin(CZuqClientDlg* window)
{
    CDlgRelogin dialog(window);
    if (window && window->GetPaneDev())
        dialog.Loader().SetDevListTarget(window->GetPaneDev());
    if (dialog.exec() != QDialog::Accepted)
        return ReloginOutcome::Cancelled;
    return dialog.GetSwitchUser() ? ReloginOutcome::SwitchUser : ReloginOutcome::LoggedIn;
}

bool RunLoginAgain(CZuqClientDlg* window)
{
    CDlgLogin dialog(window);
    dialog.SetReloginMode(true);
    // The new user's device list goes to the tree pane, as after a re-login.
    if (window && window->GetPaneDev())
        dialog.Loader().SetDevListTarget(window->GetPaneDev());
    return dialog.exec() == QDialog::Accepted;
}

// Headless: the window lives long enough for the tree and the first
// status to arrive, then a picture of it is kept.
// Headless, the first online device's first channel plays in a live cell
// for a moment, and a picture of the cell is kept beside the main
// window's.
void ShowLiveCellOffscreen(CLivePreview& preview)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    CVMgrDevice::DeviceInfoMap online;
    if (model)
        model->GetOnlineDevicesUpTo(&online, 1);
    if (online.empty() || !preview.PlayInFreeCell(online.begin()->first, 0, false))
        return;
    CLiveCellWindow* cell = preview.Windows().front();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 4000 && !cell->Player().IsPictureDrawn()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString picture = QString::fromStdString(theApp.GetAppDataPath()) + "live_cell.png";
    cell->grab().save(picture);
    std::printf("Karvela: live cell %s %s; picture %s\n", cell->TitleLabel()->text().toUtf8().constData(),
                cell->Player().IsPictureDrawn() ? "playing" : "without a picture", picture.toUtf8().constData());
    std::fflush(stdout);
}

void RunOffscreen(CZuqClientDlg& window, CLivePreview& preview)
{
    window.OnInitDialog();
    if (window.GetPaneDev())
        CPVPlay::SetDeviceTreeTarget(window.GetPaneDev(), CDlgPaneDev::WM_DEVICE_PREVIEW_STATE);
    window.resize(1280, 800);
    window.show();
    CVMgrDevice* loaded = CVMgrDevice::GetInstance();
    std::printf("Karvela: main window open with %zu devices in %zu groups\n", loaded ? loaded->GetDeviceCount() : 0,
                loaded ? loaded->GetGroupCount() : 0);
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const QString picture = QString::fromStdString(theApp.GetAppDataPath()) + "main_window.png";
    window.grab().save(picture);
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    std::printf("Karvela: main window with %zu devices in %zu groups (%d online); picture %s\n",
                model ? model->GetDeviceCount() : 0, model ? model->GetGroupCount() : 0,
                model ? model->CountOnlineInService() : 0, picture.toUtf8().constData());
    std::fflush(stdout);
    ShowLiveCellOffscreen(preview);
    window.close();
}

// Command 32887: the local record settings of the recording library.
class CRecordSettingsCommand : public ICommandDialog {
public:
    void Run(QWidget* parent) override
    {
        void* dialog = nullptr;
        IREC_ManageRec(parent, &dialog);
    }
};

} // namespace

void RunMainDialog()
{
    CZuqClientDlg* current = nullptr;
    CMainServices services;
    CLivePreview preview;
    services.preview = &preview;
    services.runRelogin = [&current] { return RunRelogin(current); };
    services.runLoginAgain = [&current] { return RunLoginAgain(current); };
    services.lastActivityTick = [] { return CClientSession::GetLastActivityTick(); };
    CRecordSettingsCommand recordSettings;
    services.commandDialogs[32887] = &recordSettings;
    CZuqClientDlg window(services);
    current = &window;
    // A theme chosen from the menus updates the check marks, and a second
    // change closes the window for the restart.
    InstallSkinHooks(&window, [](QWidget* main, int) { static_cast<CZuqClientDlg*>(main)->UpdateCommandUI(); });
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        RunOffscreen(window, preview);
    else {
        // The device tree pane exists once the window's start has run.
        QTimer::singleShot(0, &window, [&window] {
            if (window.GetPaneDev())
                CPVPlay::SetDeviceTreeTarget(window.GetPaneDev(), CDlgPaneDev::WM_DEVICE_PREVIEW_STATE);
        });
        window.DoModal();
    }
    InstallSkinHooks();
    current = nullptr;
    // The cells leave their streams before the registry goes.
    preview.CloseAll();
    CPVPlay::SetDeviceTreeTarget(nullptr, 0);
    CVideoDataRecv::ReleaseInstance();
}
