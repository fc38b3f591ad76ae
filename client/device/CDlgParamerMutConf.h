// One recorder configuration for several recorders: the dialog of the
// several-device write (CSeveralDeviceWrite), which uploads the file (the
// changed parameters or all of them) once, then sets it on the devices one
// after the other. The dialog shows the write's devices as rows ("SUCCESS"
// in a hidden column once a device took the configuration, so a new press
// only retries the others) and forwards the presses of its one button,
// which starts, stops and resumes. Sessions are stopped and the temporary
// file deleted when the dialog closes or is destroyed. The file sent never
// carries the keys of one recorder's own (its device number and the like):
// each recorder keeps its values, and the dialog names those keys.
// User-interface thread only.
#pragma once

#include "client/device/CSeveralDeviceWrite.h"
#include "client/model/CClientModel.h"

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
    int Mode() const { return m_write.Mode(); }
    bool IsUploading() const { return m_write.IsUploading(); }
    bool IsSetting() const { return m_write.IsSetting(); }
    int UploadCount() const { return m_write.UploadCount(); }
    // The write whose devices the rows show.
    CSeveralDeviceWrite& Write() { return m_write; }

protected:
    void reject() override { OnClose(); }

private:
    void AddRowsOfList();
    // The row of the write's device at index, as the write has it.
    void ShowRow(int index);
    void EnableButtons(bool on);
    void PassEnded();
    // Writes the file of a form (0 changed, 1 all) for the write.
    bool PrepareFile(int mode, std::string* path);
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
    CSeveralDeviceWrite m_write;
};
