// Fuel consumption: the mileage of the range turned into litres and cost
// by the consumption per 100 km and the price per litre.
//
// User-interface thread only.
#pragma once

#include "client/statistics/widgets/CDlgStatisticMileageSelect.h"

class QLineEdit;

class CDlgStatisticFuelConsume : public CDlgStatisticMileageSelect {
public:
    CDlgStatisticFuelConsume(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr);
    // The query's thread calls the page's point handler through its class:
    // it is joined before the page's own part goes.
    ~CDlgStatisticFuelConsume() override;
    QLineEdit* PriceBox() const { return m_priceBox; }
    float Consumption() const { return m_consumption; }

protected:
    bool ReadInputs() override;
    void ShowResult() override;

private:
    float m_consumption = 10.0f;
    float m_price = 7.0f;
    QLineEdit* m_consumptionBox;
    QLineEdit* m_priceBox;
};
