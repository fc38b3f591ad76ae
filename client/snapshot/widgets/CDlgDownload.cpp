/*
 * Runs one download object under a modal dialog. DoModal makes the dialog the object's notice
 * receiver and starts it; the end notice then comes through event to OnPosted, which closes the
 * dialog with the result. Success, failure, the operator's stop and the destructor pass through
 * StopDownload, which stops the object and clears its receiver.
 */
#include "client/snapshot/widgets/CDlgDownload.h"

#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/snapshot/CDownObject.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

CDlgDownload::CDlgDownload(CDownObject* object, QWidget* parent) : QDialog(parent), m_object(object)
{
    setObjectName("177");
    auto* layout = new QHBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName("1110");
    layout->addWidget(m_text, 1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName("2");
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgDownload::reject);
    // 261 x 44 dialog units.
    setFixedSize(392, 72);
}

CDlgDownload::~CDlgDownload()
{
    StopDownload();
}

void CDlgDownload::StopDownload()
{
    if (!m_object)
        return;
    m_object->Stop();
    m_object->SetNotify({});
}

int CDlgDownload::DoModal()
{
    if (!m_object)
        return IDCANCEL;
    // The receiver is set before Start, so an end that comes at once still has somewhere to go.
    m_object->SetNotify(this);
    setWindowTitle(QString::fromStdString(m_object->GetTitle()));
    m_text->setText(LangText(24005));
    m_cancel->setText(LangText(26008));
    if (!m_object->Start()) {
        m_object->SetNotify({});
        ShowLangMessage(24004, parentWidget());
        return IDCANCEL; // nothing was downloaded: no picture follows
    }
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDlgDownload::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgDownload::OnPosted(DownNotice notice)
{
    StopDownload();
    if (notice.notice == CDownObject::kFailed) {
        ShowMessage(QString::fromStdString(GetErrorMessage(notice.code)), this);
        done(QDialog::Rejected);
    } else if (notice.notice == CDownObject::kDone) {
        done(QDialog::Accepted);
    }
}

// The cancel button and the Escape key both end here; OnPosted calls done directly and does not
// pass this way.
void CDlgDownload::reject()
{
    StopDownload();
    QDialog::reject();
}
