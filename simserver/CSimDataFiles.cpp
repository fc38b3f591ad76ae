/*
 * Holds what each device has and makes much of it on demand. A fleet device is stored as a first
 * seed and a channel count, from which Files builds its recordings and pictures before appending
 * the files added by hand. SearchFiles and FindFile work on that list and, once m_recordings is
 * set, on the recordings it supplies. ApplyOrder changes the configuration, firmware version and
 * stored files that the device queries report. The private helpers expect m_mutex to be held,
 * while the public methods take it themselves, so a public one must not be called under the lock.
 */
#include "simserver/CSimDataFiles.h"

#include "base/CodePage.h"
#include "platform/kestral/MdvrConfig.h"
#include "protocol/WireBytes.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimFleet.h"
#include "simserver/CSimLiveMedia.h"
#include "simserver/CSimRecordings.h"
#include "simserver/CSimVehicles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// MakeFleetFiles writes paths that begin with this folder and FindFile reads the id-no that
// follows it, so both must keep the same form.
constexpr std::string_view kFleetFolder = "/mnt/sd/";

// A linear congruential generator on wrapping 32-bit arithmetic. The same seed and size give the
// same bytes each time, so a file made anew for a resumed download continues the earlier one. The
// odd multiplier gives different seeds different starting states.
std::vector<uint8_t> MakeContent(uint32_t seed, size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bits 16 to 23.
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// A file on disk that cannot be opened or measured counts as 0 bytes, the same as an empty one.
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

// Defined here, where CSimRecordings is a complete type, because the unique_ptr member needs that
// to destroy it.
CSimDataFiles::CSimDataFiles() = default;

CSimDataFiles::~CSimDataFiles() = default;

void CSimDataFiles::AddFleetFiles(const CSimFleet& fleet)
{
    // Only the seeds are kept: the files are made when asked for, so a
    // large fleet costs a few bytes per device.
    std::lock_guard lock(m_mutex);
    uint32_t seed = 1;
    for (const auto& company : fleet.Companies()) {
        for (const auto& device : company.devices) {
            const int channels = std::clamp(device.channels, 1, 2);
            // emplace keeps the first entry when an id-no comes twice.
            m_fleetFiles.emplace(device.idNo, FleetFiles{seed, static_cast<uint8_t>(channels)});
            // A device reserves three seeds per channel and one more: the first, with two
            // channels, takes 1 to 7, and the next starts at 8.
            seed += static_cast<uint32_t>(channels) * kFleetFilesPerChannel + 1;
        }
    }
}

void CSimDataFiles::MakeFleetFiles(const std::string& idNo, std::vector<SimFile>* out) const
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
            // The two recordings run from 28800 to 30600 and from 30600 to 32400, so they meet
            // without overlapping.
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
        // The seed moves on even when the fleet picture was used, so the content of later
        // recordings does not depend on that picture.
        ++seed;
        out->push_back(std::move(picture));
    }
}

std::vector<uint8_t> CSimDataFiles::FleetConfig(const std::string& idNo) const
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

std::string CSimDataFiles::FirmwareVersion(const std::string& idNo) const
{
    auto it = m_firmware.find(idNo);
    return it == m_firmware.end() ? "V1.0.0" : it->second;
}

// A stored configuration wins over the generated one. Apart from ConfigBytes because ApplyOrder
// needs it while already holding m_mutex, which is not recursive.
std::vector<uint8_t> CSimDataFiles::ConfigLocked(const std::string& idNo) const
{
    auto found = m_configs.find(idNo);
    return found != m_configs.end() ? found->second : FleetConfig(idNo);
}

std::vector<uint8_t> CSimDataFiles::ConfigBytes(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    return ConfigLocked(idNo);
}

std::string CSimDataFiles::DeviceConfig(const std::string& idNo) const
{
    const std::vector<uint8_t> config = ConfigBytes(idNo);
    return std::string(config.begin(), config.end());
}

// Gives, for example, "version=V1.0.0 files=a.bin:12,b.bin:5", in path order; with no files the
// text ends after "files=".
std::string CSimDataFiles::DeviceFiles(const std::string& idNo) const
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

// What an upgrade order or a configuration set does to the device; false
// when an uploaded configuration is not one. The upload is looked up before
// m_mutex is taken, so the two locks never nest.
bool CSimDataFiles::ApplyOrder(uint32_t kind, const UploadBlock& block, const UploadLookup& upload)
{
    const std::string idNo = GetText(block.data(), 4, 32);
    std::vector<uint8_t> bytes;
    if (kind == kUploadSetConfig) {
        if (!upload(GetText(block.data(), 40, 260), &bytes))
            return true; // nothing held under that name: nothing to apply
        // Held from reading the current configuration to storing the merged one, so two sets for
        // the same device cannot overwrite each other's changes.
        std::lock_guard lock(m_mutex);
        CMdvrConfig changes, device;
        const std::string text(bytes.begin(), bytes.end());
        const std::vector<uint8_t> current = ConfigLocked(idNo);
        // Both texts are parsed before anything is stored, so a failure leaves the configuration
        // as it was.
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
    // The upload's name starts at byte 40. For a user file it ends at 200, where the 100-byte path
    // on the device begins; otherwise it may run to 300, where info begins.
    if (!upload(GetText(block.data(), 40, userFile ? 160 : 260), &bytes))
        return true;
    std::lock_guard lock(m_mutex);
    // A user file replaces one already held under the same path. The two firmware kinds store the
    // name from info as the version, not the uploaded bytes; other kinds change nothing and still
    // return true.
    if (userFile)
        m_deviceFiles[idNo][GetText(block.data(), 200, 100)] = std::move(bytes);
    else if (info.kindCode == 0x6001 || info.kindCode == 0x6101)
        m_firmware[idNo] = GetText(reinterpret_cast<const uint8_t*>(info.name), 0, sizeof(info.name));
    return true;
}

uint64_t CSimDataFiles::SizeOf(const SimFile& file)
{
    return FileSize(file);
}

std::vector<SimFile> CSimDataFiles::SearchFiles(const std::string& idNo, int year, int month, int day, uint32_t begin,
                                                uint32_t end) const
{
    std::vector<SimFile> files = Files(idNo);
    // Without real recordings the day and span are not looked at.
    if (!m_recordings)
        return files;
    // Nothing is recorded yet on a day still to come, nor after the fleet
    // clock's now today: a file is listed once it has ended.
    int64_t passedS = -1; // of the asked day; -1 the whole day has passed
    if (const CSimVehicles* vehicles = m_vehicles.load()) {
        const time_t now = static_cast<time_t>(vehicles->WallMs() / 1000);
        std::tm t{};
        localtime_r(&now, &t);
        // Year, month and day become one number, 5 March 2024 giving 20240305, so that comparing
        // numbers compares days.
        const long asked = (long{year} * 100 + month) * 100 + day;
        const long today = (long{t.tm_year + 1900} * 100 + t.tm_mon + 1) * 100 + t.tm_mday;
        if (asked > today)
            return {};
        if (asked == today)
            passedS = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    }
    // At 08:45:00 passedS is 31500: a recording that ended at 30600 is listed, one ending at 32400
    // is not.
    const auto notYet = [passedS](const SimFile& f) { return passedS >= 0 && f.end > passedS; };
    // The real recordings of the day stand in for the made-up ones.
    std::vector<SimFile> real = Recordings(idNo, year, month, day);
    if (!real.empty()) {
        // Drops added .264 recordings along with the generated ones; pictures stay.
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const SimFile& f) {
                                       return f.typeValue < 11 && f.path.size() > 4 &&
                                              f.path.compare(f.path.size() - 4, 4, ".264") == 0;
                                   }),
                    files.end());
        // An end not after begin means no span, and the whole day is taken. Otherwise any overlap
        // counts, but touching does not: a search from 30600 leaves out a recording that ends at
        // 30600.
        for (auto& f : real)
            if (end <= begin || (f.begin < end && f.end > begin))
                files.push_back(std::move(f));
    }
    files.erase(std::remove_if(files.begin(), files.end(), notYet), files.end());
    return files;
}

bool CSimDataFiles::EnableRecordings(const CSimFleet& fleet, const CSimLiveMedia& media, const std::string& folder)
{
    if (!media.IsLoaded())
        return false;
    m_recordings = std::make_unique<CSimRecordings>(media, folder);
    for (const auto& company : fleet.Companies())
        for (const auto& device : company.devices)
            m_recordings->SetRoute(device.idNo, device.route, device.phaseS);
    return true;
}

std::vector<SimFile> CSimDataFiles::Recordings(const std::string& idNo, int year, int month, int day) const
{
    std::vector<SimFile> out;
    int channels = 0;
    {
        // The lock covers just the channel count, so making a missing recording below does not
        // hold up other connections.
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

void CSimDataFiles::AddFile(const SimFile& file)
{
    std::lock_guard lock(m_mutex);
    m_files.push_back(file);
}

void CSimDataFiles::SetConfig(const std::string& idNo, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    m_configs[idNo] = bytes;
}

std::vector<SimFile> CSimDataFiles::Files(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    std::vector<SimFile> found;
    MakeFleetFiles(idNo, &found);
    for (const auto& file : m_files)
        if (file.idNo == idNo)
            found.push_back(file);
    return found;
}

bool CSimDataFiles::FindFile(const std::string& idNo, const std::string& path, SimFile* file) const
{
    SimRecordingId id;
    // A recording's path names its device and day, so that day alone is searched and a miss is
    // final, without a look at the other files.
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
    // In "/mnt/sd/A1/ch1.jpg" the folder takes 8 characters and the next slash is at 10, so the
    // owner is the 2 characters "A1".
    if (owner.empty() && path.rfind(kFleetFolder, 0) == 0)
        owner = path.substr(kFleetFolder.size(), path.find('/', kFleetFolder.size()) - kFleetFolder.size());
    // Called before the lock below because Files takes m_mutex itself. The owner's added files are
    // already in this list, so the loop adds those of other devices.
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
