/*
 * Puts the about box together once, in the constructor; the accessors then read the texts back
 * from the widgets themselves.
 */
#include "client/mainwindow/CAboutDlg.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef ZUQ_PROGRAM_VERSION
// Only a default: a build can define its own, which must be a string literal because
// ProgramVersion wraps it in QStringLiteral.
#define ZUQ_PROGRAM_VERSION "1.0.0"
#endif

namespace {

// An empty title text counts as missing, so a title file cannot blank a line of the box.
QString TitleOr(const char* key, const QString& fallback)
{
    const std::string text = theApp.ReadTitleText(key);
    return text.empty() ? fallback : QString::fromStdString(text);
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CAboutDlg");
    setWindowTitle(TitleOr("ABOUT_TITLE", QString::fromStdString(GetLangText(39681))));
    // The product as the main window's title names it.
    m_name = new QLabel(ProgramTitle() + " " + ProgramVersion(), this);
    m_name->setObjectName("1077");
    auto* copyright = new QLabel(TitleOr("COPYRIGHT_TITLE", QString::fromStdString(GetLangText(39683))), this);
    copyright->setObjectName("1078");
    m_ok = new QPushButton(QString::fromStdString(GetLangText(10001)), this);
    m_ok->setObjectName("IDOK");
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* icon = new QLabel(this);
    // At most 32 x 32: an icon with smaller pictures only is not scaled up.
    icon->setPixmap(windowIcon().pixmap(32, 32));
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_name);
    texts->addWidget(copyright);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    // Stretch 1 gives the texts the spare width, while the button keeps its own size at the top.
    row->addLayout(texts, 1);
    row->addWidget(m_ok, 0, Qt::AlignTop);
    setLayout(row);
}

QString CAboutDlg::ProgramVersion()
{
    return QStringLiteral(ZUQ_PROGRAM_VERSION);
}

QString CAboutDlg::NameText() const
{
    return m_name->text();
}

QString CAboutDlg::OkText() const
{
    return m_ok->text();
}
