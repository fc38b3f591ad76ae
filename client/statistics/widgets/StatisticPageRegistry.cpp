/*
 * Keeps one maker for each page kind in a map built on first use, so a page can be registered at
 * any point of start-up.
 */
#include "client/statistics/widgets/StatisticPageRegistry.h"

#include <map>

namespace {

std::map<int, StatPageMaker>& PageMakers()
{
    static std::map<int, StatPageMaker> makers;
    return makers;
}

} // namespace

void RegisterStatisticPage(int kind, StatPageMaker maker)
{
    // A second registration of the same kind replaces the first.
    PageMakers()[kind] = std::move(maker);
}

QWidget* MakeStatisticPage(const CClientModel& model, IStatisticServices& services, int kind, QWidget* parent)
{
    auto found = PageMakers().find(kind);
    // An empty std::function throws when called, so it is treated like a missing kind.
    return found != PageMakers().end() && found->second ? found->second(model, services, kind, parent) : nullptr;
}
