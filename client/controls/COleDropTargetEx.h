// Drop target that turns drag enter, drag over, drop, drop-ex and drag
// leave on a window into five calls of the handlers the window registered
// with (COleDropHandlers), each handed a COleDropInfo that lives only
// during the call:
//   drag enter  -> the drop effect to show
//   drag over   -> the drop effect to show
//   drop        -> true when the drop was taken
//   drop-ex     -> the effect performed, or -1 to fall back to drop
//   drag leave  -> nothing
// A handler the window does not set answers 0 (no effect, not taken).
// User-interface thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>

class QDropEvent;
class QMimeData;
class QWidget;

// Drop effects and key states in the platform's values.
enum : uint32_t {
    DROPEFFECT_NONE = 0,
    DROPEFFECT_COPY = 1,
    DROPEFFECT_MOVE = 2,
    DROPEFFECT_LINK = 4,
};
enum : uint32_t {
    MK_LBUTTON = 0x01,
    MK_RBUTTON = 0x02,
    MK_SHIFT = 0x04,
    MK_CONTROL = 0x08,
    MK_MBUTTON = 0x10,
    MK_ALT = 0x20,
};

class COleDropInfo {
public:
    COleDropInfo() = default;
    COleDropInfo(const QMimeData* data, uint32_t keyState, uint32_t dropEffect, uint32_t dropEffectList, QPoint point);
    ~COleDropInfo() { m_pDataObject = nullptr; }

    // The bytes offered under a clipboard format name; empty when absent.
    QByteArray GetData(const QString& format) const;

    const QMimeData* m_pDataObject = nullptr; // the dragged data
    uint32_t m_dwKeyState = 0;                // drag enter and drag over; 0 otherwise
    uint32_t m_dropEffect = 0;                // proposed (drop) or default (drop-ex) effect
    uint32_t m_dropEffectList = 0;            // allowed effects (drop-ex only)
    QPoint m_point;                           // cursor in the target's client coordinates
};

// What a drop-enabled window answers (see COleDropTargetEx).
struct COleDropHandlers {
    std::function<uint32_t(const COleDropInfo&)> dragEnter;
    std::function<uint32_t(const COleDropInfo&)> dragOver;
    std::function<bool(const COleDropInfo&)> drop;
    std::function<int32_t(const COleDropInfo&)> dropEx;
    std::function<void()> dragLeave;
};

class COleDropTargetEx : public QObject {
public:
    explicit COleDropTargetEx(QObject* parent = nullptr);

    // Makes the window accept drops and hands its drags to handlers.
    bool Register(QWidget* window, COleDropHandlers handlers);
    void Revoke();
    QWidget* Window() const { return m_window.data(); }

    // The five operations; each returns its handler's answer.
    uint32_t OnDragEnter(const QMimeData* data, uint32_t keyState, QPoint point);
    uint32_t OnDragOver(const QMimeData* data, uint32_t keyState, QPoint point);
    bool OnDrop(const QMimeData* data, uint32_t dropEffect, QPoint point);
    int32_t OnDropEx(const QMimeData* data, uint32_t dropDefault, uint32_t dropList, QPoint point);
    void OnDragLeave();

    // The effect a drop ends with: drop-ex first, drop when drop-ex
    // answers -1.
    uint32_t Drop(const QMimeData* data, uint32_t dropEffect, uint32_t allowed, QPoint point);

    static uint32_t KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    static uint32_t EffectsOf(Qt::DropActions actions);
    static Qt::DropAction ActionOf(uint32_t effect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    COleDropHandlers m_handlers;
};
