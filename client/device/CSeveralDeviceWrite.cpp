/*
 * Writes one setting to a list of devices, in one of two orders. For recorders, a file is uploaded
 * once and its name on the server is then handed to one device at a time: Configure and Proceed
 * lead to StartUpload, its success to NextRow, and each OnSetMsg result to the next row until
 * PassEnded. For terminals, SendBlock starts m_run, which uses this object as its host and sends
 * the same parameter block row by row. The library's callbacks only post their messages; event()
 * delivers them to the handlers, which change the rows and handles.
 */
#include "client/device/CSeveralDeviceWrite.h"

#include "client/device/CDeviceRun.h"
#include "client/device/DeviceSessions.h"
#include "client/device/DeviceTypes.h"
#include "client/device/JT808Command.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"

#include <algorithm>
#include <cstring>

namespace {

// A terminal row whose device is no JT/T 808 terminal (never sent).
constexpr int kWrongKindCode = -1;
// The code of a set session that could not be opened or started.
constexpr int kCodeNotStarted = 2;

} // namespace

CSeveralDeviceWrite::CSeveralDeviceWrite(const CClientModel& model, Order order, QObject* parent)
    : QObject(parent), m_model(model), m_order(order), m_live(this)
{
    m_record.messageId = jt808::kSetParams;
    m_run = std::make_unique<CDeviceRun>(*static_cast<IDeviceRunHost*>(this));
}

CSeveralDeviceWrite::~CSeveralDeviceWrite()
{
    // No message reaches the write from here on.
    m_live.Release();
    StopAll();
}

// ---- The devices ---------------------------------------------------------------------------

bool CSeveralDeviceWrite::Add(int deviceId)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    const DeviceKind kind = m_order == Order::RecorderConfig ? DeviceKind::Recorder : DeviceKind::Terminal;
    // The order fixes the kind of device the list takes. An unknown device, one of the other kind
    // or one already listed changes nothing.
    if (!device || !IsOfKind(*device, kind) || Contains(deviceId))
        return false;
    Device added;
    added.id = deviceId;
    m_devices.push_back(added);
    return true;
}

bool CSeveralDeviceWrite::Contains(int deviceId) const
{
    return std::any_of(m_devices.begin(), m_devices.end(), [&](const Device& d) { return d.id == deviceId; });
}

// Indices may come unsorted, doubled or out of range. Erasing from the highest down keeps the
// lower ones valid: {3, 1, 3} in a list of five becomes {1, 3}, then row 3 goes before row 1.
void CSeveralDeviceWrite::Remove(std::vector<int> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    bool removed = false;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        if (*it < 0 || *it >= Count())
            continue;
        m_devices.erase(m_devices.begin() + *it);
        removed = true;
    }
    if (!removed || m_mode < 0)
        return;
    // The remaining devices are done when the last pass had this form and
    // only the whole configuration can go; changed parameters always go
    // again.
    m_complete[0] = m_complete[1] = m_lastMode == m_mode && m_onlyWhole;
}

void CSeveralDeviceWrite::Clear()
{
    m_devices.clear();
    m_complete[0] = m_complete[1] = false;
}

int CSeveralDeviceWrite::DoneCount() const
{
    return static_cast<int>(
        std::count_if(m_devices.begin(), m_devices.end(), [](const Device& d) { return d.state == State::Done; }));
}

// Each change of a row's state goes through here, so that progress fits the state and rowChanged
// is emitted. Paused, Skipped and Refused leave the progress as it was.
void CSeveralDeviceWrite::SetState(int index, State state, int code)
{
    if (index < 0 || index >= Count())
        return;
    Device& device = m_devices[static_cast<size_t>(index)];
    device.state = state;
    device.code = code;
    if (state == State::Done)
        device.progress = 100;
    else if (state == State::Failed || state == State::Waiting || state == State::Setting)
        device.progress = -1; // a failed row never keeps a progress that reads as done
    emit rowChanged(index);
}

void CSeveralDeviceWrite::ResetRows(bool keepDone)
{
    for (int index = 0; index < Count(); ++index)
        if (!keepDone || At(index).state != State::Done)
            SetState(index, State::Waiting);
}

void CSeveralDeviceWrite::SetRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

// The terminal order keeps its running state in m_run; m_running serves the recorder order only.
bool CSeveralDeviceWrite::IsRunning() const
{
    return m_order == Order::TerminalParams ? m_run->IsRunning() : m_running;
}

// ---- A recorder configuration --------------------------------------------------------------

void CSeveralDeviceWrite::SetOnlyWhole()
{
    // m_mode is also the index into m_complete, so it must be 0 or 1 once chosen; a negative value
    // means that no form is chosen yet.
    m_onlyWhole = true;
    m_mode = 1;
}

void CSeveralDeviceWrite::DevicesChosen()
{
    if (!m_onlyWhole)
        m_complete[0] = m_complete[1] = false;
}

// One button starts, stops and resumes, and the open handle tells which: a set session first, then
// an upload session, otherwise a start. A failed upload can leave its session open, so the next
// press closes it and the one after uploads again.
CSeveralDeviceWrite::Press CSeveralDeviceWrite::Configure()
{
    if (m_mode < 0)
        return Press::ChooseMode;
    if (m_devices.empty())
        return Press::NoDevices;
    if (m_hSet) {
        StopSet();
        SetRunning(false);
        // The uploaded file stays usable, so the next press goes through the rows again without a
        // new upload. In a first pass stopped at row 2 of five, all five rows return to Waiting
        // and row 0 is set first.
        m_setPaused = true;
        SetState(m_row, State::Paused, 0);
        return Press::StoppedSet;
    }
    if (m_hUpload) {
        m_hUpload.Reset();
        SetRunning(false);
        m_uploadPaused = true;
        return Press::StoppedUpload;
    }
    if (!m_complete[m_mode] && m_lastMode != m_mode) {
        // A form not sent yet: every device gets it.
        ResetRows(false);
        return Proceed();
    }
    if (m_lastMode == m_mode)
        ResetRows(true);
    // The same upload again to the devices not done.
    m_row = -1;
    // Running must be set before NextRow: when no row can be started, NextRow ends the pass before
    // it returns, and setting it afterwards would leave the write running for good.
    SetRunning(true);
    NextRow();
    return Press::Started;
}

// The paused cases come first because they need no new file: a stopped set goes on with the name
// already received, a stopped upload sends m_path again without asking m_prepare.
CSeveralDeviceWrite::Press CSeveralDeviceWrite::Proceed()
{
    if (m_setPaused) {
        m_row = -1;
        SetRunning(true);
        NextRow();
        return Press::Started;
    }
    if (m_uploadPaused) {
        SetRunning(true);
        StartUpload();
        return Press::Started;
    }
    if (m_running) {
        // A pass whose upload never started: the button is free again.
        SetRunning(false);
        return Press::Idle;
    }
    if (m_complete[m_mode])
        return Press::AlreadyDone;
    std::string path;
    if (!m_prepare || !m_prepare(m_mode, &path))
        return Press::NotPrepared;
    m_path = path;
    SetRunning(true);
    StartUpload();
    return Press::Started;
}

void CSeveralDeviceWrite::StartUpload()
{
    m_hUpload.Reset();
    ++m_uploads;
    VADERID_ULOpenDevParamFile(m_hUpload.Receive(), m_path.c_str());
    // A failed start takes the same way as a failure reported by the library, but at once and not
    // through a posted message.
    if (!devsession::StartUpload(m_hUpload.Get(), m_live.User(), &CSeveralDeviceWrite::OnUploadMsgCB))
        OnUploadMsg(1, kCodeNotStarted);
}

void CSeveralDeviceWrite::OnUploadMsg(int type, int value)
{
    // A message posted before the handle was closed can still arrive and is dropped. The failed
    // start is let through because it may have no handle.
    if (!m_hUpload && !(type == 1 && value == kCodeNotStarted))
        return;
    if (type == 1) {
        // The session stays until the operator stops it.
        emit uploadFailed(value);
    } else if (type == 2) {
        char name[264] = {};
        // The name and m_value must be read while the session is open; every set session of the
        // pass needs both. The limit of 260 keeps the copy within the buffer even if the name has
        // no end mark.
        VADERID_ULGetDestFileName(m_hUpload.Get(), &m_value, name);
        m_destName.assign(name, strnlen(name, 260));
        m_hUpload.Reset();
        m_uploaded = true;
        m_uploadPaused = false;
        emit uploaded();
        m_row = -1;
        NextRow();
    } else if (type == 3) {
        emit uploadProgress(value);
    }
}

// Goes on from m_row, so a caller that wants the first row sets it to -1. It starts at most one
// session and returns; OnSetMsg calls it again. With a Done row, a position-only row and a
// recorder, it passes row 0, marks row 1 Skipped and starts row 2.
void CSeveralDeviceWrite::NextRow()
{
    StopSet();
    for (++m_row; m_row < Count(); ++m_row) {
        if (At(m_row).state == State::Done)
            continue;
        CVDvsDevice* device = m_model.devices.FindDevice(At(m_row).id);
        // A device that only reports positions takes no recorder
        // configuration; an offline one is tried, and the server's answer
        // shows in its row.
        if (!device || device->IsPositionOnly()) {
            SetState(m_row, State::Skipped);
            continue;
        }
        // A terminal that got into the list anyway is refused, never set.
        if (!IsOfKind(*device, DeviceKind::Recorder)) {
            SetState(m_row, State::Refused);
            continue;
        }
        SetState(m_row, State::Setting);
        if (!devsession::StartSet(m_hSet.Receive(), device->GetIdno().c_str(), static_cast<int>(m_value),
                                  m_destName.c_str(), m_live.User(), &CSeveralDeviceWrite::OnSetCfgMsgCB)) {
            StopSet();
            SetState(m_row, State::Failed, kCodeNotStarted);
            continue;
        }
        return;
    }
    PassEnded();
}

void CSeveralDeviceWrite::PassEnded()
{
    StopSet();
    m_lastMode = m_mode;
    // Complete means that the pass reached the end of the list, not that every device took the
    // file. Failed rows are tried again on the next press, since m_lastMode now equals m_mode and
    // only Done rows are kept.
    m_complete[m_mode] = true;
    m_setPaused = false;
    SetRunning(false);
    emit passEnded();
}

void CSeveralDeviceWrite::OnSetMsg(int type, int value)
{
    if (!m_hSet)
        return;
    if (type == 1) {
        StopSet();
        // PassEnded is not called here, so this pass does not mark the form as complete.
        if (value == 2) {
            // The server refuses every set: the pass stops, the write idles.
            SetRunning(false);
            emit setRefused(value);
            return;
        }
        SetState(m_row, State::Failed, value);
        NextRow();
    } else if (type == 2) {
        SetState(m_row, State::Done);
        NextRow();
    } else if (type == 3 && m_row >= 0 && m_row < Count()) {
        // Written directly, since SetState with Setting would put the progress back to -1.
        m_devices[static_cast<size_t>(m_row)].progress = value;
        emit rowChanged(m_row);
    }
}

void CSeveralDeviceWrite::StopAll()
{
    m_hUpload.Reset();
    StopSet();
    m_run->Stop();
    m_request.Reset();
}

// ---- A terminal parameter block ------------------------------------------------------------

bool CSeveralDeviceWrite::SendBlock()
{
    // An empty block is refused before any row is touched. Otherwise Done rows are reset too, so
    // the block goes to the whole list.
    if (m_record.bodyLength == 0)
        return false;
    ResetRows(false);
    m_run->Start();
    return true;
}

std::string CSeveralDeviceWrite::IdnoOf(int deviceId)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    return device ? device->GetIdno() : std::string();
}

int CSeveralDeviceWrite::SendToRow(int row, const std::string& idno)
{
    // A device of another kind never gets a terminal block.
    CVDvsDevice* device = m_model.devices.FindDevice(DeviceOfRow(row));
    if (!device || !IsOfKind(*device, DeviceKind::Terminal))
        return kWrongKindCode;
    m_request.Reset();
    SetState(row, State::Setting);
    // The library gets a copy through a non-const pointer, so nothing it writes there can reach
    // the block for the next row.
    _tagJT808ConfigData record = m_record;
    return VADERID_MCConfigData_808(idno.c_str(), &record, m_live.User(), &CSeveralDeviceWrite::OnConfigResultCB,
                                    m_request.Receive());
}

void CSeveralDeviceWrite::ShowRowResult(int row, int code)
{
    if (code == 0)
        SetState(row, State::Done);
    else if (code == kWrongKindCode)
        SetState(row, State::Refused);
    else
        SetState(row, State::Failed, code);
}

void CSeveralDeviceWrite::RunFinished()
{
    emit passEnded();
}

void CSeveralDeviceWrite::OnConfigReply(const _IDNMngCmdMsg* message)
{
    const CommandReply reply = ReadCommandReply(message);
    // The finished request is closed before the run hears of the reply; closing it afterwards
    // would end a request that the run had sent from within OnReply.
    m_request.Reset();
    m_run->OnReply(reply.code);
}

// ---- The library's messages ----------------------------------------------------------------

void CSeveralDeviceWrite::OnUploadMsgCB(int type, int value, void* user)
{
    // UploadSession and SetSession carry the same two numbers, and the separate types keep an
    // upload message from being taken for a set message.
    PostNoticeTo<CSeveralDeviceWrite, UploadSession>(type, value, user);
}

void CSeveralDeviceWrite::OnSetCfgMsgCB(int type, int value, void* user)
{
    PostNoticeTo<CSeveralDeviceWrite, SetSession>(type, value, user);
}

void CSeveralDeviceWrite::OnConfigResultCB(_IDNMngCmdMsg* message, void* user)
{
    PostReplyTo<CSeveralDeviceWrite, ConfigResult>(message, user);
}

bool CSeveralDeviceWrite::event(QEvent* event)
{
    return DeliverPosted(event) || QObject::event(event);
}
