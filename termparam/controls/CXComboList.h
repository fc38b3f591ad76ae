// The pop-up list of a drop-down cell of CXListCtrl: a bordered tool window
// holding a list box and a scroll bar of its own. It reports Return,
// Escape, navigation keys and button releases to its list control by
// signal; the list control applies them through short timers, so the
// pop-up is never destroyed from inside its own handlers.
#pragma once

#include <QBasicTimer>
#include <QPointer>
#include <QWidget>

#include <functional>

class QListWidget;
class QScrollBar;

namespace sollenta {

class CXComboList : public QWidget {
    Q_OBJECT

public:
    // The cursor position in global coordinates (injectable for tests).
    using CursorSource = std::function<QPoint()>;

    CXComboList(QWidget* owner, int itemHeight, const QFont& font, CursorSource cursor);
    ~CXComboList() override;

    QListWidget* ListBox() const { return m_listBox; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    int FocusLosses() const { return m_focusLosses; }

    void AddItem(const QString& text);
    // The first show sizes the window to whole lines, places the list box
    // and scroll bar and starts hover tracking; later calls only give the
    // list box the focus.
    void ShowList();

signals:
    void WM_XCOMBOLIST_VK_RETURN();
    void WM_XCOMBOLIST_VK_ESCAPE();
    void WM_XCOMBOLIST_KEYDOWN();
    void WM_XCOMBOLIST_LBUTTONUP();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool OnKey(int key, const QString& text);
    void SetScrollPos(int position);

    QListWidget* m_listBox = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QPointer<QWidget> m_owner;
    int m_itemHeight = 14;
    int m_focusLosses = 0;
    bool m_firstShow = true;
    QBasicTimer m_hoverTimer;
    CursorSource m_cursor;
};

} // namespace sollenta
