// Drop target that turns drag enter, drag over, drop, drop-ex and drag
// leave on a window into five messages to that window, so every
// drop-enabled window handles drops where it handles its other messages.
//
// Messages (sent synchronously to the registered window; WPARAM a
// COleDropInfo* that lives only during the message, LPARAM 0):
//   0xBB8 drag enter  -> the drop effect to show
//   0xBB9 drag over   -> the drop effect to show
//   0xBBA drop        -> non-zero when the drop was taken
//   0xBBB drop-ex     -> the effect performed, or -1 to fall back to 0xBBA
//   0xBBC drag leave  (WPARAM 0) -> nothing
// User-interface thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>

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

enum : uint32_t {
    WM_OLE_DRAGENTER = 0xBB8,
    WM_OLE_DRAGOVER = 0xBB9,
    WM_OLE_DROP = 0xBBA,
    WM_OLE_DROPEX = 0xBBB,
    WM_OLE_DRAGLEAVE = 0xBBC,
};

class COleDropInfo {
public:
    COleDropInfo() = default;
    COleDropInfo(const QMimeData* data, uint32_t keyState, uint32_t dropEffect, uint32_t dropEffectList, QPoint point);
    ~COleDropInfo() { m_pDataObject = nullptr; }

    // The bytes offered under a clipboard format name; empty when absent.
    QByteArray GetData(const QString& format) const;
    bool IsDataAvailable(const QString& format) const;

    const QMimeData* m_pDataObject = nullptr; // the dragged data
    uint32_t m_dwKeyState = 0;                // drag enter and drag over; 0 otherwise
    uint32_t m_dropEffect = 0;                // proposed (drop) or default (drop-ex) effect
    uint32_t m_dropEffectList = 0;            // allowed effects (drop-ex only)
    QPoint m_point;                           // cursor in the target's client coordinates
};

class COleDropTargetEx : public QObject {
public:
    explicit COleDropTargetEx(QObject* parent = nullptr);

    // Makes the window accept drops and sends it the five messages.
    bool Register(QWidget* window);
    void Revoke();
    QWidget* Window() const { return m_window.data(); }

    // The five operations; each returns the reply of its message.
    uint32_t OnDragEnter(const QMimeData* data, uint32_t keyState, QPoint point);
    uint32_t OnDragOver(const QMimeData* data, uint32_t keyState, QPoint point);
    bool OnDrop(const QMimeData* data, uint32_t dropEffect, QPoint point);
    int32_t OnDropEx(const QMimeData* data, uint32_t dropDefault, uint32_t dropList, QPoint point);
    void OnDragLeave();

    // The effect a drop ends with: drop-ex first, the drop message when
    // drop-ex answers -1.
    uint32_t Drop(const QMimeData* data, uint32_t dropEffect, uint32_t allowed, QPoint point);

    static uint32_t KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    static uint32_t EffectsOf(Qt::DropActions actions);
    static Qt::DropAction ActionOf(uint32_t effect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};
