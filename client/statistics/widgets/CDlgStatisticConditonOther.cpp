/*
 * Adds one button to the common conditions that lets the services edit the six unload switches.
 * SetKindTexts shows it for kind 30 only, and the base class applies the switches when it decides
 * whether a record gets a row.
 */
#include "client/statistics/widgets/CDlgStatisticConditonOther.h"

#include "client/statistics/widgets/IStatisticServices.h"

#include <QGridLayout>
#include <QPushButton>

CDlgStatisticConditonOther::CDlgStatisticConditonOther(const CClientModel& model, IStatisticServices& services,
                                                       QWidget* parent)
    : CDlgStatisticConditionBase(model, parent), m_services(services), m_unload(new QPushButton(LangQ(10003), this))
{
    m_unload->setObjectName("button1005");
    m_unload->hide();
    static_cast<QGridLayout*>(layout())->addWidget(m_unload, 1, 7);
    connect(m_unload, &QPushButton::clicked, this, [this] {
        // The services edit a plain copy. It is written back only when SelectUnloadTypes reports
        // success, so a refused choice leaves m_switches as they were.
        int switches[6];
        for (int i = 0; i < 6; ++i)
            switches[i] = m_switches[static_cast<size_t>(i)];
        if (m_services.CanSelectUnloadTypes() && m_services.SelectUnloadTypes(this, switches))
            for (int i = 0; i < 6; ++i)
                m_switches[static_cast<size_t>(i)] = switches[i];
    });
}

void CDlgStatisticConditonOther::EnableControls(bool enable)
{
    CDlgStatisticConditionBase::EnableControls(enable);
}

void CDlgStatisticConditonOther::SetKindTexts(int kind)
{
    // Availability is read again at each call, and without a chooser the button stays visible but
    // disabled.
    m_unload->setVisible(kind == 30);
    m_unload->setEnabled(m_services.CanSelectUnloadTypes());
}
