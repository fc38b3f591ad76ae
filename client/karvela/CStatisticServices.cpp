/*
 * Gives the statistics window its export, vehicle picker, map pane, address lookup, tips and
 * unloading choice by building the client's own dialogs and panes on request. Dialogs last for one
 * call, while the map pane is handed over to the caller. Tips are put together from the live
 * device model, the main map's kind and the text settings read at that moment.
 */
#include "client/karvela/CStatisticServices.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/device/CDlgDevList.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/export/CExportData.h"
#include "client/karvela/CMapLinks.h"
#include "client/karvela/StartSettings.h"
#include "client/map/CDlgPaneMap.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/CMainServices.h"
#include "client/settings/widgets/SmallSettingsDialogs.h"

// The hide-maps setting is read once here, so a later change doesn't affect this object.
CStatisticServices::CStatisticServices(const CClientModel& model, CMainServices* services, CDlgPaneMap* mainMap)
    : m_model(model), m_services(services), m_mainMap(mainMap), m_noMap(theUIConfig.map_hide_all != 0)
{
}

void CStatisticServices::ExportList(const QAbstractItemModel* list, const QString& title, QWidget* parent)
{
    CExportData exporter;
    exporter.Export(list, title, parent);
}

int CStatisticServices::PickVehicle(QWidget* parent, CVMgrDevice& live, CVMgrDevice* model)
{
    CDlgDevList picker(live, parent);
    picker.SetDevManager(model);
    picker.SetMultiSelect(false);
    picker.SetShowChannels(false);
    // -1 means the operator picked nothing.
    return picker.DoModal() == 1 ? picker.GetDevId() : -1;
}

std::unique_ptr<IStatisticMapPane> CStatisticServices::MakeMapPane(QWidget* parent)
{
    // A null result tells the caller that there is no map. Otherwise the caller owns the pane, and
    // the slot is passed only when services exist.
    if (m_noMap)
        return nullptr;
    return std::make_unique<CStatisticMapOnPane>(m_model, parent, m_services ? &m_services->statisticsMap : nullptr);
}

// The address map of source 2 is asked through the address manager, which
// holds it while it answers, so the lists' workers never reach it after it
// has gone.
IStatisticServices::AddressLookup CStatisticServices::AddressMapLookup()
{
    // The function holds the address manager by reference and not this object, so the manager must
    // outlive every copy of it that the workers keep.
    return [&addresses = m_model.addresses](double lng, double lat, std::string* address) {
        return addresses.LookUpAddressMap(lng, lat, address);
    };
}

std::string CStatisticServices::VehicleTip(int deviceId, const std::string& longitude, const std::string& latitude,
                                           const std::string& time, const std::string&, const _IDNGpsStatus& status)
{
    // The speed is the low 14 bits of speedOil, for example 0xC064 & 0x3FFF = 0x64 = 100. The
    // mask's largest value, 16383, fits int16_t, so the cast can't turn it negative. Without a
    // main map the tip uses map kind 0.
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    // The text settings as they are now, as the main map's tooltips show them.
    return FormatDeviceTipHtml(
        device, time, longitude, latitude, theApp.FormatSpeedValue(static_cast<int16_t>(status.speedOil & 0x3FFF)),
        status, m_mainMap ? m_mainMap->GetMapType() : 0, CModelFormatLookup(m_model), ReadSessionSettings().texts);
}

bool CStatisticServices::SelectUnloadTypes(QWidget* parent, int switches[6])
{
    // The six switches go in as the dialog's starting state and come back only when it is
    // accepted; after a cancel the caller's array is unchanged.
    CDlgXieHuoSelAlarmType dialog(parent);
    for (int i = 0; i < 6; ++i)
        dialog.m_flags[i] = switches[i];
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (int i = 0; i < 6; ++i)
        switches[i] = dialog.m_flags[i];
    return true;
}
