/*
 * Reuses the speed detail for temperatures by replacing the banded value and filling one more
 * column; receiving, formatting and address lookup stay with the base class.
 */
#include "client/statistics/widgets/CDlgStatisticTemperatureSelect.h"

#include <QLabel>
#include <QLineEdit>

CDlgStatisticTemperatureSelect::CDlgStatisticTemperatureSelect(const CClientModel& model, IStatisticServices& services,
                                                               QWidget* parent)
    : CDlgStatisticSpeedSelect(model, services, parent)
{
    setObjectName("CDlgStatisticTemperatureSelect");
    m_titleId = 84051;
    // Limits and boxes change together, because the base has already set both to 0 and 160.
    m_from = -100;
    m_to = 100;
    FromBox()->setText("-100");
    ToBox()->setText("100");
    if (auto* label = findChild<QLabel*>("label1343"))
        label->setText(LangQ(84052));
    InitColumns({{84052, 80}});
}

CDlgStatisticTemperatureSelect::~CDlgStatisticTemperatureSelect()
{
    CloseQuietly();
}

double CDlgStatisticTemperatureSelect::PointValue(const _IDNTrackPoint& point) const
{
    // The stored value is signed: -525 gives -5.25.
    return trk::Get<int16_t>(point, trk::kTemperature) / 100.0;
}

void CDlgStatisticTemperatureSelect::AddExtraColumns(const _IDNTrackPoint& point, std::vector<std::string>* row) const
{
    char text[32];
    // Index 10 exists only because the constructor's InitColumns call widened the row to 11 cells.
    std::snprintf(text, sizeof(text), "%0.2f", PointValue(point));
    (*row)[10] = text;
}
