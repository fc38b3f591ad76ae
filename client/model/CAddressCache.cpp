/*
 * Remembers addresses by position, so that a look-up close to an earlier one needs no request to a
 * web map service. m_order holds the entries with the most recently used in front, and m_cells
 * indexes them by a grid of cells sized by the search radius; one lock guards both. Find and Store
 * share Nearest, and Store evicts from the back when the capacity is exceeded. LookUpWebAddress
 * asks the cache first, then the provider, and stores the answer.
 */
#include "client/model/CAddressCache.h"

#include "platform/miravel/Miravel.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kMetresPerDegree = 111195.0; // a degree of latitude on the mean earth sphere
constexpr double kPi = 3.14159265358979323846;

bool IsPosition(double longitude, double latitude)
{
    return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(longitude) <= 180.0 &&
           std::fabs(latitude) <= 90.0;
}

// The width of a degree of longitude relative to one of latitude; kept
// above a floor so the cells near the poles stay finite.
double LongitudeScale(double latitude)
{
    return std::max(0.01, std::cos(latitude * kPi / 180.0));
}

} // namespace

// Both limits are raised to a usable minimum: a capacity of 1 lets a new entry stay, and a
// positive radius keeps m_cellDegrees usable as a divisor. A radius of 50 m gives 50 / 111195,
// about 0.00045 degrees.
CAddressCache::CAddressCache(size_t capacity, double nearMetres)
    : m_capacity(std::max<size_t>(1, capacity)), m_nearMetres(std::max(0.01, nearMetres)),
      m_cellDegrees(m_nearMetres / kMetresPerDegree)
{
}

CAddressCache& CAddressCache::Shared()
{
    static CAddressCache cache;
    return cache;
}

// Treats the surface as flat, which serves for short distances. The remainder takes the short way
// round: 179.9999 and -179.9999 are 0.0002 degrees apart, not 359.9998.
double CAddressCache::DistanceMetres(double longitude1, double latitude1, double longitude2, double latitude2)
{
    const double dLongitude = std::remainder(longitude1 - longitude2, 360.0);
    const double x = dLongitude * std::cos((latitude1 + latitude2) / 2 * kPi / 180.0) * kMetresPerDegree;
    const double y = (latitude1 - latitude2) * kMetresPerDegree;
    return std::hypot(x, y);
}

size_t CAddressCache::CellKeyHash::operator()(const CellKey& key) const
{
    size_t hash = std::hash<int64_t>()(key.row);
    auto mix = [&hash](size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
    mix(std::hash<int64_t>()(key.column));
    mix(std::hash<int>()(key.source.type));
    mix(std::hash<int>()(key.source.correction));
    mix(std::hash<uint64_t>()(key.source.generation));
    return hash;
}

// The column is worked out for the row that rowOffset leads to, since a cell's width in degrees
// changes with latitude. With a radius of 50 m, latitude 22.6 falls into row 50260.
CAddressCache::CellKey CAddressCache::CellOf(const Source& source, double longitude, double latitude,
                                             int64_t rowOffset) const
{
    CellKey key;
    key.source = source;
    key.row = static_cast<int64_t>(std::floor(latitude / m_cellDegrees)) + rowOffset;
    // The cells of a row are as wide in metres as they are high, measured
    // at the row's middle.
    const double rowLatitude = (static_cast<double>(key.row) + 0.5) * m_cellDegrees;
    key.column = static_cast<int64_t>(std::floor(longitude * LongitudeScale(rowLatitude) / m_cellDegrees));
    return key;
}

// Needs m_lock held. A cell is as high as the radius, so an entry in reach is at most one row
// away. The 3 by 3 cells only narrow the choice; the measured distance decides, and m_order.end()
// means that nothing was near enough.
CAddressCache::Order::iterator CAddressCache::Nearest(const Source& source, double longitude, double latitude)
{
    Order::iterator best = m_order.end();
    double bestDistance = m_nearMetres;
    for (int64_t rowOffset = -1; rowOffset <= 1; ++rowOffset) {
        CellKey key = CellOf(source, longitude, latitude, rowOffset);
        const int64_t column = key.column;
        for (int64_t columnOffset = -1; columnOffset <= 1; ++columnOffset) {
            key.column = column + columnOffset;
            auto cell = m_cells.find(key);
            if (cell == m_cells.end())
                continue;
            for (Order::iterator entry : cell->second) {
                const double distance = DistanceMetres(longitude, latitude, entry->longitude, entry->latitude);
                if (distance <= bestDistance) {
                    bestDistance = distance;
                    best = entry;
                }
            }
        }
    }
    return best;
}

bool CAddressCache::Find(const Source& source, double longitude, double latitude, std::string* address)
{
    if (!address || !IsPosition(longitude, latitude))
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    Order::iterator entry = Nearest(source, longitude, latitude);
    if (entry == m_order.end())
        return false;
    // splice moves the node without invalidating iterators, so those kept in m_cells stay good.
    // Because of this move even a look-up needs the lock.
    m_order.splice(m_order.begin(), m_order, entry);
    *address = entry->address;
    return true;
}

void CAddressCache::Store(const Source& source, double longitude, double latitude, const std::string& address)
{
    if (address.empty() || !IsPosition(longitude, latitude))
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    Order::iterator entry = Nearest(source, longitude, latitude);
    if (entry != m_order.end()) {
        // Only the text changes. The entry keeps its position, so its cell stays right.
        entry->address = address;
        m_order.splice(m_order.begin(), m_order, entry);
        return;
    }
    const CellKey cell = CellOf(source, longitude, latitude);
    m_order.push_front(Entry{cell, longitude, latitude, address});
    m_cells[cell].push_back(m_order.begin());
    while (m_order.size() > m_capacity)
        Evict();
}

// Needs m_lock held and a non-empty list. The iterator is taken out of its cell before the entry
// is erased, after which it would dangle. Empty cells go too, or m_cells would grow with each new
// place.
void CAddressCache::Evict()
{
    const Order::iterator oldest = std::prev(m_order.end());
    auto cell = m_cells.find(oldest->cell);
    if (cell != m_cells.end()) {
        std::vector<Order::iterator>& entries = cell->second;
        entries.erase(std::remove(entries.begin(), entries.end(), oldest), entries.end());
        if (entries.empty())
            m_cells.erase(cell);
    }
    m_order.erase(oldest);
}

void CAddressCache::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_cells.clear();
    m_order.clear();
}

size_t CAddressCache::Size() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_order.size();
}

namespace {

// The generation is part of the key, so once it changes the older entries no longer match and
// leave by eviction.
CAddressCache::Source WebSource(int type, int correction)
{
    return {type, correction, MAP_GetGeoProviderGeneration()};
}

} // namespace

bool FindWebAddress(int type, int correction, double longitude, double latitude, std::string* address)
{
    if (type != 1 && type != 3)
        return false;
    return CAddressCache::Shared().Find(WebSource(type, correction), longitude, latitude, address);
}

// Here address must not be null. The lock is not held during the provider's call, so two threads
// may ask for the same place; the later Store then replaces the text.
bool LookUpWebAddress(int type, int correction, double longitude, double latitude, std::string* address)
{
    if (type != 1 && type != 3)
        return false;
    // The generation is read before the look-up: an answer of a provider
    // installed meanwhile is kept under the older number, never asked for.
    const CAddressCache::Source source = WebSource(type, correction);
    if (CAddressCache::Shared().Find(source, longitude, latitude, address))
        return true;
    char text[kMapAddressBytes] = {};
    const int result = type == 1 ? MAP_GetAddressByLonLatGoogle(correction, longitude, latitude, text, sizeof text)
                                 : MAP_GetAddressByLonLatBaidu(correction, longitude, latitude, text, sizeof text);
    // A failure or an empty answer leaves address unchanged and is not stored, so the next call
    // asks again.
    if (result != 0 || text[0] == 0)
        return false;
    *address = text;
    CAddressCache::Shared().Store(source, longitude, latitude, *address);
    return true;
}
