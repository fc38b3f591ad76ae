// The data-server exchanges: addressing (UDP to the login server, main
// type 3), the open requests of receive and send connections (TCP to the
// data server) and the frames that flow once a connection is open. Both the
// client library and the simulator build and read them here.
//
// Blocks are plain byte arrays with the field offsets below; every integer
// is little-endian, every text NUL-padded. Pure functions, no state.
#pragma once

#include "protocol/PacketHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum DataServerCommand : uint16_t {
    kDataAddressing = 1,  // reply 2: the data-server record
    kDataOpenReceive = 5, // reply 6: the header alone
    kDataOpenSend = 7,    // reply 8: u32 resume offset at 52
};

constexpr uint32_t kDirectionReceive = 2;
constexpr uint32_t kDirectionSend = 3;

constexpr size_t kDownloadBlockBytes = 392;
constexpr size_t kUploadBlockBytes = 340;
constexpr size_t kAddressingBodyBytes = 396;
constexpr size_t kDataServerRecordBytes = 204;
constexpr size_t kOpenReceiveBytes = 444;
constexpr size_t kOpenSendBytes = 392;
constexpr size_t kOpenSendReplyBytes = 56;

// Kinds of the download block.
enum DownloadKind : uint32_t {
    kDownloadSearch = 2,
    kDownloadFileByDevice = 3,
    kDownloadConfig = 4,
    kDownloadFileByServer = 6,
    kDownloadPlayback = 7,
};

// Kinds of the upload block.
enum UploadKind : uint32_t {
    kUploadImage = 1,
    kUploadUpgradeOrder = 2,
    kUploadParamFile = 3,
    kUploadSetConfig = 4,
};

// Data frame sub-header kinds of data-server sessions.
constexpr uint32_t kDataKindFileEntry = 1;
constexpr uint32_t kDataKindFile = 2;
constexpr uint32_t kDataKindConfig = 16;

using DownloadBlock = std::array<uint8_t, kDownloadBlockBytes>;
using UploadBlock = std::array<uint8_t, kUploadBlockBytes>;
using DataServerRecord = std::array<uint8_t, kDataServerRecordBytes>;

// Fields of a file-download block (kinds 3 and 6), as a file entry of a
// search gives them.
struct FileDownloadFields {
    std::string path;   // at most 255 bytes
    uint32_t begin = 0; // second of the day
    uint32_t end = 0;
    std::string idNo; // of the entry, at most 31 bytes
    uint32_t channel = 0;
    uint32_t fileSize = 0;
    uint32_t recordType = 0;
    uint32_t searchKind = 0;
    std::string text; // at most 31 bytes
    uint32_t resumeOffset = 0;
};

struct SearchFields {
    uint32_t channel = 0;
    uint32_t year = 0, month = 0, day = 0;
    int32_t fileTypeCode = 0;
    uint32_t begin = 0, end = 0; // seconds of the day
};

struct PlaybackFields {
    uint32_t year = 0, month = 0, day = 0;
    uint32_t begin = 0, end = 0;
    std::string idNo;
    uint32_t channel = 0;
    uint32_t fourth = 0;
};

DownloadBlock MakeSearchBlock(const std::string& idNo, const SearchFields& f);
DownloadBlock MakeFileDownloadBlock(uint32_t kind, const std::string& idNo, const FileDownloadFields& f);
DownloadBlock MakeConfigBlock(const std::string& idNo);
DownloadBlock MakePlaybackBlock(const std::string& idNo, const PlaybackFields& f);
void SetResumeOffset(DownloadBlock* block, uint32_t offset); // at 384

uint32_t BlockKind(const uint8_t* block);
std::string BlockIdNo(const uint8_t* block);
SearchFields ReadSearchBlock(const DownloadBlock& block);
FileDownloadFields ReadFileDownloadBlock(const DownloadBlock& block);
PlaybackFields ReadPlaybackBlock(const DownloadBlock& block);

// Upload block: kind, id-no at 4, u32 value at 36, 260 bytes of text at
// 40, 40 bytes of upgrade information at 300. Texts are cut to the limits
// the caller gives.
UploadBlock MakeUploadBlock(uint32_t kind);
void PutUploadIdNo(UploadBlock* block, const std::string& idNo);
void PutUploadValue(UploadBlock* block, uint32_t value);
void PutUploadBytes(UploadBlock* block, size_t offset, const void* data, size_t length);
void PutUploadText(UploadBlock* block, size_t offset, const std::string& text, size_t maxChars);

// Requests and replies of the addressing exchange and the opens.
std::vector<uint8_t> BuildAddressingRequest(const char* sessionId, uint8_t linkAddrType, uint32_t direction,
                                            const void* block, size_t blockLength);
std::vector<uint8_t> BuildOpenReceiveRequest(const char* sessionId, const DownloadBlock& block);
std::vector<uint8_t> BuildOpenSendRequest(const char* sessionId, const UploadBlock& block);

// The data server's address and port out of the 204-byte record.
std::string DataServerAddress(const DataServerRecord& record);
uint16_t DataServerPort(const DataServerRecord& record);
DataServerRecord MakeDataServerRecord(const std::string& address, uint16_t port, uint32_t first);

// Frames. Each returns the whole frame, header included.
std::vector<uint8_t> BuildFrame(uint8_t type, const void* body = nullptr, size_t length = 0);
std::vector<uint8_t> BuildU32Frame(uint8_t type, uint32_t value);
std::vector<uint8_t> BuildDataFrameBytes(uint32_t value, uint32_t kind, const void* payload, size_t length);
std::vector<uint8_t> BuildPlaybackRecordFrame(const uint8_t subHeader[kPlaybackSubHeaderBytes], const void* media,
                                              size_t length);
// A PlaybackControl frame: 16 bytes, control code and value.
std::vector<uint8_t> BuildPlaybackControlFrame(uint32_t code, uint32_t value);
std::vector<uint8_t> BuildUploadResultFrame(uint32_t result, uint32_t second, const std::string& destination);
// The largest payload a Data frame carries (its length field is 16 bits).
constexpr size_t kMaxDataPayload = 0xFFFF - 16;

// A file entry of a search (Data frame payload). Entries shorter than 344
// bytes are refused; the path is cut to 255 bytes whether or not the
// server terminated it.
constexpr size_t kFileEntryBytes = 344;
struct FileEntry {
    std::string path;
    uint32_t begin = 0, end = 0;
    uint32_t channel = 0;
    uint32_t fileSize = 0;
    int32_t typeValue = 0;
    std::string text;
};
bool ParseFileEntry(const uint8_t* payload, size_t length, FileEntry* entry);
std::vector<uint8_t> BuildFileEntry(const FileEntry& entry);

// The upload result frame body: server result, second value, destination.
constexpr size_t kUploadResultNameBytes = 260;
