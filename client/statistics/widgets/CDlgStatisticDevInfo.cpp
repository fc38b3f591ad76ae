/*
 * Lists device or student records taken from the client's model, with no server query. The kind
 * given at construction fixes the columns, the title of the export and the source of the rows:
 * kind 4 reads the students and filters them by the two edit boxes, the other kinds use the chosen
 * vehicles. Both ways end in ShowRows, which replaces the whole list.
 */
#include "client/statistics/widgets/CDlgStatisticDevInfo.h"

#include "client/controls/CXListCtrl.h"
#include "client/model/CMgrStudentInfo.h"
#include "client/statistics/core/DeviceStatistics.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

CDlgStatisticDevInfo::CDlgStatisticDevInfo(const CClientModel& model, IStatisticServices& services, int kind,
                                           QWidget* parent)
    : CStatVehiclePage(model, services, parent), m_kind(kind), m_filter1(new QLineEdit(this)),
      m_filter2(new QLineEdit(this))
{
    setObjectName(QString("CDlgStatisticDevInfo%1").arg(kind));
    const auto columns = DevInfoColumns(kind);
    InitStatColumns(m_list, columns);
    m_visibleColumns = static_cast<int>(columns.size());
    m_filter1->setObjectName("edit1350");
    m_filter2->setObjectName("edit1352");
    auto* label1 = new QLabel(LangQ(80099), this);
    auto* label2 = new QLabel(LangQ(80101), this);
    label1->setGeometry(10, 14, 80, 22);
    m_filter1->setGeometry(95, 12, 120, 24);
    label2->setGeometry(225, 14, 80, 22);
    m_filter2->setGeometry(300, 12, 90, 24);
    // The two inputs exclude each other: students are narrowed by the filter boxes, the other
    // kinds by the vehicle box and its button, so only the set in use is shown.
    const bool students = kind == 4;
    for (QWidget* w : std::initializer_list<QWidget*>{label1, label2, m_filter1, m_filter2})
        w->setVisible(students);
    for (QWidget* w : std::initializer_list<QWidget*>{m_label, m_box, m_vehicle})
        w->setVisible(!students);
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_export, &QPushButton::clicked, this, [this] { ExportList(DevInfoTitle(m_kind)); });
}

void CDlgStatisticDevInfo::resizeEvent(QResizeEvent*)
{
    const QSize button = StatButtonSize(m_export);
    const int y = height() - 5 - button.height();
    m_export->setGeometry(5, y, button.width(), button.height());
    // The list fills the space between the top 50 pixels and the export button. With a height of
    // 300 and a button of 25, y is 270 and the list gets 215; in a very low window the result
    // would be negative, so it stops at 0.
    m_list->setGeometry(0, 50, width(), std::max(0, y - 5 - 50));
    FillLastColumn(m_list, m_visibleColumns);
}

void CDlgStatisticDevInfo::ShowRows(const std::vector<std::vector<std::string>>& rows)
{
    // Painting is held back while the rows are replaced, so the list is not redrawn for each one.
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllItems();
    for (const auto& row : rows)
        AddStatRow(m_list, row);
    m_list->setUpdatesEnabled(true);
}

void CDlgStatisticDevInfo::OnQuery()
{
    if (m_kind == 4) {
        std::vector<FormatStudent> students;
        CMgrStudentInfo::StudentMap map;
        // While the students are busy nothing is copied and the map stays empty, so the rows are
        // built from no students.
        if (!m_model.students.IsBusy())
            m_model.students.CopyTo(&map);
        for (const auto& [number, record] : map) {
            FormatStudent student;
            // The four texts lie 32 bytes apart in the record, at offsets 0, 32, 64 and 96.
            for (int i = 0; i < 4; ++i)
                student.texts[i] = rec::Text(&record, static_cast<size_t>(32 * i));
            students.push_back(std::move(student));
        }
        ShowRows(BuildStudentRows(students, m_filter1->text().toStdString(), m_filter2->text().toStdString()));
        return;
    }
    // Without vehicles this call only opens the choice and returns before ShowRows.
    if (m_idnos.empty()) {
        OnChooseVehicle();
        return;
    }
    ShowRows(BuildDevInfoRows(m_kind, m_model.devices, m_idnos));
}
