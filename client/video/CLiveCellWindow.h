// A window of one live video cell: the title, the video window the
// decoder draws into, and the live player. Until the split view of the
// preview pane exists, a double click on a channel of the device tree
// opens one of these (CLivePreview).
//
// A failed stream stops the player and leaves its reason in the empty
// cell. The context menu carries the live player's items: close, sound,
// local recording, snapshot.
//
// User-interface thread.
#pragma once

#include "client/video/CLiveVideoWnd.h"
#include "client/video/CPVLivrane.h"
#include "client/video/IPVCell.h"

#include <QWidget>

class QLabel;

class CLiveCellWindow : public QWidget, public IPVCell {
public:
    // model and media: kept, not owned; they outlive the window.
    CLiveCellWindow(const CClientModel& model, const CLiveMedia& media, int pageNumber, int cellIndex,
                    QWidget* parent = nullptr);
    ~CLiveCellWindow() override;

    // Starts the channel; the result of CPVLivrane::Start.
    int Play(int deviceId, int channel, bool mainStream);
    CPVLivrane& Player() { return m_player; }
    CLiveVideoWnd* VideoWnd() const { return m_video; }
    // Runs a menu command of the player's items (ids as the menu has them).
    void RunCommand(int id);
    // Writes a snapshot into the per-login "Snapshot" folder; the path, or
    // "" when it failed.
    std::string TakeSnapshot();

    // IPVCell
    QWidget* GetVideoWindow() override;
    void SetVideoText(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    void SetTitleTip(const std::string& tip) override;
    CPlayerPostTarget GetPostTarget() override { return this; }
    int GetPageNumber() const override { return m_page; }
    int GetCellIndex() const override { return m_cell; }

protected:
    bool event(QEvent* event) override;

private:
    // The player's posts (PlayerPosts.h).
    friend class CPostedAccess;
    void OnPosted(PlayerStreamFailed post);
    void OnPosted(PlayerStatusText post) { m_player.OnCellPost(post); }
    void OnPosted(PlayerTitle post) { m_player.OnCellPost(post); }
    void OnPosted(PlayerAttachWindow post) { m_player.OnCellPost(post); }
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CClientModel m_model;
    CLiveMedia m_media;
    int m_page, m_cell;
    QLabel* m_title;
    CLiveVideoWnd* m_video;
    CPVLivrane m_player;
};
