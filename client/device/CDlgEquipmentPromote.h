// Firmware upgrade of recorders of one model: the image ("*.crc") is
// checked and its model told by the server client library, uploaded once,
// then every listed device is told to upgrade from it. The main window
// keeps one hidden instance for the session; closing only hides it.
// Devices of another model are refused; the refusals of one addition or
// image change are shown together, one line each.
// User-interface thread only.
#pragma once

#include "client/device/CDeviceBatchList.h"
#include "client/device/CDeviceRows.h"
#include "client/device/CommandReplies.h"
#include "client/model/CClientModel.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

class CDlgEquipmentPromote : public CDeviceDropDialog {
public:
    explicit CDlgEquipmentPromote(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgEquipmentPromote() override;

    void OnInitDialog();
    // kind 1 every device, 2 a group with its sub-groups, 3 one device.
    void AddDevices(int kind, int id) override;
    // Browse (1004) with the path the picker gave (empty: the picker asks).
    void OnBrowse(const QString& chosen = QString());
    void OnUpgrade(); // 1014
    void OnRemoveSelected();
    void OnRemoveAll();
    void OnClose();

    CDeviceBatchList* List() const { return m_list; }
    QLabel* Info() const { return m_infoLine; }
    QLabel* Status() const { return m_statusLine; }
    int ModelType() const { return m_modelType; }
    bool IsRunning() const { return m_hUpload || m_hUpgrade; }

    static void OnUploadMsgCB(int type, int value, void* user);
    static void OnUpgradeMsgCB(int type, int value, void* user);

protected:
    bool event(QEvent* event) override;
    void reject() override { OnClose(); }

private:
    // The sessions' messages, posted from the library's threads.
    struct UploadSession;
    struct UpgradeSession;
    friend class CPostedAccess;
    void OnPosted(CSessionNotice<UploadSession> notice) { OnUploadMsg(notice.type, notice.value); }
    void OnPosted(CSessionNotice<UpgradeSession> notice) { OnUpgradeMsg(notice.type, notice.value); }
    void AddDevice(int deviceId, QStringList* refusals);
    QString RefusalLine(const CVDvsDevice& device) const;
    void ShowRefusals(const QStringList& refusals);
    void RemoveOtherModels(QStringList* refusals);
    void EnableFileButtons(bool on);
    void StartUpload();
    void NextDevice();
    void PhaseEnded();
    void OnUploadMsg(int type, int value);
    void OnUpgradeMsg(int type, int value);
    void StopUpload();
    void StopUpgrade();

    CClientModel m_model;
    CDeviceBatchList* m_list;
    QLineEdit* m_path;
    QLabel* m_infoLine;
    QLabel* m_statusLine;
    QPushButton* m_browse;
    QPushButton* m_upgrade;
    QPushButton* m_remove;
    QPushButton* m_removeAll;
    QString m_modelText, m_version, m_prevModelText, m_prevVersion;
    _IDNUpgradeFileInfo m_info{};
    int m_modelType = -1;
    CUploadHandle m_hUpload;
    CDevUpgradeHandle m_hUpgrade;
    uint32_t m_value = static_cast<uint32_t>(-1);
    std::string m_serverName;
    int m_row = -1;
    bool m_uploadPaused = false;
    bool m_upgradePaused = false;
    bool m_uploaded = false;
    CLiveTargetScope m_live;
};
