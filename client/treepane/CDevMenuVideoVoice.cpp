/*
 * Carries out the video and voice commands chosen on a tree item. Handlers that need a target test
 * it themselves, and do nothing when it is not one they take. Video goes to the preview service,
 * voice and snapshots to the pane's owner, which may be null, and local recordings to the model's
 * record list. No handler keeps state of its own between calls; the only static object is the hook
 * that stands in for the file manager.
 */
#include "client/treepane/CDevMenuVideoVoice.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/model/DeviceMenuCommands.h"
#include "client/model/DeviceMenuPlan.h"
#include "client/services/CMainServices.h"
#include "client/services/IDevPaneOwner.h"
#include "client/treepane/CDevTreePreview.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace {

// A function-local static: built at first use, and one hook serves the whole process.
std::function<void(const std::string&)>& ShowFileHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The freedesktop file manager shows the file selected; without one the
// folder opens. No command line is built.
void ShowFileInFileManager(const std::string& file)
{
    const QString path = QString::fromStdString(file);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // interface() can be null, so it is tested before it is asked. A file manager that does not
    // hold the service name at this moment leaves the work to the folder fallback below.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                              service, QStringLiteral("ShowItems"));
        message << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // send waits for no reply: true means the message was queued, not that a window opened.
        if (bus.send(message))
            return;
    }
    // absolutePath drops the file name, so /rec/a/b.mp4 opens /rec/a.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

// An empty function brings the file manager back, since ShowFileOf tests the hook before it calls
// it.
void CDevMenuVideoVoice::SetShowFileHook(std::function<void(const std::string& path)> hook)
{
    ShowFileHook() = std::move(hook);
}

void CDevMenuVideoVoice::ShowFileOf(const std::string& file)
{
    // RecordFile passes on whatever the record list returns; an empty name means there is no file
    // to show.
    if (file.empty())
        return;
    if (ShowFileHook())
        ShowFileHook()(file);
    else
        ShowFileInFileManager(file);
}

void CDevMenuVideoVoice::Play(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && t.channelItem)
        c.preview.PreviewChannel(t.device->GetId(), t.channel, 0, nullptr, nullptr);
    else if (t.device)
        c.preview.PreviewAllChannels(t.device);
}

void CDevMenuVideoVoice::Stop(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && t.channelItem) {
        c.services->preview->StopChannelAll(t.device->GetId(), t.channel);
    } else if (t.device) {
        // Channels count from 0: a device with 4 channels has 0 to 3 stopped.
        for (int channel = 0; channel < t.device->GetChannelCount(); ++channel)
            c.services->preview->StopChannelAll(t.device->GetId(), channel);
    }
}

void CDevMenuVideoVoice::TreePolling(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.groupOrRoot && c.owner && c.owner->IsPreviewVisible()) {
        // The root has no group id and polls with -1.
        if (IPreviewPage* page = c.services->preview->GetCurrentPage())
            page->StartTreePolling(t.group ? t.group->GetId() : -1);
    }
}

void CDevMenuVideoVoice::Talk(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    // The VoIP window is shown for a group or the root too, but talkback starts only with a
    // device.
    if (c.owner) {
        c.owner->ShowVoIP(VoiceKind::Talkback);
        if (t.device)
            c.owner->StartVoice(VoiceKind::Talkback, t.device->GetId(), 3, false, 0);
    }
}

void CDevMenuVideoVoice::StopTalk(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && c.owner)
        c.owner->StopVoice(VoiceKind::Talkback);
}

void CDevMenuVideoVoice::Listen(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && c.owner) {
        c.owner->ShowVoIP(VoiceKind::Monitor);
        // A device item listens on kDeviceVoiceChannel, a channel item on its own number.
        // StopListen and PlanSelectionMenu make the same choice; change the three together, or the
        // stop misses what was started.
        c.owner->StartVoice(VoiceKind::Monitor, t.device->GetId(), 3, false,
                            t.channelItem ? t.channel : devmenu::kDeviceVoiceChannel);
    }
}

void CDevMenuVideoVoice::StopListen(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && c.owner)
        c.owner->StopVoiceOfDevice(VoiceKind::Monitor, t.device->GetId(),
                                   t.channelItem ? t.channel : devmenu::kDeviceVoiceChannel);
}

void CDevMenuVideoVoice::Broadcast(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (!c.owner)
        return;
    c.owner->ShowVoIP(VoiceKind::Broadcast);
    // The third argument has the values OnMenuCommand gives target.kind: 3 device, 2 group, 1
    // root. Group 12 starts with 12, 2, true; the root with 0, 1, true. With nothing selected no
    // voice starts.
    if (t.device)
        c.owner->StartVoice(VoiceKind::Broadcast, t.device->GetId(), 3, false, 0);
    else if (t.group)
        c.owner->StartVoice(VoiceKind::Broadcast, t.group->GetId(), 2, true, 0);
    else if (t.item)
        c.owner->StartVoice(VoiceKind::Broadcast, 0, 1, true, 0);
}

void CDevMenuVideoVoice::StopBroadcast(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (c.owner) {
        c.owner->ShowVoIP(VoiceKind::Broadcast);
        if (t.device)
            c.owner->StopVoiceOfDevice(VoiceKind::Broadcast, t.device->GetId(), 0);
    }
}

void CDevMenuVideoVoice::RecordStart(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (!t.device || !t.channelItem)
        return;
    CVideoRecord& records = c.model.records;
    // The count is taken before the start: with 63 running this one becomes the 64th, with 64 only
    // the message appears.
    if (records.GetCount() < kMaxLocalRecordings)
        records.StartRecord(t.device->GetId(), t.channel, theApp.GetDragMainStream());
    else
        ShowMessage(QString::fromStdString(GetLangText(39704)) + " " + QString::number(kMaxLocalRecordings), c.window);
}

void CDevMenuVideoVoice::RecordStop(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && t.channelItem)
        c.model.records.StopRecord(t.device->GetId(), t.channel, theApp.GetDragMainStream());
}

void CDevMenuVideoVoice::RecordFile(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && t.channelItem)
        ShowFileOf(c.model.records.GetFileName(t.device->GetId(), t.channel, 0));
}

void CDevMenuVideoVoice::PreviewStream(const DevMenuContext& c, const DevMenuTarget&, int id)
{
    c.preview.PreviewSelected(id == devcmd::kPreviewMainStream ? 1 : 0);
}

void CDevMenuVideoVoice::DragStream(const DevMenuContext& c, const DevMenuTarget&, int id)
{
    // Reaches beyond dragging: RecordStart, RecordStop and PlanSelectionMenu's recording check
    // read this setting too. It is stored before SettingsChanged, so the owner finds the new
    // value.
    theApp.SetDragMainStream(id == devcmd::kDragMainStream ? 1 : 0);
    if (c.owner)
        c.owner->SettingsChanged();
}

void CDevMenuVideoVoice::DblClkStream(const DevMenuContext&, const DevMenuTarget&, int id)
{
    theApp.SetDblClkMainStream(id == devcmd::kDblClkMainStream ? 1 : 0);
}

void CDevMenuVideoVoice::Snapshot(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && t.channelItem && c.owner)
        c.owner->CaptureSnapshot(t.device->GetId(), t.channel);
}
