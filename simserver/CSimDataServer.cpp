/*
 * Takes a data connection from its opening packet to its last frame, and answers the addressing
 * datagrams that tell a client where to connect. The listener runs Serve for a connection, which
 * reads the header and block, records the open, then gives a send open to the uploads and a
 * receive open to ServeReceive. That one plays out the requested faults or picks the service by
 * the block's kind. Requests are recorded under one mutex before their reply goes out, so a test
 * that has its reply finds them listed.
 */
#include "simserver/CSimDataServer.h"

#include "protocol/ReplyCheck.h"
#include "simserver/SimDataConnection.h"

#include <chrono>
#include <cstring>

namespace {

// Given to the header read and again to the block read, so the two waits add up.
constexpr DWORD kOpenReadMs = 10000;

} // namespace

CSimDataServer::CSimDataServer() : m_listener([this](SOCKET client, int wakeFd) { Serve(client, wakeFd); }) {}

CSimDataServer::~CSimDataServer()
{
    // The mutex and the lists are declared after the listener and so destroyed before it, while
    // its connection threads use them; it has to be stopped first.
    Stop();
}

bool CSimDataServer::Start(uint16_t port)
{
    return m_listener.Start(port);
}

void CSimDataServer::Stop()
{
    m_listener.Stop();
}

void CSimDataServer::SetVehicles(const CSimVehicles* vehicles)
{
    m_files.SetVehicles(vehicles);
    m_uploads.SetVehicles(vehicles);
}

std::vector<uint8_t> CSimDataServer::AnswerAddressing(const uint8_t* datagram, size_t length)
{
    _IDNPacketHeader header;
    // Other datagrams get no answer and are not recorded.
    if (!ReadPacketHeader(datagram, length, &header) || header.mainType != kMainDataServer ||
        header.command != kDataAddressing)
        return {};
    const SimDataFaults faults = m_faults.Get();
    {
        std::lock_guard lock(m_mutex);
        m_addressings.emplace_back(datagram, datagram + length);
    }
    m_changed.notify_all();
    // Silence wins over a refusal when both are set.
    if (faults.addressingSilent)
        return {};
    if (faults.refuseAddressing >= 0)
        return SimDataReply(kDataAddressing + 1, static_cast<uint8_t>(faults.refuseAddressing));
    const DataServerRecord record = MakeDataServerRecord("127.0.0.1", static_cast<uint16_t>(Port()), 7);
    return SimDataReply(kDataAddressing + 1, 0, record.data(), record.size());
}

std::vector<std::vector<uint8_t>> CSimDataServer::Addressings() const
{
    std::lock_guard lock(m_mutex);
    return m_addressings;
}

std::vector<SimDataOpen> CSimDataServer::Opens() const
{
    std::lock_guard lock(m_mutex);
    return m_opens;
}

bool CSimDataServer::WaitForOpens(size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The condition is also tested before the first wait, so earlier opens count; false means the
    // time ran out.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_opens.size() >= count; });
}

void CSimDataServer::Serve(SOCKET client, int wakeFd)
{
    uint8_t head[kPacketHeaderBytes];
    _IDNPacketHeader header;
    if (!SimReadExact(client, wakeFd, head, sizeof(head), kOpenReadMs) ||
        !ReadPacketHeader(head, sizeof(head), &header))
        return;
    // The length must match the direction exactly, which also bounds the allocation of the block
    // below.
    const bool receive = header.command == kDataOpenReceive && header.totalLength == kOpenReceiveBytes;
    const bool send = header.command == kDataOpenSend && header.totalLength == kOpenSendBytes;
    if (!receive && !send)
        return;
    std::vector<uint8_t> block(header.totalLength - kPacketHeaderBytes);
    if (!SimReadExact(client, wakeFd, block.data(), block.size(), kOpenReadMs))
        return;
    // Taken after the whole block has arrived, so an open cut short uses up no refusal.
    const int refusal = m_faults.TakeOpenRefusal();
    {
        std::lock_guard lock(m_mutex);
        m_opens.push_back({header.command, block});
    }
    m_changed.notify_all();
    if (refusal >= 0) {
        // A refused send open is padded with zeros to its full reply length, while a refused
        // receive open gets a bare header.
        const size_t replyBody = send ? kOpenSendReplyBytes - kPacketHeaderBytes : 0;
        std::vector<uint8_t> body(replyBody, 0);
        SimSend(client, wakeFd,
                SimDataReply(header.command + 1, static_cast<uint8_t>(refusal), body.data(), body.size()));
        return;
    }
    if (receive) {
        DownloadBlock download;
        memcpy(download.data(), block.data(), download.size());
        ServeReceive(client, wakeFd, download);
    } else {
        UploadBlock upload;
        memcpy(upload.data(), block.data(), upload.size());
        m_uploads.Serve(client, wakeFd, upload);
    }
}

void CSimDataServer::ServeReceive(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    const CSimDataFaults::Receive faults = m_faults.TakeReceive();
    const int errorValue = faults.errorValue;
    if (!SimSend(client, wakeFd, SimDataReply(kDataOpenReceive + 1, 0)))
        return;
    // These do not end the connection: silence, an error or the real service follows.
    if (faults.shortFrames) {
        const uint8_t junk[42] = {1, 2, 3, 4};
        SimSend(client, wakeFd, BuildFrame(kFrameData, junk, 4));            // 12 bytes
        SimSend(client, wakeFd, BuildFrame(kFramePlaybackRecord, junk, 42)); // 50 bytes
    }
    if (faults.silent) {
        SimDrainUntilClosed(client, wakeFd);
        return;
    }
    if (errorValue >= 0) {
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, static_cast<uint32_t>(errorValue)));
        if (errorValue != 25) // 25 asks the client to reconnect: close at once
            SimDrainUntilClosed(client, wakeFd);
        return;
    }
    switch (BlockKind(block.data())) {
    case kDownloadSearch:
        m_downloads.ServeSearch(client, wakeFd, block);
        break;
    case kDownloadFileByDevice:
    case kDownloadFileByServer:
        m_downloads.ServeFile(client, wakeFd, block);
        break;
    case kDownloadConfig:
        m_downloads.ServeConfig(client, wakeFd, block);
        break;
    case kDownloadPlayback:
        m_playback.Serve(client, wakeFd, block);
        break;
    default:
        // The open was already accepted, so an unknown kind can be reported only as a frame.
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, 3));
        SimDrainUntilClosed(client, wakeFd);
        break;
    }
}
