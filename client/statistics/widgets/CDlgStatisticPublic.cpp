/*
 * Puts a condition panel above a result page and joins them, so that a query started in the panel
 * runs the page's OnQuery. Kinds 1 and 4 get one panel class and every other kind the second. The
 * panel is built and given its kind first, because the page takes a pointer to it.
 */
#include "client/statistics/widgets/CDlgStatisticPublic.h"

#include "client/statistics/widgets/CDlgStatisticBase.h"
#include "client/statistics/widgets/CDlgStatisticCondition.h"
#include "client/statistics/widgets/CDlgStatisticConditonAccOnline.h"
#include "client/statistics/widgets/CDlgStatisticConditonOther.h"

#include <algorithm>

CDlgStatisticPublic::CDlgStatisticPublic(const CClientModel& model, IStatisticServices& services, int kind,
                                         QWidget* parent)
    : QWidget(parent), m_kind(kind)
{
    setObjectName(QString("CDlgStatisticPublic%1").arg(kind));
    if (kind == 1 || kind == 4)
        m_condition = new CDlgStatisticConditonAccOnline(model, this);
    else
        m_condition = new CDlgStatisticConditonOther(model, services, this);
    m_condition->SetKind(kind);
    m_condition->SetKindTexts(kind);
    m_page = new CDlgStatisticBase(model, services, m_condition, this);
    m_condition->SetQueryHandler([this] { m_page->OnQuery(); });
}

void CDlgStatisticPublic::resizeEvent(QResizeEvent*)
{
    // The max keeps the page's height from going negative in a short host.
    const int top = m_condition->GetHeight();
    m_condition->setGeometry(0, 0, width(), top);
    m_page->setGeometry(0, top, width(), std::max(0, height() - top));
}
