/*
 * Fills the window's page table with makers for its own pages. Nothing is built here: a stored
 * maker creates its page with new only when MakeStatisticPage calls it, passing on the model, the
 * services and the parent of that call.
 */
#include "client/statistics/widgets/OwnStatisticPages.h"

#include "client/model/CClientModel.h"
#include "client/statistics/widgets/CDlgStatisticAckAlarm.h"
#include "client/statistics/widgets/CDlgStatisticDevInfo.h"
#include "client/statistics/widgets/CDlgStatisticDevStatus.h"
#include "client/statistics/widgets/CDlgStatisticFuelConsume.h"
#include "client/statistics/widgets/CDlgStatisticMileageSelect.h"
#include "client/statistics/widgets/CDlgStatisticSpeedSelect.h"
#include "client/statistics/widgets/CDlgStatisticTemperatureSelect.h"
#include "client/statistics/widgets/StatisticPageRegistry.h"

namespace {

// Registers a page made from the model and the services alone.
template <typename Page>
void RegisterOwnPage(int kind)
{
    // The page kind handed to the maker is left unnamed, since these page classes do not take it.
    RegisterStatisticPage(kind, [](const CClientModel& model, IStatisticServices& services, int, QWidget* parent) {
        return static_cast<QWidget*>(new Page(model, services, parent));
    });
}

} // namespace

void RegisterOwnStatisticPages()
{
    // Each pair is the page kind and the device information kind: page 32 opens
    // CDlgStatisticDevInfo with kind 3. The page kinds have gaps, so one cannot be computed from
    // the other by a fixed offset.
    const std::pair<int, int> devInfo[] = {{29, 1}, {31, 2}, {32, 3}, {34, 4}, {35, 5}};
    for (const auto& [page, kind] : devInfo)
        RegisterStatisticPage(
            page, [kind = kind](const CClientModel& model, IStatisticServices& services, int, QWidget* parent) {
                // The capture copies kind by value, because the maker runs long after the loop
                // variable is gone.
                return static_cast<QWidget*>(new CDlgStatisticDevInfo(model, services, kind, parent));
            });
    RegisterOwnPage<CDlgStatisticDevStatus>(42);
    RegisterOwnPage<CDlgStatisticMileageSelect>(46);
    RegisterOwnPage<CDlgStatisticAckAlarm>(43);
    RegisterOwnPage<CDlgStatisticFuelConsume>(47);
    RegisterOwnPage<CDlgStatisticSpeedSelect>(28);
    RegisterOwnPage<CDlgStatisticTemperatureSelect>(45);
}
