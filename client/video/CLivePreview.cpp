/*
 * Answers the preview calls by walking the cell windows that are still alive. The list holds
 * guarded pointers, which turn null when a window is deleted, and Windows() leaves those out. Its
 * result is a copy, so closing windows during a walk does not disturb the loop.
 */
#include "client/video/CLivePreview.h"

#include "client/video/CLiveCellWindow.h"

CLivePreview::~CLivePreview()
{
    CloseAll();
}

std::vector<CLiveCellWindow*> CLivePreview::Windows()
{
    std::vector<CLiveCellWindow*> alive;
    for (const QPointer<CLiveCellWindow>& window : m_windows)
        if (window)
            alive.push_back(window);
    return alive;
}

bool CLivePreview::PlayInFreeCell(int deviceId, int channel, bool mainStream)
{
    for (CLiveCellWindow* window : Windows()) {
        if (window->Player().IsPlaying(deviceId, channel, mainStream ? 1 : 0)) {
            window->raise();
            window->activateWindow();
            return true;
        }
    }
    auto* window = new CLiveCellWindow(m_model, m_media, 0, static_cast<int>(Windows().size()));
    // Closing deletes the window later, from the event loop, so the loops that call close() do not
    // lose the window under them.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_windows.push_back(window);
    window->show();
    window->Play(deviceId, channel, mainStream);
    return true;
}

void CLivePreview::StopChannelAll(int deviceId, int channel)
{
    for (CLiveCellWindow* window : Windows())
        if (window->Player().IsPlaying(deviceId, channel, 1) || window->Player().IsPlaying(deviceId, channel, 0))
            window->close();
}

bool CLivePreview::IsChannelPlaying(int deviceId, int channel, int stream)
{
    // Stream 0 is the main stream and becomes flag 1 for the player.
    for (CLiveCellWindow* window : Windows())
        if (window->Player().IsPlaying(deviceId, channel, stream == 0 ? 1 : 0))
            return true;
    return false;
}

void CLivePreview::RevalidateCells()
{
    for (CLiveCellWindow* window : Windows()) {
        if (!window->Player().HasDevice())
            window->close();
        else
            window->Player().RefreshTitle();
    }
}

void CLivePreview::CloseAll()
{
    // Deleted at once, not closed, so each player has stopped when this returns.
    for (CLiveCellWindow* window : Windows())
        delete window;
    m_windows.clear();
}
