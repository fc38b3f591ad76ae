// A report list that tells its owner when the left button has been held on
// it for 300 ms. User-interface thread only.
#pragma once

#include <QBasicTimer>
#include <QTreeWidget>

#include <cstdint>

class CDragListCtrl : public QTreeWidget {
public:
    static constexpr int kHoldTimer = 1;
    static constexpr int kHoldMs = 300;

    explicit CDragListCtrl(QWidget* parent = nullptr);

    // Sent to the owner (the parent unless one is set) with 0, 0 when the
    // button has been held; not sent while 0.
    void SetHoldMessage(uint32_t message) { m_holdMessage = message; }
    void SetOwner(QObject* owner) { m_owner = owner; }
    bool IsHoldTimerRunning() const { return m_holdTimer.isActive(); }
    // The hold timer's expiry (also what the running timer calls).
    void OnTimer(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    uint32_t m_holdMessage = 0;
    QObject* m_owner = nullptr;
    QBasicTimer m_holdTimer;
};
