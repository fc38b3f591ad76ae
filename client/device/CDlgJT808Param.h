// The parameters of one JT/T 808 terminal: read with 0x8104, shown in the
// terminal parameter pages (Sollenta) inside group box 1454, written back
// with 0x8103, to a "*.808" file, or to several terminals
// (CDlgJT808ParamMultiDevice). A loaded file shows with this terminal's own
// items as it reported them (another terminal's plate never comes over); a
// value the pages refuse is named in a message. User-interface thread only.
#pragma once

#include "client/device/CommandReplies.h"
#include "client/model/CClientModel.h"

#include <QDialog>

#include <functional>
#include <vector>

class CDlgJT808ParamMultiDevice;
class QGroupBox;
class QLabel;
class QPushButton;

class CDlgJT808Param : public QDialog {
public:
    explicit CDlgJT808Param(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgJT808Param() override;

    int m_nDevId = 0;
    int DoModal();
    void OnInitDialog();
    void OnSet();
    void OnExport();
    void OnLoad();
    void OnSendToSeveral();
    void OnClose();

    QWidget* PageWindow() const { return m_pageWnd; }
    QLabel* Status() const { return m_status; }
    // The multi-device dialog it opens (a test runs it), or null.
    void SetMultiDeviceRunner(std::function<void(class CDlgJT808ParamMultiDevice&)> runner)
    {
        m_multiRunner = std::move(runner);
    }

    static void OnParamReadCB(_IDNMngCmdMsg* message, void* user);

protected:
    bool event(QEvent* event) override;
    void reject() override { OnClose(); }
    void closeEvent(QCloseEvent* event) override;

private:
    // The replies of the read (0x8104) and the setting (0x8103), posted from
    // the library's thread; each command's tag names its reply.
    struct ReadTag {};
    struct SetTag {};
    friend class CPostedAccess;
    void OnPosted(CCommandReply<ReadTag> posted);
    void OnPosted(CCommandReply<SetTag> posted);
    void OnParamRead(int code, const _tagJT808ConfigData* record);
    void OnConfigResult(int code);
    // ActivePage and SaveConfig into block; false when either refused.
    bool SaveBlock(std::vector<uint8_t>* block);
    bool ShowBlock(const uint8_t* block, int length);
    // The message for a value the pages refused (the focused control's tip).
    void ShowRefusedValue();
    void SetPagesEnabled(bool on);
    void CloseLater();
    void Cleanup();

    CClientModel m_model;
    CCommandRequestHandle m_queryHandle;
    CCommandRequestHandle m_setHandle;
    QWidget* m_pageWnd = nullptr;
    // The block the terminal reported (its own items are kept on a load).
    std::vector<uint8_t> m_terminalBlock;
    QGroupBox* m_frame;
    QLabel* m_status;
    QPushButton* m_set;
    QPushButton* m_export;
    QPushButton* m_load;
    QPushButton* m_several;
    QPushButton* m_close;
    bool m_cleaned = false;
    std::function<void(CDlgJT808ParamMultiDevice&)> m_multiRunner;
    CLiveTargetScope m_live;
};
