// A condition host of the statistics window: the condition dialog of its
// kind above its result page.
//
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"

#include <QWidget>

class CDlgStatisticBase;
class CDlgStatisticConditionBase;
class IStatisticServices;

class CDlgStatisticPublic : public QWidget {
public:
    CDlgStatisticPublic(const CClientModel& model, IStatisticServices& services, int kind, QWidget* parent = nullptr);
    int GetKind() const { return m_kind; }
    CDlgStatisticConditionBase* Condition() const { return m_condition; }
    CDlgStatisticBase* Page() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_kind;
    CDlgStatisticConditionBase* m_condition;
    CDlgStatisticBase* m_page;
};
