/*
 * Writes and reads the byte layouts of the data-server exchanges at fixed offsets. A Make function
 * fills a block, which then travels inside an addressing or open request; the Read functions take
 * the same offsets back out, so the two sides must change together. Blocks and packets start
 * zeroed, so fields that are not set go out as 0. Frames are built separately, with the frame
 * header in front of the body.
 */
#include "protocol/DataServerPackets.h"

#include "protocol/WireBytes.h"

#include <algorithm>
#include <cstring>

namespace {

// Sizes the packet to total and puts the header in front; callers fill in the body. The total
// includes the header: an open-receive request is 52 + 392 = 444 bytes.
std::vector<uint8_t> NewPacket(const char* sessionId, uint16_t command, size_t total, uint8_t extra)
{
    std::vector<uint8_t> packet(total, 0);
    _IDNPacketHeader header{};
    BuildPacketHeader(&header, kMainDataServer, command, static_cast<uint32_t>(total), sessionId, 0, extra);
    memcpy(packet.data(), &header, sizeof(header));
    return packet;
}

// Kind at 0 and id-no at 4 to 35 are common to all download blocks, which lets BlockKind and
// BlockIdNo read them before the rest of the layout is known.
DownloadBlock NewBlock(uint32_t kind, const std::string& idNo)
{
    DownloadBlock block{};
    PutU32(block.data(), 0, kind);
    PutText(block.data(), 4, idNo, 32);
    return block;
}

} // namespace

DownloadBlock MakeSearchBlock(const std::string& idNo, const SearchFields& f)
{
    DownloadBlock block = NewBlock(kDownloadSearch, idNo);
    uint8_t* b = block.data();
    PutU32(b, 36, f.channel);
    PutU32(b, 40, f.year);
    PutU32(b, 44, f.month);
    PutU32(b, 48, f.day);
    // The signed code is carried as its 32-bit pattern; ReadSearchBlock casts it back, so negative
    // codes survive the round trip.
    PutU32(b, 52, static_cast<uint32_t>(f.fileTypeCode));
    PutU32(b, 56, f.begin);
    PutU32(b, 60, f.end);
    return block;
}

// Serves both file-download kinds, which share one layout. The block carries two id-nos: the
// argument at 4 and the one from the file entry at 300.
DownloadBlock MakeFileDownloadBlock(uint32_t kind, const std::string& idNo, const FileDownloadFields& f)
{
    DownloadBlock block = NewBlock(kind, idNo);
    uint8_t* b = block.data();
    PutText(b, 36, f.path, 256);
    PutU32(b, 292, f.begin);
    PutU32(b, 296, f.end);
    PutText(b, 300, f.idNo, 32);
    PutU32(b, 332, f.channel);
    PutU32(b, 336, f.fileSize);
    PutU32(b, 340, f.recordType);
    PutU32(b, 344, f.searchKind);
    PutText(b, 348, f.text, 32);
    PutU32(b, 380, 0); // the data goes to a local file
    PutU32(b, 384, f.resumeOffset);
    PutU32(b, 388, 0);
    return block;
}

DownloadBlock MakeConfigBlock(const std::string& idNo)
{
    return NewBlock(kDownloadConfig, idNo);
}

// From 36 on the layout differs from a search block: the date comes first here, while a search
// block has the channel there. A reader must therefore check BlockKind before choosing a Read
// function.
DownloadBlock MakePlaybackBlock(const std::string& idNo, const PlaybackFields& f)
{
    DownloadBlock block = NewBlock(kDownloadPlayback, idNo);
    uint8_t* b = block.data();
    PutU32(b, 36, f.year);
    PutU32(b, 40, f.month);
    PutU32(b, 44, f.day);
    PutU32(b, 48, f.begin);
    PutU32(b, 52, f.end);
    PutText(b, 56, f.idNo, 32);
    PutU32(b, 88, f.channel);
    PutU32(b, 92, f.fourth);
    return block;
}

// Changes only the four bytes that MakeFileDownloadBlock fills from resumeOffset, so a finished
// block can be used again for a later resume without being rebuilt.
void SetResumeOffset(DownloadBlock* block, uint32_t offset)
{
    PutU32(block->data(), 384, offset);
}

uint32_t BlockKind(const uint8_t* block)
{
    return GetU32(block, 0);
}

std::string BlockIdNo(const uint8_t* block)
{
    return GetText(block, 4, 32);
}

SearchFields ReadSearchBlock(const DownloadBlock& block)
{
    const uint8_t* b = block.data();
    SearchFields f;
    f.channel = GetU32(b, 36);
    f.year = GetU32(b, 40);
    f.month = GetU32(b, 44);
    f.day = GetU32(b, 48);
    f.fileTypeCode = static_cast<int32_t>(GetU32(b, 52));
    f.begin = GetU32(b, 56);
    f.end = GetU32(b, 60);
    return f;
}

// Returns the variable fields only; the kind and the id-no at 4 come from BlockKind and BlockIdNo.
FileDownloadFields ReadFileDownloadBlock(const DownloadBlock& block)
{
    const uint8_t* b = block.data();
    FileDownloadFields f;
    f.path = GetText(b, 36, 256);
    f.begin = GetU32(b, 292);
    f.end = GetU32(b, 296);
    f.idNo = GetText(b, 300, 32);
    f.channel = GetU32(b, 332);
    f.fileSize = GetU32(b, 336);
    f.recordType = GetU32(b, 340);
    f.searchKind = GetU32(b, 344);
    f.text = GetText(b, 348, 32);
    f.resumeOffset = GetU32(b, 384);
    return f;
}

PlaybackFields ReadPlaybackBlock(const DownloadBlock& block)
{
    const uint8_t* b = block.data();
    PlaybackFields f;
    f.year = GetU32(b, 36);
    f.month = GetU32(b, 40);
    f.day = GetU32(b, 44);
    f.begin = GetU32(b, 48);
    f.end = GetU32(b, 52);
    f.idNo = GetText(b, 56, 32);
    f.channel = GetU32(b, 88);
    f.fourth = GetU32(b, 92);
    return f;
}

UploadBlock MakeUploadBlock(uint32_t kind)
{
    UploadBlock block{};
    PutU32(block.data(), 0, kind);
    return block;
}

void PutUploadIdNo(UploadBlock* block, const std::string& idNo)
{
    PutText(block->data(), 4, idNo, 32);
}

void PutUploadValue(UploadBlock* block, uint32_t value)
{
    PutU32(block->data(), 36, value);
}

void PutUploadBytes(UploadBlock* block, size_t offset, const void* data, size_t length)
{
    // The offset test also keeps the subtraction from wrapping. Bytes beyond the block are cut: at
    // offset 300, at most 40 of the given bytes are copied.
    if (offset < kUploadBlockBytes)
        memcpy(block->data() + offset, data, std::min(length, kUploadBlockBytes - offset));
}

void PutUploadText(UploadBlock* block, size_t offset, const std::string& text, size_t maxChars)
{
    // Unlike PutUploadBytes, this writes nothing at all if the field would pass the block's end.
    // The extra byte is for the terminator: offset 40 with 259 characters takes bytes 40 to 299,
    // just short of the upgrade information at 300.
    if (offset + maxChars + 1 <= kUploadBlockBytes)
        PutText(block->data(), offset, text, maxChars + 1);
}

std::vector<uint8_t> BuildAddressingRequest(const char* sessionId, uint8_t linkAddrType, uint32_t direction,
                                            const void* block, size_t blockLength)
{
    auto packet = NewPacket(sessionId, kDataAddressing, kPacketHeaderBytes + kAddressingBodyBytes, linkAddrType);
    // The direction stands between the header and the block, so the block starts at 56 and a full
    // one ends at 56 + 392 = 448, the packet's size.
    PutU32(packet.data(), 52, direction);
    // An upload block is zero-padded to the 392 bytes of a download block.
    memcpy(packet.data() + 56, block, std::min(blockLength, kDownloadBlockBytes));
    return packet;
}

std::vector<uint8_t> BuildOpenReceiveRequest(const char* sessionId, const DownloadBlock& block)
{
    auto packet = NewPacket(sessionId, kDataOpenReceive, kOpenReceiveBytes, 0);
    memcpy(packet.data() + kPacketHeaderBytes, block.data(), block.size());
    return packet;
}

std::vector<uint8_t> BuildOpenSendRequest(const char* sessionId, const UploadBlock& block)
{
    auto packet = NewPacket(sessionId, kDataOpenSend, kOpenSendBytes, 0);
    memcpy(packet.data() + kPacketHeaderBytes, block.data(), block.size());
    return packet;
}

std::string DataServerAddress(const DataServerRecord& record)
{
    // The address field runs up to the port at 198, which gives it 66 bytes.
    return GetText(record.data(), 132, 198 - 132);
}

uint16_t DataServerPort(const DataServerRecord& record)
{
    return GetU16(record.data(), 198);
}

DataServerRecord MakeDataServerRecord(const std::string& address, uint16_t port, uint32_t first)
{
    DataServerRecord record{};
    PutU32(record.data(), 0, first);
    PutText(record.data(), 132, address, 198 - 132);
    PutU16(record.data(), 198, port);
    return record;
}

// The length in the header counts the header too, as CAVParse::NextFrame expects. It has 16 bits,
// so the caller must keep header and body together within 65535 bytes.
std::vector<uint8_t> BuildFrame(uint8_t type, const void* body, size_t length)
{
    std::vector<uint8_t> frame(kFrameHeaderBytes + length);
    BuildFrameHeader(frame.data(), type, static_cast<uint16_t>(frame.size()));
    if (length)
        memcpy(frame.data() + kFrameHeaderBytes, body, length);
    return frame;
}

std::vector<uint8_t> BuildU32Frame(uint8_t type, uint32_t value)
{
    return BuildFrame(type, &value, 4);
}

// The header takes 16 bytes here, the frame header and the data sub-header together.
// BuildDataFrame is given the payload length alone, not the frame size.
std::vector<uint8_t> BuildDataFrameBytes(uint32_t value, uint32_t kind, const void* payload, size_t length)
{
    std::vector<uint8_t> frame(16 + length);
    BuildDataFrame(frame.data(), static_cast<uint32_t>(length), value, kind);
    if (length)
        memcpy(frame.data() + 16, payload, length);
    return frame;
}

// Lays out frame header, sub-header and media in one buffer, so the caller need not join the last
// two first. The sub-header is required; media may be empty.
std::vector<uint8_t> BuildPlaybackRecordFrame(const uint8_t subHeader[kPlaybackSubHeaderBytes], const void* media,
                                              size_t length)
{
    std::vector<uint8_t> frame(kFrameHeaderBytes + kPlaybackSubHeaderBytes + length);
    BuildFrameHeader(frame.data(), kFramePlaybackRecord, static_cast<uint16_t>(frame.size()));
    memcpy(frame.data() + kFrameHeaderBytes, subHeader, kPlaybackSubHeaderBytes);
    if (length)
        memcpy(frame.data() + kFrameHeaderBytes + kPlaybackSubHeaderBytes, media, length);
    return frame;
}

std::vector<uint8_t> BuildPlaybackControlFrame(uint32_t code, uint32_t value)
{
    uint8_t body[8];
    PutU32(body, 0, code);
    PutU32(body, 4, value);
    return BuildFrame(kFramePlaybackControl, body, sizeof(body));
}

std::vector<uint8_t> BuildUploadResultFrame(uint32_t result, uint32_t second, const std::string& destination)
{
    // The body has a fixed size and starts zeroed, so a short destination leaves no stray stack
    // bytes in the frame.
    uint8_t body[kUploadResultBytes] = {};
    PutU32(body, 0, result);
    PutU32(body, 4, second);
    PutText(body, 8, destination, kUploadResultNameBytes);
    return BuildFrame(kFrameUploadResult, body, sizeof(body));
}

// Longer payloads are accepted and their extra bytes ignored. The entry is left unchanged when the
// payload is refused.
bool ParseFileEntry(const uint8_t* payload, size_t length, FileEntry* entry)
{
    if (!payload || length < kFileEntryBytes)
        return false;
    entry->path = GetText(payload, 0, 255); // a path without terminator is cut
    entry->begin = GetU32(payload, 256);
    entry->end = GetU32(payload, 260);
    entry->channel = GetU32(payload, 296);
    entry->fileSize = GetU32(payload, 300);
    entry->typeValue = static_cast<int32_t>(GetU32(payload, 304));
    // The field has 32 bytes, 312 to 343, and ends the entry; reading 31 leaves out the
    // terminator's place.
    entry->text = GetText(payload, 312, 31);
    return true;
}

// The mirror of ParseFileEntry. Bytes 264 to 295 and 308 to 311 are not set here and stay 0; the
// parser does not read them either.
std::vector<uint8_t> BuildFileEntry(const FileEntry& entry)
{
    std::vector<uint8_t> payload(kFileEntryBytes, 0);
    uint8_t* p = payload.data();
    PutText(p, 0, entry.path, 256);
    PutU32(p, 256, entry.begin);
    PutU32(p, 260, entry.end);
    PutU32(p, 296, entry.channel);
    PutU32(p, 300, entry.fileSize);
    PutU32(p, 304, static_cast<uint32_t>(entry.typeValue));
    PutText(p, 312, entry.text, 32);
    return payload;
}
