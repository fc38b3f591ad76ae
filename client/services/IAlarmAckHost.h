// What the alarm acknowledgement dialog asks of the main window: sending an
// acknowledgement, and knowing the open dialog so the replies reach it. The
// client's start implements it over the main window; tests answer with a
// fake. User-interface thread only.
#pragma once

class IAlarmAckDialog;
struct _IDNAlarmInfo;

class IAlarmAckHost {
public:
    virtual ~IAlarmAckHost() = default;
    // Sends the acknowledgement of a record (the event pane's, which
    // outlives its row until the reply); 0 when the command was queued.
    virtual int SendAlarmAck(const _IDNAlarmInfo* record) = 0;
    // The open dialog at its start, null at its end.
    virtual void SetAlarmAckDialog(IAlarmAckDialog* dialog) = 0;
};
