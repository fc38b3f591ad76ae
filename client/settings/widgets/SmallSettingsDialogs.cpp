/*
 * Asks the user for a save folder, six event flags or a password, each in its own modal dialog.
 * The caller sets the public members first; exec() fills the controls from them, except that the
 * save folder starts from the application's download path. Edits stay in the controls until the
 * confirming button copies them back, and Cancel skips that copy. The members therefore hold an
 * answer only when exec() returns QDialog::Accepted.
 */
#include "client/settings/widgets/SmallSettingsDialogs.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/settings/SettingsRules.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* Button(QWidget* parent, const char* id, int textId)
{
    auto* button = new QPushButton(LangText(textId), parent);
    button->setObjectName(id);
    return button;
}

QLabel* Label(QWidget* parent, const char* id, int textId)
{
    auto* label = new QLabel(LangText(textId), parent);
    label->setObjectName(id);
    return label;
}

// The row has no parent until the caller adds it to a layout, which then owns it; the buttons
// already belong to the dialog.
QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace

// Either slash counts as an ending: "/data/rec" becomes "/data/rec/", while "D:\rec\" stays as it
// is. An empty folder would become "/", the root, so OnBrowse tests for empty first.
QString WithTrailingSeparator(const QString& folder)
{
    if (folder.endsWith('/') || folder.endsWith('\\'))
        return folder;
    return folder + '/';
}

// ---- CDlgPathSet ----------------------------------------------------------------------

CDlgPathSet::CDlgPathSet(QWidget* parent) : QDialog(parent)
{
    setObjectName("206");
    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setObjectName("1001");
    m_fileEdit->setReadOnly(true);
    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName("1126");
    m_pathEdit->setReadOnly(true);
    auto* grid = new QGridLayout;
    grid->addWidget(Label(this, "1049", 39772), 0, 0);
    grid->addWidget(m_fileEdit, 0, 1, 1, 2);
    grid->addWidget(Label(this, "1125", 39773), 1, 0);
    grid->addWidget(m_pathEdit, 1, 1);
    QPushButton* browse = Button(this, "1004", 39774);
    grid->addWidget(browse, 1, 2);
    QPushButton* download = Button(this, "1014", 39775);
    download->setDefault(true);
    QPushButton* cancel = Button(this, "2", 10003);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(ButtonRow(download, cancel));
    setMinimumWidth(460);
    connect(browse, &QPushButton::clicked, this, &CDlgPathSet::OnBrowse);
    // Goes to OnDownload because accept() alone would close with OK without reading the fields.
    connect(download, &QPushButton::clicked, this, &CDlgPathSet::OnDownload);
    connect(cancel, &QPushButton::clicked, this, &CDlgPathSet::reject);
}

int CDlgPathSet::exec()
{
    setWindowTitle(LangText(39771));
    // Replaces whatever m_savePath held, so after Cancel it holds the download path, not a choice.
    m_savePath = QString::fromStdString(theApp.GetDownloadPath());
    m_fileEdit->setText(m_fileName);
    m_pathEdit->setText(m_savePath);
    return QDialog::exec();
}

void CDlgPathSet::OnBrowse()
{
    // The browser opens at the download path each time, even when another folder was picked
    // before.
    const QString folder =
        GetMessageBoxService().FolderName(this, LangText(10013), QString::fromStdString(theApp.GetDownloadPath()));
    if (!folder.isEmpty())
        m_pathEdit->setText(WithTrailingSeparator(folder));
}

void CDlgPathSet::OnDownload()
{
    m_fileName = m_fileEdit->text();
    m_savePath = m_pathEdit->text();
    QDialog::accept();
}

// ---- CDlgXieHuoSelAlarmType --------------------------------------------------------------

CDlgXieHuoSelAlarmType::CDlgXieHuoSelAlarmType(QWidget* parent) : QDialog(parent)
{
    setObjectName("283");
    // Index i ties together the control id, the text 80168 + i and m_flags[i], so i = 2 is control
    // 1360 with text 80170. The ids skip 1358 and cannot be counted up from the first.
    static const char* const kIds[6] = {"1357", "1359", "1360", "1361", "1362", "1363"};
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 6; ++i) {
        m_checks[i] = new QCheckBox(LangText(80168 + i), this);
        m_checks[i]->setObjectName(kIds[i]);
        layout->addWidget(m_checks[i]);
    }
    QPushButton* ok = Button(this, "1", 10001);
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "2", 10003);
    layout->addLayout(ButtonRow(ok, cancel));
    connect(ok, &QPushButton::clicked, this, &CDlgXieHuoSelAlarmType::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgXieHuoSelAlarmType::reject);
}

int CDlgXieHuoSelAlarmType::exec()
{
    setWindowTitle(LangText(80282));
    for (int i = 0; i < 6; ++i)
        m_checks[i]->setChecked(m_flags[i] != 0);
    return QDialog::exec();
}

void CDlgXieHuoSelAlarmType::accept()
{
    // exec() ticks a box for any non-zero flag, but here each flag becomes exactly 1 or 0: a 5
    // left ticked comes back as 1.
    for (int i = 0; i < 6; ++i)
        m_flags[i] = m_checks[i]->isChecked() ? 1 : 0;
    // Qualified with the base class, since a plain accept() would call this override again without
    // end.
    QDialog::accept();
}

// ---- CDlgSendCtrlSet --------------------------------------------------------------------

CDlgSendCtrlSet::CDlgSendCtrlSet(CVMgrDevice& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setObjectName("250");
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName("1013");
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // The limit also cuts a longer m_password that exec() puts into the field.
    m_passwordEdit->setMaxLength(128);
    auto* grid = new QGridLayout;
    grid->addWidget(Label(this, "1109", 10102), 0, 0);
    grid->addWidget(m_passwordEdit, 0, 1);
    QLabel* hint = Label(this, "1019", 10027);
    hint->setWordWrap(true);
    grid->addWidget(hint, 1, 0, 1, 2);
    QPushButton* ok = Button(this, "1", 10001);
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "2", 10003);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(ButtonRow(ok, cancel));
    connect(ok, &QPushButton::clicked, this, &CDlgSendCtrlSet::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgSendCtrlSet::reject);
}

int CDlgSendCtrlSet::exec()
{
    // A text id of 0 leaves the command part empty. For a device named "Bus 7" the caption is the
    // command's text and "-Bus 7"; a device the model lacks adds nothing.
    const int textId = settings::ControlCommandTextId(m_commandKind);
    QString caption = textId ? LangText(textId) : QString();
    if (CVDvsDevice* device = m_model.FindDevice(m_deviceId))
        caption += "-" + QString::fromStdString(device->GetName());
    setWindowTitle(caption);
    m_passwordEdit->setText(m_password);
    return QDialog::exec();
}

void CDlgSendCtrlSet::accept()
{
    // An empty password keeps the dialog open after the message, and m_password is unchanged, so
    // OK never returns an empty one.
    if (m_passwordEdit->text().isEmpty()) {
        ShowLangMessage(39733, this);
        return;
    }
    m_password = m_passwordEdit->text();
    QDialog::accept();
}
