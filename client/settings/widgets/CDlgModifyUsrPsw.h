// The password change of the logged-in operator: old, new and confirmed
// password (4 to 16 characters), sent to the server with the command
// channel's password change; the dialog stays open until the reply and
// closes on success. Afterwards the client's re-login uses the new password
// (and stores it when the password is remembered).
// User-interface thread; the reply crosses from the command thread as a
// posted message owning the reply record.
#pragma once

#include "platform/ui/LiveTargets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QDialog>

class QLineEdit;

class CDlgModifyUsrPsw : public QDialog {
    Q_OBJECT
public:
    explicit CDlgModifyUsrPsw(QWidget* parent = nullptr);
    ~CDlgModifyUsrPsw() override;

    // The OK button: checks and sends.
    void OnOK();
    void reject() override;
    bool IsWaiting() const { return static_cast<bool>(m_command); }

protected:
    bool event(QEvent* event) override;

private:
    static void OnReply(_IDNMngCmdMsg* message, void* user);
    // The reply, posted from the command manager's thread.
    friend class CPostedAccess;
    void OnPosted(CMngCmdMsgPtr reply) { HandleReply(reply.release()); }
    void HandleReply(_IDNMngCmdMsg* message);
    void ReleaseCommand();

    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    CCommandRequestHandle m_command;
    QString m_sentPassword;
    // Replies are posted only while the dialog is registered; its
    // destructor takes it out first.
    CLiveTarget m_live{this};
};
