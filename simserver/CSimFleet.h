// The fleet the simulator serves: companies with their users, groups and
// devices, read from a small JSON file of our own:
//
//   { "companies": [ { "name": "zuq",
//       "users":   [ { "name": "admin", "password": "123456" } ],
//       "groups":  [ { "id": 1, "name": "Line 1", "parent": -1 } ],
//       "devices": [ { "id": 1001, "name": "Bus 1", "idNo": "10001",
//                      "group": 1, "channels": 4 } ] } ] }
//
// Texts are UTF-8. Threads: loaded once, then read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CSimJsonPull;

// A route's points ([lon, lat] in degrees), read-only once made; copies
// share one list, so a line's buses hold their line's stations once.
class SimRoute {
public:
    using Points = std::vector<std::pair<double, double>>;

    SimRoute() = default;
    SimRoute(Points points) : m_points(points.empty() ? nullptr : std::make_shared<const Points>(std::move(points))) {}
    SimRoute(std::initializer_list<std::pair<double, double>> points) : SimRoute(Points(points)) {}

    const Points& Get() const { return m_points ? *m_points : Empty(); }
    operator const Points&() const { return Get(); }
    size_t size() const { return Get().size(); }
    bool empty() const { return !m_points; }
    Points::const_iterator begin() const { return Get().begin(); }
    Points::const_iterator end() const { return Get().end(); }
    const std::pair<double, double>& operator[](size_t i) const { return Get()[i]; }
    const std::pair<double, double>& front() const { return Get().front(); }
    const std::pair<double, double>& back() const { return Get().back(); }
    void clear() { m_points.reset(); }
    friend bool operator==(const SimRoute& a, const SimRoute& b)
    {
        return a.m_points == b.m_points || a.Get() == b.Get();
    }

private:
    static const Points& Empty();

    std::shared_ptr<const Points> m_points;
};

// A device's texts by key (UTF-8), kept in one block: a fleet of 100,000
// devices holds their eight texts each without a map of them.
class SimTexts {
public:
    struct Entry {
        std::string first, second;
    };
    class const_iterator {
    public:
        const Entry& operator*() const { return m_entry; }
        const Entry* operator->() const { return &m_entry; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }

    private:
        friend class SimTexts;
        size_t m_at = std::string::npos;
        Entry m_entry;
    };

    SimTexts() = default;
    SimTexts(std::initializer_list<std::pair<std::string, std::string>> texts)
    {
        for (const auto& [key, text] : texts)
            Set(key, text);
    }

    const_iterator find(std::string_view key) const;
    const_iterator end() const { return {}; }
    size_t count(std::string_view key) const { return find(key) == end() ? 0 : 1; }
    // The text of the key; std::out_of_range when it has none.
    std::string at(std::string_view key) const;
    // Sets the key's text (replacing the one it had).
    void Set(std::string_view key, std::string_view text);
    void clear() { m_block.clear(); }
    bool empty() const { return m_block.empty(); }

private:
    // The entry at offset `at`: its key and text.
    void Split(size_t at, std::string_view* key, std::string_view* text, size_t* next) const;

    // Per text: the key's length (4 bytes), the key, the text's length (4
    // bytes), the text.
    std::string m_block;
};

struct SimUser {
    std::string name;
    std::string password; // plain text; empty for no password
    // The alarm types shielded for the user ("shields" of the fleet file).
    std::vector<int32_t> shields = {2, 5, 19};
};

struct SimGroup {
    int id = 0;
    std::string name;
    int parent = -1;
    // "route": the line's stations; its devices without a route of their
    // own drive it.
    SimRoute route = {};
};

struct SimDevice {
    int id = 0;
    std::string name;
    std::string idNo;
    int group = -1;
    int channels = 0;
    // Moving fleet (optional keys): "route" [[lon, lat], ...] in degrees,
    // "online" (true), "commandResult" (the result byte of its commands),
    // "offlineEveryS" and "alarmEveryS" (0: never), "alarmType",
    // "alarmForS" (0: the alarm has no end; else it lasts that long, the
    // first from the start), "alarmFirstS" (when the first alarm comes;
    // 0: after alarmEveryS), "obd" (false: its track points carry OBD
    // values and a temperature, sent as 240-byte rows), "phaseS" (how far
    // ahead on its route the device drives, in seconds; see SimRoutePlan.h).
    SimRoute route = {};
    int phaseS = 0;
    bool online = true;
    int commandResult = 0;
    int offlineEveryS = 0;
    int alarmEveryS = 0;
    int alarmType = 2;
    int alarmForS = 0;
    int alarmFirstS = 0;
    // Device record and service state (optional keys): "texts" {"vehicleName", "company", "line", "sim",
    // "icCard", "serial", "driver", "phone", "channel": the channel names'
    // word, channel c named word + c, "CH" by default}, "damage" (1 none, 2 and 3
    // damaged; 0 or missing: by the number's last digit) with "damageS"
    // (its seconds), "maintenance" (true out of service, false in service;
    // missing: by the last digit), "status1" (status word 1 as given,
    // instead of the sound vehicle's).
    SimTexts texts = {};
    int damage = 0;
    int damageS = 0;
    int maintenance = -1;
    int64_t status1 = -1;
    bool obd = false;
    // "type": the device type (0x6001, 0x6101 recorders, 0x6201 a JT/T 808
    // terminal; 0 by default); "paramBlock": a terminal's parameter block
    // in hex (a default block when absent).
    int type = 0;
    std::string paramBlockHex = {};
};

// A map mark of the fleet file's "marks" list (every user's table starts
// with them): "name", "type", "kind", "longitudes", "latitudes" (comma
// lists), "colour" ("RRGGBB"), "address", "remark".
struct SimMark {
    std::string name;
    int type = 1;
    int kind = 1;
    std::string longitudes, latitudes;
    std::string colour = "FF0000";
    std::string address, remark;
};

struct SimCompany {
    std::string name;
    std::vector<SimUser> users;
    std::vector<SimGroup> groups;
    std::vector<SimDevice> devices;
};

class CSimFleet {
public:
    // False with a message in *error when the file cannot be read or is
    // not a fleet.
    bool LoadFile(const std::string& path, std::string* error);
    bool LoadJson(const std::string& json, std::string* error);
    // A fleet file larger than this is refused (the largest demo fleet,
    // 100,000 devices, is about 55 MB).
    static constexpr long long kMaxFleetFileBytes = 1024LL * 1024 * 1024;
    void AddCompany(SimCompany company) { m_companies.push_back(std::move(company)); }
    // A fleet of one company "zuq" (no users or groups) with one device.
    static CSimFleet OneDevice(int id, const std::string& name, const std::string& idNo, int channels)
    {
        SimDevice device;
        device.id = id;
        device.name = name;
        device.idNo = idNo;
        device.channels = channels;
        SimCompany company;
        company.name = "zuq";
        company.devices.push_back(device);
        CSimFleet fleet;
        fleet.AddCompany(std::move(company));
        return fleet;
    }

    const std::vector<SimCompany>& Companies() const { return m_companies; }
    // The fleet file's map marks; HasMarks false when it has no "marks" key.
    const std::vector<SimMark>& Marks() const { return m_marks; }
    bool HasMarks() const { return m_hasMarks; }
    const SimUser* FindUser(const std::string& company, const std::string& user) const;
    // The device with the id-no; null when none.
    const SimDevice* FindDevice(const std::string& idNo) const;

private:
    bool Load(CSimJsonPull* json, std::string* error);

    std::vector<SimCompany> m_companies;
    std::vector<SimMark> m_marks;
    bool m_hasMarks = false;
};
