/*
 * Extends the mileage query with a consumption and a price and turns the distance found into fuel
 * and cost. The base runs the query: it calls ReadInputs before anything starts and ShowResult
 * after the query's thread is joined. The result uses the stored values, not the boxes, so typing
 * during a query does not change it.
 */
#include "client/statistics/widgets/CDlgStatisticFuelConsume.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/format/TextFormat.h"
#include "client/statistics/core/StatisticTree.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <cstring>

CDlgStatisticFuelConsume::CDlgStatisticFuelConsume(const CClientModel& model, IStatisticServices& services,
                                                   QWidget* parent)
    : CDlgStatisticMileageSelect(model, services, parent), m_consumptionBox(new QLineEdit("10", this)),
      m_priceBox(new QLineEdit("7", this))
{
    setObjectName("CDlgStatisticFuelConsume");
    // The list starts at 125 instead of the base's 80 to leave room for the inputs, which reach
    // down to 106 (82 + 24).
    m_listTop = 125;
    m_titleId = 84500;
    m_consumptionBox->setObjectName("edit1259");
    m_priceBox->setObjectName("edit1261");
    const std::pair<int, int> labels[] = {{84501, 10}, {84502, 180}, {84503, 260}, {84504, 430}};
    for (const auto& [id, x] : labels)
        (new QLabel(LangQ(id), this))->setGeometry(x, 84, id == 84502 || id == 84504 ? 70 : 90, 22);
    m_consumptionBox->setGeometry(100, 82, 75, 24);
    m_priceBox->setGeometry(350, 82, 75, 24);
    ObdBox()->setText(LangQ(84505));
    // The base constructor has already set up its own columns, so they go first. The new set also
    // has eight, which keeps the base's m_visibleColumns right.
    m_list->clear();
    m_list->setColumnCount(0);
    InitStatColumns(m_list, {{kStatTextVehicle, 110},
                             {39789, 140},
                             {80161, 100},
                             {35005, 130},
                             {35006, 130},
                             {80203, 100},
                             {84556, 100},
                             {84557, 100}});
}

CDlgStatisticFuelConsume::~CDlgStatisticFuelConsume()
{
    CloseQuietly();
}

bool CDlgStatisticFuelConsume::ReadInputs()
{
    // An entry that is no number is refused and shows its kept value again.
    const std::pair<QLineEdit*, float*> inputs[] = {{m_consumptionBox, &m_consumption}, {m_priceBox, &m_price}};
    // The values are stored one by one: when the price is refused, the consumption just typed is
    // already kept.
    for (const auto& [box, value] : inputs) {
        bool ok = false;
        const float entered = box->text().trimmed().toFloat(&ok);
        if (!ok) {
            ShowLangMessage(89100, this);
            box->setText(QString::number(static_cast<double>(*value)));
            box->setFocus();
            return false;
        }
        *value = entered;
    }
    return true;
}

void CDlgStatisticFuelConsume::ShowResult()
{
    std::vector<std::string> row = ResultHead();
    const double km = Accumulator().ResultKm();
    // Fuel is worked out from kilometres even when the distance is shown in another unit: 250 km
    // at 10 per 100 km gives 25.000, and a price of 7 makes the cost 175.000.
    const double fuel = static_cast<double>(m_consumption) * km / 100.0;
    char text[64];
    row.push_back(FormatDistance(km, theApp.GetSpeedUnit()));
    std::snprintf(text, sizeof(text), "%0.3f", fuel);
    row.push_back(text);
    std::snprintf(text, sizeof(text), "%0.3f", static_cast<double>(m_price) * fuel);
    row.push_back(text);
    AddStatRow(m_list, row);
}
