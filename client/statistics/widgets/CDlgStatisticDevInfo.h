// Device information (kinds 1-5): the chosen vehicles' device records,
// filtered by the two boxes.
//
// User-interface thread only.
#pragma once

#include "client/statistics/widgets/CStatVehiclePage.h"

#include <string>
#include <vector>

class QLineEdit;

class CDlgStatisticDevInfo : public CStatVehiclePage {
public:
    CDlgStatisticDevInfo(const CClientModel& model, IStatisticServices& services, int kind, QWidget* parent = nullptr);
    int GetKind() const { return m_kind; }
    void OnQuery();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowRows(const std::vector<std::vector<std::string>>& rows);

    int m_kind;
    int m_visibleColumns = 0;
    QLineEdit* m_filter1;
    QLineEdit* m_filter2;
};
