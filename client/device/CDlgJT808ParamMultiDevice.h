// One parameter block (0x8103) to a list of terminals, one after the
// other: the operator picks the terminals (only JT/T 808 terminals are
// offered or listed; a device that is no terminal by the time its row is
// reached is refused), and each row shows its terminal's answer (an
// offline one says so) before the next is sent; the end counts how many
// took the block. The parameter dialog opens it with its block, which goes
// without the items of one terminal's own vehicle
// (jt808::kTerminalOwnParams): each terminal keeps those, and the dialog
// says so. User-interface thread only.
#pragma once

#include "client/device/CommandReplies.h"
#include "client/device/IDeviceRunHost.h"
#include "client/model/CClientModel.h"

#include <QDialog>

#include <list>
#include <memory>
#include <string>

class CDeviceRun;
class QLabel;
class QTreeWidget;

// The callback of 0x8103 replies: posts WM_JT808_CONFIG_RESULT (0x401).
void CDlgJT808ParamMultiDevice_OnConfigResultCB(_IDNMngCmdMsg* message, void* user);

// One parameter block to a list of terminals, one after the other.
class CDlgJT808ParamMultiDevice : public QDialog, private IDeviceRunHost {
public:
    static constexpr UINT WM_JT808_CONFIG_RESULT = 0x401;
    static constexpr UINT WM_DEVICES_SELECTED = 0x1D06;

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
    void OnSelectDevices();

    QTreeWidget* List() const { return m_list; }
    // The summary of the last run ("N of M").
    QLabel* Status() const { return m_status; }
    bool IsRunning() const;
    const _tagJT808ConfigData& Record() const { return m_record; }

    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void AddRows();
    int SendTo(const std::string& idno);
    // The run over the list's rows.
    int RowCount() override;
    int DeviceOfRow(int row) override;
    std::string IdnoOf(int deviceId) override;
    int SendToRow(int row, const std::string& idno) override;
    void ShowRowResult(int row, int code) override;
    void RunFinished() override;
    static QString ResultText(int code);

    CClientModel m_model;
    std::list<int> m_devIds;
    CCommandRequestHandle m_handle;
    QTreeWidget* m_list;
    QLabel* m_status;
    _tagJT808ConfigData m_record{};
    std::unique_ptr<CDeviceRun> m_run;
    CLiveTargetScope m_live;
};
