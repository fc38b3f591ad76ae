// The main window's snapshots: a device's picture downloaded under the
// progress dialog, then the snapshot dialog; a cell's capture straight in
// the snapshot dialog. User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/services/ICommandDialog.h"

#include <string>

class CSnapshotService : public ISnapshotService {
public:
    // model: kept, not owned; it outlives the service.
    explicit CSnapshotService(const CClientModel& model) : m_model(model) {}
    // The device takes the picture. The temporary download file goes
    // with the dialogs unless the snapshot dialog placed it.
    void Capture(QWidget* parent, int deviceId, int channel) override;
    // A picture file a cell wrote (a temporary file); the dialog moves it
    // into its place, else it goes when the dialog closes.
    void ShowPicture(QWidget* parent, const std::string& file, int deviceId, int channel);

private:
    CClientModel m_model;
};
