// The position correction table: for each point of a 0.1-degree grid over
// 72.0 ... 137.9 E, 10.0 ... 54.9 N (450 rows south to north, 660 columns
// west to east, index 660 r + c) the position at which it lies in the map
// frame. FixGps inverts the bilinear map by ten damped steps and returns
// the raw position moved away from it by the same offset.
//
// Built once (from the text embedded in the library) and read-only after;
// FixGps may run on any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class CGpsFixTable {
public:
    static constexpr int kRows = 450;
    static constexpr int kColumns = 660;
    static constexpr int kPoints = kRows * kColumns;
    static constexpr size_t kTextBytes = 7425000;

    // The process's table, built on the first call; null when it cannot be
    // allocated.
    static CGpsFixTable* Instance();
    static void Release();

    // Parses the table text: 297,000 pairs of integers in 0.00001 degree,
    // separated by blanks or line ends. False (and nothing kept) when the
    // text does not hold them all.
    bool Parse(std::string_view text);
    bool IsLoaded() const { return m_loaded; }
    // The correction; a position outside the grid, or any position while
    // no table is loaded, comes back unchanged.
    void FixGps(double lng, double lat, double* outLng, double* outLat) const;
    // The table as text again, byte for byte as it is embedded.
    std::string Format() const;
    double MappedLng(int index) const { return m_lng[index]; }
    double MappedLat(int index) const { return m_lat[index]; }

    CGpsFixTable();

private:
    std::unique_ptr<double[]> m_lng;
    std::unique_ptr<double[]> m_lat;
    // The integers as read, two per point side by side. FixGps reads its
    // cell from here (2.4 MB, a quarter of the doubles' size, so the random
    // positions of a fleet mostly find it in the cache) and scales the four
    // corners exactly as the parser did.
    std::unique_ptr<int[]> m_raw;
    bool m_loaded = false;
};

// The embedded table text (generated at build time).
std::string_view EmbeddedGpsTable();
