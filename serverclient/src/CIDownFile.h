// Download of one recording file from a data server into a local file,
// with resume: every (re)open asks for the data from the local file's size
// on, and each piece is written at the file offset its frame carries.
//
// Messages: (4, bytes written so far) after each piece, (3, 0) at the end,
// (1, code) on failure; (1, 53) when a piece cannot be written or lies
// beyond the size the file entry announced.
#pragma once

#include "serverclient/src/CIDataRecv.h"

#include <string>

class CIDownFile : public CIDataRecv {
public:
    // mode 2 by default; with another mode the entry's search kind decides
    // whether the device (kind 3) or the server (kind 6) sends the file.
    explicit CIDownFile(int mode = 2);
    ~CIDownFile() override;

    // 1 while running or when the local file cannot be opened; else 0.
    int StartDownload(const _IDNRecFileInfo* entry, const char* localPath);
    // Stops the session and closes the local file, deleting it when empty.
    int StopDownload();

protected:
    void BeforeReconnect() override;
    void OnDataFrame(const uint8_t* subHeader, const uint8_t* data, size_t length) override;

private:
    uint64_t LocalSize() const;
    void CloseLocalFile();

    int m_mode;
    std::string m_path;           // at most 259 bytes
    int m_fd = -1;                // the local file; written by Start and Stop only
    uint64_t m_expectedBytes = 0; // size the entry announced; 0 unknown
};
