// The alarm shield dialog: the operator ticks the alarm types shielded for
// the logged-in user; the set button stores them on the server (one command
// at a time), and once the server accepts them they replace the client's
// shield list. The main window runs it modally.
//
// The command's reply comes on the server client library's thread and is
// posted here with the reply as the event's payload, released exactly once
// whether it is handled or the dialog is gone. User-interface thread.
#pragma once

#include "platform/ui/LiveTargets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class CVMgrDeviceUserAlarmShield;
class QPushButton;
class QTreeWidget;

class CDlgAlarmShiledSet : public QDialog {
public:
    // shields: the client's shield list the dialog shows and replaces.
    explicit CDlgAlarmShiledSet(CVMgrDeviceUserAlarmShield& shields, QWidget* parent = nullptr);
    ~CDlgAlarmShiledSet() override;

    QTreeWidget* List() const { return m_list; }
    bool IsPending() const { return static_cast<bool>(m_pending); }
    // The set button: sends the ticked types unless a command is pending.
    void OnSet();

protected:
    bool event(QEvent* event) override;

private:
    static void OnReplyCB(_IDNMngCmdMsg* message, void* user);
    // The reply, posted from the command manager's thread; released as
    // its owner goes.
    friend class CPostedAccess;
    void OnPosted(CMngCmdMsgPtr reply) { OnReply(*reply); }
    void OnReply(const _IDNMngCmdMsg& message);

    CVMgrDeviceUserAlarmShield& m_shields;
    QTreeWidget* m_list;
    QPushButton* m_set;
    CCommandRequestHandle m_pending;
    std::vector<uint32_t> m_sent;
    // Replies are posted only while the dialog is registered; its
    // destructor takes it out first.
    CLiveTarget m_live{this};
};
