#include "maplib/src/CGpsFixTable.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

extern "C" {
extern const char zuq_gps_table_begin[];
extern const char zuq_gps_table_end[];
}

namespace {

std::mutex g_lock; // guards building and releasing
std::atomic<CGpsFixTable*> g_table{nullptr};

constexpr double kUnit = 0.00001; // a table integer in degrees

} // namespace

std::string_view EmbeddedGpsTable()
{
    return std::string_view(zuq_gps_table_begin, static_cast<size_t>(zuq_gps_table_end - zuq_gps_table_begin));
}

CGpsFixTable::CGpsFixTable() : m_lng(new double[kPoints]()), m_lat(new double[kPoints]()), m_raw(new int[2 * kPoints]())
{
}

CGpsFixTable* CGpsFixTable::Instance()
{
    // Every correction asks for the table: once it is built that costs one
    // load, no lock.
    if (CGpsFixTable* table = g_table.load(std::memory_order_acquire))
        return table;
    std::lock_guard<std::mutex> lock(g_lock);
    CGpsFixTable* table = g_table.load(std::memory_order_relaxed);
    if (!table) {
        table = new (std::nothrow) CGpsFixTable;
        if (table)
            table->Parse(EmbeddedGpsTable());
        g_table.store(table, std::memory_order_release);
    }
    return table;
}

void CGpsFixTable::Release()
{
    std::lock_guard<std::mutex> lock(g_lock);
    delete g_table.exchange(nullptr, std::memory_order_acq_rel);
}

bool CGpsFixTable::Parse(std::string_view text)
{
    m_loaded = false;
    const char* at = text.data();
    const char* end = at + text.size();
    for (int i = 0; i < 2 * kPoints; ++i) {
        while (at < end && (*at == ' ' || *at == '\r' || *at == '\n' || *at == '\t'))
            ++at;
        bool negative = false;
        if (at < end && (*at == '-' || *at == '+'))
            negative = *at++ == '-';
        if (at >= end || *at < '0' || *at > '9')
            return false;
        long long value = 0;
        while (at < end && *at >= '0' && *at <= '9') {
            value = value * 10 + (*at++ - '0');
            if (value > 100000000LL)
                return false; // no degree value this large
        }
        m_raw[i] = static_cast<int>(negative ? -value : value);
    }
    for (int i = 0; i < kPoints; ++i) {
        m_lng[i] = m_raw[2 * i] * kUnit;
        m_lat[i] = m_raw[2 * i + 1] * kUnit;
    }
    m_loaded = true;
    return true;
}

std::string CGpsFixTable::Format() const
{
    std::string text;
    text.reserve(kTextBytes);
    char line[64];
    for (int i = 0; i < kPoints; i += 2) {
        snprintf(line, sizeof line, "%12d%12d%12d%12d\r\n", m_raw[2 * i], m_raw[2 * i + 1], m_raw[2 * i + 2],
                 m_raw[2 * i + 3]);
        text += line;
    }
    return text;
}

namespace {

bool Outside(double lng, double lat)
{
    return lng < 72.0 || lng > 137.9 || lat < 10.0 || lat > 54.9;
}

// The cell of a position inside the grid. The last row and column have no
// cell above or beside them: the last full cell covers them (its fraction
// reaches 1).
int CellColumn(double lng)
{
    const int c = static_cast<int>(10.0 * (lng - 72.0));
    return c > CGpsFixTable::kColumns - 2 ? CGpsFixTable::kColumns - 2 : c;
}

int CellRow(double lat)
{
    const int r = static_cast<int>((lat - 10.0) * 10.0);
    return r > CGpsFixTable::kRows - 2 ? CGpsFixTable::kRows - 2 : r;
}

} // namespace

void CGpsFixTable::FixGps(double lng, double lat, double* outLng, double* outLat) const
{
    const double x = lng, y = lat;
    if (!m_loaded) {
        // Without a table the position stays as it is, never "corrected"
        // by zeros.
        *outLng = x;
        *outLat = y;
        return;
    }
    // Ten damped steps p += (X - F(p)) / 2, F the bilinear map of the cell
    // holding p; a step that leaves the grid ends them. The estimate moves
    // by a few thousandths of a degree, so nearly always all ten steps stay
    // in one cell: its corners are read and scaled once, and while the cell
    // stays the same a step only does the arithmetic (value for value what
    // a step that looked the cell up again computes, in the same order).
    double pLng = x, pLat = y;
    int step = 0;
    while (step < 10 && !Outside(pLng, pLat)) {
        const int c = CellColumn(pLng);
        const int r = CellRow(pLat);
        const double west = c * 0.1, south = r * 0.1;
        const int* const low = &m_raw[2 * (kColumns * r + c)];
        const int* const high = low + 2 * kColumns;
        const double lng0 = low[0] * kUnit, lat0 = low[1] * kUnit;   // k
        const double lng1 = low[2] * kUnit, lat1 = low[3] * kUnit;   // k + 1
        const double lng2 = high[0] * kUnit, lat2 = high[1] * kUnit; // k + 660
        const double lng3 = high[2] * kUnit, lat3 = high[3] * kUnit; // k + 661
        do {
            const double u = ((pLng - 72.0) - west) * 10.0;
            const double t = ((pLat - 10.0) - south) * 10.0;
            const double fLng = u * t * lng3 + (1 - u) * (1 - t) * lng0 + u * (1 - t) * lng1 + t * (1 - u) * lng2;
            const double fLat = t * (1 - u) * lat2 + u * t * lat3 + (1 - u) * (1 - t) * lat0 + u * (1 - t) * lat1;
            pLng = (pLng + x - (fLng - pLng)) * 0.5;
            pLat = (pLat + y - (fLat - pLat)) * 0.5;
        } while (++step < 10 && !Outside(pLng, pLat) && CellColumn(pLng) == c && CellRow(pLat) == r);
    }
    *outLng = x + (x - pLng);
    *outLat = y + (y - pLat);
}
