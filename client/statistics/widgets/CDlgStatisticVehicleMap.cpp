/*
 * Shows one listed position in a dialog that borrows the shared map window for as long as it is
 * open. SetData has to come before AttachMap, which builds the marker from the stored values.
 * AttachMap makes the map window a child of the dialog, and Release hands it back to its home
 * widget. Without a map window, the dialog shows the position as text.
 */
#include "client/statistics/widgets/CDlgStatisticVehicleMap.h"

#include "client/model/CVDvsDevice.h"
#include "client/statistics/widgets/IStatisticServices.h"
#include "client/statistics/widgets/StatisticWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
IStatisticMapPane* g_pane = nullptr;
QWidget* g_home = nullptr;
std::function<void(CDlgStatisticVehicleMap&)> g_runner;
} // namespace

void SetStatisticMapPane(IStatisticMapPane* pane, QWidget* home)
{
    g_pane = pane;
    g_home = home;
}

void SetVehicleMapRunner(std::function<void(CDlgStatisticVehicleMap&)> runner)
{
    g_runner = std::move(runner);
}

void OpenStatisticVehicleMap(QWidget* parent, IStatisticServices& services, const QString& longitude,
                             const QString& latitude, const QString& time, const QString& info,
                             const CVDvsDevice* device, const _IDNGpsStatus& status)
{
    CDlgStatisticVehicleMap dialog(g_pane, g_home, services, parent ? parent->window() : nullptr);
    dialog.SetData(longitude, latitude, time, info, device, status);
    dialog.AttachMap();
    // A runner that has been set takes the place of the modal loop. The dialog is a local object,
    // so the map goes back as soon as either one returns.
    if (g_runner)
        g_runner(dialog);
    else
        dialog.exec();
}

CDlgStatisticVehicleMap::CDlgStatisticVehicleMap(IStatisticMapPane* pane, QWidget* home, IStatisticServices& services,
                                                 QWidget* parent)
    : QDialog(parent), m_pane(pane), m_services(services), m_home(home), m_text(new QLabel(this))
{
    setObjectName("CDlgStatisticVehicleMap");
    setWindowTitle(LangQ(62046));
    resize(640, 480);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
}

CDlgStatisticVehicleMap::~CDlgStatisticVehicleMap()
{
    // Qt deletes a widget's children with it, so the map window has to leave the dialog before the
    // base destructor runs.
    Release();
}

void CDlgStatisticVehicleMap::SetData(const QString& longitude, const QString& latitude, const QString& time,
                                      const QString& info, const CVDvsDevice* device, const _IDNGpsStatus& status)
{
    m_longitude = longitude;
    m_latitude = latitude;
    m_time = time;
    m_info = info;
    // Without a device the position is still shown, under id -1 and an empty name.
    m_deviceId = device ? device->GetId() : -1;
    m_deviceName = device ? device->GetName() : std::string();
    m_status = status;
    m_text->setText(QString("%1\n%2, %3\n%4\n%5").arg(Q(m_deviceName), longitude, latitude, time, info));
}

void CDlgStatisticVehicleMap::AttachMap()
{
    QWidget* window = m_pane ? m_pane->Window() : nullptr;
    if (!window)
        return;
    m_text->hide();
    // A marker that is already on the map is left as it is. m_marker then stays false, so Release
    // does not delete a marker this dialog did not add.
    if (!m_pane->HasVehicleMarker()) {
        m_pane->AddPlainVehicleMarker(m_deviceId);
        const std::string tip = m_services.VehicleTip(m_deviceId, m_longitude.toStdString(), m_latitude.toStdString(),
                                                      m_time.toStdString(), m_info.toStdString(), m_status);
        m_pane->UpdateVehicleMarker(m_deviceId, m_deviceName, m_longitude.toDouble(), m_latitude.toDouble(),
                                    static_cast<int>(m_status.status2 >> 23), tip);
        m_pane->SelectVehicleMarker(m_deviceId);
        m_pane->SetMapCenter(m_longitude.toStdString(), m_latitude.toStdString());
        m_marker = true;
    }
    window->setParent(this);
    window->setGeometry(rect());
    // Changing the parent hides a widget in Qt, so it has to be shown again.
    window->show();
}

void CDlgStatisticVehicleMap::resizeEvent(QResizeEvent*)
{
    m_text->setGeometry(rect());
    // The map window is resized only while it is this dialog's child.
    if (m_pane && m_pane->Window() && m_pane->Window()->parent() == this)
        m_pane->Window()->setGeometry(rect());
}

void CDlgStatisticVehicleMap::Release()
{
    QWidget* window = m_pane ? m_pane->Window() : nullptr;
    // Makes a second call, or one without a successful AttachMap, do nothing.
    if (!window || window->parent() != this)
        return;
    if (m_marker)
        m_pane->DeleteVehicleMarker(m_deviceId);
    m_marker = false;
    window->hide();
    window->setParent(m_home);
}
