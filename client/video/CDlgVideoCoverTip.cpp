/*
 * Asks the user, in a modal dialog, whether a new video may replace the one in the selected cell,
 * and returns the answer as a bool. Either answer can be made permanent: with the box ticked, the
 * closing handler stores it through theApp before the dialog ends.
 */
#include "client/video/CDlgVideoCoverTip.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Text(int id, const char* fallback)
{
    // An empty lookup result selects the built-in English text, so a missing translation still
    // leaves a readable label.
    const std::string text = GetLangText(id);
    return QString::fromStdString(text.empty() ? std::string(fallback) : text);
}

} // namespace

CDlgVideoCoverTip::CDlgVideoCoverTip(QWidget* parent) : QDialog(parent)
{
    setObjectName("179");
    setWindowTitle(Text(39701, ""));
    auto* question = new QLabel(Text(39702, "Replace the focus of the preview window?"), this);
    question->setObjectName("1099");
    question->setWordWrap(true);
    m_check = new QCheckBox(Text(39703, "No longer prompt"), this);
    m_check->setObjectName("1098");
    auto* ok = new QPushButton(Text(10001, "OK"), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton(Text(10003, "Cancel"), this);
    cancel->setObjectName("2");
    // accept and reject are virtual, so these connections to the base class still run the
    // overrides below.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_check);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

void CDlgVideoCoverTip::accept()
{
    m_checked = m_check->isChecked() ? 1 : 0;
    // Remembered: from now on a new video replaces the selected cell's
    // without asking.
    if (m_checked)
        theApp.SetPreVideoCover(0, 1);
    QDialog::accept();
}

// Escape and the window's close button also end here, so with the box ticked they store the
// refusal just as Cancel does.
void CDlgVideoCoverTip::reject()
{
    m_checked = m_check->isChecked() ? 1 : 0;
    // Remembered: from now on it neither asks nor replaces.
    if (m_checked)
        theApp.SetPreVideoCover(0, 0);
    QDialog::reject();
}

bool CDlgVideoCoverTip::Ask(QWidget* parent)
{
    CDlgVideoCoverTip dialog(parent);
    // Blocks in a nested event loop until the dialog closes; anything but OK yields false.
    return dialog.exec() == QDialog::Accepted;
}
