/*
 * Plays one device channel live and remembers which one it was. Starting passes the traffic
 * warning, closes the previous stream, then opens the new one and writes the choice to a small
 * file for the cell. Stopping ends the decoder but keeps the device and channel, so a restart can
 * reopen them; only forgetting clears them. Loading the file restores the choice without opening a
 * stream.
 */
#include "client/video/CPVLivrane.h"

#include "base/TickClock.h"
#include "client/controls/CWaitCursor.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/video/IPVCell.h"
#include "client/video/ViewCommandIds.h"
#include "client/voice/CVoiceSessions.h"
#include "common/CAutoLock.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QGuiApplication>
#include <QMenu>

#include <cstdio>

CPVLivrane::~CPVLivrane()
{
    StopLive();
}

// Asks the user only when both settings are on and the device is known and over its limit; every
// other case passes without a question. Only an answer of Yes lets an over-limit device play.
bool CPVLivrane::PassFlowWarning(int deviceId)
{
    if (!theUIConfig.UI_DevTreeControl_GetDamageNetflowMaintain || !theUIConfig.UI_Video_DevOverNetFlow_ShowTip)
        return true;
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device || !device->IsNetFlowOverLimit())
        return true;
    return UiMessageBox(nullptr, QString::fromStdString(GetLangText(80092)), MessageButtons::YesNo) == IDYES;
}

int CPVLivrane::Start(int deviceId, int channel, int mainStream)
{
    if (m_opened && deviceId == m_deviceId && channel == m_channel)
        return 1;
    // Asked before anything is stopped, so a refusal leaves the current video and the remembered
    // channel as they were.
    if (!PassFlowWarning(deviceId))
        return 0;
    StopLive();
    SetStream(deviceId, channel, mainStream);
    CWaitCursor wait;
    // The flag and the stream number run opposite ways: mainStream 1 opens stream 0, and
    // mainStream 0 opens stream 1.
    m_opened = Open(deviceId, channel, mainStream ? 0 : 1);
    // Saved even when the open failed, so the chosen channel is still remembered for a later try.
    SaveCellState();
    m_startTick = GetTickCount();
    return m_opened;
}

int CPVLivrane::Restart()
{
    if (!PassFlowWarning(m_deviceId))
        return 0;
    CWaitCursor wait;
    m_opened = Open(m_deviceId, m_channel, StreamOfFlag());
    m_startTick = GetTickCount();
    return m_opened;
}

// Returns 1 only if a stream was open; a repeated call does nothing and returns 0.
int CPVLivrane::StopLive()
{
    if (!m_opened)
        return 0;
    DestroyDecoder();
    m_opened = 0;
    m_soundOn = 0;
    return 1;
}

int CPVLivrane::Stop()
{
    StopLive();
    return 1;
}

// Does not stop a running stream. The state file is overwritten with device 0 and channel 0, not
// deleted.
void CPVLivrane::Forget()
{
    m_deviceId = 0;
    m_channel = 0;
    SaveCellState();
    RefreshTitle();
}

void CPVLivrane::ForgetIfChannel(int deviceId, int channel)
{
    if (deviceId == m_deviceId && channel == m_channel)
        Forget();
}

void CPVLivrane::RefreshTitle()
{
    SetTitleInfo(m_deviceId, m_channel, std::string());
}

int CPVLivrane::HasDevice()
{
    return m_model.devices.FindDevice(m_deviceId) ? 1 : 0;
}

std::string CPVLivrane::GetCellStatePath()
{
    if (!m_cell)
        return {};
    char name[64];
    // Cell indexes count from 0 but file names from 1: page 2, index 0 gives "real_2_1".
    snprintf(name, sizeof(name), "real_%d_%d", m_cell->GetPageNumber(), m_cell->GetCellIndex() + 1);
    m_stateFile = theApp.GetUserDataPath() + "Preview/" + name;
    return m_stateFile;
}

void CPVLivrane::LoadCellState()
{
    if (!m_cell || m_cell->IsEmbeddedPage())
        return;
    FILE* file = fopen(GetCellStatePath().c_str(), "rb");
    if (!file)
        return;
    _tagCellChannel state{};
    const bool whole = fread(&state, 1, sizeof(state), file) == sizeof(state);
    fclose(file);
    // A short file or a device no longer in the list leaves the current choice untouched.
    if (!whole || !m_model.devices.FindDevice(state.deviceId))
        return;
    SetStream(state.deviceId, state.channel, state.mainStream);
}

void CPVLivrane::SaveCellState()
{
    if (!m_cell || m_cell->IsEmbeddedPage())
        return;
    // Written as raw bytes, so the field order and sizes of the struct are the file format.
    const _tagCellChannel state{m_deviceId, m_channel, m_mainStream};
    FILE* file = fopen(GetCellStatePath().c_str(), "wb");
    if (!file)
        return; // a folder that cannot be written is skipped
    fwrite(&state, 1, sizeof(state), file);
    fclose(file);
}

// Either pointer may be null. The result is 1 even when no channel is remembered.
int CPVLivrane::GetChannel(int* deviceId, int* channel)
{
    if (deviceId)
        *deviceId = m_deviceId;
    if (channel)
        *channel = m_channel;
    return 1;
}

void CPVLivrane::AddMenuItems(QMenu* menu, int* position)
{
    if (!m_opened || !menu || !position)
        return;
    if (!m_cell || !m_cell->IsTreePolling())
        InsertMenuItem(menu, position, viewcmd::kCloseCell, 33105); // close the cell's video
    AddSoundMenuItem(menu, position);
    // A broadcast that includes this device offers stop, one running without it offers to join,
    // and with none running there is no entry.
    const CVoiceBroadcast& broadcast = m_media.voice.broadcast;
    if (broadcast.Contains(m_deviceId))
        InsertMenuItem(menu, position, devcmd::kStopBroadcast, 16063);
    else if (broadcast.IsRunning())
        InsertMenuItem(menu, position, devcmd::kBroadcast, 16061);
    const CVoiceTalkback& talk = m_media.voice.talkback;
    CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
    if (talk.IsRunning() && device && talk.IsDevice(device->GetIdno().c_str()))
        InsertMenuItem(menu, position, devcmd::kStopTalk, 16016);
    else
        InsertMenuItem(menu, position, devcmd::kTalk, 16015);
    // Matched by device and channel, so listening to another channel of the same device still
    // offers start here.
    const CVoiceMonitor& monitor = m_media.voice.monitor;
    if (monitor.IsRunning() && monitor.IsChannel(m_deviceId, m_channel))
        InsertMenuItem(menu, position, devcmd::kStopListen, 16067);
    else
        InsertMenuItem(menu, position, devcmd::kListen, 16066);
    // Asked for the stream being shown: a recording of stream 0 does not turn the entry to stop
    // while stream 1 plays.
    const bool recording = m_model.records.IsRecording(m_deviceId, m_channel, StreamOfFlag());
    if (recording)
        InsertMenuItem(menu, position, devcmd::kRecordStop, 16069);
    else
        InsertMenuItem(menu, position, devcmd::kRecordStart, 16068);
    InsertMenuSeparator(menu, position);
    InsertMenuItem(menu, position, devcmd::kSnapshot, 16045); // snapshot
    InsertMenuSeparator(menu, position);
}

// Begins the play time anew without touching the stream.
void CPVLivrane::ResetStartTick()
{
    m_startTick = GetTickCount();
}
