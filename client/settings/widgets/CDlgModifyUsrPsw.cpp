/*
 * Lets the logged-in user change the password through one asynchronous command. OnOK checks the
 * three fields and sends the change, and m_command then marks it as pending. OnReply receives the
 * answer on another thread and posts it with its ownership, so HandleReply runs on the interface
 * thread. Success updates the login data in theApp and closes the dialog; failure leaves it open
 * for another try. Closing the dialog releases the pending command.
 */
#include "client/settings/widgets/CDlgModifyUsrPsw.h"

#include "base/CodePage.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/settings/SettingsRules.h"
#include "platform/ui/PostedEvent.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// This result gets its own text, 33037; other failures are worded by GetErrorCodeText.
constexpr int kResultWrongOldPassword = 72;

// The refusal of a length outside the rule, the rule's bounds in its text.
QString RangeText(int textId)
{
    // Each arg() fills the lowest-numbered marker left in the text, so the minimum must come
    // before the maximum.
    return LangText(textId).arg(settings::kPasswordMinChars).arg(settings::kPasswordMaxChars);
}

QLabel* Label(QWidget* parent, const char* id, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(id);
    return label;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(id);
    edit->setEchoMode(QLineEdit::Password);
    // No password the rule takes is longer: the field takes no more.
    edit->setMaxLength(settings::kPasswordMaxChars);
    return edit;
}

} // namespace

CDlgModifyUsrPsw::CDlgModifyUsrPsw(QWidget* parent) : QDialog(parent)
{
    setObjectName("213");
    setWindowTitle(LangText(33042));
    auto* user = new QLineEdit(QString::fromStdString(theApp.GetLoginUser()), this);
    user->setObjectName("1192");
    // The name is shown for information and cannot be edited.
    user->setEnabled(false);
    m_old = PasswordEdit(this, "1000");
    m_new = PasswordEdit(this, "1001");
    m_confirm = PasswordEdit(this, "1002");
    const QString range = QString("(%1~%2)").arg(settings::kPasswordMinChars).arg(settings::kPasswordMaxChars);
    auto* grid = new QGridLayout;
    grid->addWidget(Label(this, "1191", LangText(10101)), 0, 0);
    grid->addWidget(user, 0, 1);
    grid->addWidget(Label(this, "1188", LangText(33039)), 1, 0);
    grid->addWidget(m_old, 1, 1);
    grid->addWidget(Label(this, "1268", range), 1, 2);
    grid->addWidget(Label(this, "1189", LangText(33040)), 2, 0);
    grid->addWidget(m_new, 2, 1);
    grid->addWidget(Label(this, "1269", range), 2, 2);
    grid->addWidget(Label(this, "1190", LangText(33041)), 3, 0);
    grid->addWidget(m_confirm, 3, 1);
    grid->addWidget(Label(this, "1270", range), 3, 2);
    auto* ok = new QPushButton(LangText(10001), this);
    ok->setObjectName("1");
    // Enter presses OK as well; OnOK ignores it while a change is pending.
    ok->setDefault(true);
    auto* cancel = new QPushButton(LangText(10003), this);
    cancel->setObjectName("2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CDlgModifyUsrPsw::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgModifyUsrPsw::reject);
}

CDlgModifyUsrPsw::~CDlgModifyUsrPsw()
{
    m_live.Release(); // no reply is posted from here on
    ReleaseCommand();
}

void CDlgModifyUsrPsw::OnOK()
{
    if (m_command)
        return; // a change is under way
    // Outer spaces are removed before the length is checked, so " abcd " counts as 4 characters.
    // All three fields are treated alike, which keeps the new password and its confirmation
    // comparable.
    const QString oldText = m_old->text().left(128).trimmed();
    const QString newText = m_new->text().left(128).trimmed();
    const QString confirm = m_confirm->text().left(128).trimmed();
    const settings::Refusal refusal =
        settings::CheckPasswordChange(oldText.toStdU16String(), newText.toStdU16String(), confirm.toStdU16String());
    // A textId of 0 means that nothing was refused. Texts marked as ranged have places for the two
    // bounds, which RangeText fills.
    if (refusal.textId) {
        if (refusal.ranged)
            ShowMessage(RangeText(refusal.textId), this);
        else
            ShowLangMessage(refusal.textId, this);
        return;
    }
    const std::string oldAnsi = Utf8ToAnsi(oldText.toStdString(), 259);
    const std::string newAnsi = Utf8ToAnsi(newText.toStdString(), 259);
    // The server client converts from UTF-8 itself; the texts go as UTF-8
    // cut where their legacy form would end.
    const std::string oldUtf8 = AnsiToUtf8(oldAnsi);
    const std::string newUtf8 = AnsiToUtf8(newAnsi);
    // A local handle receives the command and moves to m_command only on success, so a failed send
    // leaves no change pending and OK works again.
    CCommandRequestHandle handle;
    // The callback gets m_live.User() instead of this, because the reply may come after the dialog
    // has gone.
    if (VADERID_MCChangeUsrPwd(oldUtf8.c_str(), newUtf8.c_str(), m_live.User(), &CDlgModifyUsrPsw::OnReply,
                               handle.Receive()) != 0 ||
        !handle) {
        ShowMessage(QString::fromStdString(GetLangText(10525) + GetErrorCodeText(1)), this);
        return;
    }
    // HandleReply cannot run before this line: the reply is posted and waits for the event loop.
    m_command = std::move(handle);
    // Kept for HandleReply, since the field can still be edited while the reply is awaited.
    m_sentPassword = newText;
}

// Runs on the command manager's thread. The smart pointer takes over the record, and its ownership
// travels with the post.
void CDlgModifyUsrPsw::OnReply(_IDNMngCmdMsg* message, void* user)
{
    if (message)
        PostToLiveTarget<CDlgModifyUsrPsw>(user, CMngCmdMsgPtr(message));
}

bool CDlgModifyUsrPsw::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

// Takes ownership of message, which OnPosted has released to it.
void CDlgModifyUsrPsw::HandleReply(_IDNMngCmdMsg* message)
{
    CMngCmdMsgPtr reply(message);
    // A reply that names a command must match the pending one; a reply whose command is 0 is
    // accepted as it is.
    if (!reply || (reply->command && reply->command != m_command.Get()))
        return; // none, or a reply of an abandoned change
    // Copied out because the record is gone after the reset below.
    const int result = reply->errorCode;
    // With m_command empty again, the user can press OK for another try once the error box is
    // closed.
    ReleaseCommand();
    reply.reset(); // given back before a message box waits
    if (result == 0) {
        // The next re-login must use the new password, and a remembered
        // password must not keep the old one.
        const std::string password = m_sentPassword.toStdString();
        // Server, port, company and user are passed back unchanged; only the password is new.
        theApp.SetLoginParams(theApp.GetLoginServer(), theApp.GetLoginPort(), theApp.GetLoginCompany(),
                              theApp.GetLoginUser(), password);
        if (theApp.GetRememberPassword())
            theApp.SetStoredPassword(password);
        ShowLangMessage(33036, this);
        // Calls the base directly because the command is already released. The dialog's result is
        // Rejected even after a successful change, so a caller cannot tell the two apart by it.
        QDialog::reject();
        return;
    }
    const std::string text =
        GetLangText(10525) + (result == kResultWrongOldPassword ? GetLangText(33037) : GetErrorCodeText(result));
    ShowMessage(QString::fromStdString(text), this);
}

// Also runs with nothing held, for example from the destructor after a reply was handled.
void CDlgModifyUsrPsw::ReleaseCommand()
{
    m_command.Reset();
}

// Reached by the Cancel button and by Escape. Once the command is released, a late reply naming it
// no longer matches in HandleReply.
void CDlgModifyUsrPsw::reject()
{
    ReleaseCommand();
    QDialog::reject();
}
