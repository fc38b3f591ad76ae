// The alarm linkage dialog: the operator edits the linkage rules of the
// alarm action store device by device (reactions per alarm kind, the daily
// window), saves them for the device or copies them to others, and keeps or
// loads the default record. The main window runs it modally.
//
// What it needs of the main window comes through its host
// (IAlarmSetupHost), so tests observe sounds, pickers and the opened
// folder. User-interface thread.
#pragma once

#include "client/model/CVMgrDevice.h"
#include "client/services/ArmActionRecord.h"
#include "client/services/IAlarmSetupHost.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class CArmAction;
class CQtDevTreeView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgAlarmSetup : public QDialog {
public:
    // live: the device model the dialog's tree copies; host outlives the
    // dialog.
    CDlgAlarmSetup(CVMgrDevice& live, CArmAction* store, IAlarmSetupHost& host, QWidget* parent = nullptr);
    ~CDlgAlarmSetup() override;

    // ---- What tests drive --------------------------------------------------
    QTreeWidget* Tree() const { return m_tree; }
    // Selects the device's item (or the root with -1) as the operator would.
    bool SelectDevice(int deviceId);
    QComboBox* KindCombo() const { return m_kind; }
    QComboBox* ChannelCombo() const { return m_channel; }
    QComboBox* SoundCombo() const { return m_sound; }
    QCheckBox* VideoCheck() const { return m_videoOn; }
    QCheckBox* SoundCheck() const { return m_soundOn; }
    QCheckBox* MapCheck() const { return m_mapOn; }
    QCheckBox* RecordCheck() const { return m_recordOn; }
    QLineEdit* CountEdit() const { return m_count; }
    QLineEdit* SecondsEdit() const { return m_seconds; }
    QTimeEdit* FromTime() const { return m_from; }
    QTimeEdit* ToTime() const { return m_to; }
    QPushButton* Button(int id) const;
    int CurrentDevice() const { return m_device; }
    bool IsDirty() const { return m_dirty; }
    const _tagArmAction& WorkingRecord() const { return m_record; }
    // Rebuilds the sound list, as each activation does.
    void RefreshSoundList();

    bool Save();
    bool SaveAndCopy();
    // Exit, Esc and the window's close: edits of the current device not
    // saved are asked about with Yes, No and Cancel. Yes saves them and
    // closes (a refused or failed save keeps the dialog open with them), No
    // drops them and closes, Cancel keeps the dialog open with them.
    void reject() override;
    bool SetAsDefault();
    void LoadDefault();

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void FillKinds();
    void SetInputEntries(const CVDvsDevice* device);
    void OnTreeSelection(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void OnKindChanged(int index);
    void EnableRuleControls(bool on);
    void UpdateEnabling();
    void LoadRecord();
    void LoadItem(int type);
    bool SaveItem(int type);
    bool CollectRecord(_tagArmAction* out);
    void MarkDirty();
    void Message(int textId);
    void PlayTest();

    CArmAction* m_store;
    IAlarmSetupHost& m_host;
    std::string m_wavFolder; // the host's sound folder when the dialog opened
    CVMgrDevice m_model;     // the dialog's own copy for its tree
    std::unique_ptr<CQtDevTreeView> m_view;
    _tagArmAction m_record{};
    int m_device = -1;
    int m_type = 0;
    int m_kindIndex = 0;
    bool m_dirty = false;
    bool m_loading = false;
    QString m_soundFile;
    bool m_soundChanged = false;

    QTreeWidget* m_tree = nullptr;
    QComboBox* m_kind = nullptr;
    QCheckBox* m_videoOn = nullptr;
    QComboBox* m_channel = nullptr;
    QComboBox* m_stream = nullptr;
    QCheckBox* m_soundOn = nullptr;
    QComboBox* m_sound = nullptr;
    QPushButton* m_test = nullptr;
    QLineEdit* m_count = nullptr;
    QCheckBox* m_mapOn = nullptr;
    QCheckBox* m_recordOn = nullptr;
    QLineEdit* m_seconds = nullptr;
    QCheckBox* m_scheduleOn = nullptr;
    QTimeEdit* m_from = nullptr;
    QTimeEdit* m_to = nullptr;
    QLabel* m_folderPath = nullptr;
    std::vector<QPushButton*> m_buttons;
};
