// A place in the work area that a pane of a later subsystem fills: the
// pane's own window when the subsystem supplies one, else an empty frame
// that keeps the place. The slot owns only the empty frame; a pane's window
// belongs to its subsystem and is handed back (hidden, without parent) when
// the slot goes.
// User-interface thread only.
#pragma once

#include <QFrame>
#include <QPointer>

class CPaneSlot {
public:
    CPaneSlot() = default;
    CPaneSlot(const CPaneSlot&) = delete;
    CPaneSlot& operator=(const CPaneSlot&) = delete;
    ~CPaneSlot() { Release(); }

    // Places window (may be null) as a child of parent; name is the object
    // name of the empty frame.
    QWidget* Fill(QWidget* window, QWidget* parent, const QString& name);
    QWidget* Get() const { return m_window.data(); }
    bool IsEmptyFrame() const { return m_owned; }
    // Hands the pane's window back, or deletes the empty frame.
    void Release();

private:
    QPointer<QWidget> m_window;
    bool m_owned = false;
};
