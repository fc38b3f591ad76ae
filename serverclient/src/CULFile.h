// Uploads through a data server: files (a firmware image, a parameter file
// or a user-defined file) in pieces of 4096 bytes with progress, the order
// to a device to upgrade from an uploaded image, and a device
// configuration set. The last two send no data: the End frame follows the
// open at once and the server answers with Progress and ResultCode frames.
//
// Messages: (3, percent) after each piece or Progress frame, (2, 0) done,
// (1, code) on failure.
#pragma once

#include "serverclient/src/CIDataSend.h"

#include <cstdio>
#include <string>

// Checks a firmware image and fills info: the size always, the name (from
// its 20-byte header field) and the kind code (by file name) only when the
// image is valid. 0 valid, 1 not.
int CheckUpgradeFile(const char* path, _IDNUpgradeFileInfo* info);
// The size of a file in bytes, cut to 32 bits as the upload block holds it;
// 0 when it cannot be read.
uint32_t UploadFileSize(const std::string& path);

class CULFile : public CIDataSend {
public:
    CULFile(const std::string& path, const UploadBlock& block);
    ~CULFile() override;
    // 1 when the file is already open or cannot be opened; else opens it,
    // starts the session and returns 0.
    int StartUpload();
    // 1 when no file is open; else stops the session, closes the file, 0.
    int StopUpload();
    // The u32 of the data-server record and the destination file name of
    // the upload result (name: at least 260 bytes).
    int GetDestFileName(uint32_t* value, char* name) const;

protected:
    bool SeekTo(uint32_t offset) override;
    bool ReadNextPiece(uint8_t* buffer, size_t* length, uint32_t* value, uint32_t* offset) override;
    void OnServerFrame(uint8_t type, const uint8_t* body, size_t length) override;

private:
    std::string m_path;
    FILE* m_file = nullptr;
    uint64_t m_sizeBytes = 1; // at least 1, for progress
    uint8_t m_result[kUploadResultBytes] = {};
};

// The device upgrade order (kind 2) and the configuration set (kind 4).
class CISetDevCfg : public CIDataSend {
public:
    explicit CISetDevCfg(const UploadBlock& block);
    ~CISetDevCfg() override;

protected:
    void OnServerFrame(uint8_t type, const uint8_t* body, size_t length) override;
};
using CULUpgradeDevice = CISetDevCfg;
using CULDevUpgradeFile = CULFile;
using CULDevParamFile = CULFile;

// Upload blocks of each open export.
UploadBlock MakeUpgradeFileBlock(const _IDNUpgradeFileInfo& info);
UploadBlock MakeParamFileBlock(uint32_t fileSize);
UploadBlock MakeUpgradeOrderBlock(const char* idNo, const _IDNUpgradeFileInfo& info, int value, const char* text1,
                                  const char* text2);
UploadBlock MakeSetConfigBlock(const char* idNo, int value, const char* text);
