// The motion-detection area of one recorder channel: a fresh snapshot of
// the channel with the grid over it, detection on or off, sensitivity,
// and the dragged rectangle of cells, read from and saved to the recorder.
// The controls are usable once both the picture and the parameters are
// in, whichever comes first. User-interface thread only.
#pragma once

#include "client/device/CommandReplies.h"
#include "client/device/DeviceCommandBodies.h"
#include "client/model/CClientModel.h"
#include "client/snapshot/CDownObject.h"

#include <QDialog>

#include <memory>
#include <string>

class CStPictureEx;
class QComboBox;
class QLabel;
class QPushButton;

// The channel snapshot the dialog waits for: started with the window it
// posts its state to (a DownNotice: 1 failed, 3 done; the failure's code),
// stopped, and the file it wrote. The device tree prepares one per channel.
class IChannelSnapshot {
public:
    virtual ~IChannelSnapshot() = default;
    virtual bool Start(CPostTarget<DownNotice> window) = 0;
    virtual void Stop() = 0;
    virtual std::string File() const = 0;
};

// The device's own picture of the channel, downloaded through the
// live-media library into file (empty: a new temporary file
// "zuqclientbmpXXXXXX.jpg"; a name given is made exclusively, and a file or
// link already there refuses the picture); devices: the model the device
// is found in (kept; outlives the object). The picture is deleted with the
// object.
std::unique_ptr<IChannelSnapshot> MakeChannelSnapshot(CVMgrDevice& devices, int deviceId, int channel,
                                                      const std::string& file = {});

// For tests: a picture of the channel's name drawn into a temporary file,
// reported done at once.
std::unique_ptr<IChannelSnapshot> MakeChannelSnapshotStandIn(const std::string& title);

class CDlgDevChnMotionDetectConfig : public QDialog {
public:
    explicit CDlgDevChnMotionDetectConfig(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgDevChnMotionDetectConfig() override;

    // The opener's device, channel and snapshot (owned from here on).
    void SetChannel(int deviceId, int channel, std::unique_ptr<IChannelSnapshot> snapshot);
    int DoModal();
    void OnInitDialog();
    void OnSave();
    void OnClear();
    // The picture's timer (a test calls it at once).
    void OnPictureTimer();

    bool ControlsEnabled() const;
    const MotionParams& Params() const { return m_params; }
    CStPictureEx* Picture() const { return m_picture; }
    QComboBox* Detection() const { return m_detection; }
    QComboBox* Sensitivity() const { return m_sensitivity; }
    QLabel* Status() const { return m_status; }

protected:
    bool event(QEvent* event) override;

private:
    // The snapshot's state and the replies of the read and the save, posted
    // from the libraries' threads; each command's tag names its reply.
    struct ReadTag {};
    struct SetTag {};
    friend class CPostedAccess;
    void OnPosted(DownNotice notice);
    void OnPosted(CCommandReply<ReadTag> posted);
    void OnPosted(CCommandReply<SetTag> posted);
    void EnableControls(bool on);
    void ShowArea();

    CClientModel m_model;
    int m_deviceId = -1;
    int m_channel = -1;
    MotionParams m_params;
    CCommandRequestHandle m_read;
    CCommandRequestHandle m_set;
    std::unique_ptr<IChannelSnapshot> m_snapshot;
    bool m_paramsRead = false;
    bool m_pictureIn = false;
    bool m_cleared = false;
    QComboBox* m_detection;
    QComboBox* m_sensitivity;
    CStPictureEx* m_picture;
    QLabel* m_status;
    QPushButton* m_ok;
    QPushButton* m_clear;
    CLiveTargetScope m_live;
};
