// The preview pane until the split view exists: every channel the device
// tree plays opens a window of one live cell (CLiveCellWindow); a channel
// that already plays raises its window. The windows close with the main
// window.
//
// User-interface thread.
#pragma once

#include "client/model/CClientModel.h"
#include "client/services/IPreviewPane.h"
#include "client/video/CLiveMedia.h"

#include <QPointer>

#include <vector>

class CLiveCellWindow;

class CLivePreview : public IPreviewPane {
public:
    // model and media: kept, not owned; they outlive the windows.
    CLivePreview(const CClientModel& model, const CLiveMedia& media) : m_model(model), m_media(media) {}
    ~CLivePreview() override;

    IPreviewPage* GetPage(int) override { return nullptr; }
    std::string GetSelectedCellTitle() override { return {}; }
    void UpdateSplitButtonsAll() override {}
    void SetDeviceCellTitle(CVDvsDevice*, const std::string&) override {}
    void RevalidateCells() override;
    bool PlayInFreeCell(int deviceId, int channel, bool mainStream) override;
    void StopChannelAll(int deviceId, int channel) override;
    bool IsChannelPlaying(int deviceId, int channel, int stream) override;

    // Closes every cell window.
    void CloseAll();
    std::vector<CLiveCellWindow*> Windows();

private:
    CClientModel m_model;
    CLiveMedia m_media;
    std::vector<QPointer<CLiveCellWindow>> m_windows;
};
