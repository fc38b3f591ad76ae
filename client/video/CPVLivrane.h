// The live player of a video cell: shows one chosen channel live and
// remembers it in the cell state file, so the cell can reopen it after a
// restart; warns before opening a device over its data-flow limit; and
// supplies the cell's menu items for a live channel.
//
// The cell state file "real_<page>_<cell index + 1>" (no extension) in the
// folder "Preview" of the per-login data folder holds 12 bytes, three
// little-endian 32-bit integers: device id, channel, main-stream flag (1
// main, 0 sub). Cells of the alarm video window's page keep none.
//
// User-interface thread, like CPVPlay's non-frame calls.
#pragma once

#include "client/video/CPVPlay.h"

#include <string>

#pragma pack(push, 1)
struct _tagCellChannel {
    int32_t deviceId;
    int32_t channel;
    int32_t mainStream;
};
#pragma pack(pop)
static_assert(sizeof(_tagCellChannel) == 12);

class CPVLivrane : public CPVPlay {
public:
    CPVLivrane(const CClientModel& model, const CLiveMedia& media) : CPVPlay(model, media) {}
    ~CPVLivrane() override;

    // 1 when the channel plays (or already played); 0 when the device is
    // unknown or the operator declined the data-flow warning.
    int Start(int deviceId, int channel, int mainStream);
    int Restart();
    int StopLive();
    int Stop() override;
    void Forget();
    void ForgetIfChannel(int deviceId, int channel);
    void RefreshTitle();
    int HasDevice();
    void LoadCellState();
    void SaveCellState();
    std::string GetCellStatePath();

    int GetChannel(int* deviceId, int* channel) override;
    void AddMenuItems(QMenu* menu, int* position) override;

    int IsOpened() const { return m_opened; }
    DWORD GetStartTick() const { return m_startTick; }
    void ResetStartTick();

private:
    // False when the warning was shown and not answered yes.
    bool PassFlowWarning(int deviceId);

    int m_opened = 0;
    std::string m_stateFile;
    DWORD m_startTick = 0;
};
