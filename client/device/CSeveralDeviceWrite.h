// One order written to several devices, one after the other, and what
// became of each device: the batch behind "Save to several" of a
// recorder's configuration and behind the terminal parameters' send to
// several. The dialogs only show its devices (rowChanged) and forward the
// operator's presses; the write runs, and is tested, without a window.
//
// A recorder configuration is uploaded to the server once, then set on the
// devices not done yet; a device that took it stays done, so a new press
// only retries the others from the same upload. A press while the upload
// or a set runs stops it; the next press resumes it (a stopped set starts
// its pass again, skipping the devices done; a stopped upload starts
// again). The configuration goes in one of two forms (mode 0: the changed
// parameters, mode 1: all of them), written by the caller's prepare
// function when its upload is due. A device that reports only positions,
// or that the model no longer knows, is skipped; a device that is no
// recorder by the time it is reached is refused, never set; an offline one
// is tried and the server's refusal shows as its failure. Code 2 of a set
// (the server refuses every set) ends the pass at once.
//
// A terminal parameter block (0x8103) goes to every listed device anew on
// each press, through CDeviceRun: a device that is no JT/T 808 terminal by
// the time it is reached is refused, a device the model no longer knows
// ends the pass (code 18 in its row).
//
// Only devices of the order's kind are listed. The library's session
// messages and replies are posted to the write (it is their live target)
// and handled on the user-interface thread. User-interface thread only.
#pragma once

#include "client/device/CommandReplies.h"
#include "client/device/IDeviceRunHost.h"
#include "client/model/CClientModel.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDeviceRun;

class CSeveralDeviceWrite : public QObject, private IDeviceRunHost {
    Q_OBJECT

public:
    enum class Order { RecorderConfig, TerminalParams };
    // What became of one device.
    enum class State {
        Waiting, // not sent in this pass yet
        Setting, // being sent (progress in percent once reported)
        Paused,  // its set was stopped by the operator
        Done,    // took the order
        Failed,  // the send failed or was refused: code
        Refused, // of another kind by the time it was reached: never sent
        Skipped, // reports only positions or is unknown: never sent
    };
    struct Device {
        int id = 0;
        State state = State::Waiting;
        int code = 0;
        int progress = -1; // -1: none reported
    };
    // The outcome of a press of the one start/stop button.
    enum class Press {
        ChooseMode,    // no form of the configuration chosen yet
        NoDevices,     // nothing listed
        AlreadyDone,   // the last pass in this form reached every device
        NotPrepared,   // the prepare function refused (it said why)
        Started,       // an upload or a set pass runs
        StoppedUpload, // the running upload was stopped
        StoppedSet,    // the running set was stopped
        Idle,          // a pass that had nothing running left the button
    };
    // Writes the file of a form (0 changed, 1 all) and gives its path;
    // false when nothing can go (the function told the operator why).
    using Prepare = std::function<bool(int mode, std::string* path)>;

    CSeveralDeviceWrite(const CClientModel& model, Order order, QObject* parent = nullptr);
    ~CSeveralDeviceWrite() override;

    // ---- The devices
    // Lists a device of the order's kind once; false (not listed) for an
    // unknown device, one of another kind or one listed already.
    bool Add(int deviceId);
    bool Contains(int deviceId) const;
    // Takes the devices at these indices out (any order).
    void Remove(std::vector<int> indices);
    void Clear();
    int Count() const { return static_cast<int>(m_devices.size()); }
    const Device& At(int index) const { return m_devices.at(static_cast<size_t>(index)); }
    int DoneCount() const;

    // ---- A recorder configuration
    void SetPrepare(Prepare prepare) { m_prepare = std::move(prepare); }
    // The form chosen (0 changed, 1 all; -1 none yet).
    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }
    // Nothing was changed: only the whole configuration can go (mode 1).
    void SetOnlyWhole();
    bool OnlyWhole() const { return m_onlyWhole; }
    // The operator chose other devices: the next press sends again.
    void DevicesChosen();
    // The press of the start/stop button.
    Press Configure();

    // ---- A terminal parameter block
    void SetBlock(const _tagJT808ConfigData& record) { m_record = record; }
    const _tagJT808ConfigData& Block() const { return m_record; }
    // Sends the block to every listed device anew; false (nothing sent)
    // when there is no block.
    bool SendBlock();

    // Stops every session without a state change (the dialog closes).
    void StopAll();
    bool IsUploading() const { return static_cast<bool>(m_hUpload); }
    bool IsSetting() const { return static_cast<bool>(m_hSet); }
    // A recorder pass or upload, or a terminal pass, is under way (the
    // button reads "Stop").
    bool IsRunning() const;
    bool IsUploaded() const { return m_uploaded; }
    bool IsSetPaused() const { return m_setPaused; }
    int UploadCount() const { return m_uploads; }

    // Session callbacks (library threads): post the step to the write.
    static void OnUploadMsgCB(int type, int value, void* user);
    static void OnSetCfgMsgCB(int type, int value, void* user);
    static void OnConfigResultCB(_IDNMngCmdMsg* message, void* user);

signals:
    // A device's state changed (its index in the list).
    void rowChanged(int index);
    // A run started or stopped (the button's text and the others' state).
    void runningChanged(bool running);
    // The upload's percent, the end of the upload, its failure (the
    // session stays until the operator stops it).
    void uploadProgress(int percent);
    void uploaded();
    void uploadFailed(int code);
    // The server refused every set (code 2): the pass ended at once.
    void setRefused(int code);
    // A pass reached its end (DoneCount of Count took the order).
    void passEnded();

protected:
    bool event(QEvent* event) override;

private:
    // What the library posts to the write: the upload's and the set's
    // session steps (type, value) and the 0x8103 replies, each its own type.
    struct UploadSession;
    struct SetSession;
    struct ConfigResult;
    friend class CPostedAccess;
    void OnPosted(CSessionNotice<UploadSession> notice) { OnUploadMsg(notice.type, notice.value); }
    void OnPosted(CSessionNotice<SetSession> notice) { OnSetMsg(notice.type, notice.value); }
    void OnPosted(CCommandReply<ConfigResult> reply) { OnConfigReply(reply.message.get()); }
    Press Proceed();
    void StartUpload();
    void StopSet() { m_hSet.Reset(); }
    void NextRow();
    void PassEnded();
    void OnUploadMsg(int type, int value);
    void OnSetMsg(int type, int value);
    void OnConfigReply(const _IDNMngCmdMsg* message);
    void SetState(int index, State state, int code = 0);
    void ResetRows(bool keepDone);
    void SetRunning(bool running);
    // The terminal pass over the devices (CDeviceRun).
    int RowCount() override { return Count(); }
    int DeviceOfRow(int row) override { return At(row).id; }
    std::string IdnoOf(int deviceId) override;
    int SendToRow(int row, const std::string& idno) override;
    void ShowRowResult(int row, int code) override;
    void RunFinished() override;

    CClientModel m_model;
    Order m_order;
    std::vector<Device> m_devices;
    // A recorder configuration.
    Prepare m_prepare;
    std::string m_path;
    CUploadHandle m_hUpload;
    CSetDevCfgHandle m_hSet;
    uint32_t m_value = static_cast<uint32_t>(-1);
    std::string m_destName;
    int m_row = -1;
    int m_mode = -1;
    int m_lastMode = -1;
    bool m_onlyWhole = false;
    bool m_setPaused = false;
    bool m_uploadPaused = false;
    bool m_uploaded = false;
    bool m_complete[2] = {false, false};
    bool m_running = false;
    int m_uploads = 0;
    // A terminal block.
    _tagJT808ConfigData m_record{};
    CCommandRequestHandle m_request;
    std::unique_ptr<CDeviceRun> m_run;
    CLiveTarget m_live;
};
