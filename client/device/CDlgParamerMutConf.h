// One recorder configuration for several recorders: the file (the changed
// parameters or all of them) is uploaded once, then set on the devices one
// after the other. Rows keep "SUCCESS" in a hidden column once their device
// took the configuration, so a new press only retries the others; one
// button starts, stops and resumes. Sessions are stopped and the temporary
// file deleted when the dialog closes or is destroyed. The file sent never
// carries the keys of one recorder's own (its device number and the like):
// each recorder keeps its values, and the dialog names those keys.
// User-interface thread only.
#pragma once

#include "client/device/CommandReplies.h"
#include "client/model/CClientModel.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QDialog>

#include <list>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgParamerMutConf : public QDialog {
public:
    static constexpr UINT WM_PARAM_UPLOAD_MSG = 0x1D04;
    static constexpr UINT WM_PARAM_SET_MSG = 0x1D05;
    static constexpr UINT WM_DEVICES_SELECTED = 0x1D06;
    enum Column { kName = 0, kModel, kProgress, kState, kResult };

    explicit CDlgParamerMutConf(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgParamerMutConf() override;

    // The target list (the picker's), kept by the caller.
    void SetDeviceList(std::list<int>* ids) { m_ids = ids; }
    // Makes the all-parameters file and takes the changed-parameters path.
    void SetConfigFiles(const std::string& modifiedPath);
    int DoModal();
    void OnInitDialog();
    void OnConfigure();     // 1199
    void OnDelete();        // 1161
    void OnClear();         // 1090
    void OnSelectDevices(); // 1092
    void OnMode(int mode);  // 1202 (0), 1203 (1)
    bool OnClose();

    QTreeWidget* List() const { return m_list; }
    QLabel* Status() const { return m_status; }
    // The line naming the keys each recorder keeps.
    QLabel* KeptLine() const { return m_kept; }
    QPushButton* ConfigureButton() const { return m_configure; }
    QRadioButton* ModeButton(int mode) const { return mode ? m_all : m_changed; }
    int Mode() const { return m_mode; }
    bool IsUploading() const { return static_cast<bool>(m_hUpload); }
    bool IsSetting() const { return static_cast<bool>(m_hSet); }
    int UploadCount() const { return m_uploads; }
    const std::string& AllPath() const { return m_allPath; }

    // Session callbacks (session threads): post the step to the dialog.
    static void OnUploadMsgCB(int type, int value, void* user);
    static void OnSetCfgMsgCB(int type, int value, void* user);

protected:
    bool event(QEvent* event) override;
    void reject() override { OnClose(); }

private:
    void AddRow(int id);
    void AddRowsOfList(bool onlyMissing);
    void ResetRow(QTreeWidgetItem* row);
    void ResetUnfinished();
    void UploadProcedure();
    void StartUpload();
    void NextRow();
    void OnUploadMsg(int type, int value);
    void OnSetMsg(int type, int value);
    void StopUpload();
    void StopSet();
    void EnableButtons(bool on);
    void PassEnded();
    // Takes the keys of one recorder's own out of the file about to go;
    // false, with a message, when the file cannot be read or written or
    // nothing is left to send.
    bool LeaveOutDeviceOwnKeys(const std::string& path);

    CClientModel m_model;
    QTreeWidget* m_list;
    QLabel* m_status;
    QLabel* m_kept;
    QPushButton* m_configure;
    QPushButton* m_delete;
    QPushButton* m_clear;
    QPushButton* m_select;
    QRadioButton* m_changed;
    QRadioButton* m_all;
    std::list<int>* m_ids = nullptr;
    std::list<int> m_ownIds;
    std::string m_modPath;
    std::string m_allPath;
    CUploadHandle m_hUpload;
    CSetDevCfgHandle m_hSet;
    uint32_t m_value = static_cast<uint32_t>(-1);
    std::string m_destName;
    int m_row = -1;
    int m_mode = -1;
    int m_lastMode = -1;
    bool m_setPaused = false;
    bool m_uploadPaused = false;
    bool m_uploaded = false;
    bool m_noChanges = false;
    bool m_complete[2] = {false, false};
    int m_uploads = 0;
    bool m_closed = false;
    CLiveTargetScope m_live;
};
