// The text command dialogs: CDlgCmdSend (text or speech to recorders and
// terminals, two windows the main window keeps hidden) and
// CDlgJT808SendTextInfo (message 0x8300 with chosen flags to JT/T 808
// terminals, modal). Both keep a device list that takes drops, the text
// edit, and a history of what was sent and of the failures reported back.
// User-interface thread only.
#pragma once

#include "client/device/CDeviceRows.h"
#include "client/device/CommandReplies.h"
#include "client/model/CClientModel.h"

#include <QDialog>

#include <list>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;

class CDlgTextCommand : public CDeviceDropDialog {
public:
    // A history edit holding more lines is emptied before the next entry.
    static constexpr int kMaxHistoryLines = 500;
    // Legacy bytes a text may have.
    static constexpr int kMaxTextBytes = 255;

    // model: the client's model whose devices the rows list.
    CDlgTextCommand(const CClientModel& model, QWidget* parent);
    ~CDlgTextCommand() override;

    void AddDevices(int kind, int id) override { m_rows.AddDevices(kind, id); }
    void AddDevice(int deviceId) { m_rows.AddDevice(deviceId); }

    // The controls a test drives.
    QLineEdit* TextEdit() const { return m_text; }
    QPlainTextEdit* History() const { return m_history; }
    CDeviceRows& Rows() { return m_rows; }
    void OnDeleteSelected();
    void OnDeleteAll();
    // Appends an entry: the local time, a line break and the text.
    void AppendHistory(const QString& text);
    virtual void OnOK() = 0;
    virtual void OnCancel();

    // The callback of the text results (0x8300 and VADERID_MCSendText).
    static void OnTextResultCB(_IDNMngCmdMsg* message, void* user);
    static void OnTTSResultCB(_IDNMngCmdMsg* message, void* user);

protected:
    bool event(QEvent* event) override;
    void reject() override { OnCancel(); }
    // Checks the text and the rows; false (after the message) when nothing
    // may be sent.
    bool CheckInput();
    // A failed reply as a history line.
    void OnResult(const _IDNMngCmdMsg* message, bool ttsResult);
    // A send the library refused at once, shown as its failed reply.
    void ShowRefused(int deviceId, const QString& text, int code);
    void FinishSend(const QString& text);

    CClientModel m_model;
    QTreeWidget* m_list;
    CDeviceRows m_rows;
    QLineEdit* m_text;
    QPlainTextEdit* m_history;
    QLabel* m_historyLabel;
    QLabel* m_textLabel;
    QToolBar* m_toolBar;
    QAction* m_selectAction;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QWidget* m_flagsBox = nullptr;
    CLiveTargetScope m_live;

private:
    // The replies the library posts from its threads: of a text and of a
    // speech.
    struct TextResult;
    struct SpeechResult;
    friend class CPostedAccess;
    void OnPosted(CCommandReply<TextResult> reply) { OnResult(reply.message.get(), false); }
    void OnPosted(CCommandReply<SpeechResult> reply) { OnResult(reply.message.get(), true); }
};

class CDlgCmdSend : public CDlgTextCommand {
public:
    // speech: 0 the text window, 1 the speech window.
    CDlgCmdSend(const CClientModel& model, int speech, QWidget* parent = nullptr);
    void OnInitDialog();
    void OnOK() override;
    void OnCancel() override;

private:
    int m_speech;
};

class CDlgJT808SendTextInfo : public CDlgTextCommand {
public:
    explicit CDlgJT808SendTextInfo(const CClientModel& model, QWidget* parent = nullptr);
    // The devices OnInitDialog adds: (3, device) or (2, group).
    int m_nInitKind = 0;
    int m_nInitId = 0;
    void OnInitDialog();
    int DoModal();
    void OnOK() override;
    void OnCancel() override;
    // The configuration device picker over the device ids (emptied first).
    void OnSelectDevices();
    QCheckBox* FlagBox(int bit) const;
    // The flags of the last text sent (process-wide).
    static uint8_t LastFlags();
    static void ResetLastFlags();

private:
    QCheckBox* m_urgent;
    QCheckBox* m_display;
    QCheckBox* m_speech;
    QCheckBox* m_advertising;
    std::list<int> m_devIds;
};
