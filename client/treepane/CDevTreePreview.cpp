/*
 * Starts the tree's video in the preview and closes it again. PreviewChannel decides where one
 * channel goes. PreviewAllChannels calls it for every channel of a device and sets m_coverAnswer
 * and m_alreadyPlaying around the loop, so that one question and one message serve the whole
 * action; outside such an action PreviewChannel asks and reports by itself. CloseChannelEverywhere
 * also ends a local recording and the monitor voice.
 */
#include "client/treepane/CDevTreePreview.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/services/CMainServices.h"
#include "client/treepane/IDevTreeSelection.h"

#include <QStringList>

#include <utility>

CDevTreePreview::CDevTreePreview(IDevTreeSelection& tree, QWidget* window, const CClientModel& model,
                                 const CMainServices* services)
    : m_tree(tree), m_window(window), m_model(model), m_services(services)
{
}

// Tries in order the cell that already shows the channel, a free cell, then the selected cell if
// it may be covered. A channel that already plays counts as played and not covered. Either out
// pointer may be null.
void CDevTreePreview::PreviewChannel(int deviceId, int channel, int mainStream, int* played, int* covered)
{
    int playedValue = 1;
    int coveredValue = 0;
    IPreviewPane* preview = m_services->preview;
    int number = 0;
    if (preview->FindCell(deviceId, channel, mainStream != 0, &number)) {
        if (m_alreadyPlaying)
            m_alreadyPlaying->push_back(number);
        else
            ShowMessage(QString::fromStdString(FormatLangText(16047, "This channel already plays in cell %d.", number)),
                        m_window);
    } else if (!preview->PlayInFreeCell(deviceId, channel, mainStream != 0)) {
        // The question setting goes first: while it is on, GetPreVideoCover is not read. With both
        // off, a full page leaves the channel unplayed.
        if (theApp.GetPreVideoCoverTip()) {
            // One question for one action: the channels after the first of
            // a device's channels take its answer.
            bool cover = false;
            // 0 or 1 is an answer already given in this action. A new answer is kept only under
            // kCoverAsking, so a channel played alone asks afresh each time.
            if (m_coverAnswer >= 0) {
                cover = m_coverAnswer != 0;
            } else {
                cover = preview->AskVideoCover();
                if (m_coverAnswer == kCoverAsking)
                    m_coverAnswer = cover ? 1 : 0;
            }
            if (cover) {
                preview->PlayInSelectedCell(deviceId, channel, mainStream != 0);
                coveredValue = 1;
            } else {
                playedValue = 0;
            }
        } else if (theApp.GetPreVideoCover()) {
            preview->PlayInSelectedCell(deviceId, channel, mainStream != 0);
            coveredValue = 1;
        } else {
            playedValue = 0;
        }
    }
    if (played)
        *played = playedValue;
    if (covered)
        *covered = coveredValue;
}

void CDevTreePreview::PreviewAllChannels(CVDvsDevice* device)
{
    if (!device)
        return;
    IPreviewPane* preview = m_services->preview;
    int selected = 0;
    // Covering begins at the first cell, and each covered channel moves the selection on. On a
    // full page, with yes answered once, channels 0, 1 and 2 go to cells 0, 1 and 2.
    preview->SelectCell(selected);
    // The question of a full page is asked once for the whole action.
    const int outer = m_coverAnswer;
    if (outer == kCoverNoAction)
        m_coverAnswer = kCoverAsking;
    // The channels that already play are told of once, after the others
    // have started.
    std::vector<int> playing;
    // Points at a local vector, so the old value must be back before this method returns, or a
    // later PreviewChannel would write to a dead object.
    std::vector<int>* outerPlaying = std::exchange(m_alreadyPlaying, &playing);
    const int deviceId = device->GetId();
    const int channels = device->GetChannelCount();
    for (int c = 0; c < channels; ++c) {
        int played = 0;
        int covered = 0;
        PreviewChannel(deviceId, c, 0, &played, &covered);
        if (covered)
            preview->SelectCell(++selected);
    }
    m_coverAnswer = outer;
    m_alreadyPlaying = outerPlaying;
    if (playing.empty())
        return;
    QStringList cells;
    for (int number : playing)
        cells << QString::number(number);
    // Cells 2, 5 and 7 are told of in one box as "2, 5, 7".
    if (playing.size() == 1)
        ShowMessage(
            QString::fromStdString(FormatLangText(16047, "This channel already plays in cell %d.", playing.front())),
            m_window);
    else
        ShowMessage(QString::fromStdString(FormatLangText(80490, "%s", cells.join(", ").toStdString().c_str())),
                    m_window);
}

void CDevTreePreview::PreviewSelected(int mainStream)
{
    const IDevTreeSelection::ItemKind kind = m_tree.SelectedKind();
    int channel = -1;
    CVDvsDevice* device = m_tree.GetSelectedDevice(&channel);
    if (!device)
        return;
    if (kind == IDevTreeSelection::ItemKind::Device)
        PreviewAllChannels(device);
    else if (kind == IDevTreeSelection::ItemKind::Channel)
        PreviewChannel(device->GetId(), channel, mainStream, nullptr, nullptr);
}

void CDevTreePreview::CloseChannelEverywhere(CVDvsDevice* device, int channel)
{
    if (!device)
        return;
    // A page that does not exist is skipped and the others are still closed.
    for (int page = 0; page < 4; ++page) {
        if (IPreviewPage* view = m_services->preview->GetPage(page))
            view->StopChannel(device->GetId(), channel);
    }
    m_model.records.StopRecord(device->GetId(), channel, 0);
    if (m_services->voice->IsMonitorChannel(device->GetId(), channel))
        m_services->voice->RemoveTarget(VoiceKind::Monitor, device->GetId(), channel);
}
