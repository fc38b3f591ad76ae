// What the map marks pane asks of the map panes (the main, track replay
// and statistics maps) and of the point import. The client's start
// implements it over its map panes, skipping a map that is missing; tests
// answer with a fake.
//
// User-interface thread only.
#pragma once

#include <string>

class QWidget;

class IMapMarkHost {
public:
    virtual ~IMapMarkHost() = default;
    // Shows (1) or hides (0) the mark on every map.
    virtual void ShowUserPoint(const std::string& name, int show) = 0;
    // Centres the main map on the mark.
    virtual void LocateUserPoint(const std::string& name) = 0;
    // Every map loads the marks again.
    virtual void ReloadUserPoints() = 0;
    // Runs the point import modally; true when it started an upload.
    virtual bool RunImport(QWidget* parent) = 0;
};
