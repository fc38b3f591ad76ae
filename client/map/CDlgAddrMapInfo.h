// The address map: turns a position into an address text with a local
// layer set of the installation (UI_ParseAddress_Type 2) instead of a
// public map service. A hidden window of the main window; the address
// lookups of the client call it on the user-interface thread.
#pragma once

#include "mapcanvas/MapLayers.h"

#include <QWidget>

#include <string>

class CDlgAddrMapInfo : public QWidget {
public:
    explicit CDlgAddrMapInfo(QWidget* parent = nullptr);
    // Reads the UI_ParseAddress settings and the layer set. A set or layer
    // that cannot be read leaves a log line and empty answers for it.
    void OnInitDialog();
    // The names of the nearest features of the configured layers, in
    // layer order without a separator; empty when nothing is found.
    std::string GetAddressByLonLat(double longitude, double latitude) const;
    bool IsLoaded() const { return m_loaded; }

private:
    CMapAddressLookup m_lookup;
    bool m_loaded = false;
};
