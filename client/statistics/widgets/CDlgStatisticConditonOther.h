// The condition dialog of every kind but online and ACC: the common
// conditions; the unloading kind adds its sub-type switches, chosen through
// the statistics' services.
//
// User-interface thread only.
#pragma once

#include "client/statistics/widgets/CDlgStatisticCondition.h"

class IStatisticServices;
class QPushButton;

class CDlgStatisticConditonOther : public CDlgStatisticConditionBase {
public:
    // services: the unloading sub-type dialog; kept, outliving the condition.
    CDlgStatisticConditonOther(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr);
    void EnableControls(bool enable) override;
    void SetKindTexts(int kind) override;
    QPushButton* UnloadButton() const { return m_unload; }

private:
    IStatisticServices& m_services;
    QPushButton* m_unload;
};
