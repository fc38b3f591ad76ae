/*
 * Runs a pop-up list whose current row follows the keyboard and the pointer and whose outcome
 * leaves as signals. Callers add the items and choose the current row first, since the first
 * ShowList takes the scroll range and start position from them. Keys and focus losses of the list
 * box and releases on its viewport pass through eventFilter, while a repeating timer makes the row
 * under the cursor current. Two scroll bars stay in step: the list box's own hidden one holds the
 * real position, and the visible one mirrors it through SetScrollPos.
 */
#include "termparam/controls/CXComboList.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>

namespace sollenta {

namespace {

constexpr int kHoverMs = 80;
constexpr int kScrollBarWidth = 11;

} // namespace

// The item height is held at 1 or more because ShowList divides by it.
CXComboList::CXComboList(QWidget* owner, int itemHeight, const QFont& font, CursorSource cursor)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner),
      m_itemHeight(std::max(1, itemHeight)), m_cursor(std::move(cursor))
{
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setCursor(Qt::ArrowCursor);
    m_listBox = new QListWidget(this);
    m_listBox->setFont(font);
    m_listBox->setFrameShape(QFrame::NoFrame);
    m_listBox->setUniformItemSizes(true);
    m_listBox->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Both built-in bars are hidden, yet the vertical one still holds the scroll position, counted
    // in rows.
    m_listBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keys and focus events reach the list box itself, mouse releases its viewport, so both need
    // the filter.
    m_listBox->installEventFilter(this);
    m_listBox->viewport()->installEventFilter(this);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setFont(font);
    // The scroll bar drives the list box and follows it.
    connect(m_scrollBar, &QScrollBar::valueChanged, m_listBox->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_listBox->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { SetScrollPos(value); });
}

CXComboList::~CXComboList()
{
    m_hoverTimer.stop();
}

void CXComboList::AddItem(const QString& text)
{
    auto* item = new QListWidgetItem(text, m_listBox);
    item->setSizeHint(QSize(0, m_itemHeight));
}

void CXComboList::ShowList()
{
    show();
    raise();
    activateWindow();
    m_listBox->setFocus(Qt::OtherFocusReason);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // Whole lines only: the window is lines x item height plus its border.
    const int lines = std::max(1, height() / m_itemHeight);
    // A height of 50 with 14-pixel items gives 3 lines and a window of 3 x 14 + 4 = 46 pixels.
    resize(width(), lines * m_itemHeight + 4);
    m_listBox->setGeometry(1, 1, std::max(1, width() - kScrollBarWidth - 1), lines * m_itemHeight);
    m_listBox->raise();
    m_scrollBar->setGeometry(m_listBox->geometry().right() + 1, 1, kScrollBarWidth, lines * m_itemHeight);
    // currentRow() is -1 when nothing is selected.
    const int selected = std::max(0, m_listBox->currentRow());
    m_scrollBar->setRange(0, m_listBox->count());
    m_scrollBar->setPageStep(lines);
    SetScrollPos(selected);
    // The selection sits on the second line.
    m_listBox->verticalScrollBar()->setValue(std::max(0, selected - 1));
    m_hoverTimer.start(kHoverMs, this);
}

void CXComboList::SetScrollPos(int position)
{
    // Without the blocker, moving the visible bar would scroll the list box again through the
    // connection made in the constructor.
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setValue(std::clamp(position, m_scrollBar->minimum(), m_scrollBar->maximum()));
}

// Reports the key and places the visible bar. The current row is moved by the list box, which
// handles the key next because eventFilter lets it through, so a listener that wants the new row
// must read it later.
bool CXComboList::OnKey(int key, const QString& text)
{
    const int selected = m_listBox->currentRow();
    const int page = m_scrollBar->pageStep();
    int position = -1;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit WM_XCOMBOLIST_VK_RETURN();
        return false;
    case Qt::Key_Escape:
        emit WM_XCOMBOLIST_VK_ESCAPE();
        return false;
    case Qt::Key_PageUp:
        // One line stays in view: from row 10 with a page of 5, Page Up aims at 6 and Page Down at
        // 14.
        position = selected - page + 1;
        break;
    case Qt::Key_Down:
        position = selected + 1;
        break;
    case Qt::Key_PageDown:
        position = selected + page - 1;
        break;
    case Qt::Key_End:
        position = m_scrollBar->maximum();
        break;
    case Qt::Key_Home:
        position = 0;
        break;
    case Qt::Key_Up:
        position = selected - 1;
        break;
    default:
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            // The next item starting with the letter, after the selection.
            const QChar letter = text.isEmpty() ? QChar(key) : text.at(0);
            const int count = m_listBox->count();
            // The search wraps and ends on the selection itself: with 5 items and row 3 selected
            // it tries 4, 0, 1, 2, 3. With no selection (-1) it starts at row 0, and an empty list
            // skips the loop and its modulo.
            for (int step = 1; step <= count && position < 0; ++step) {
                const int row = (selected + step) % count;
                if (m_listBox->item(row)->text().startsWith(letter, Qt::CaseInsensitive))
                    position = row;
            }
            // A letter without a match sends no WM_XCOMBOLIST_KEYDOWN.
            if (position < 0)
                return false;
            break;
        }
        return false;
    }
    emit WM_XCOMBOLIST_KEYDOWN();
    SetScrollPos(position);
    return false;
}

bool CXComboList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_listBox) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            OnKey(key->key(), key->text());
        } else if (event->type() == QEvent::FocusOut) {
            // The first losses come while the pop-up opens.
            if (++m_focusLosses >= 3)
                emit WM_XCOMBOLIST_VK_ESCAPE();
        }
    } else if (watched == m_listBox->viewport() && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit WM_XCOMBOLIST_LBUTTONUP();
    }
    return QWidget::eventFilter(watched, event);
}

void CXComboList::mousePressEvent(QMouseEvent* event)
{
    // A press on the pop-up's own frame ends the choice as a release does.
    if (event->button() == Qt::LeftButton)
        emit WM_XCOMBOLIST_LBUTTONUP();
}

void CXComboList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit WM_XCOMBOLIST_LBUTTONUP();
}

void CXComboList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CXComboList::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_hoverTimer.timerId())
        return QWidget::timerEvent(event);
    if (!m_cursor)
        return;
    const QPoint local = m_listBox->viewport()->mapFromGlobal(m_cursor());
    // The row under the pointer becomes current, so a button release picks what the user points
    // at; the rectangle test ignores points beyond the viewport.
    if (QListWidgetItem* item = m_listBox->itemAt(local); item && m_listBox->viewport()->rect().contains(local))
        m_listBox->setCurrentItem(item);
}

} // namespace sollenta
