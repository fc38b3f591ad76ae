/*
 * Defines the two global settings objects, the language table and the shared pool of running
 * records. The table and the pool are function statics built on first use, so they do not depend
 * on the order in which globals are set up.
 */
#include "PendingCore.h"

#include <cstdio>
#include <map>

CUIConfig theUIConfig;
CZuqClientApp theApp;

namespace {
std::map<int, std::string>& Table()
{
    static std::map<int, std::string> table;
    return table;
}
} // namespace

std::string GetLangText(int id)
{
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : it->second;
}

void SetLangTextTable(std::vector<std::pair<int, std::string>> table)
{
    Table().clear();
    // If an id occurs twice, the later text wins.
    for (auto& [id, text] : table)
        Table()[id] = text;
}

std::string CZuqClientApp::FormatSpeed(int tenthsKmh) const
{
    char text[64];
    // The mile branch drops the tenths by whole-number division before converting: 659 becomes 65
    // and prints as 40.39 mp/h, while the other branch prints 65.90 km/h.
    if (m_speedUnit == 1)
        snprintf(text, sizeof text, "%0.2f mp/h", static_cast<double>(static_cast<float>((tenthsKmh / 10) / 1.6093)));
    else
        snprintf(text, sizeof text, "%0.2f km/h", static_cast<double>(static_cast<float>(tenthsKmh / 10.0)));
    return text;
}

CObjPool<_IDNVehicleRunning>& GetVehicleRunningPool()
{
    static CObjPool<_IDNVehicleRunning> pool;
    return pool;
}
