// The addresses found for positions, kept for every list that shows
// addresses (the monitoring list, the alarm list, the track points, the
// statistics pages): a position within a few metres of one already answered
// by the same source takes that answer instead of asking the source again.
//
// An entry belongs to one source: the address setting (1, 2, 3), the GPS
// correction it was asked with and the generation of what answers for that
// setting (the map viewer's provider, the client's address map), so a new
// provider or map never answers with the addresses of the one before.
// Only found addresses are kept. The cache holds at most its capacity of
// entries; the one used longest ago goes first.
//
// Threads: every function from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CAddressCache {
public:
    // Who answers: the address setting, its correction, the generation.
    struct Source {
        int type = 0;
        int correction = 0;
        uint64_t generation = 0;
        bool operator==(const Source& other) const
        {
            return type == other.type && correction == other.correction && generation == other.generation;
        }
    };

    // Positions this close (metres) share one address; GPS jitter of a
    // parked vehicle stays inside it.
    static constexpr double kNearMetres = 5.0;
    static constexpr size_t kDefaultCapacity = 20000;

    explicit CAddressCache(size_t capacity = kDefaultCapacity, double nearMetres = kNearMetres);
    CAddressCache(const CAddressCache&) = delete;
    CAddressCache& operator=(const CAddressCache&) = delete;

    // The one cache of the process that the address lists share.
    static CAddressCache& Shared();

    // The address of the source for the nearest kept position within the
    // near distance; false when none is kept.
    bool Find(const Source& source, double longitude, double latitude, std::string* address);
    // Keeps a found address (an empty one is not kept). A kept position
    // within the near distance takes the new address.
    void Store(const Source& source, double longitude, double latitude, const std::string& address);
    void Clear();
    size_t Size() const;
    size_t Capacity() const { return m_capacity; }

    // The distance in metres between two positions in degrees (short
    // distances: the earth taken as flat around them).
    static double DistanceMetres(double longitude1, double latitude1, double longitude2, double latitude2);

private:
    struct CellKey {
        Source source;
        int64_t row = 0;
        int64_t column = 0;
        bool operator==(const CellKey& other) const
        {
            return source == other.source && row == other.row && column == other.column;
        }
    };
    struct CellKeyHash {
        size_t operator()(const CellKey& key) const;
    };
    struct Entry {
        CellKey cell;
        double longitude;
        double latitude;
        std::string address;
    };
    using Order = std::list<Entry>; // the entry used last first

    CellKey CellOf(const Source& source, double longitude, double latitude, int64_t rowOffset = 0) const;
    // The nearest entry within the near distance; end() when none.
    Order::iterator Nearest(const Source& source, double longitude, double latitude);
    void Evict();

    const size_t m_capacity;
    const double m_nearMetres;
    const double m_cellDegrees; // the cells' height; their width grows toward the poles
    mutable std::mutex m_lock;  // guards m_order and m_cells
    Order m_order;
    std::unordered_map<CellKey, std::vector<Order::iterator>, CellKeyHash> m_cells;
};

// The address of a position from a web source (address setting 1 or 3)
// through the shared cache: a kept answer, else the map viewer's look-up,
// whose found address is then kept. False when none was found.
bool LookUpWebAddress(int type, int correction, double longitude, double latitude, std::string* address);
// Whether the shared cache holds an address for a web source's position;
// never asks the source.
bool FindWebAddress(int type, int correction, double longitude, double latitude, std::string* address);
