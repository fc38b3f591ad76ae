/*
 * Lays out a tabbed dialog by hand: the tabs fill the client area down to a 36 px button row, and
 * OK is placed inside that row. Pages are added after construction, so the first show applies the
 * stored caption and start page, and each resize repeats the layout.
 */
#include "client/controls/CPPSheet.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>

namespace {
constexpr int kOkRightMargin = 10;
constexpr int kOkTopAboveBottom = 28;
constexpr int kButtonRowHeight = 36;
} // namespace

CPPSheet::CPPSheet(const QString& caption, QWidget* parent, int selectPage)
    : QDialog(parent), m_tabs(new QTabWidget(this)), m_ok(new QPushButton(this)), m_cancel(new QPushButton(this)),
      m_selectPage(selectPage)
{
    setWindowTitle(caption);
    m_ok->setObjectName("IDOK");
    m_cancel->setObjectName("IDCANCEL");
    // Return is handled in keyPressEvent, so OK does not need to be an auto-default button.
    m_ok->setAutoDefault(false);
    m_cancel->hide();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 360);
}

void CPPSheet::AddPage(QWidget* page, const QString& title)
{
    m_tabs->addTab(page, title);
}

int CPPSheet::GetPageCount() const
{
    return m_tabs->count();
}

int CPPSheet::GetActiveIndex() const
{
    return m_tabs->currentIndex();
}

QWidget* CPPSheet::GetPage(int index) const
{
    return m_tabs->widget(index);
}

void CPPSheet::SetOkButtonText(const QString& caption)
{
    m_okCaption = caption;
    if (m_initialised)
        m_ok->setText(caption);
}

void CPPSheet::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        m_cancel->hide();
        m_ok->setText(m_okCaption);
        // An index outside the added pages leaves the current tab alone.
        if (m_selectPage >= 0 && m_selectPage < m_tabs->count())
            m_tabs->setCurrentIndex(m_selectPage);
        // Runs after setText because the button's size hint depends on its caption.
        PlaceOkButton();
    }
    QDialog::showEvent(event);
}

void CPPSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceOkButton();
}

void CPPSheet::PlaceOkButton()
{
    const QRect client = rect();
    // At 480 x 360 the tabs get 324 px of height and OK starts at y = 332, 8 px below them.
    m_tabs->setGeometry(0, 0, client.width(), std::max(client.height() - kButtonRowHeight, 0));
    const QSize size = m_ok->sizeHint();
    m_ok->setGeometry(client.right() + 1 - kOkRightMargin - size.width(), client.bottom() + 1 - kOkTopAboveBottom,
                      size.width(), size.height());
}

void CPPSheet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Moving the focus first makes an edit field on the page lose it, so its focus-out
        // handling runs before accept closes the sheet.
        m_tabs->setFocus(Qt::OtherFocusReason);
        m_ok->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        reject();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
