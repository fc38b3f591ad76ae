// The condition dialog of the online and ACC kinds (1, 4): the common
// conditions and the choice of the event of the pair.
//
// User-interface thread only.
#pragma once

#include "client/statistics/widgets/CDlgStatisticCondition.h"

class QRadioButton;

class CDlgStatisticConditonAccOnline : public CDlgStatisticConditionBase {
public:
    explicit CDlgStatisticConditonAccOnline(const CClientModel& model, QWidget* parent = nullptr);
    void EnableControls(bool enable) override;
    void SetKindTexts(int kind) override;
    int GetEventChoice() const override { return m_eventChoice; }
    void RestoreCondition(int selKind, int selId, int eventChoice) override;
    QRadioButton* Radio(int choice) const { return m_radio[choice]; }

private:
    int m_eventChoice = 2;
    QRadioButton* m_radio[3];
};
