// A report list that tells its owner when the left button has been held on
// it for 300 ms. User-interface thread only.
#pragma once

#include <QBasicTimer>
#include <QTreeWidget>

#include <functional>

class CDragListCtrl : public QTreeWidget {
public:
    static constexpr int kHoldTimer = 1;
    static constexpr int kHoldMs = 300;

    explicit CDragListCtrl(QWidget* parent = nullptr);

    // Called when the button has been held (empty: nothing).
    void SetOnHold(std::function<void()> onHold) { m_onHold = std::move(onHold); }
    bool IsHoldTimerRunning() const { return m_holdTimer.isActive(); }
    // The hold timer's expiry (also what the running timer calls).
    void OnTimer(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::function<void()> m_onHold;
    QBasicTimer m_holdTimer;
};
