#include "CGpsFixTable.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <string>

extern "C" {
extern const char zuq_gps_table_begin[];
extern const char zuq_gps_table_end[];
}

namespace {

std::mutex g_lock;
CGpsFixTable* g_table = nullptr;

} // namespace

std::string_view EmbeddedGpsTable()
{
    return std::string_view(zuq_gps_table_begin, static_cast<size_t>(zuq_gps_table_end - zuq_gps_table_begin));
}

CGpsFixTable::CGpsFixTable()
    : m_cells(new Cell[kPoints]()), m_lng(new double[kPoints]()), m_lat(new double[kPoints]()),
      m_raw(new int[2 * kPoints]())
{
}

CGpsFixTable* CGpsFixTable::Instance()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_table) {
        g_table = new (std::nothrow) CGpsFixTable;
        if (g_table)
            g_table->Parse(EmbeddedGpsTable());
    }
    return g_table;
}

void CGpsFixTable::Release()
{
    std::lock_guard<std::mutex> lock(g_lock);
    delete g_table;
    g_table = nullptr;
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
        m_lng[i] = m_raw[2 * i] * 0.00001;
        m_lat[i] = m_raw[2 * i + 1] * 0.00001;
    }
    BuildCells();
    m_loaded = true;
    return true;
}

void CGpsFixTable::BuildCells()
{
    for (int r = 0; r < kRows - 1; ++r)
        for (int c = 0; c < kColumns - 1; ++c) {
            const int k = kColumns * r + c;
            const int corners[4] = {k, k + 1, k + kColumns, k + kColumns + 1};
            for (int i = 0; i < 4; ++i) {
                m_cells[k].lng[i] = m_lng[corners[i]];
                m_cells[k].lat[i] = m_lat[corners[i]];
            }
        }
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
    double pLng = x, pLat = y;
    for (int step = 0; step < 10; ++step) {
        if (pLng < 72.0 || pLng > 137.9 || pLat < 10.0 || pLat > 54.9)
            break;
        int c = static_cast<int>(10.0 * (pLng - 72.0));
        int r = static_cast<int>((pLat - 10.0) * 10.0);
        // The last row and column have no cell above or beside them: the
        // last full cell covers them (its fraction reaches 1).
        if (c > kColumns - 2)
            c = kColumns - 2;
        if (r > kRows - 2)
            r = kRows - 2;
        const double u = ((pLng - 72.0) - c * 0.1) * 10.0;
        const double t = ((pLat - 10.0) - r * 0.1) * 10.0;
        const Cell& cell = m_cells[kColumns * r + c];
        const double fLng = u * t * cell.lng[3] + (1 - u) * (1 - t) * cell.lng[0] + u * (1 - t) * cell.lng[1] +
                            t * (1 - u) * cell.lng[2];
        const double fLat = t * (1 - u) * cell.lat[2] + u * t * cell.lat[3] + (1 - u) * (1 - t) * cell.lat[0] +
                            u * (1 - t) * cell.lat[1];
        pLng = (pLng + x - (fLng - pLng)) * 0.5;
        pLat = (pLat + y - (fLat - pLat)) * 0.5;
    }
    *outLng = x + (x - pLng);
    *outLat = y + (y - pLat);
}
