/*
 * Lays out a small form with two read-only boxes and three buttons, and hands its answer back
 * through one string. A caller sets the names, runs the dialog and reads GetSavePath after it
 * ended with OK; cancelling leaves that string as it was, empty at first.
 */
#include "CDlgPathSet.h"

#include "CZuqClientApp.h"
#include "LangTexts.h"
#include "MessageBoxService.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
QString Text(int id)
{
    return QString::fromStdString(GetLangText(id));
}
} // namespace

CDlgPathSet::CDlgPathSet(QWidget* parent) : QDialog(parent)
{
    setObjectName("CDlgPathSet");
    setWindowTitle(Text(39771));
    auto* grid = new QGridLayout(this);
    m_name = new QLineEdit(this);
    m_name->setReadOnly(true);
    m_folder = new QLineEdit(this);
    m_folder->setReadOnly(true);
    m_folder->setText(QString::fromStdString(theApp.GetDownloadPath()));
    auto* browse = new QPushButton(Text(39774), this);
    auto* download = new QPushButton(Text(39775), this);
    auto* cancel = new QPushButton(Text(10003), this);
    grid->addWidget(new QLabel(Text(39772), this), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(Text(39773), this), 1, 0);
    grid->addWidget(m_folder, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(download, 2, 1);
    grid->addWidget(cancel, 2, 2);
    resize(520, 140);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(download, &QPushButton::clicked, this, [this] { OnDownload(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    download->setDefault(true);
}

void CDlgPathSet::SetFileName(const std::string& names)
{
    m_name->setText(QString::fromStdString(names));
}

void CDlgPathSet::OnBrowse()
{
    // The picker opens at the application's download path, not at a folder picked here before. An
    // empty answer leaves the shown folder as it was.
    QString folder =
        GetMessageBoxService().FolderName(this, Text(10013), QString::fromStdString(theApp.GetDownloadPath()));
    if (folder.isEmpty())
        return;
    if (!folder.endsWith('/'))
        folder += '/';
    m_folder->setText(folder);
}

void CDlgPathSet::OnDownload()
{
    // The path is taken over before accept() ends the dialog, so whoever waits for the end finds
    // it set.
    m_savePath = m_folder->text().toStdString();
    accept();
}
