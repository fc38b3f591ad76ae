/*
 * Runs the login dialog from the first show to the saved settings. OnInitDialog fills the controls
 * from the application's stored values; OnLogin checks them and starts m_dirLogin, whose answer
 * reaches OnLoginStatus. A good answer starts m_loader, and OnLoadProgress starts one download
 * after another until the last one closes the dialog as accepted. m_loggingIn tells whether a
 * login is under way, which also turns the login button into a cancel button, and m_loading
 * whether its downloads were started. Closing goes through done, and OnDestroy then does the
 * clean-up once.
 */
#include "client/karvela/CDlgLogin.h"

#include "client/controls/CCxButton.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/karvela/LoginMessages.h"
#include "client/karvela/LoginParams.h"
#include "serverclient/include/VaderId.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>

#include <cstdio>

namespace {

// The automatic login goes through a timer, so it starts from the event loop after the dialog's
// set-up has finished instead of inside it.
constexpr int kAutoLoginDelayMs = 10;
constexpr int kDialogWidth = 360;
constexpr int kDialogHeight = 330;
constexpr int kLinkRowHeight = 25;
constexpr int kMaxUserChars = 32;
constexpr int kMaxPasswordChars = 128;

// One link type the operator may choose: key points to the setting that offers it, textId is its
// name in the list, and value is the number given to the server client library.
struct LinkTypeEntry {
    int CUIConfig::*key;
    int textId;
    int value;
};

const LinkTypeEntry kLinkTypes[] = {
    {&CUIConfig::UI_LoginControl_CmbLinkAddrTypeWLan, 80076, 0},
    {&CUIConfig::UI_LoginControl_CmbLinkAddrTypeVPN, 80077, 1},
    {&CUIConfig::UI_LoginControl_CmbLinkAddrTypeWIFI, 80078, 2},
    {&CUIConfig::UI_LoginControl_CmbLinkAddrTypeLan, 80079, 3},
};

QString Qs(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Std(const QString& text)
{
    return text.toStdString();
}

// The list of a combo box with text moved to the top (an entry equal to it,
// letter case ignored, is removed first).
std::vector<std::string> MoveToTop(const QComboBox* box, const QString& text)
{
    // With the entries "alpha", "Beta" and the text "beta" the result is "beta", "alpha": the
    // typed spelling wins. An empty text adds nothing, and empty entries are dropped with it.
    std::vector<std::string> list;
    if (!text.isEmpty())
        list.push_back(Std(text));
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) != 0)
            list.push_back(Std(box->itemText(i)));
    return list;
}

} // namespace

// Only the controls are made here; texts and stored values wait for OnInitDialog at the first
// show.
CDlgLogin::CDlgLogin(IAccountPicker& accounts, QWidget* parent) : QDialog(parent), m_accountPicker(accounts)
{
    setObjectName(QStringLiteral("142"));
    BuildControls();
}

// Covers a dialog that is destroyed without being closed through done; after done the call has no
// effect.
CDlgLogin::~CDlgLogin()
{
    OnDestroy();
}

void CDlgLogin::BuildControls()
{
    setFixedSize(kDialogWidth, kDialogHeight);
    // Gives a control its parent, its number as object name and its place. It returns a plain
    // QWidget, hence the casts back to the type just created.
    auto place = [this](QWidget* w, int id, int x, int y, int width, int height) {
        w->setParent(this);
        w->setObjectName(QString::number(id));
        w->setGeometry(x, y, width, height);
        return w;
    };
    m_pictureArea = place(new QWidget, 1037, 0, 0, kDialogWidth, 80);
    m_pictureArea->hide();
    m_status = static_cast<QLabel*>(place(new QLabel, 1002, 15, 84, 330, 22));
    m_labelUser = static_cast<QLabel*>(place(new QLabel, 1018, 15, 112, 95, 24));
    m_user = static_cast<QLineEdit*>(place(new QLineEdit, 1012, 115, 112, 230, 24));
    m_labelPassword = static_cast<QLabel*>(place(new QLabel, 1019, 15, 142, 95, 24));
    m_password = static_cast<QLineEdit*>(place(new QLineEdit, 1013, 115, 142, 230, 24));
    m_labelServer = static_cast<QLabel*>(place(new QLabel, 1020, 15, 172, 95, 24));
    m_server = static_cast<QComboBox*>(place(new QComboBox, 1096, 115, 172, 230, 24));
    m_labelLink = static_cast<QLabel*>(place(new QLabel, 1022, 15, 202, 95, 24));
    m_linkType = static_cast<QComboBox*>(place(new QComboBox, 1098, 115, 202, 230, 24));
    // The company row shares y 202 with the link type row; it is hidden below, so the two do not
    // overlap on screen.
    m_labelCompany = static_cast<QLabel*>(place(new QLabel, 1021, 15, 202, 95, 24));
    m_company = static_cast<QComboBox*>(place(new QComboBox, 1097, 115, 202, 230, 24));
    m_group = static_cast<QGroupBox*>(place(new QGroupBox, 1001, 10, 230, 340, 36));
    m_remember = static_cast<QCheckBox*>(place(new QCheckBox, 1442, 20, 238, 150, 22));
    m_autoLogin = static_cast<QCheckBox*>(place(new QCheckBox, 1358, 185, 238, 155, 22));
    m_accounts = static_cast<QPushButton*>(place(new QPushButton, 1711, 10, 286, 100, 30));
    m_login = static_cast<QPushButton*>(place(new QPushButton, 1, 140, 286, 100, 30));
    m_exit = static_cast<QPushButton*>(place(new QPushButton, 1003, 250, 286, 100, 30));
    m_picLogin = static_cast<CCxButton*>(place(new CCxButton, 1339, 0, 0, 110, 34));
    m_picExit = static_cast<CCxButton*>(place(new CCxButton, 1340, 0, 0, 110, 34));
    m_labelRemember = static_cast<QLabel*>(place(new QLabel, 1443, 0, 0, 100, 14));
    m_labelAuto = static_cast<QLabel*>(place(new QLabel, 1444, 0, 0, 100, 14));
    for (QWidget* w :
         {static_cast<QWidget*>(m_picLogin), static_cast<QWidget*>(m_picExit), static_cast<QWidget*>(m_labelRemember),
          static_cast<QWidget*>(m_labelAuto), static_cast<QWidget*>(m_labelCompany), static_cast<QWidget*>(m_company)})
        w->hide();
    // The group box spans y 230 to 266 and the check boxes start at 238, so it has to lie beneath
    // them to leave them visible and clickable.
    m_group->lower();
    m_company->setEnabled(false);
    m_company->setEditable(true);
    m_server->setEditable(true);
    m_user->setMaxLength(kMaxUserChars);
    m_password->setMaxLength(kMaxPasswordChars);
    m_password->setEchoMode(QLineEdit::Password);
    m_login->setDefault(true);
    m_login->setAutoDefault(true);
    // Without this a focused exit button would become the default button, and Enter would leave
    // instead of logging in.
    m_exit->setAutoDefault(false);
    m_accounts->setAutoDefault(false);

    connect(m_login, &QPushButton::clicked, this, &CDlgLogin::OnLogin);
    connect(m_picLogin, &QPushButton::clicked, this, &CDlgLogin::OnLogin);
    connect(m_exit, &QPushButton::clicked, this, &CDlgLogin::OnExit);
    connect(m_picExit, &QPushButton::clicked, this, &CDlgLogin::OnExit);
    connect(m_accounts, &QPushButton::clicked, this, &CDlgLogin::OnAccountManager);
    // textEdited reports typing only, so filling the fields from code leaves the status line
    // alone.
    connect(m_user, &QLineEdit::textEdited, this, &CDlgLogin::ResetStatusText);
    connect(m_password, &QLineEdit::textEdited, this, &CDlgLogin::ResetStatusText);
    // editTextChanged also fires when code sets the text. The line edit counts as modified only
    // after typing, which keeps the two apart.
    connect(m_server, &QComboBox::editTextChanged, this, [this] {
        if (m_server->lineEdit() && m_server->lineEdit()->isModified())
            ResetStatusText();
    });
    // An automatic login needs the stored password, so clearing this box clears the other, and
    // ticking the other ticks this one. clicked is not emitted by setChecked, so the two handlers
    // do not set each other off.
    connect(m_remember, &QCheckBox::clicked, this, [this](bool on) {
        if (!on)
            m_autoLogin->setChecked(false);
    });
    connect(m_autoLogin, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_remember->setChecked(true);
    });
}

// A dialog can be shown more than once; the flag keeps a later show from overwriting what was
// typed.
void CDlgLogin::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CDlgLogin::OnInitDialog()
{
    MarkAppWindow(this, true);
    m_user->setText(Qs(theApp.GetLoginName()));
    if (theApp.GetRememberPassword())
        m_password->setText(Qs(theApp.GetStoredPassword()));
    ApplyTexts();
    if (!theUIConfig.login_dialog_show_user_manager)
        m_accounts->hide();
    // Read before FillLinkTypes, which selects this value in the list.
    m_linkAddrType = theApp.GetLinkAddrType();
    FillLinkTypes();

    std::vector<std::string> servers;
    int selected = -1;
    int port = VADERID_DEFAULT_PORT;
    const std::string lastServer = theApp.GetLastServer();
    theApp.FillServerList(&servers, &selected, &port, lastServer);
    for (const std::string& server : servers)
        m_server->addItem(Qs(server));
    // Choosing an entry also replaces the edit text, so the last server is written afterwards. It
    // then shows even when it is not in the list and selected is -1.
    m_server->setCurrentIndex(selected);
    m_server->setEditText(Qs(lastServer));
    // The port is checked before it is narrowed to 16 bits: 70000 would otherwise become 4464,
    // while here it gives way to the default port.
    m_port = port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : VADERID_DEFAULT_PORT;

    m_remember->setChecked(theApp.GetRememberPassword() != 0);
    m_autoLogin->setChecked(theApp.GetAutoLogin() != 0);
    if (m_relogin)
        m_company->setEnabled(false);
    m_picture.LoadFile(Qs(theApp.GetProgramFolder() + "login.png"));
    m_user->setFocus();
    if (theUIConfig.UI_LoginControl_UserDefine)
        ApplyUserDefinedLayout();
    raise();
    activateWindow();
    if (theApp.GetAutoLogin())
        m_autoLoginTimer = startTimer(kAutoLoginDelayMs);
}

void CDlgLogin::ApplyTexts()
{
    setWindowTitle(LangText(m_relogin ? 10125 : 10115));
    m_labelUser->setText(LangText(10101));
    m_labelPassword->setText(LangText(10102));
    m_labelServer->setText(LangText(10107));
    m_labelLink->setText(LangText(80080));
    m_labelCompany->setText(LangText(10129));
    m_remember->setText(LangText(80301));
    m_autoLogin->setText(LangText(80302));
    // The texts of the check boxes once more, on labels of their own: the user-defined layout
    // shows these and empties the boxes' own texts.
    m_labelRemember->setText(LangText(80301));
    m_labelAuto->setText(LangText(80302));
    m_login->setText(LangText(10103));
    m_picLogin->SetText(QString());
    m_exit->setText(LangText(10002));
    m_accounts->setText(LangText(10051));
    m_status->setText(LangText(10134));
}

void CDlgLogin::FillLinkTypes()
{
    // Only types switched on in the settings are offered. The value travels as item data, so a
    // list with gaps still yields the right number.
    for (const LinkTypeEntry& entry : kLinkTypes)
        if (theUIConfig.*entry.key)
            m_linkType->addItem(LangText(entry.textId), entry.value);
    if (m_linkType->count() == 0) {
        m_labelLink->hide();
        m_linkType->hide();
        // With nothing to choose, the row is taken out: the window shrinks from 330 to 305, and
        // the controls below move up by the same 25, the buttons from y 286 to 261.
        setFixedSize(width(), height() - kLinkRowHeight);
        for (QWidget* w :
             {static_cast<QWidget*>(m_remember), static_cast<QWidget*>(m_autoLogin), static_cast<QWidget*>(m_group),
              static_cast<QWidget*>(m_accounts), static_cast<QWidget*>(m_login), static_cast<QWidget*>(m_exit)})
            w->move(w->x(), w->y() - kLinkRowHeight);
        return;
    }
    SelectLinkType(m_linkAddrType);
}

void CDlgLogin::SelectLinkType(int value)
{
    // findData gives -1 for a type that is not offered, which leaves the box without a selection;
    // OnLogin then keeps m_linkAddrType as it is.
    m_linkType->setCurrentIndex(m_linkType->findData(value));
}

// Replaces the standard look with a picture that fills the window. The standard labels and buttons
// are hidden, the picture buttons and separate check box labels take over, and the input fields
// are the same ones, moved.
void CDlgLogin::ApplyUserDefinedLayout()
{
    m_userDefined = true;
    setFixedSize(804, 620);
    move(0, 0);
    for (QWidget* w :
         {static_cast<QWidget*>(m_group), static_cast<QWidget*>(m_labelUser), static_cast<QWidget*>(m_labelPassword),
          static_cast<QWidget*>(m_labelServer), static_cast<QWidget*>(m_login), static_cast<QWidget*>(m_exit)})
        w->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_picLogin), static_cast<QWidget*>(m_picExit),
                       static_cast<QWidget*>(m_labelRemember), static_cast<QWidget*>(m_labelAuto)})
        w->show();
    m_status->setGeometry(440, 185, 220, 30);
    m_user->setGeometry(476, 225, 185, 22);
    m_password->setGeometry(476, 255, 185, 22);
    m_server->setGeometry(476, 318, 185, 22);
    m_picLogin->setGeometry(422, 366, 110, 34);
    m_picExit->setGeometry(574, 366, 110, 34);
    m_remember->setGeometry(430, 290, 14, 14);
    m_labelRemember->setGeometry(445, 290, 100, 14);
    m_autoLogin->setGeometry(560, 290, 14, 14);
    m_labelAuto->setGeometry(575, 290, 100, 14);
    m_remember->setText(QString());
    m_autoLogin->setText(QString());
    const std::string theme = theApp.GetProgramFolder() + "Theme/UserDefine/";
    m_picLogin->SetImage(Qs(theme + "bmplogin.bmp"));
    m_picExit->SetImage(Qs(theme + "bmpexit.bmp"));
    m_picLogin->setGeometry(422, 366, 110, 34);
    m_picExit->setGeometry(574, 366, 110, 34);
    m_picture.LoadFile(Qs(theme + "loginbk.png"));
    // Black text on the picture for the status line and the two labels.
    for (QLabel* label : {m_status, m_labelRemember, m_labelAuto})
        label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
}

void CDlgLogin::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // m_pictureArea is never painted itself; hidden, it only supplies the 360 by 80 strip at the
    // top for the standard look.
    m_picture.DrawToRect(&painter, m_userDefined ? rect() : m_pictureArea->geometry());
}

void CDlgLogin::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_autoLoginTimer)
        return QDialog::timerEvent(event);
    // The timer is stopped before OnLogin, because a message box there runs its own event loop, in
    // which a timer still running would start the login again.
    killTimer(m_autoLoginTimer);
    m_autoLoginTimer = 0;
    OnLogin();
}

void CDlgLogin::SetStatus(int textId)
{
    m_status->setText(LangText(textId));
    // Painted at once, so the text is seen even if the code that follows keeps the event loop
    // waiting.
    m_status->repaint();
}

void CDlgLogin::ResetStatusText()
{
    SetStatus(10116);
}

// The login button itself stays enabled and changes only its text, since it cancels while the
// inputs are off. After a re-login the company box stays disabled in both cases.
void CDlgLogin::EnableInputs(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password),
                       static_cast<QWidget*>(m_server), static_cast<QWidget*>(m_linkType)})
        w->setEnabled(on);
    if (!m_relogin)
        m_company->setEnabled(on);
    m_login->setText(LangText(on ? 10103 : 10003));
}

// Starts a login, or cancels the one under way. Called by both login buttons and by the automatic
// login timer. Each check that fails returns before anything is registered or sent, so the
// operator can correct the field and try again.
void CDlgLogin::OnLogin()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every return below; override cursors are stacked, so each set needs
    // its own restore.
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;

    if (m_loggingIn) {
        // The button cancels the login under way.
        m_loginMsg.Reset();
        m_dirLogin.Reset();
        if (m_loading) {
            m_loader.StopDevDown();
            m_loading = false;
        }
        m_loggingIn = false;
        SetStatus(10116);
        EnableInputs(true);
        return;
    }
    const std::string user = Std(m_user->text().trimmed());
    if (user.empty()) {
        ShowLangMessage(10108, this);
        m_user->setFocus();
        return;
    }
    std::string serverText = Std(m_server->currentText().trimmed());
    if (serverText.empty()) {
        ShowLangMessage(10110, this);
        m_server->setFocus();
        return;
    }
    std::string server;
    // Starts from the port in use, because after an earlier try the box shows the host alone.
    uint16_t port = m_port;
    if (SplitServerText(serverText, &server, &port) == ServerTextResult::BadPort || server.empty()) {
        // A port outside 1 ... 65535 (or no host) is refused, never sent.
        ShowMessage(QString::asprintf("%s %d~%d", LangText(10107).toUtf8().constData(), 1, 65535), this);
        m_server->setFocus();
        return;
    }
    m_port = port;
    m_server->setEditText(Qs(server));
    // Registered before the login is sent, so an early answer finds its receiver.
    m_loginMsg = CLoginMsgRegistration(m_live.User(), &OnLoginMsg<CDlgLogin>);

    const std::string company = CutLoginText(Std(m_company->currentText()));
    const std::string password = CutLoginText(Std(m_password->text()));
    server = CutLoginText(server);
    const std::string userText = CutLoginText(user);
    // Without a selection the type stored earlier stays in force. The type is set in the library
    // before LogIn, so this login already uses it.
    if (m_linkType->currentIndex() >= 0)
        m_linkAddrType = m_linkType->currentData().toInt() & 0xFF;
    VADERID_SetLinkAddrType(m_linkAddrType);
    m_dirLogin.LogIn(server.c_str(), m_port, company.c_str(), userText.c_str(), password.c_str(), 1, 0);
    // The same shortened texts that were sent are kept as the session's login data.
    theApp.SetLoginParams(server, m_port, company, userText, password);
    theApp.SetLinkAddrType(m_linkAddrType);
    SetStatus(10117);
    m_loggingIn = true;
    EnableInputs(false);
    m_loading = false;
}

void CDlgLogin::StopLoggingIn()
{
    // Does nothing when no login is under way; otherwise it drops the login and frees the inputs
    // for another try, with the dialog left open.
    if (!m_loggingIn)
        return;
    m_dirLogin.Reset();
    EnableInputs(true);
    m_loggingIn = false;
}

void CDlgLogin::RefuseAndClose()
{
    ShowLangMessage(80261, this);
    done(QDialog::Rejected);
}

// Takes the answer to the login. Success starts the downloads with the dialog still open, code 6
// closes it, and the other failures leave it open for another try. Code 4, for example, shows text
// 10119, and a code that is not in the table shows 10120.
void CDlgLogin::OnLoginStatus(int code)
{
    static const struct {
        int code;
        int textId;
    } kFailures[] = {{1, 10120}, {3, 10118}, {4, 10119}, {5, 10122}, {7, 10120}, {8, 10131}, {9, 10132}, {10, 50008}};
    // A lost link changes neither the status line nor the state of this dialog.
    if (code == VADERID_LOGIN_LINK_LOST)
        return;
    if (code == VADERID_LOGIN_OK) {
        SetStatus(10121);
        m_loading = true;
        // The owner is set before the download starts, so its progress has somewhere to go.
        m_loader.SetOwner(this);
        m_loader.StartDevDown(m_relogin ? CLoadThread::Mode::Relogin : CLoadThread::Mode::Login);
        return;
    }
    if (code == 6) {
        SetStatus(10127);
        RefuseAndClose();
        return;
    }
    int textId = 10120;
    for (const auto& failure : kFailures)
        if (failure.code == code)
            textId = failure.textId;
    SetStatus(textId);
    StopLoggingIn();
}

void CDlgLogin::OnLoadProgress(int stage, intptr_t value)
{
    // Progress that was already on its way when the login was cancelled arrives here late and is
    // ignored.
    if (!m_loggingIn)
        return;
    switch (stage) {
    case kLoadStageStarted:
        SetStatus(10123);
        break;
    case kLoadStageFailed: {
        // Which part of the user's data failed and why; without a display
        // (the demo's headless run) the same line goes to the error output.
        const QString text = LoadFailureText(value);
        // The text is put together at run time and has no text id, so SetStatus cannot be used.
        m_status->setText(text);
        m_status->repaint();
        if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
            std::fprintf(stderr, "Karvela: %s\n", text.toUtf8().constData());
        StopLoggingIn();
        break;
    }
    // Each finished download starts the next: devices, then shields, then marks. Only the marks
    // stage accepts the dialog, so the session begins with the whole chain behind it.
    case kLoadStageDevices:
        m_loader.StartArmShieldDown();
        break;
    case kLoadStageShields:
        m_loader.StartMapTabDown();
        break;
    case kLoadStageMarks:
        SetStatus(10121);
        // The login runs on: the session takes it (CDirLogin::TakeRunning).
        m_dirLogin.Release();
        done(QDialog::Accepted);
        break;
    default:
        break;
    }
}

bool CDlgLogin::event(QEvent* event)
{
    // Posted login and progress reports are taken out first; whatever is not one of them goes to
    // QDialog.
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgLogin::OnExit()
{
    if (m_loggingIn) {
        if (m_loading)
            m_loader.StopDevDown();
        m_loginMsg.Reset();
        m_dirLogin.Reset();
        m_loggingIn = false;
        // Cleared before done, because OnDestroy takes a set m_loading as the sign to save the
        // login settings.
        m_loading = false;
    }
    done(QDialog::Rejected);
}

void CDlgLogin::reject()
{
    // Escape and closing the window: while a login is under way they act as
    // the exit button, so the login is stopped and logged out first.
    if (m_loggingIn)
        OnExit();
    else
        QDialog::reject();
}

void CDlgLogin::done(int result)
{
    // QDialog::reject also ends here, so Escape, the exit button and an accepted login share one
    // clean-up.
    QDialog::done(result);
    OnDestroy();
}

void CDlgLogin::OnDestroy()
{
    // Runs once, and not at all for a dialog that was never initialised, which has no window mark
    // or stored values to deal with.
    if (m_destroyed || !m_initialised)
        return;
    m_destroyed = true;
    if (m_autoLoginTimer)
        killTimer(m_autoLoginTimer);
    m_autoLoginTimer = 0;
    m_loginMsg.Reset();
    m_loader.StopDevDown();
    // The accepted login arrives here with the flag still set, so its settings are saved; the
    // cancel and exit paths have cleared it.
    if (m_loading)
        SaveLoginSettings();
    MarkAppWindow(this, false);
}

// Stores what the next start will offer: the server list with this server on top, the user name
// and the two check boxes. The controls are read directly, so this has to run while they still
// exist.
void CDlgLogin::SaveLoginSettings()
{
    const QString server = m_server->currentText().trimmed();
    theApp.SaveServerList(MoveToTop(m_server, server), m_port);
    const std::string user = Std(m_user->text().trimmed());
    theApp.SetLoginName(user);
    theApp.SetLastServer(Std(server));
    // Without the tick an empty text replaces a password stored earlier, so none is left behind.
    theApp.SetStoredPassword(m_remember->isChecked() ? Std(m_password->text()) : std::string());
    theApp.SetRememberPassword(m_remember->isChecked() ? 1 : 0);
    theApp.SetAutoLogin(m_autoLogin->isChecked() ? 1 : 0);
    // The per-login folder becomes the current settings folder.
    if (theApp.EnterUserDataFolder(user, Std(server)))
        m_userFolder = theApp.GetUserDataPath();
}

void CDlgLogin::OnAccountManager()
{
    if (m_accounts->isHidden())
        return;
    LoginAccount account;
    // When no account is picked, the fields stay as they were.
    if (m_accountPicker.PickAccount(this, &account))
        ApplyAccount(account);
}

void CDlgLogin::ApplyAccount(const LoginAccount& account)
{
    m_user->setText(Qs(account.user));
    m_password->setText(Qs(account.password));
    std::string host;
    uint16_t port = VADERID_DEFAULT_PORT;
    const ServerTextResult split = SplitServerText(account.server, &host, &port);
    // A server text with a bad port is shown unchanged and m_port is left alone; OnLogin then
    // refuses it with the range message.
    m_server->setEditText(Qs(split == ServerTextResult::BadPort ? account.server : host));
    if (split != ServerTextResult::BadPort)
        m_port = split == ServerTextResult::WithPort ? port : VADERID_DEFAULT_PORT;
    // Only the low byte counts: 258 becomes 2. If that type is not offered the box shows nothing,
    // but the value is still used for the login.
    m_linkAddrType = account.linkType & 0xFF;
    SelectLinkType(m_linkAddrType);
    const std::string version = account.version == 1 ? "V3.2.0.1 130912" : "V3.6.x.x 140710";
    // The library is initialised again only when the account needs another protocol version; the
    // new one is remembered, so picking the same account twice does it once.
    if (version != theUIConfig.GetProtocolVersion()) {
        _IDNInitParam param;
        FillInitParam(version, &param);
        VADERID_Initialize2(&param);
        theUIConfig.SetProtocolVersion(version);
    }
}

QImage CDlgLogin::Snapshot()
{
    // Fills the controls as the first show would, so a dialog that was never shown gives a
    // complete picture, and a later show does not fill them again.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    return grab().toImage();
}
