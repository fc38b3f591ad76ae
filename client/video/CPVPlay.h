// The player behind one video cell: one decoder of the decoder front end
// drawing into the cell's video window, joined as a consumer to one live
// stream of the registry, with the status text over the picture or in the
// empty cell, the sound and the snapshot of the cell.
//
// States: stopped (no decoder) or playing (a decoder, joined to one
// stream); Open moves to playing, DestroyDecoder back. At most one stream
// is joined at a time, and the player leaves exactly the stream it joined.
//
// Threads and locks: OnData runs on the live-media library's thread under
// the stream's consumer lock and takes the decoder lock (stream, then
// decoder); every other decoder call takes the decoder lock on the
// user-interface or a polling thread. The decoder lock is never held while
// the player joins or leaves a stream. OnDraw runs on the decoder's
// thread and reads the status text under the text lock. Anything for the
// cell's windows from another thread is posted to the cell.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/model/CVideoRecord.h"
#include "client/video/CLiveMedia.h"
#include "client/video/CPVDataProc.h"
#include "client/video/PlayerPosts.h"
#include "common/CAutoLock.h"
#include "common/CMutexLock.h"

#include <QObject>

#include <atomic>
#include <string>

class IPVCell;
class QAction;
class QMenu;
class QPainter;

class CPVPlay : public CPVDataProc {
public:
    // The frame tag that ends the wait for a key frame, exactly.
    static constexpr uint32_t FRAME_TAG_VIDEO_I = 0x63643000;
    static constexpr int kInputBufferBytes = 2097152;

    // model and media: kept, not owned; they outlive the player.
    CPVPlay(const CClientModel& model, const CLiveMedia& media) : m_model(model), m_media(media) {}
    ~CPVPlay() override;
    CPVPlay(const CPVPlay&) = delete;
    CPVPlay& operator=(const CPVPlay&) = delete;

    void SetCell(IPVCell* cell) { m_cell = cell; }
    IPVCell* GetCell() const { return m_cell; }

    // The stream's consumer interface.
    void OnStatus(int status) override { OnStreamStatus(status); }
    void OnData(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh) override;

    virtual int Stop() { return 1; }
    virtual void SoundOn(int volume);
    virtual void SoundOff();
    virtual void SetVolume(int volume);
    virtual void AddMenuItems(QMenu* menu, int* position) { (void)menu, (void)position; }
    virtual int GetChannel(int* deviceId, int* channel)
    {
        (void)deviceId, (void)channel;
        return 0;
    }
    virtual void OnDraw(QPainter* hdc, int width, int height);
    // Writes the current picture as a BMP file (UTF-8 name). 1 on success.
    int Capture(const std::string& fileName);

    // 0 for a device the model does not hold; else 1 (joined, or already
    // playing). The caller sets device, channel and main stream first.
    int Open(int deviceId, int channel, int stream);
    void DestroyDecoder();
    void ApplyPlayMode();
    void ApplyDelay();
    void UpdateWindowSize();
    void Refresh();
    void GetBitRate(int* kbps);
    int IsPlaying(int deviceId, int channel, int mainStream);
    void SetStatusText(const std::string& text);
    std::string GetStatusText();
    void SetTitleText(const std::string& text);
    void SetTitleInfo(int deviceId, int channel, const std::string& groupName);
    // The title and tip SetTitleInfo gives the cell.
    void MakeTitleInfo(int deviceId, int channel, const std::string& groupName, std::string* title,
                       std::string* tip) const;
    void AddSoundMenuItem(QMenu* menu, int* position);
    void AddDisplayModeMenu(QMenu* menu, int* position);

    // The cell hands back what the player posted to it (PlayerPosts.h);
    // true when it was this player's.
    bool OnCellPost(const PlayerStatusText& post);
    bool OnCellPost(const PlayerTitle& post);
    bool OnCellPost(const PlayerAttachWindow& post);

    bool HasDecoder();
    // The decoder's handle, for its counters (benchmarks); null when none.
    void* DecoderHandleForStats()
    {
        CAutoLock lock(&m_decoderLock);
        return m_decoder;
    }
    bool IsSoundOn() const { return m_soundOn != 0; }
    bool IsPictureDrawn() const { return m_pictureDrawn != 0; }
    int GetDeviceId() const { return m_deviceId; }
    int GetChannelNo() const { return m_channel; }
    int IsMainStream() const { return m_mainStream; }
    void SetStream(int deviceId, int channel, int mainStream);

    // Where a player tells that its device's video state changed (the
    // device tree pane); a null target stops it.
    using CDevTreeTarget = CPostTarget<DeviceVideoState>;
    static void SetDeviceTreeTarget(CDevTreeTarget pane);

    // stdcall in the original; the decoder's draw callback.
    static void DrawCallback(void* hdc, int width, int height, uint32_t, uint32_t, uint32_t, uint32_t, void* user);

protected:
    // Inserts a menu item (object name and data: id) or a separator at
    // *position and moves *position past it.
    static QAction* InsertMenuItem(QMenu* menu, int* position, int id, int textId, bool checked = false);
    static void InsertMenuSeparator(QMenu* menu, int* position);
    void CreateDecoder();
    void OnStreamStatus(int status);
    int StreamOfFlag() const { return m_mainStream ? 0 : 1; }
    void PostDeviceVideoState();

    CClientModel m_model;
    CLiveMedia m_media;
    IPVCell* m_cell = nullptr;
    int m_soundOn = 0;
    CMutexLock m_decoderLock; // guards m_decoder and every call on it, and m_waitKeyFrame
    void* m_decoder = nullptr;
    std::atomic<int> m_pictureDrawn{0}; // written on the decoder's thread
    std::atomic<int> m_pictureWidth{0}, m_pictureHeight{0};
    CMutexLock m_textLock; // guards m_statusText
    std::string m_statusText;
    int m_deviceId = 0, m_channel = 0;
    int m_mainStream = 0;
    int m_waitKeyFrame = 0;
    // The stream this player joined (left by DestroyDecoder); valid while
    // m_decoder exists.
    int m_joinedDevice = 0, m_joinedChannel = 0, m_joinedStream = 0;

private:
    void ShowTextInCell(const std::string& text);
};
