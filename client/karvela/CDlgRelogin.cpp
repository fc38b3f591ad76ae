/*
 * Logs in again with the application's stored parameters when the window is first shown, then
 * reloads the data step by step. Login statuses and load progress arrive as posted events. A good
 * login starts the device download, and the end of each part starts the next: devices, shields,
 * marks. Failures and the switch button meet in OnSwitchUser, which accepts with the switch flag
 * set. Every ending passes through done, which takes effect once and shuts out later posts.
 */
#include "client/karvela/CDlgRelogin.h"

#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/karvela/LoginMessages.h"
#include "client/karvela/LoginParams.h"
#include "serverclient/include/VaderId.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kCloseDelayMs = 100;
constexpr int kEventOffline = 101;

} // namespace

CDlgRelogin::CDlgRelogin(IReloginHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("192"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("1002"));
    m_status->setMinimumWidth(320);
    m_switch = new QPushButton(this);
    m_switch->setObjectName(QStringLiteral("1213"));
    m_switch->setDefault(true);
    m_exit = new QPushButton(this);
    m_exit->setObjectName(QStringLiteral("2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_switch);
    buttons->addWidget(m_exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    connect(m_switch, &QPushButton::clicked, this, &CDlgRelogin::OnSwitchUser);
    connect(m_exit, &QPushButton::clicked, this, &CDlgRelogin::reject);
}

CDlgRelogin::~CDlgRelogin() = default;

void CDlgRelogin::showEvent(QShowEvent* event)
{
    // A dialog hidden and shown again must not register the callback and log in a second time.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CDlgRelogin::OnInitDialog()
{
    setWindowTitle(LangText(32001));
    m_status->setText(LangText(32002));
    m_switch->setText(LangText(32004));
    m_exit->setText(LangText(32003));
    // Registered before LogIn, so a status reported straight away already has a receiver.
    m_loginMsg = CLoginMsgRegistration(m_live.User(), &OnLoginMsg<CDlgRelogin>);
    // Named strings, because the c_str() pointers must stay valid throughout the LogIn call.
    const std::string server = CutLoginText(theApp.GetLoginServer());
    const std::string company = CutLoginText(theApp.GetLoginCompany());
    const std::string user = CutLoginText(theApp.GetLoginUser());
    const std::string password = CutLoginText(theApp.GetPassword());
    // Only the low byte is passed on: 0x102 would arrive as 2.
    VADERID_SetLinkAddrType(theApp.GetLinkAddrType() & 0xFF);
    m_login.LogIn(server.c_str(), theApp.GetLoginPort(), company.c_str(), user.c_str(), password.c_str(), 1, 0);
}

void CDlgRelogin::SetStatus(int textId)
{
    m_status->setText(LangText(textId));
    // Draws the text at once instead of waiting for the event loop.
    m_status->repaint();
}

void CDlgRelogin::OnLoginStatus(int code)
{
    switch (code) {
    case VADERID_LOGIN_OK:
        SetStatus(10121);
        // The owner comes first: StartDevDown posts its first progress before it returns.
        m_loader.SetOwner(this);
        m_loader.StartDevDown(CLoadThread::Mode::Relogin);
        break;
    case 1:
    case 2:
    case 5:
        break; // the library keeps trying
    case 3:
    case 4:
    case 8:
        OnSwitchUser();
        AddOfflineEventLine(1);
        break;
    default:
        // Any other code also ends in the user switch, but adds no event line.
        OnSwitchUser();
        break;
    }
}

void CDlgRelogin::OnLoadProgress(int stage, intptr_t value)
{
    switch (stage) {
    case 1:
    case 3:
    case 6:
        SetStatus(10123);
        break;
    case 2:
    case 4:
    case 7:
        // Stage 2 says which part failed and why.
        if (stage == kLoadStageFailed) {
            // Bits 8 to 15 of value name the part and the low byte the code, so 0x0207 is part 2,
            // code 7.
            m_status->setText(LoadFailureText(value));
            m_status->repaint();
        } else {
            SetStatus(10124);
        }
        OnSwitchUser();
        AddOfflineEventLine(0);
        break;
    case kLoadStageDevices:
        m_loader.StartArmShieldDown();
        break;
    case kLoadStageShields:
        m_loader.StartMapTabDown();
        break;
    case kLoadStageMarks:
        SetStatus(10121);
        // The timer dies with the dialog, and if the dialog ends within the 100 ms, done ignores
        // the late call.
        QTimer::singleShot(kCloseDelayMs, this, [this] { done(QDialog::Accepted); });
        break;
    default:
        break;
    }
}

bool CDlgRelogin::event(QEvent* event)
{
    // DeliverPosted routes the posts to the OnPosted overloads; what it does not take goes on to
    // QDialog.
    return DeliverPosted(event) || QDialog::event(event);
}

// Late posts of a dialog that has ended are dropped.
void CDlgRelogin::OnPosted(LoginStatusReport report)
{
    if (!m_finished)
        OnLoginStatus(report.status);
}

void CDlgRelogin::OnPosted(LoadProgress progress)
{
    if (!m_finished)
        OnLoadProgress(progress.stage, progress.value);
}

void CDlgRelogin::OnSwitchUser()
{
    m_host.BeforeSwitchUser();
    // The dialogs of the old user close; the main window (which carries the
    // application's property) stays, so the session goes on with the new user.
    const QByteArray mark = GetAppName().toUtf8();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        // This dialog is left out because closing it would reject it before the accept below.
        if (dialog && dialog != this && dialog->isVisible() && !dialog->property(mark.constData()).isValid())
            dialog->close();
    }
    // Set before done, so code that runs as the dialog ends already sees the flag.
    m_switchUser = true;
    done(QDialog::Accepted);
}

void CDlgRelogin::AddOfflineEventLine(int flag)
{
    // Flag 1 follows a refused login (status 3, 4 or 8), flag 0 a failed load.
    _tagEventInfo* line = NewEventLine(kEventOffline, LangText(flag == 1 ? 31055 : 31056).toStdString(), true);
    if (!line)
        return;
    m_host.AddSystemEvent(line);
}

void CDlgRelogin::done(int result)
{
    if (m_finished)
        return;
    // Set before QDialog::done, whose signals could lead back here.
    m_finished = true;
    m_loginMsg.Reset();
    // Logged in again, the login runs on into the session; switching user,
    // the next login window's login replaces it.
    if (result == QDialog::Accepted)
        m_login.Release();
    QDialog::done(result);
}
