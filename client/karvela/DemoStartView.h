// The demo's start view of the main map: the vehicles the client places on
// the map when it starts (the first online ones by device id, up to the
// map's vehicle limit) and a centre and zoom at which the map shows them.
//
// A fleet larger than the limit spreads over a city whose middle holds
// none of the placed vehicles; the view is fitted to the placed ones and,
// while their markers would crowd, moved closer onto where they are
// thickest, never away from them.
//
// Plain C++, no Qt: used by KarvelaDemoSetup and its tests.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// A vehicle of the demo fleet: its device id, whether it starts online, and
// the stations it drives ([lon, lat] degrees: its own route or its line's).
struct DemoVehicle {
    int id = 0;
    bool online = true;
    const std::vector<std::pair<double, double>>* route = nullptr;
};

struct DemoMapView {
    double longitude = 114.06, latitude = 22.58;
    int zoom = 10;
};

// The vehicles the client places at its start: the first `limit` online
// ones in the order of their device ids.
std::vector<const DemoVehicle*> DemoVehiclesPlacedAtStart(const std::vector<DemoVehicle>& fleet, int limit);

// The start view of a map of width x height pixels (web-Mercator tiles of
// 256 pixels): the largest zoom at which the vehicles' routes fit, or up to
// three steps closer while the vehicles in sight would stand closer than a
// marker and its heading apart (about 30 pixels), centred where most of
// them are in sight (of the places about as good, the one nearest the
// middle of their area). Vehicles without a route count nowhere; none at
// all gives the default view.
DemoMapView DemoStartView(const std::vector<const DemoVehicle*>& vehicles, double width = 900, double height = 520);
