// The recordings the simulator's vehicles keep: per channel one normal
// recording 08:00-08:10 and one alarm recording 08:10-08:20 of any day,
// each a record-container file (the local recording kind) of the live
// media's CIF clip of the channel looped over its span, the G.726 tone and
// one "99dc" user-data block a second (the vehicle's speed, position and
// heading on its route at that time of day).
//
// A file is made when first asked for, from nothing but its identity, so
// its bytes are the same every time (a resumed download matches); at most
// four are kept on disk, the least recently used going first, and the
// size of every file made once stays known.
//
// Threads: every member may be called from any thread (one mutex; a file
// is made under it).
#pragma once

#include "simserver/CSimFleet.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class CSimLiveMedia;

struct SimRecordingId {
    std::string idNo;
    int channel = 1; // 1-based
    int alarm = 0;   // 0 normal 08:00-08:10, 1 alarm 08:10-08:20
    int year = 2024, month = 1, day = 1;
    bool operator<(const SimRecordingId& o) const
    {
        return std::tie(idNo, channel, alarm, year, month, day) <
               std::tie(o.idNo, o.channel, o.alarm, o.year, o.month, o.day);
    }
};

class CSimRecordings {
public:
    static constexpr uint32_t kNormalBegin = 8 * 3600;
    static constexpr uint32_t kSpanSeconds = 600;
    static constexpr size_t kKeptFiles = 4;

    // folder: where the files go (created; removed with its files by the
    // destructor).
    CSimRecordings(const CSimLiveMedia& media, std::string folder);
    ~CSimRecordings();
    CSimRecordings(const CSimRecordings&) = delete;
    CSimRecordings& operator=(const CSimRecordings&) = delete;

    // The device's route ([lon, lat] degrees) and phase for the user data:
    // where and how fast the device drove then (SimRoutePlan.h).
    void SetRoute(const std::string& idNo, SimRoute route, int phaseS = 0);

    static uint32_t BeginOf(const SimRecordingId& id) { return kNormalBegin + (id.alarm ? kSpanSeconds : 0); }
    // The path a search reports: "/mnt/sd/<id-no>/<record file name>".
    static std::string DevicePath(const SimRecordingId& id);
    // The id of such a path; false for any other path.
    static bool ParseDevicePath(const std::string& path, SimRecordingId* id);

    // The file on disk (made when missing) and its size; false when it
    // cannot be made.
    bool Get(const SimRecordingId& id, std::string* diskPath, uint64_t* size);

private:
    bool Make(const SimRecordingId& id, const std::string& path);
    std::string DiskPathOf(const SimRecordingId& id) const;

    const CSimLiveMedia& m_media;
    std::string m_folder;
    std::mutex m_mutex;
    struct RouteOf {
        SimRoute route;
        int phaseS = 0;
    };
    std::map<std::string, RouteOf> m_routes;
    std::map<SimRecordingId, uint64_t> m_kept; // id -> last use
    std::map<SimRecordingId, uint64_t> m_sizes;
    uint64_t m_uses = 0;
};
