// Files to a list of recorders: each file is uploaded once to the server,
// then passed on to every device, file after file (5 s apart). Mode 1 sends
// every file below a chosen folder to "/random/..." on the devices; mode 2
// sends one file that the device hands to its point-of-sale terminal, which
// reports the course of the upgrade as alarms (OnAlarmInfo).
// User-interface thread only.
#pragma once

#include "client/device/CDeviceBatchList.h"
#include "client/device/CDeviceRows.h"
#include "client/device/CommandReplies.h"
#include "client/device/UploadFiles.h"
#include "client/model/CClientModel.h"
#include "platform/ui/CClockTimers.h"
#include "serverclient/include/VaderIdHandles.h"

#include <list>
#include <memory>
#include <set>

class QLabel;
class QPushButton;
class QTimer;

class CDlgUploadDevFile : public CDeviceDropDialog {
public:
    static constexpr UINT kGapTimer = 1001;
    static constexpr DWORD kGapMs = 5000;
    enum FileColumn { kFileName = 0, kFileProgress, kFileState, kFilePath };

    // mode 1 the upload of files, 2 the POS terminal upgrade.
    explicit CDlgUploadDevFile(const CClientModel& model, int mode, QWidget* parent = nullptr);
    ~CDlgUploadDevFile() override;

    int m_nInitKind = 1;
    int m_nInitId = 0;
    int DoModal();
    void OnInitDialog();
    void AddDevices(int kind, int id) override;
    // Picking (the picker asks when the argument is empty).
    void OnPickFolder(const QString& chosen = QString()); // 1006
    void OnPickFile(const QString& chosen = QString());   // 1004
    void OnStart();                                       // 1014
    void OnRemoveFiles();                                 // 1005
    void OnSelectDevices();                               // 1092
    bool OnClose();
    // A type-112 alarm of sub-value 55 to 58 for the open mode-2 dialog.
    void OnAlarmInfo(const _IDNAlarmInfo* record);
    // The open mode-2 dialog, or null.
    static CDlgUploadDevFile* OpenPosDialog();
    // Fires due timers (the window polls; tests advance a fake clock).
    void PollTimers() { m_timers.Poll(); }

    CDeviceBatchList* Devices() const { return m_devices; }
    QTreeWidget* Files() const { return m_files; }
    const std::vector<UploadFile>& FileRecords() const { return m_records; }
    QLabel* Status() const { return m_status; }
    bool IsRunning() const;
    bool IsWaitingGap() const { return m_timers.IsArmed(kGapTimer); }

    static void OnUploadMsgCB(int type, int value, void* user);
    static void OnUpgradeMsgCB(int type, int value, void* user);

protected:
    bool event(QEvent* event) override;
    void reject() override { OnClose(); }

private:
    // The sessions' messages, posted from the library's threads: the
    // upload's and the passing on's, each its own type.
    struct UploadSession;
    struct UpgradeSession;
    friend class CPostedAccess;
    void OnPosted(CSessionNotice<UploadSession> notice) { OnUploadMsg(notice.type, notice.value); }
    void OnPosted(CSessionNotice<UpgradeSession> notice) { OnUpgradeMsg(notice.type, notice.value); }
    void SetFiles(std::vector<UploadFile> files);
    void ResetDevices();
    void EnableButtons(bool on);
    void StopAll();
    void UploadNextFile();
    void MoveOn(bool nextDevice);
    void PassFile();
    void RunEnded(const QString& status, bool showBox);
    // A file that could not be opened when its upload was to start.
    void UploadRefused(const std::string& path);
    // The question before a stop, naming what runs (an upload to the
    // server, files passed on to devices, a POS terminal upgrade).
    int StopQuestion() const;
    // Each file row: how many of the counted devices took the file.
    void ShowFilesTaken();
    void OnUploadMsg(int type, int value);
    void OnUpgradeMsg(int type, int value);
    void StopUpload();
    void StopUpgrade();

    CClientModel m_model;
    int m_mode;
    CDeviceBatchList* m_devices;
    QTreeWidget* m_files;
    QLabel* m_status;
    QPushButton* m_pickFile;
    QPushButton* m_pickFolder;
    QPushButton* m_removeFiles;
    QPushButton* m_removeDevices;
    QPushButton* m_removeAll;
    QPushButton* m_select;
    QPushButton* m_start;
    std::vector<UploadFile> m_records;
    std::vector<std::set<int>> m_takenBy; // per file, the devices that took it
    std::list<int> m_devIds;
    CUploadHandle m_hUpload;
    CDevUpgradeHandle m_hUpgrade;
    int m_fileRow = -1;
    int m_deviceRow = -1;
    int m_fileIndex = 0;
    CClockTimers m_timers;
    QTimer* m_timerPump;
    CLiveTargetScope m_live;
};
