/*
 * Answers a download connection in one of three ways: the list of a device's files, the content of
 * one file, or its configuration. Each method takes the id-no from the request block, gets copies
 * of what is asked from m_files and turns them into frames closed by an End frame. List and
 * configuration are built whole in one buffer and sent at once, while a file goes out in batches
 * with a look for the client's Stop between them. Once End or an Error is sent, the connection is
 * drained.
 */
#include "simserver/CSimDataDownloads.h"

#include "protocol/WireBytes.h"
#include "simserver/CSimDataFaults.h"
#include "simserver/CSimDataFiles.h"
#include "simserver/CSimTcpListener.h"
#include "simserver/SimDataConnection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

void CSimDataDownloads::ServeSearch(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    const SearchFields search = ReadSearchBlock(block);
    const bool pictures = search.fileTypeCode >= 11;
    const bool twice = m_faults.Get().duplicateEntries;
    std::vector<uint8_t> out;
    const std::vector<SimFile> files =
        m_files.SearchFiles(BlockIdNo(block.data()), static_cast<int>(search.year), static_cast<int>(search.month),
                            static_cast<int>(search.day), search.begin, search.end);
    for (const auto& file : files) {
        // Channel 0 and 0xFFFFFFFF both ask for every channel. The second test parts recordings
        // from pictures before the type code is looked at, so code -1 lists recordings alone and
        // 13 pictures alone.
        if ((search.channel && search.channel != 0xFFFFFFFFu && file.channel != search.channel) ||
            (file.typeValue >= 11) != pictures)
            continue;
        // Codes -1 and 13 ask for every type; the others for one.
        if (search.fileTypeCode != -1 && search.fileTypeCode != 13 && file.typeValue != search.fileTypeCode)
            continue;
        FileEntry entry{
            file.path,      file.begin, file.end, file.channel, static_cast<uint32_t>(CSimDataFiles::SizeOf(file)),
            file.typeValue, file.text};
        const auto payload = BuildFileEntry(entry);
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            const auto frame = BuildDataFrameBytes(0, kDataKindFileEntry, payload.data(), payload.size());
            out.insert(out.end(), frame.begin(), frame.end());
        }
    }
    // End is added even when nothing matched, so an empty search is answered by End alone.
    const auto end = BuildFrame(kFrameEnd);
    out.insert(out.end(), end.begin(), end.end());
    if (SimSend(client, wakeFd, out))
        SimDrainUntilClosed(client, wakeFd);
}

void CSimDataDownloads::ServeFile(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    const FileDownloadFields fields = ReadFileDownloadBlock(block);
    SimFile file;
    if (!m_files.FindFile(BlockIdNo(block.data()), fields.path, &file)) {
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, 3));
        SimDrainUntilClosed(client, wakeFd);
        return;
    }
    // Taken after the file is found, so a request for an unknown path does not use up the one-shot
    // cut.
    const int64_t cutAfter = m_faults.TakeCutAfterBytes();
    // A file on disk is read through the one descriptor it is opened with,
    // and its size taken from it: a file gone since the search is not
    // found, and one made again in between is sent as it now is.
    const int fd = file.diskPath.empty() ? -1 : open(file.diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat opened {};
    if (!file.diskPath.empty() && (fd < 0 || fstat(fd, &opened) != 0)) {
        if (fd >= 0)
            close(fd);
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, 3));
        SimDrainUntilClosed(client, wakeFd);
        return;
    }
    const uint64_t size = fd >= 0 ? static_cast<uint64_t>(opened.st_size) : CSimDataFiles::SizeOf(file);
    // An offset past the end is held to the size: 70000 into a 65536-byte file leaves nothing to
    // send and goes straight to End.
    uint64_t offset = std::min<uint64_t>(fields.resumeOffset, size);
    int64_t sent = 0;
    CSimFrameReader reader(client, wakeFd);
    bool stopped = false;
    bool readFailed = false;
    std::vector<uint8_t> batch;
    std::vector<uint8_t> piece(kPieceBytes);
    while (offset < size && !stopped) {
        batch.clear();
        for (int i = 0; i < 16 && offset < size; ++i) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, size - offset));
            const uint8_t* data = file.bytes.data() + (fd < 0 ? offset : 0);
            if (fd >= 0) {
                if (pread(fd, piece.data(), n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n)) {
                    // The file shrank under the transfer: what was read is
                    // sent, then the link drops without an end, as a
                    // recorder's does when its disk fails.
                    readFailed = true;
                    break;
                }
                data = piece.data();
            }
            // Kept as an index because resize may move the buffer. Each piece is a 16-byte frame
            // header and up to 60000 bytes, so a 65536-byte file sent from its start makes frames
            // of 60016 and 5552 bytes.
            const size_t at = batch.size();
            batch.resize(at + 16 + n);
            BuildDataFrame(batch.data() + at, static_cast<uint32_t>(n), static_cast<uint32_t>(offset), kDataKindFile);
            memcpy(batch.data() + at + 16, data, n);
            offset += n;
        }
        // sent counts headers as well as content. Earlier batches stayed within cutAfter, so the
        // difference below is never negative: a cut after 100 bytes sends one header and 84 bytes
        // of content.
        if (cutAfter >= 0 && sent + static_cast<int64_t>(batch.size()) > cutAfter) {
            // Cut in the middle of a frame, as a broken link does.
            SendAll(client, batch.data(), static_cast<size_t>(cutAfter - sent), 5000, wakeFd);
            if (fd >= 0)
                close(fd);
            return;
        }
        if (!batch.empty() && !SimSend(client, wakeFd, batch))
            break;
        sent += static_cast<int64_t>(batch.size());
        if (readFailed) {
            close(fd);
            return;
        }
        // A Stop frame or a closed connection ends the transfer.
        stopped = !reader.Poll(0, [](const CAVParse::Frame& f) { return f.type != kFrameStop; });
    }
    // Closed before the drain, so the descriptor is not held while waiting for the client.
    if (fd >= 0)
        close(fd);
    if (!stopped && SimSend(client, wakeFd, BuildFrame(kFrameEnd)))
        SimDrainUntilClosed(client, wakeFd);
}

void CSimDataDownloads::ServeConfig(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    const std::vector<uint8_t> config = m_files.ConfigBytes(BlockIdNo(block.data()));
    std::vector<uint8_t> out;
    // A configuration of 2500 bytes makes frames at offsets 0, 1000 and 2000, the last with 500
    // bytes; an empty one gives End alone.
    for (size_t offset = 0; offset < config.size(); offset += 1000) {
        const size_t n = std::min<size_t>(1000, config.size() - offset);
        const auto frame =
            BuildDataFrameBytes(static_cast<uint32_t>(offset), kDataKindConfig, config.data() + offset, n);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    const auto end = BuildFrame(kFrameEnd);
    out.insert(out.end(), end.begin(), end.end());
    if (SimSend(client, wakeFd, out))
        SimDrainUntilClosed(client, wakeFd);
}
