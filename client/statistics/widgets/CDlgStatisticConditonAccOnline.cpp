/*
 * Adds three radio buttons for the event choice to the common condition controls. Their index, 0
 * to 2, is kept in m_eventChoice, which the base class reads through GetEventChoice when it builds
 * the alarm types.
 */
#include "client/statistics/widgets/CDlgStatisticConditonAccOnline.h"

#include <QGridLayout>
#include <QRadioButton>

CDlgStatisticConditonAccOnline::CDlgStatisticConditonAccOnline(const CClientModel& model, QWidget* parent)
    : CDlgStatisticConditionBase(model, parent)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    for (int i = 0; i < 3; ++i) {
        m_radio[i] = new QRadioButton(this);
        m_radio[i]->setObjectName(QString("radio%1").arg(1249 + i));
        grid->addWidget(m_radio[i], 1, 7 + i);
        // The clicked signal fires for the operator's clicks but not for setChecked, so presetting
        // or restoring a radio does not mark the condition changed. Code that uses setChecked must
        // therefore set m_eventChoice itself.
        connect(m_radio[i], &QRadioButton::clicked, this, [this, i] {
            m_eventChoice = i;
            Changed();
        });
    }
    m_radio[2]->setChecked(true);
}

void CDlgStatisticConditonAccOnline::EnableControls(bool enable)
{
    CDlgStatisticConditionBase::EnableControls(enable);
    for (QRadioButton* radio : m_radio)
        radio->setEnabled(enable);
}

void CDlgStatisticConditonAccOnline::SetKindTexts(int kind)
{
    // The texts are three consecutive ids: 62003 to 62005 for kind 1, 62006 to 62008 otherwise.
    const int first = kind == 1 ? 62003 : 62006;
    for (int i = 0; i < 3; ++i)
        m_radio[i]->setText(LangQ(first + i));
}

void CDlgStatisticConditonAccOnline::RestoreCondition(int selKind, int selId, int eventChoice)
{
    if (eventChoice >= 0 && eventChoice <= 2) {
        m_eventChoice = eventChoice;
        m_radio[eventChoice]->setChecked(true);
    }
    CDlgStatisticConditionBase::RestoreCondition(selKind, selId, eventChoice);
}
