// The device tree's preview commands: a channel, or all of a device's
// channels, played in the current preview page, asking once per action
// whether to replace the selected cell and telling once of the channels
// that already play; a channel closed everywhere it plays, records or is
// listened to.
//
// User-interface thread only, as the tree.
#pragma once

#include "client/model/CClientModel.h"

#include <vector>

class CVDvsDevice;
class IDevTreeSelection;
class QWidget;
struct CMainServices;

class CDevTreePreview {
public:
    // tree: the selection PreviewSelected plays; window: parent of the
    // boxes. services never null, every slot filled.
    CDevTreePreview(IDevTreeSelection& tree, QWidget* window, const CClientModel& model, const CMainServices* services);
    CDevTreePreview(const CDevTreePreview&) = delete;
    CDevTreePreview& operator=(const CDevTreePreview&) = delete;

    // Plays a channel in the current preview page: played and covered tell
    // whether it went to a cell and whether it replaced the selected one.
    void PreviewChannel(int deviceId, int channel, int mainStream, int* played, int* covered);
    void PreviewAllChannels(CVDvsDevice* device);
    void PreviewSelected(int mainStream);
    void CloseChannelEverywhere(CVDvsDevice* device, int channel);

private:
    IDevTreeSelection& m_tree;
    QWidget* m_window;
    CClientModel m_model;
    const CMainServices* m_services;

    // The answer to "replace the selected cell?" within one action that
    // opens several channels: no action runs, asking (no answer yet), or
    // the answer (0 no, 1 yes).
    static constexpr int kCoverNoAction = -2;
    static constexpr int kCoverAsking = -1;
    int m_coverAnswer = kCoverNoAction;
    // Within one action that opens a device's channels: the numbers of the
    // cells its channels already play in, told once at its end (null
    // outside such an action).
    std::vector<int>* m_alreadyPlaying = nullptr;
};
