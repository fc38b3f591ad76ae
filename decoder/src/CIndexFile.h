// Index files: the data frames of a recording with their times, written by
// CIndexBuilder from a record file and read back by CIndexReader, each on a
// worker thread reporting through an AsfNotifyCallback.
//
// Layout: an 89-byte header in the first 512 bytes ("INDEX_FILE_HEAD_FALG",
// version 1, header length 89, begin and end time, the first record's
// offset 512), then records: "idx0", u64 container milliseconds, the data
// frame (a 12-byte head whose second u16 is L, then L bytes).
#pragma once

#include "common/CBaseThread.h"
#include "decoder/include/Quillan.h"
#include "media/molveno/Molveno.h"

#include <cstdio>
#include <string>
#include <vector>

constexpr char kIndexTag[] = "INDEX_FILE_HEAD_FALG";
constexpr uint32_t kIndexHeaderBytes = 89;
constexpr uint32_t kIndexFirstRecord = 512;
constexpr uint32_t kIndexMaxBody = 2048;

class CIndexBuilder {
public:
    ~CIndexBuilder();
    int Open(const char* recordPath, const char* indexPath);
    void SetCallBack(void* user, AsfNotifyCallback callback);
    int GetTotalSecond() const;
    // 1 while a run's thread is still held (until Stop).
    int Start();
    int Stop();
    // The header as the build writes it.
    std::vector<uint8_t> Header() const;
    // Milliseconds the last run spent in its pauses (every 50th frame).
    uint64_t PauseMs() const { return m_pauseMs; }

private:
    uint32_t Run();
    void Notify(int code, intptr_t value);

    CBaseThread m_thread;
    bool m_held = false;
    std::string m_recordPath, m_indexPath;
    AsfNotifyCallback m_callback = nullptr;
    void* m_user = nullptr;
    ASF_READER m_reader = nullptr;
    _tagContainerInfo m_info{};
    uint64_t m_first = 0;
    FILE* m_file = nullptr;
    uint64_t m_pauseMs = 0;
};

class CIndexReader {
public:
    ~CIndexReader();
    int Open(const char* indexPath);
    void SetCallBack(void* user, AsfNotifyCallback callback);
    void GetFileInfo(ASF_SYSTEMTIME out[2]) const;
    int Start();
    int Stop();

private:
    uint32_t Run();
    void Notify(int code, intptr_t value);

    CBaseThread m_thread;
    bool m_held = false;
    std::string m_path;
    AsfNotifyCallback m_callback = nullptr;
    void* m_user = nullptr;
    FILE* m_file = nullptr;
    uint8_t m_header[kIndexHeaderBytes]{};
    uint64_t m_first = 0;
    uint8_t m_body[kIndexMaxBody];
};
