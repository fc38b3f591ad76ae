// The alarm windows of a login session, made for the main window's
// services: the alarm action store (the client's start owns it), the wave
// player, the alarm pane, the alarm video window, and the dialogs of the
// main window's commands for the linkage, the shields and the acknowledgement.
//
// What the windows ask of the main window goes through the host the
// client's start hands in. The main window is handed over once it exists
// (SetMainWindow); the dialogs run over it. User-interface thread only.
#pragma once

#include "client/alarm/widgets/CDlgAlarmVideo.h"
#include "client/model/CClientModel.h"
#include "client/services/IAlarmSetupHost.h"
#include "client/services/IAlarmVideo.h"
#include "client/services/IAlarmWindowsHost.h"
#include "client/services/ICommandDialog.h"
#include "client/services/MainCommandIds.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CArmAction;
class CDlgPaneAlarm;
class CPlayWav;
class IAlarmVideoPage;
struct CMainServices;

class CAlarmDialogs {
public:
    static constexpr int kCommandSetup = cmd::kAlarmSetup;
    static constexpr int kCommandShield = cmd::kAlarmShield;
    static constexpr int kCommandAck = cmd::kAlarmAck;

    // model: the client's model the dialogs show; armActions: the alarm
    // linkage rules; host: what the pane, the video window and the
    // acknowledgement ask of the main window (both kept, not owned, and
    // outlive this); makePage: the alarm video window's page, made over the
    // model and live media the caller hands it (for example CAlarmVideoCells).
    CAlarmDialogs(const CClientModel& model, CArmAction& armActions, IAlarmWindowsHost& host,
                  std::function<std::unique_ptr<IAlarmVideoPage>()> makePage);
    ~CAlarmDialogs();

    // Puts the store, the sound, the pane, the video window and the three
    // commands into the services.
    void FillServices(CMainServices* services);
    // The main window the dialogs and the video window work with (null at
    // its end); creates the alarm video window, hidden, over it.
    void SetMainWindow(QWidget* window);

    CPlayWav* Sound() const { return m_sound.get(); }
    CDlgPaneAlarm* Pane() const { return m_pane; }
    CDlgAlarmVideo* Video() const { return m_video; }
    ICommandDialog* Command(int id) const;

    void RunSetup(QWidget* parent);
    void RunShield(QWidget* parent);
    void RunAck(QWidget* parent);

private:
    class CCommand;
    // The services' alarm video: the window once the main window exists.
    class CVideoProxy : public IAlarmVideo {
    public:
        explicit CVideoProxy(CAlarmDialogs& owner) : m_owner(owner) {}
        void ShowAlarmVideo(CVDvsDevice* device, int channel, int stream) override;
        IPreviewPage* GetPage() override;

    private:
        CAlarmDialogs& m_owner;
    };

    // The linkage dialog's host: the main window's alarm sounds (through
    // the windows' host), the device picker over a copy of the model, the
    // desktop's file manager.
    class CSetupHost : public IAlarmSetupHost {
    public:
        explicit CSetupHost(CAlarmDialogs& owner) : m_owner(owner) {}
        std::string AlarmWavFolder() override;
        bool PlayAlarmSound(const std::string& path, std::string* error) override;
        bool PickDevices(QWidget* parent, std::vector<int>* ids) override;
        void OpenFolder(const std::string& folder) override;

    private:
        CAlarmDialogs& m_owner;
    };

    CClientModel m_model;
    CArmAction& m_armActions;
    IAlarmWindowsHost& m_host;
    std::function<std::unique_ptr<IAlarmVideoPage>()> m_makePage;
    std::unique_ptr<CPlayWav> m_sound;
    CDlgPaneAlarm* m_pane;
    // A child of the main window: gone with it if that goes first.
    QPointer<CDlgAlarmVideo> m_video;
    QWidget* m_window = nullptr;
    std::vector<std::unique_ptr<ICommandDialog>> m_commands;
    CVideoProxy m_videoProxy{*this};
    CSetupHost m_setupHost{*this};
};
