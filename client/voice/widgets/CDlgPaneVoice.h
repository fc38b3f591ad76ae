// The design the voice panes share: broadcast (kind 1), talk-back (kind 2)
// and voice monitoring (kind 3). Each lists the devices of its session,
// starts a session when a device or channel is dropped on it or asked for,
// shows the session's status (message 0x1400 from the session object) and
// stops it. The voice window holds one of each; the navigation pane holds
// a second broadcast pane over the same broadcast object.
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/voice/CVoiceSessions.h"

#include <QWidget>

#include <utility>
#include <vector>

class IVoicePaneOwner;
class CVDvsDevice;
class CXListCtrl;
class QMenu;

class CDlgPaneVoice : public QWidget {
public:
    // Columns (text id, width) before the two hidden ones. model and voice:
    // kept, not owned; they outlive the pane.
    CDlgPaneVoice(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner, int listId,
                  const std::vector<std::pair<int, int>>& columns, QWidget* parent = nullptr);
    CXListCtrl* List() const { return m_list; }
    // The name of the device's group in the model (empty when none).
    QString GroupName(CVDvsDevice* device) const;
    // The device of the model; null when unknown.
    CVDvsDevice* FindDevice(int deviceId) const;
    // The row with that row data, -1 when none.
    int FindRow(int data) const;

    // What a drop of these bytes would do: true when the pane takes it.
    bool AcceptsDrop(const QString& format, const QByteArray& bytes) const;
    // Handles the drop as the pane's drop target does.
    void Drop(const QString& format, const QByteArray& bytes);

protected:
    virtual bool AcceptsNodeKind(int kind) const { return kind == 3; }
    virtual void OnDropChannel(int deviceId, int channel) = 0;
    virtual void OnDropNode(int kind, int id) = 0;
    virtual void OnStatus(int status) = 0;
    // A voice session's status, posted from the library's thread.
    void OnPosted(VoiceStatus status) { OnStatus(status.status); }
    friend class CPostedAccess;
    // Fills the list's context menu (called with at least one row).
    virtual void FillMenu(QMenu* menu) = 0;

    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    CClientModel m_model;
    CVoiceSessions m_voice;
    IVoicePaneOwner* m_owner;
    CXListCtrl* m_list;
    int m_visibleColumns = 0;
};
