// The file player: plays one recorded file (H.264 AVI or record container)
// forward at the play rates, backwards by key frames at rates above 2,
// frame by frame, and from a chosen time. Reading runs up to 10 video
// frames ahead of display.
#pragma once

#include "player/src/CBasePlayer.h"
#include "player/src/CRecFile.h"

#include <memory>

class CPlayerFile : public CBasePlayer {
public:
    static constexpr int kReadAhead = 10;

    CPlayerFile() = default;
    ~CPlayerFile() override;

    // 0 opened; 1 when neither reader takes the path.
    int OpenFile(const char* path);
    int Play();
    int Stop();
    int CloseFile();
    int OneByOne() override;
    int SetPlayTime(int ms) override;
    int GetPlayTime(int* ms) override;
    int GetFileInfo(_tagPlayFileInfo* out);
    int SetEndCallBack(void* user, EndCallBack callback);
    int Close() override { return CloseFile(); }

    CRecFile* Reader() { return m_reader.get(); }

private:
    uint32_t Run();
    void Step();
    void ReadFrames(int n);
    void ReadKeyFrame();
    void FireEnd(int direction);

    std::unique_ptr<CRecFile> m_reader;
    bool m_endOfFile = false; // play lock
    CMutexLock m_endLock;
    EndCallBack m_endCallback = nullptr;
    void* m_endUser = nullptr;
    bool m_endFired = false;
};
