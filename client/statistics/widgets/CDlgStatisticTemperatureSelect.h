// Temperature detail: the speed detail with the temperature (hundredths of a
// degree at byte 70) as the banded value and its own column.
//
// User-interface thread only.
#pragma once

#include "client/statistics/widgets/CDlgStatisticSpeedSelect.h"

#include <string>
#include <vector>

class CDlgStatisticTemperatureSelect : public CDlgStatisticSpeedSelect {
public:
    CDlgStatisticTemperatureSelect(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr);
    // The query's thread calls the page's point handler through its class:
    // it is joined before the page's own part goes.
    ~CDlgStatisticTemperatureSelect() override;

protected:
    double PointValue(const _IDNTrackPoint& point) const override;
    void AddExtraColumns(const _IDNTrackPoint& point, std::vector<std::string>* row) const override;
};
