/*
 * Checks firmware images, builds the blocks that open an upload, and supplies the file and reply
 * handling of the upload sessions. StartUpload opens and measures the file before it starts the
 * session; SeekTo and ReadNextPiece then feed the session, and OnServerFrame turns the server's
 * answer into a message and finishes. CISetDevCfg has no file and works from server frames alone.
 * Each CULFile owns its file handle and closes it only after the session has been stopped.
 */
#include "serverclient/src/CULFile.h"

#include "base/CodePage.h"
#include "protocol/UpgradeImage.h"
#include "protocol/WireBytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kCheckPieceBytes = 128 * 1024;

// Leaves the file at its start whatever the position was before, so a caller that needs another
// position must seek afterwards. Failure and an empty file both give 0.
uint64_t FileSizeOf(FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0)
        return 0;
    const off_t size = ftello(file);
    fseeko(file, 0, SEEK_SET);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

std::string IdNoText(const char* idNo)
{
    return idNo ? std::string(idNo, strnlen(idNo, 31)) : std::string();
}

// Server result value of a frame body to an error code (0 success).
int MapResultValue(uint32_t value)
{
    // Larger values are caught before the cast: 0x100 cut to one byte would turn into 0, the
    // success value.
    return value <= 0xFF ? MapServerResult(static_cast<uint8_t>(value)) : VADERID_ERR_UNKNOWN_RESULT;
}

} // namespace

int CheckUpgradeFile(const char* path, _IDNUpgradeFileInfo* info)
{
    if (!path || !info)
        return 1;
    FILE* file = fopen(path, "rb");
    if (!file)
        return 1;
    uint8_t header[kUpgradeHeaderBytes];
    const bool whole = fread(header, 1, sizeof(header), file) == sizeof(header);
    uint32_t crc = 0;
    // The header has already been read, so the checksum runs over what follows it, carried from
    // piece to piece in crc.
    if (whole && UpgradeHeaderMagic(header) == kUpgradeMagic) {
        std::vector<uint8_t> piece(kCheckPieceBytes);
        size_t n;
        while ((n = fread(piece.data(), 1, piece.size(), file)) > 0)
            crc = UpgradeCrc(crc, piece.data(), n);
    }
    // Measured only after the checksum loop, since measuring moves the read position.
    const uint64_t size = FileSizeOf(file);
    fclose(file);
    if (!whole || UpgradeHeaderMagic(header) != kUpgradeMagic || size > UINT32_MAX)
        return 1;
    // Set before the checksum is compared, so a damaged image still reports its size; name and
    // kind wait until it matches.
    info->fileSize = static_cast<uint32_t>(size);
    if (UpgradeChecksum(crc, header) != UpgradeHeaderChecksum(header))
        return 1;
    PutText(reinterpret_cast<uint8_t*>(info->name), 0, UpgradeHeaderName(header), sizeof(info->name));
    UpgradeKindByFileName(path, &info->kindCode);
    return 0;
}

uint32_t UploadFileSize(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    const uint64_t size = FileSizeOf(file);
    fclose(file);
    return static_cast<uint32_t>(size);
}

UploadBlock MakeUpgradeFileBlock(const _IDNUpgradeFileInfo& info)
{
    UploadBlock block = MakeUploadBlock(kUploadImage);
    PutUploadBytes(&block, 40, &info, sizeof(info));
    return block;
}

UploadBlock MakeParamFileBlock(uint32_t fileSize)
{
    UploadBlock block = MakeUploadBlock(kUploadParamFile);
    PutUploadBytes(&block, 40, &fileSize, 4);
    return block;
}

UploadBlock MakeUpgradeOrderBlock(const char* idNo, const _IDNUpgradeFileInfo& info, int value, const char* text1,
                                  const char* text2)
{
    UploadBlock block = MakeUploadBlock(kUploadUpgradeOrder);
    PutUploadIdNo(&block, IdNoText(idNo));
    PutUploadValue(&block, static_cast<uint32_t>(value));
    // The limits keep the fields apart: 40 + 159 ends at 199, before the second text at 200, and
    // 200 + 99 ends at 299, before the info at 300. A single text may use the whole space, 40 +
    // 259 = 299.
    if (info.kindCode == 0x6503 || info.kindCode == 0x6504) {
        PutUploadText(&block, 40, Utf8ToAnsi(text1 ? text1 : "", 159), 159);
        PutUploadText(&block, 200, Utf8ToAnsi(text2 ? text2 : "", 99), 99);
    } else {
        PutUploadText(&block, 40, Utf8ToAnsi(text1 ? text1 : "", 259), 259);
    }
    PutUploadBytes(&block, 300, &info, sizeof(info));
    return block;
}

UploadBlock MakeSetConfigBlock(const char* idNo, int value, const char* text)
{
    UploadBlock block = MakeUploadBlock(kUploadSetConfig);
    PutUploadIdNo(&block, IdNoText(idNo));
    PutUploadValue(&block, static_cast<uint32_t>(value));
    PutUploadText(&block, 40, Utf8ToAnsi(text ? text : "", 259), 259);
    return block;
}

// ---- File uploads ------------------------------------------------------------

CULFile::CULFile(const std::string& path, const UploadBlock& block) : m_path(path)
{
    m_block = block;
}

CULFile::~CULFile()
{
    // Must happen here and not in the base class, because the session calls overrides that read
    // this object's file.
    StopUpload();
}

int CULFile::StartUpload()
{
    if (m_file || m_path.empty())
        return 1;
    m_file = fopen(m_path.c_str(), "rb");
    if (!m_file)
        return 1;
    // Pieces carry 32-bit offsets: a larger file would wrap and overwrite
    // its own start on the device.
    const uint64_t size = FileSizeOf(m_file);
    if (size > UINT32_MAX) {
        fclose(m_file);
        m_file = nullptr;
        return 1;
    }
    m_sizeBytes = std::max<uint64_t>(size, 1);
    // Clears the answer of an earlier upload, so that GetDestFileName cannot return its name for
    // this one.
    memset(m_result, 0, sizeof(m_result));
    Start();
    return 0;
}

int CULFile::StopUpload()
{
    if (!m_file)
        return 1;
    // Stopped before the file is closed, because ReadNextPiece reads from it.
    Stop();
    fclose(m_file);
    m_file = nullptr;
    return 0;
}

int CULFile::GetDestFileName(uint32_t* value, char* name) const
{
    if (value)
        *value = ServerValue();
    if (name) {
        const std::string text = GetText(m_result, 8, kUploadResultNameBytes - 1);
        memcpy(name, text.c_str(), text.size() + 1);
    }
    return 0;
}

// The order of the tests matters: measuring rewinds the file, so the seek comes last. An offset
// equal to the size is accepted, and the next read then finds no data.
bool CULFile::SeekTo(uint32_t offset)
{
    // A resume offset beyond the end of the file cannot be ours.
    return m_file && offset <= FileSizeOf(m_file) && fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool CULFile::ReadNextPiece(uint8_t* buffer, size_t* length, uint32_t* value, uint32_t* offset)
{
    if (!m_file)
        return false;
    // Taken before the read, as the offset names where the piece begins.
    const off_t position = ftello(m_file);
    const size_t n = fread(buffer, 1, *length, m_file);
    if (n == 0)
        return false;
    *length = n;
    *value = 0;
    *offset = static_cast<uint32_t>(position);
    // Counts the bytes before this piece: a file of 8192 bytes in two pieces reports on 0 and then
    // on 4096. Completion is told by message 2 alone.
    PostMsg(3, PercentDone(static_cast<uint64_t>(position), m_sizeBytes));
    return true;
}

void CULFile::OnServerFrame(uint8_t type, const uint8_t* body, size_t length)
{
    if (type != kFrameUploadResult || length < 4)
        return;
    // A short result frame keeps zeros (an empty name) in what it lacks.
    memset(m_result, 0, sizeof(m_result));
    memcpy(m_result, body, std::min(length, sizeof(m_result)));
    const uint32_t result = GetU32(m_result, 0);
    if (result == 0)
        PostMsg(2, 0);
    else
        PostMsg(1, MapResultValue(result));
    Finish();
}

// ---- Upgrade order and configuration set -------------------------------------

CISetDevCfg::CISetDevCfg(const UploadBlock& block)
{
    m_block = block;
}

CISetDevCfg::~CISetDevCfg()
{
    // Stops the session while this class's OnServerFrame still exists.
    Stop();
}

void CISetDevCfg::OnServerFrame(uint8_t type, const uint8_t* body, size_t length)
{
    if (type == kFrameResultCode && length >= 4) {
        const uint32_t result = GetU32(body, 0);
        if (result == 0)
            PostMsg(2, 0);
        else
            PostMsg(1, MapResultValue(result));
        Finish();
    } else if (type == kFrameProgress && length >= 8) {
        // The frame holds the total first and the amount done second, the reverse of the argument
        // order.
        PostMsg(3, PercentDone(GetU32(body, 4), GetU32(body, 0)));
    }
}
