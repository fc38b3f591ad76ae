/*
 * Loads a local layer set once and then answers position queries straight from it, so OnInitDialog
 * has to run before GetAddressByLonLat has any layers to search.
 */
#include "client/map/CDlgAddrMapInfo.h"

#include "base/DebugOutput.h"
#include "client/core/CUIConfig.h"

CDlgAddrMapInfo::CDlgAddrMapInfo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CDlgAddrMapInfo"));
    hide();
}

void CDlgAddrMapInfo::OnInitDialog()
{
    std::string path;
    std::vector<std::string> layers;
    // The starting value for the configuration read, which can replace it through the pointer.
    int metres = 50;
    theUIConfig.ReadParseAddressConfig(&path, &layers, &metres);
    std::string error;
    m_loaded = m_lookup.Load(path, layers, metres, &error);
    if (!m_loaded)
        OutputDebugStringA(("CDlgAddrMapInfo: " + error + "\n").c_str());
}

std::string CDlgAddrMapInfo::GetAddressByLonLat(double longitude, double latitude) const
{
    return m_lookup.Lookup(longitude, latitude);
}
