/*
 * Lays out the vehicle choice that several statistics pages build on and keeps its result. The
 * vehicle button runs a picker, and an accepted choice is shown in the box and held in members for
 * the derived page. Only that button is connected here; query and export clicks are left to the
 * derived pages.
 */
#include "client/statistics/widgets/CStatVehiclePage.h"

#include "client/controls/CXListCtrl.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "client/statistics/widgets/IStatisticServices.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CStatVehiclePage::CStatVehiclePage(const CClientModel& model, IStatisticServices& services, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(services), m_label(new QLabel(LangQ(kStatTextVehicle), this)),
      m_box(new QLineEdit(this)), m_vehicle(new QPushButton(LangQ(39602), this)),
      m_query(new QPushButton(LangQ(35007), this)), m_export(new QPushButton(LangQ(35016), this)),
      m_list(new CXListCtrl(this))
{
    m_box->setObjectName("box1001");
    MakeVehicleBox(m_box);
    m_vehicle->setObjectName("button1004");
    m_query->setObjectName("button1226");
    m_export->setObjectName("button1230");
    m_list->setObjectName("list1041");
    // Result rows come whole and are found again by their row data: the
    // list sorts on a title's click.
    m_list->SetSortable(true);
    // Read once, at construction; ExportList asks again at the time of the export.
    m_export->setEnabled(m_services.CanExportList());
    m_label->setGeometry(10, 14, 80, 22);
    m_box->setGeometry(95, 12, 200, 24);
    m_vehicle->setGeometry(300, 12, 90, 26);
    m_query->setGeometry(400, 12, 90, 26);
    connect(m_vehicle, &QPushButton::clicked, this, [this] { OnChooseVehicle(); });
}

void CStatVehiclePage::keyPressEvent(QKeyEvent* event)
{
    // Without the base call the event stays accepted, so Qt does not pass a swallowed key on to
    // the parent widget.
    if (!IsStatSwallowedKey(event))
        QWidget::keyPressEvent(event);
}

void CStatVehiclePage::OnChooseVehicle()
{
    CDlgStatisticDevList picker(m_model.devices, window());
    // Set before the run, so that the picker can reach SetDeviceIdnos while it is open.
    picker.SetTarget(this);
    // Any result but 1 keeps the previous kind, id and box text.
    if (RunStatPicker(picker) != 1)
        return;
    m_selKind = picker.GetSelKind();
    // The id kept is the one ShowVehicleSelection returns, which may differ from the picker's.
    m_selId = ShowVehicleSelection(&m_model.devices, m_label, m_box, m_selKind, picker.GetSelId(), m_idnos);
}

void CStatVehiclePage::ExportList(int titleId)
{
    if (m_services.CanExportList())
        m_services.ExportList(m_list->model(), LangQ(titleId), this);
}
