// One parameter block (0x8103) to a list of terminals, one after the
// other: the dialog of the several-device write (CSeveralDeviceWrite). The
// operator picks the terminals (only JT/T 808 terminals are offered or
// listed; a device that is no terminal by the time its row is reached is
// refused), and each row shows its terminal's answer (an offline one says
// so) as the write has it; the end counts how many took the block. The parameter dialog opens it with its block, which goes
// without the items of one terminal's own vehicle
// (jt808::kTerminalOwnParams): each terminal keeps those, and the dialog
// says so. User-interface thread only.
#pragma once

#include "client/device/CSeveralDeviceWrite.h"
#include "client/model/CClientModel.h"

#include <QDialog>

#include <list>

class QLabel;
class QTreeWidget;

// One parameter block to a list of terminals, one after the other.
class CDlgJT808ParamMultiDevice : public QDialog {
public:
    explicit CDlgJT808ParamMultiDevice(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgJT808ParamMultiDevice() override;

    void AddDevice(int deviceId) { m_devIds.push_back(deviceId); }
    // The block without the terminal's own items. False (nothing kept) for
    // an empty block, one whose items pass its end, or one over 1024 bytes.
    bool SetParamBlock(const void* block, int length);
    int DoModal();
    void OnInitDialog();
    void OnConfigure();
    void OnDeleteSelected();
    void OnDeleteAll();
    // Runs the picker, which adds the devices checked to the list.
    void OnSelectDevices();
    // After the picker's OK with devices checked: rows for the terminals
    // of the list not shown yet.
    void OnDevicesSelected();

    QTreeWidget* List() const { return m_list; }
    // The summary of the last run ("N of M").
    QLabel* Status() const { return m_status; }
    bool IsRunning() const { return m_write.IsRunning(); }
    const _tagJT808ConfigData& Record() const { return m_write.Block(); }
    // The write whose devices the rows show.
    CSeveralDeviceWrite& Write() { return m_write; }

    void reject() override;

private:
    void AddRows();
    // The row of the write's device at index, as the write has it.
    void ShowRow(int index);
    void RunFinished();

    CClientModel m_model;
    std::list<int> m_devIds;
    QTreeWidget* m_list;
    QLabel* m_status;
    CSeveralDeviceWrite m_write;
};
