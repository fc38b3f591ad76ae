/*
 * Makes recording files on demand and keeps a few on disk. A reported path goes through
 * ParseDevicePath to an id, and Get turns the id into a disk path: a kept file is just marked as
 * used, while a missing one pushes out the least recently used and is written by Make. Get holds
 * the mutex throughout, so Make reads the routes without locking. SetRoute has to come before the
 * first Get for a device if its file is to show that route, since a kept file isn't rewritten.
 */
#include "simserver/CSimRecordings.h"

#include "platform/dexalon/DexalonRecFile.h"
#include "protocol/PlaybackUserData.h"
#include "simserver/CSimLiveMedia.h"
#include "simserver/CSimVehicles.h"
#include "simserver/SimRoutePlan.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

constexpr uint32_t kKeyTag = 0x63643000;
constexpr uint32_t kVideoTag = 0x63643100;
constexpr uint32_t kAudioTag = 0x63643200;
constexpr int kFramesPerSecond = 25;

// secondOfDay counts from midnight and must stay below 86400: 29400 gives hour 8, minute 490 % 60
// = 10, second 0.
SYSTEMTIME TimeOf(const SimRecordingId& id, uint32_t secondOfDay)
{
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(id.year);
    t.wMonth = static_cast<WORD>(id.month);
    t.wDay = static_cast<WORD>(id.day);
    t.wHour = static_cast<WORD>(secondOfDay / 3600);
    t.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    t.wSecond = static_cast<WORD>(secondOfDay % 60);
    return t;
}

std::string FileName(const SimRecordingId& id)
{
    const uint32_t begin = CSimRecordings::BeginOf(id);
    const SYSTEMTIME start = TimeOf(id, begin);
    const SYSTEMTIME end = TimeOf(id, begin + CSimRecordings::kSpanSeconds);
    char name[260] = {};
    DXL_MakeRecFileName(nullptr, &start, &end, id.channel - 1, id.alarm, name); // 0-based
    return name;
}

} // namespace

CSimRecordings::CSimRecordings(const CSimLiveMedia& media, std::string folder)
    : m_media(media), m_folder(std::move(folder))
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
}

// Deletes the whole folder tree, not just the files made here, so the folder passed in must belong
// to this object alone.
CSimRecordings::~CSimRecordings()
{
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
}

void CSimRecordings::SetRoute(const std::string& idNo, SimRoute route, int phaseS)
{
    std::lock_guard lock(m_mutex);
    m_routes[idNo] = {std::move(route), phaseS};
}

std::string CSimRecordings::DevicePath(const SimRecordingId& id)
{
    return "/mnt/sd/" + id.idNo + "/" + FileName(id);
}

// Scans the name loosely, then rebuilds the path from the parsed id and demands an exact match.
// That rebuild is what rejects wrong times: an A name starting at 080000 fails because the alarm
// recording starts at 081000. *id is written on success only.
bool CSimRecordings::ParseDevicePath(const std::string& path, SimRecordingId* id)
{
    // /mnt/sd/<id-no>/CH<cc>_<yyyymmddhhmmss>_<yyyymmddhhmmss>_<N|A>.zrec
    const std::string prefix = "/mnt/sd/";
    if (path.rfind(prefix, 0) != 0)
        return false;
    const size_t slash = path.find('/', prefix.size());
    if (slash == std::string::npos)
        return false;
    const std::string name = path.substr(slash + 1);
    int channel = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char kind = 0;
    char tail[8] = {};
    // Nine stored fields must match; the starred end time isn't counted. %5s reads one character
    // more than zrec has, so zrecx fails the comparison.
    if (sscanf(name.c_str(), "CH%d_%4d%2d%2d%2d%2d%2d_%*14[0-9]_%c.%5s", &channel, &y, &mo, &d, &h, &mi, &s, &kind,
               tail) != 9 ||
        strcmp(tail, "zrec") != 0 || channel < 1 || channel > 16 || (kind != 'N' && kind != 'A'))
        return false;
    SimRecordingId parsed;
    parsed.idNo = path.substr(prefix.size(), slash - prefix.size());
    parsed.channel = channel;
    parsed.alarm = kind == 'A' ? 1 : 0;
    parsed.year = y;
    parsed.month = mo;
    parsed.day = d;
    // Only the names this class gives are its files.
    if (DevicePath(parsed) != path)
        return false;
    *id = parsed;
    return true;
}

// The id-no folder keeps devices apart, because the file name carries only channel, times and kind
// and would be the same for two devices.
std::string CSimRecordings::DiskPathOf(const SimRecordingId& id) const
{
    // The record file calls take the channel, time and kind from the name.
    const std::filesystem::path folder = std::filesystem::path(m_folder) / id.idNo;
    return (folder / FileName(id)).string();
}

bool CSimRecordings::Get(const SimRecordingId& id, std::string* diskPath, uint64_t* size)
{
    std::lock_guard lock(m_mutex);
    const std::string path = DiskPathOf(id);
    auto kept = m_kept.find(id);
    if (kept == m_kept.end()) {
        // Room is made before the new file is written, so a fifth never joins the kept ones. With
        // last uses 5, 6, 7 and 8, the file of use 5 goes and the new one gets 9. A path handed
        // out earlier stops working once its file is pushed out.
        if (m_kept.size() >= kKeptFiles) {
            auto oldest = m_kept.begin();
            for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
                if (it->second < oldest->second)
                    oldest = it;
            std::error_code error;
            std::filesystem::remove(DiskPathOf(oldest->first), error);
            m_kept.erase(oldest);
        }
        if (!Make(id, path))
            return false;
        kept = m_kept.emplace(id, 0).first;
        std::error_code error;
        m_sizes[id] = std::filesystem::file_size(path, error);
    }
    kept->second = ++m_uses;
    *diskPath = path;
    *size = m_sizes[id];
    return true;
}

bool CSimRecordings::Make(const SimRecordingId& id, const std::string& path)
{
    // Channels share four clips: 1, 5, 9 and 13 all use clip 0. An empty clip must stop here, as
    // its frame count is a divisor below.
    const SimLiveClip& clip = m_media.Clip((id.channel - 1) % 4, 1);
    if (clip.frames.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // The record file calls make a new file only: one an earlier run left
    // in the simulator's own folder is made again.
    std::filesystem::remove(path, error);
    DXL_RECFILE file = nullptr;
    if (DXL_OpenRecFile(nullptr, &file, path.c_str()) != 0)
        return false;
    const auto routeIt = m_routes.find(id.idNo);
    SimDevice device;
    if (routeIt != m_routes.end())
        device.route = routeIt->second.route, device.phaseS = routeIt->second.phaseS;
    const CSimRoutePlan plan(device.route);
    std::tm day{};
    // A tm_isdst of -1 lets mktime work out daylight saving for that date.
    day.tm_year = id.year - 1900, day.tm_mon = id.month - 1, day.tm_mday = id.day, day.tm_isdst = -1;
    const int64_t dayMs = static_cast<int64_t>(mktime(&day)) * 1000; // local midnight
    const uint32_t begin = BeginOf(id);
    const auto& tone = m_media.Tone();
    bool ok = true;
    size_t frame = 0;
    for (uint32_t second = 0; second < kSpanSeconds && ok; ++second) {
        // Times are microseconds since midnight and outgrow 32 bits (08:00 is 28,800,000,000), so
        // each is passed as a low and a high half.
        const uint64_t secondUs = uint64_t{begin + second} * 1000000;
        // The vehicle's place on its route then.
        PlaybackUserData block;
        block.hasSpeed = true;
        block.hasGps = true;
        const SimMotion m = plan.At(SimRouteClockMs(device, dayMs + int64_t{begin + second} * 1000));
        // 10 m/s becomes 3600, that is 36.00 km/h; the cap keeps the value within int16_t.
        block.speed = static_cast<int16_t>(std::min(m.metresPerSecond * 360.0, 32767.0)); // hundredths of km/h
        block.gps = MakePlaybackGps(m.latitude, m.longitude, m.heading);
        const auto bytes = BuildPlaybackUserData(block);
        ok = DXL_WriteRecFrame(file, bytes.data(), static_cast<int>(bytes.size()), kPlaybackUserDataTag,
                               static_cast<uint32_t>(secondUs), static_cast<uint32_t>(secondUs >> 32), nullptr,
                               nullptr) == 0;
        // frame runs on across seconds so the clip loops without a jump, while i, and with it the
        // tone, starts again each second.
        for (int i = 0; i < kFramesPerSecond && ok; ++i, ++frame) {
            const uint64_t us = secondUs + uint64_t(i) * (1000000 / kFramesPerSecond);
            const SimLiveFrame& f = clip.frames[frame % clip.frames.size()];
            ok = DXL_WriteRecFrame(file, f.data.data(), static_cast<int>(f.data.size()), f.key ? kKeyTag : kVideoTag,
                                   static_cast<uint32_t>(us), static_cast<uint32_t>(us >> 32), nullptr, nullptr) == 0;
            if (ok && !tone.empty()) {
                const auto& voice = tone[static_cast<size_t>(i) % tone.size()];
                ok = DXL_WriteRecFrame(file, voice.data(), static_cast<int>(voice.size()), kAudioTag,
                                       static_cast<uint32_t>(us), static_cast<uint32_t>(us >> 32), nullptr,
                                       nullptr) == 0;
            }
        }
    }
    // Closed even after a failed write, so the handle is released before the partial file is
    // removed. A failed close fails the whole file.
    if (DXL_CloseRecFile(file) != 0)
        ok = false;
    if (!ok)
        std::filesystem::remove(path, error);
    return ok;
}
