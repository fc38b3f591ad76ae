#include "simserver/CSimDataServer.h"

#include "base/CodePage.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "media/reccontainer/RecContainerFormat.h"
#include "platform/kestral/MdvrConfig.h"
#include "protocol/CAVParse.h"
#include "protocol/ReplyCheck.h"
#include "protocol/UpgradeImage.h"
#include "protocol/WireBytes.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimFleet.h"
#include "simserver/CSimLiveMedia.h"
#include "simserver/CSimRecordings.h"
#include "simserver/CSimVehicles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>

namespace {

constexpr DWORD kOpenReadMs = 10000;
constexpr uint32_t kKeyFrameTag = 0x63643000;
constexpr uint32_t kVideoFrameTag = 0x63643100;
constexpr uint32_t kAudioFrameTag = 0x63643200;
constexpr uint32_t kUserDataTag = 0x63643939;
constexpr size_t kMaxRecordBytes = 65479; // the largest media part of a PlaybackRecord
constexpr std::string_view kFleetFolder = "/mnt/sd/";

// Reads the frames a client sends on an open connection.
class CFrameReader {
public:
    CFrameReader(SOCKET socket, int wakeFd) : m_socket(socket), m_wake(wakeFd), m_parse(102400) {}

    // Waits up to ms and hands every complete frame to onFrame (which
    // returns false to stop reading). False when the connection closed,
    // the wake pipe fired or onFrame asked to stop.
    template <typename Fn>
    bool Poll(DWORD ms, Fn onFrame)
    {
        uint8_t buffer[8192];
        const WaitResult waited = WaitSocketOrWake(m_socket, false, m_wake, ms);
        if (waited == WaitResult::Timeout)
            return true;
        if (waited != WaitResult::Ready)
            return false;
        const int n = RecvRaw(m_socket, buffer, sizeof(buffer));
        if (n <= 0)
            return false; // the client closed the connection
        m_parse.Append(buffer, static_cast<size_t>(n));
        CAVParse::Frame frame;
        bool go = true;
        while (go && m_parse.NextFrame(&frame)) {
            go = onFrame(frame);
            m_parse.Consume(&frame);
        }
        m_parse.Compact();
        return go;
    }

private:
    SOCKET m_socket;
    int m_wake;
    CAVParse m_parse;
};

std::vector<uint8_t> Reply(uint16_t command, uint8_t result, const void* body = nullptr, size_t length = 0)
{
    auto packet = BuildPacket(kMainDataServer, command, nullptr, 0, 0, body, length);
    packet[45] = result; // the server's result byte
    return packet;
}

// Reads until the client closes, stops or the service stops.
void DrainUntilClosed(SOCKET client, int wakeFd)
{
    CFrameReader reader(client, wakeFd);
    while (reader.Poll(200, [](const CAVParse::Frame& f) { return f.type != kFrameStop; })) {
    }
}

std::vector<uint8_t> MakeContent(uint32_t seed, size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

uint64_t FileSize(const SimFile& file)
{
    if (file.diskPath.empty())
        return file.bytes.size();
    const int fd = open(file.diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const off_t size = lseek(fd, 0, SEEK_END);
    close(fd);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

} // namespace

CSimDataServer::CSimDataServer() : m_listener([this](SOCKET client, int wakeFd) { Serve(client, wakeFd); }) {}

CSimDataServer::~CSimDataServer()
{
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

void CSimDataServer::Notify()
{
    m_changed.notify_all();
}

void CSimDataServer::AddFleetFiles(const CSimFleet& fleet)
{
    // Only the seeds are kept: the files are made when asked for, so a
    // large fleet costs a few bytes per device.
    std::lock_guard lock(m_mutex);
    uint32_t seed = 1;
    for (const auto& company : fleet.Companies()) {
        for (const auto& device : company.devices) {
            const int channels = std::clamp(device.channels, 1, 2);
            m_fleetFiles.emplace(device.idNo, FleetFiles{seed, static_cast<uint8_t>(channels)});
            seed += static_cast<uint32_t>(channels) * kFleetFilesPerChannel + 1;
        }
    }
}

void CSimDataServer::MakeFleetFiles(const std::string& idNo, std::vector<SimFile>* out) const
{
    auto found = m_fleetFiles.find(idNo);
    if (found == m_fleetFiles.end())
        return;
    uint32_t seed = found->second.firstSeed;
    for (int ch = 1; ch <= found->second.channels; ++ch) {
        for (int n = 0; n < 2; ++n) {
            SimFile rec;
            rec.idNo = idNo;
            rec.path = "/mnt/sd/" + idNo + "/ch" + std::to_string(ch) + "_" + std::to_string(n) + ".264";
            rec.channel = static_cast<uint32_t>(ch);
            rec.typeValue = n; // one normal, one alarm recording
            rec.begin = 8 * 3600 + static_cast<uint32_t>(n) * 1800;
            rec.end = rec.begin + 1800;
            rec.text = "rec";
            rec.bytes = MakeContent(seed++, 64 * 1024);
            out->push_back(std::move(rec));
        }
        SimFile picture;
        picture.idNo = idNo;
        picture.path = "/mnt/sd/" + idNo + "/ch" + std::to_string(ch) + ".jpg";
        picture.channel = static_cast<uint32_t>(ch);
        picture.typeValue = 11;
        picture.begin = picture.end = 9 * 3600;
        picture.text = "pic";
        picture.bytes = m_fleetPicture.empty() ? MakeContent(seed, 4096) : m_fleetPicture;
        ++seed;
        out->push_back(std::move(picture));
    }
}

std::vector<uint8_t> CSimDataServer::FleetConfig(const std::string& idNo) const
{
    auto found = m_fleetFiles.find(idNo);
    if (found == m_fleetFiles.end())
        return {};
    // A recorder's configuration in the pages' format (platform/kestral/FORMAT.md).
    const std::string text =
        std::string(CMdvrConfig::kMagic) + "\n[Device]\nIdNo=" + idNo + "\nFirmware=" + FirmwareVersion(idNo) +
        "\n[Record]\nResolution=D1\nQuality=4\nChannels=" + std::to_string(found->second.channels) +
        "\nAudio=1\n[Network]\nServer=127.0.0.1\nPort=6608\nApn=cmnet\n"
        "[Alarm]\nOverSpeed=120\nMotion=0\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string CSimDataServer::FirmwareVersion(const std::string& idNo) const
{
    auto it = m_firmware.find(idNo);
    return it == m_firmware.end() ? "V1.0.0" : it->second;
}

std::string CSimDataServer::DeviceConfig(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_configs.find(idNo);
    const std::vector<uint8_t> config = found != m_configs.end() ? found->second : FleetConfig(idNo);
    return std::string(config.begin(), config.end());
}

std::string CSimDataServer::DeviceFiles(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    std::string out = "version=" + AnsiToUtf8(FirmwareVersion(idNo)) + " files=";
    auto it = m_deviceFiles.find(idNo);
    if (it != m_deviceFiles.end()) {
        bool first = true;
        for (const auto& [path, bytes] : it->second) {
            // Devices keep the legacy bytes they were sent; the control
            // channel speaks UTF-8.
            out += (first ? "" : ",") + AnsiToUtf8(path) + ":" + std::to_string(bytes.size());
            first = false;
        }
    }
    return out;
}

// With m_mutex held: what an upgrade order or a configuration set does to
// the device; false when an uploaded configuration is not one.
bool CSimDataServer::ApplyOrder(uint32_t kind, const UploadBlock& block)
{
    const std::string idNo = GetText(block.data(), 4, 32);
    if (kind == kUploadSetConfig) {
        auto upload = m_uploads.find(GetText(block.data(), 40, 260));
        if (upload == m_uploads.end())
            return true; // nothing held under that name: nothing to apply
        CMdvrConfig changes, device;
        const std::string text(upload->second.begin(), upload->second.end());
        auto found = m_configs.find(idNo);
        const std::vector<uint8_t> current = found != m_configs.end() ? found->second : FleetConfig(idNo);
        if (!changes.Parse(text, nullptr) || !device.Parse(std::string(current.begin(), current.end()), nullptr))
            return false;
        device.Merge(changes);
        const std::string merged = device.Serialize();
        m_configs[idNo].assign(merged.begin(), merged.end());
        return true;
    }
    _IDNUpgradeFileInfo info;
    memcpy(&info, block.data() + 300, sizeof(info));
    const bool userFile = info.kindCode == 0x6503 || info.kindCode == 0x6504;
    auto upload = m_uploads.find(GetText(block.data(), 40, userFile ? 160 : 260));
    if (upload == m_uploads.end())
        return true;
    if (userFile)
        m_deviceFiles[idNo][GetText(block.data(), 200, 100)] = upload->second;
    else if (info.kindCode == 0x6001 || info.kindCode == 0x6101)
        m_firmware[idNo] = GetText(reinterpret_cast<const uint8_t*>(info.name), 0, sizeof(info.name));
    return true;
}

uint64_t CSimDataServer::SizeOf(const SimFile& file)
{
    return FileSize(file);
}

std::vector<SimFile> CSimDataServer::SearchFiles(const std::string& idNo, int year, int month, int day, uint32_t begin,
                                                 uint32_t end) const
{
    std::vector<SimFile> files = Files(idNo);
    if (!m_recordings)
        return files;
    // Nothing is recorded yet on a day still to come, nor after the fleet
    // clock's now today: a file is listed once it has ended.
    int64_t passedS = -1; // of the asked day; -1 the whole day has passed
    if (const CSimVehicles* vehicles = m_vehicles.load()) {
        const time_t now = static_cast<time_t>(vehicles->WallMs() / 1000);
        std::tm t{};
        localtime_r(&now, &t);
        const long asked = (long{year} * 100 + month) * 100 + day;
        const long today = (long{t.tm_year + 1900} * 100 + t.tm_mon + 1) * 100 + t.tm_mday;
        if (asked > today)
            return {};
        if (asked == today)
            passedS = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    }
    const auto notYet = [passedS](const SimFile& f) { return passedS >= 0 && f.end > passedS; };
    // The real recordings of the day stand in for the made-up ones.
    std::vector<SimFile> real = Recordings(idNo, year, month, day);
    if (!real.empty()) {
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const SimFile& f) {
                                       return f.typeValue < 11 && f.path.size() > 4 &&
                                              f.path.compare(f.path.size() - 4, 4, ".264") == 0;
                                   }),
                    files.end());
        for (auto& f : real)
            if (end <= begin || (f.begin < end && f.end > begin))
                files.push_back(std::move(f));
    }
    files.erase(std::remove_if(files.begin(), files.end(), notYet), files.end());
    return files;
}

bool CSimDataServer::EnableRecordings(const CSimFleet& fleet, const CSimLiveMedia& media, const std::string& folder)
{
    if (!media.IsLoaded())
        return false;
    m_recordings = std::make_unique<CSimRecordings>(media, folder);
    for (const auto& company : fleet.Companies())
        for (const auto& device : company.devices)
            m_recordings->SetRoute(device.idNo, device.route, device.phaseS);
    return true;
}

std::vector<SimFile> CSimDataServer::Recordings(const std::string& idNo, int year, int month, int day) const
{
    std::vector<SimFile> out;
    int channels = 0;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_fleetFiles.find(idNo);
        if (found != m_fleetFiles.end())
            channels = found->second.channels;
    }
    if (!m_recordings)
        return out;
    for (int ch = 1; ch <= channels; ++ch) {
        for (int alarm = 0; alarm < 2; ++alarm) {
            SimRecordingId id{idNo, ch, alarm, year, month, day};
            SimFile file;
            uint64_t size = 0;
            if (!m_recordings->Get(id, &file.diskPath, &size))
                continue;
            file.idNo = idNo;
            file.path = CSimRecordings::DevicePath(id);
            file.channel = static_cast<uint32_t>(ch);
            file.typeValue = alarm;
            file.begin = CSimRecordings::BeginOf(id);
            file.end = file.begin + CSimRecordings::kSpanSeconds;
            file.text = "rec";
            out.push_back(std::move(file));
        }
    }
    return out;
}

void CSimDataServer::AddFile(const SimFile& file)
{
    std::lock_guard lock(m_mutex);
    m_files.push_back(file);
}

void CSimDataServer::SetConfig(const std::string& idNo, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    m_configs[idNo] = bytes;
}

std::vector<SimFile> CSimDataServer::Files(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    std::vector<SimFile> found;
    MakeFleetFiles(idNo, &found);
    for (const auto& file : m_files)
        if (file.idNo == idNo)
            found.push_back(file);
    return found;
}

void CSimDataServer::SetFaults(const SimDataFaults& faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

SimDataFaults CSimDataServer::Faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void CSimDataServer::SetPlaybackIntervalMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_playbackIntervalMs = ms;
}

std::vector<uint8_t> CSimDataServer::AnswerAddressing(const uint8_t* datagram, size_t length)
{
    _IDNPacketHeader header;
    if (!ReadPacketHeader(datagram, length, &header) || header.mainType != kMainDataServer ||
        header.command != kDataAddressing)
        return {};
    std::unique_lock lock(m_mutex);
    m_addressings.emplace_back(datagram, datagram + length);
    const SimDataFaults faults = m_faults;
    lock.unlock();
    Notify();
    if (faults.addressingSilent)
        return {};
    if (faults.refuseAddressing >= 0)
        return Reply(kDataAddressing + 1, static_cast<uint8_t>(faults.refuseAddressing));
    const DataServerRecord record = MakeDataServerRecord("127.0.0.1", static_cast<uint16_t>(Port()), 7);
    return Reply(kDataAddressing + 1, 0, record.data(), record.size());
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

std::map<std::string, std::vector<uint8_t>> CSimDataServer::Uploads() const
{
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

std::vector<std::pair<uint32_t, uint32_t>> CSimDataServer::PlaybackControls() const
{
    std::lock_guard lock(m_mutex);
    return m_controls;
}

bool CSimDataServer::WaitForOpens(size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_opens.size() >= count; });
}

// Takes one use of a counted fault: true with its value while the count
// lasts (a count of -1 never runs out).
bool CSimDataServer::TakeFault(int* value, int* count)
{
    if (*value < 0 || *count == 0)
        return false;
    if (*count > 0)
        --*count;
    return true;
}

void CSimDataServer::Serve(SOCKET client, int wakeFd)
{
    uint8_t head[kPacketHeaderBytes];
    _IDNPacketHeader header;
    if (!SimReadExact(client, wakeFd, head, sizeof(head), kOpenReadMs) ||
        !ReadPacketHeader(head, sizeof(head), &header))
        return;
    const bool receive = header.command == kDataOpenReceive && header.totalLength == kOpenReceiveBytes;
    const bool send = header.command == kDataOpenSend && header.totalLength == kOpenSendBytes;
    if (!receive && !send)
        return;
    std::vector<uint8_t> block(header.totalLength - kPacketHeaderBytes);
    if (!SimReadExact(client, wakeFd, block.data(), block.size(), kOpenReadMs))
        return;
    int refusal = -1;
    {
        std::lock_guard lock(m_mutex);
        m_opens.push_back({header.command, block});
        if (TakeFault(&m_faults.refuseOpen, &m_faults.refuseOpenCount))
            refusal = m_faults.refuseOpen;
    }
    Notify();
    if (refusal >= 0) {
        const size_t replyBody = send ? kOpenSendReplyBytes - kPacketHeaderBytes : 0;
        std::vector<uint8_t> body(replyBody, 0);
        SimSend(client, wakeFd, Reply(header.command + 1, static_cast<uint8_t>(refusal), body.data(), body.size()));
        return;
    }
    if (receive) {
        DownloadBlock download;
        memcpy(download.data(), block.data(), download.size());
        ServeReceive(client, wakeFd, download);
    } else {
        UploadBlock upload;
        memcpy(upload.data(), block.data(), upload.size());
        ServeSend(client, wakeFd, upload);
    }
}

void CSimDataServer::ServeReceive(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    int errorValue = -1;
    bool silent, shortFrames;
    {
        std::lock_guard lock(m_mutex);
        if (TakeFault(&m_faults.errorValue, &m_faults.errorCount))
            errorValue = m_faults.errorValue;
        silent = m_faults.silent;
        shortFrames = m_faults.shortFrames;
    }
    if (!SimSend(client, wakeFd, Reply(kDataOpenReceive + 1, 0)))
        return;
    if (shortFrames) {
        const uint8_t junk[42] = {1, 2, 3, 4};
        SimSend(client, wakeFd, BuildFrame(kFrameData, junk, 4));            // 12 bytes
        SimSend(client, wakeFd, BuildFrame(kFramePlaybackRecord, junk, 42)); // 50 bytes
    }
    if (silent) {
        DrainUntilClosed(client, wakeFd);
        return;
    }
    if (errorValue >= 0) {
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, static_cast<uint32_t>(errorValue)));
        if (errorValue != 25) // 25 asks the client to reconnect: close at once
            DrainUntilClosed(client, wakeFd);
        return;
    }
    switch (BlockKind(block.data())) {
    case kDownloadSearch:
        ServeSearch(client, wakeFd, block);
        break;
    case kDownloadFileByDevice:
    case kDownloadFileByServer:
        ServeFile(client, wakeFd, block);
        break;
    case kDownloadConfig:
        ServeConfig(client, wakeFd, block);
        break;
    case kDownloadPlayback:
        ServePlayback(client, wakeFd, block);
        break;
    default:
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, 3));
        DrainUntilClosed(client, wakeFd);
        break;
    }
}

void CSimDataServer::ServeSearch(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    const SearchFields search = ReadSearchBlock(block);
    const bool pictures = search.fileTypeCode >= 11;
    const bool twice = Faults().duplicateEntries;
    std::vector<uint8_t> out;
    const std::vector<SimFile> files =
        SearchFiles(BlockIdNo(block.data()), static_cast<int>(search.year), static_cast<int>(search.month),
                    static_cast<int>(search.day), search.begin, search.end);
    for (const auto& file : files) {
        if ((search.channel && search.channel != 0xFFFFFFFFu && file.channel != search.channel) ||
            (file.typeValue >= 11) != pictures)
            continue;
        // Codes -1 and 13 ask for every type; the others for one.
        if (search.fileTypeCode != -1 && search.fileTypeCode != 13 && file.typeValue != search.fileTypeCode)
            continue;
        FileEntry entry{file.path,      file.begin, file.end, file.channel, static_cast<uint32_t>(FileSize(file)),
                        file.typeValue, file.text};
        const auto payload = BuildFileEntry(entry);
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            const auto frame = BuildDataFrameBytes(0, kDataKindFileEntry, payload.data(), payload.size());
            out.insert(out.end(), frame.begin(), frame.end());
        }
    }
    const auto end = BuildFrame(kFrameEnd);
    out.insert(out.end(), end.begin(), end.end());
    if (SimSend(client, wakeFd, out))
        DrainUntilClosed(client, wakeFd);
}

bool CSimDataServer::FindFile(const std::string& idNo, const std::string& path, SimFile* file) const
{
    SimRecordingId id;
    if (m_recordings && CSimRecordings::ParseDevicePath(path, &id) && (idNo.empty() || idNo == id.idNo)) {
        for (SimFile& f : Recordings(id.idNo, id.year, id.month, id.day))
            if (f.path == path) {
                *file = std::move(f);
                return true;
            }
        return false;
    }
    // Without an id-no the path names the device of a fleet file:
    // "/mnt/sd/<id-no>/...".
    std::string owner = idNo;
    if (owner.empty() && path.rfind(kFleetFolder, 0) == 0)
        owner = path.substr(kFleetFolder.size(), path.find('/', kFleetFolder.size()) - kFleetFolder.size());
    std::vector<SimFile> candidates = Files(owner);
    {
        std::lock_guard lock(m_mutex);
        if (idNo.empty())
            for (const auto& f : m_files)
                if (f.idNo != owner)
                    candidates.push_back(f);
    }
    for (auto& f : candidates) {
        if (f.path == path) {
            *file = std::move(f);
            return true;
        }
    }
    return false;
}

void CSimDataServer::ServeFile(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    const FileDownloadFields fields = ReadFileDownloadBlock(block);
    SimFile file;
    if (!FindFile(BlockIdNo(block.data()), fields.path, &file)) {
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, 3));
        DrainUntilClosed(client, wakeFd);
        return;
    }
    int64_t cutAfter;
    {
        std::lock_guard lock(m_mutex);
        cutAfter = m_faults.cutAfterBytes;
        m_faults.cutAfterBytes = -1; // once
    }
    const int fd = file.diskPath.empty() ? -1 : open(file.diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    const uint64_t size = FileSize(file);
    uint64_t offset = std::min<uint64_t>(fields.resumeOffset, size);
    int64_t sent = 0;
    CFrameReader reader(client, wakeFd);
    bool stopped = false;
    std::vector<uint8_t> batch;
    std::vector<uint8_t> piece(kPieceBytes);
    while (offset < size && !stopped) {
        batch.clear();
        for (int i = 0; i < 16 && offset < size; ++i) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, size - offset));
            const uint8_t* data = file.bytes.data() + (fd < 0 ? offset : 0);
            if (fd >= 0) {
                if (pread(fd, piece.data(), n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n))
                    break;
                data = piece.data();
            }
            const size_t at = batch.size();
            batch.resize(at + 16 + n);
            BuildDataFrame(batch.data() + at, static_cast<uint32_t>(n), static_cast<uint32_t>(offset), kDataKindFile);
            memcpy(batch.data() + at + 16, data, n);
            offset += n;
        }
        if (cutAfter >= 0 && sent + static_cast<int64_t>(batch.size()) > cutAfter) {
            // Cut in the middle of a frame, as a broken link does.
            SendAll(client, batch.data(), static_cast<size_t>(cutAfter - sent), 5000, wakeFd);
            if (fd >= 0)
                close(fd);
            return;
        }
        if (!SimSend(client, wakeFd, batch))
            break;
        sent += static_cast<int64_t>(batch.size());
        // A Stop frame or a closed connection ends the transfer.
        stopped = !reader.Poll(0, [](const CAVParse::Frame& f) { return f.type != kFrameStop; });
    }
    if (fd >= 0)
        close(fd);
    if (!stopped && SimSend(client, wakeFd, BuildFrame(kFrameEnd)))
        DrainUntilClosed(client, wakeFd);
}

void CSimDataServer::ServeConfig(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    std::vector<uint8_t> config;
    {
        std::lock_guard lock(m_mutex);
        const std::string idNo = BlockIdNo(block.data());
        auto found = m_configs.find(idNo);
        config = found != m_configs.end() ? found->second : FleetConfig(idNo);
    }
    std::vector<uint8_t> out;
    for (size_t offset = 0; offset < config.size(); offset += 1000) {
        const size_t n = std::min<size_t>(1000, config.size() - offset);
        const auto frame =
            BuildDataFrameBytes(static_cast<uint32_t>(offset), kDataKindConfig, config.data() + offset, n);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    const auto end = BuildFrame(kFrameEnd);
    out.insert(out.end(), end.begin(), end.end());
    if (SimSend(client, wakeFd, out))
        DrainUntilClosed(client, wakeFd);
}

void CSimDataServer::ServePlayback(SOCKET client, int wakeFd, const DownloadBlock& block)
{
    const PlaybackFields fields = ReadPlaybackBlock(block);
    if (m_recordings) {
        ServeRecordedPlayback(client, wakeFd, BlockIdNo(block.data()), fields);
        return;
    }
    SimFile file;
    bool found = false;
    for (const auto& f : Files(BlockIdNo(block.data()))) {
        if (f.channel == fields.channel && f.typeValue < 11) {
            file = f;
            found = true;
            break;
        }
    }
    if (!found || !file.diskPath.empty()) {
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, 3));
        DrainUntilClosed(client, wakeFd);
        return;
    }
    const uint32_t records = static_cast<uint32_t>((file.bytes.size() + kPlaybackMediaBytes - 1) / kPlaybackMediaBytes);
    uint32_t index = 0;
    bool hold = false;
    CFrameReader reader(client, wakeFd);
    auto onFrame = [&](const CAVParse::Frame& f) {
        if (f.type == kFrameStop)
            return false;
        if (f.type == kFramePlaybackControl && f.length >= 16) {
            const uint32_t code = GetU32(f.data, 8);
            const uint32_t value = GetU32(f.data, 12);
            {
                std::lock_guard lock(m_mutex);
                m_controls.emplace_back(code, value);
            }
            Notify();
            // Code 0 moves to a second of the day; code 1 holds (1) or
            // sends on (0).
            if (code == 0)
                index =
                    value >= fields.begin ? std::min(records, (value - fields.begin) * kPlaybackRecordsPerSecond) : 0;
            else if (code == 1)
                hold = value == 1;
        }
        return true;
    };
    while (index < records || hold) {
        int intervalMs;
        {
            std::lock_guard lock(m_mutex);
            intervalMs = m_playbackIntervalMs;
        }
        if (!hold && index < records) {
            uint8_t sub[kPlaybackSubHeaderBytes] = {};
            const size_t at = size_t{index} * kPlaybackMediaBytes;
            const size_t n = std::min(kPlaybackMediaBytes, file.bytes.size() - at);
            PutU32(sub, 0, index % kPlaybackRecordsPerSecond == 0 ? kKeyFrameTag : kVideoFrameTag);
            PutU32(sub, 4, static_cast<uint32_t>(n));
            const uint64_t stampUs = uint64_t{index} * 1000000 / kPlaybackRecordsPerSecond;
            memcpy(sub + 8, &stampUs, 8);
            PutU32(sub, 16, index);                                            // record number
            PutU32(sub, 20, fields.begin + index / kPlaybackRecordsPerSecond); // second of the day
            if (!SimSend(client, wakeFd, BuildPlaybackRecordFrame(sub, file.bytes.data() + at, n)))
                return;
            ++index;
        }
        if (!reader.Poll(static_cast<DWORD>(intervalMs), onFrame))
            return;
    }
    if (SimSend(client, wakeFd, BuildFrame(kFrameEnd)))
        DrainUntilClosed(client, wakeFd);
}

// Streams the recordings of the span frame by frame, one frame a
// PlaybackRecord, as fast as the pace allows while the client does not hold
// it; then a record of length 0 and the End frame. Control code 0 moves to
// a second of the day, code 1 holds (1) or sends on (0).
void CSimDataServer::ServeRecordedPlayback(SOCKET client, int wakeFd, const std::string& idNo,
                                           const PlaybackFields& fields)
{
    const std::vector<SimFile> files =
        Recordings(idNo, static_cast<int>(fields.year), static_cast<int>(fields.month), static_cast<int>(fields.day));
    std::vector<const SimFile*> span; // the channel's recordings over the span, in time order
    for (const SimFile& f : files)
        if (f.channel == fields.channel && f.begin < fields.end && f.end > fields.begin)
            span.push_back(&f);
    std::sort(span.begin(), span.end(), [](const SimFile* a, const SimFile* b) { return a->begin < b->begin; });
    if (span.empty()) {
        SimSend(client, wakeFd, BuildU32Frame(kFrameError, 3));
        DrainUntilClosed(client, wakeFd);
        return;
    }
    CRecContainerReader reader;
    size_t current = 0;
    // Opens the recording holding the second (or the first after it) and
    // moves to the key frame at or before it; false past the span.
    auto moveTo = [&](uint32_t second) {
        reader.Close();
        for (current = 0; current < span.size(); ++current)
            if (span[current]->end > second)
                break;
        if (current == span.size() || !reader.Open(span[current]->diskPath))
            return false;
        const uint32_t from = std::max(second, span[current]->begin);
        reader.Seek(reader.VideoStream(), RecContainer::kTimeBaseMs + uint64_t{from - span[current]->begin} * 1000);
        return true;
    };
    bool open = moveTo(fields.begin);
    bool hold = false;
    uint32_t recordNo = 0;
    const uint64_t endUs = uint64_t{fields.end} * 1000000;
    CFrameReader control(client, wakeFd);
    auto onFrame = [&](const CAVParse::Frame& f) {
        if (f.type == kFrameStop)
            return false;
        if (f.type == kFramePlaybackControl && f.length >= 16) {
            const uint32_t code = GetU32(f.data, 8);
            const uint32_t value = GetU32(f.data, 12);
            {
                std::lock_guard lock(m_mutex);
                m_controls.emplace_back(code, value);
            }
            Notify();
            if (code == 0 && value < 86400)
                open = moveTo(std::clamp(value, fields.begin, fields.end));
            else if (code == 1)
                hold = value == 1;
        }
        return true;
    };
    // One frame of the span as a PlaybackRecord; false when the span ended.
    auto sendNext = [&](bool* sent) {
        *sent = false;
        RecFrame frame;
        while (open) {
            if (!reader.ReadFrame(&frame)) {
                if (current + 1 >= span.size())
                    return false;
                open = moveTo(span[current + 1]->begin);
                continue;
            }
            const uint64_t us =
                uint64_t{span[current]->begin} * 1000000 + (frame.timeMs - RecContainer::kTimeBaseMs) * 1000;
            if (us >= endUs)
                return false;
            if (frame.length > kMaxRecordBytes)
                continue;
            uint32_t tag = kUserDataTag;
            if (frame.stream == reader.VideoStream())
                tag = frame.key ? kKeyFrameTag : kVideoFrameTag;
            else if (frame.stream == reader.AudioStream())
                tag = kAudioFrameTag;
            uint8_t sub[kPlaybackSubHeaderBytes] = {};
            PutU32(sub, 0, tag);
            PutU32(sub, 4, frame.length);
            memcpy(sub + 8, &us, 8);
            PutU32(sub, 16, recordNo++);
            PutU32(sub, 20, static_cast<uint32_t>(us / 1000000));
            *sent = true;
            return SimSend(client, wakeFd, BuildPlaybackRecordFrame(sub, frame.data, frame.length));
        }
        return false;
    };
    for (;;) {
        int intervalMs;
        {
            std::lock_guard lock(m_mutex);
            intervalMs = m_playbackIntervalMs;
        }
        bool more = true;
        if (!hold) {
            // A batch at each pace tick (64 without a pace), so a recording
            // streams far ahead of real time unless the client holds it.
            for (int n = 0; n < (intervalMs > 0 ? 16 : 64) && more; ++n) {
                bool sent = false;
                more = sendNext(&sent);
            }
        }
        if (!more)
            break;
        if (!control.Poll(static_cast<DWORD>(hold ? 50 : intervalMs), onFrame))
            return;
    }
    // The end: a record of length 0, then End.
    uint8_t sub[kPlaybackSubHeaderBytes] = {};
    PutU32(sub, 0, kVideoFrameTag);
    PutU32(sub, 16, recordNo);
    PutU32(sub, 20, fields.end);
    if (SimSend(client, wakeFd, BuildPlaybackRecordFrame(sub, nullptr, 0)) &&
        SimSend(client, wakeFd, BuildFrame(kFrameEnd)))
        DrainUntilClosed(client, wakeFd);
}

void CSimDataServer::ServeSend(SOCKET client, int wakeFd, const UploadBlock& block)
{
    const uint32_t kind = GetU32(block.data(), 0);
    const bool withData = kind == kUploadImage || kind == kUploadParamFile;
    // Uploads are kept by kind and name, so a reopened upload resumes.
    std::string name = kind == kUploadImage ? GetText(block.data(), 40, 32) : "param";
    if (name.empty())
        name = "image";
    const std::string key = std::to_string(kind) + ":" + name;
    uint32_t resume = 0;
    uint32_t result;
    bool fullFrame;
    // A device's own steering of its orders.
    int steer = -1;
    bool offline = false;
    if (!withData) {
        const std::string idNo = GetText(block.data(), 4, 32);
        if (CSimDevices* devices = m_devices.load())
            steer = devices->ResultFor(idNo, kind == kUploadSetConfig ? "setcfg" : "upgrade");
        // The server refuses an order for an offline device (a configuration
        // set, an upgrade, a file passed on): it never reaches the device.
        int channels = 0;
        bool online = true;
        const CSimVehicles* vehicles = m_vehicles.load();
        offline = (kind == kUploadSetConfig || kind == kUploadUpgradeOrder) && vehicles &&
                  vehicles->LiveState(idNo, &channels, &online) && !online;
        if (offline)
            steer = CSimDevices::kOfflineResult;
    }
    {
        std::lock_guard lock(m_mutex);
        if (withData)
            resume = static_cast<uint32_t>(m_partial[key].size());
        if (m_faults.resumeOffset >= 0)
            resume = static_cast<uint32_t>(m_faults.resumeOffset);
        result = m_faults.resultValue;
        fullFrame = m_faults.fullFrameBeforeResult;
    }
    std::vector<uint8_t> body(kOpenSendReplyBytes - kPacketHeaderBytes, 0);
    PutU32(body.data(), 0, resume);
    if (!SimSend(client, wakeFd, Reply(kDataOpenSend + 1, 0, body.data(), body.size())))
        return;
    bool ended = false;
    CFrameReader reader(client, wakeFd);
    auto onFrame = [&](const CAVParse::Frame& f) {
        if (f.type == kFrameData && f.length >= 16 && withData) {
            const uint32_t offset = GetU32(f.data, 8);
            std::lock_guard lock(m_mutex);
            auto& data = m_partial[key];
            if (offset == data.size())
                data.insert(data.end(), f.data + 16, f.data + f.length);
        } else if (f.type == kFrameEnd) {
            ended = true;
            return false;
        }
        return true;
    };
    while (!ended && reader.Poll(200, onFrame)) {
    }
    if (!ended)
        return; // the connection broke: the partial upload stays for a resume
    std::string destination = "/upload/" + name;
    if (withData) {
        {
            std::lock_guard lock(m_mutex);
            // Every upload gets a destination of its own.
            while (m_uploads.count(destination))
                destination = "/upload/" + name + "-" + std::to_string(++m_uploadCount);
            m_uploads[destination] = m_partial[key];
            m_partial.erase(key);
        }
        Notify();
        if (fullFrame) {
            // Type 17 is no frame type; 10240 bytes fill an upload session's splitter.
            const std::vector<uint8_t> filler(10240 - kFrameHeaderBytes, 0);
            SimSend(client, wakeFd, BuildFrame(17, filler.data(), filler.size()));
        }
        SimSend(client, wakeFd, BuildUploadResultFrame(result, 0, destination));
    } else {
        if (steer == -2) {
            DrainUntilClosed(client, wakeFd); // the device does not answer
            return;
        }
        if (steer >= 0)
            result = static_cast<uint32_t>(steer);
        if (result == 0 && (kind == kUploadSetConfig || kind == kUploadUpgradeOrder)) {
            std::lock_guard lock(m_mutex);
            if (!ApplyOrder(kind, block))
                result = 2;
        }
        // A refusal for an offline device reaches no device: no progress.
        for (uint32_t done : {50u, 100u}) {
            if (offline)
                break;
            uint8_t progress[8];
            PutU32(progress, 0, 100);
            PutU32(progress, 4, done);
            SimSend(client, wakeFd, BuildFrame(kFrameProgress, progress, sizeof(progress)));
        }
        SimSend(client, wakeFd, BuildU32Frame(kFrameResultCode, result));
    }
    DrainUntilClosed(client, wakeFd);
}
