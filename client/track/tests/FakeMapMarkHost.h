// The map marks pane's maps for tests: each answer a test sets, and
// nothing for the rest (no map, no import).
#pragma once

#include "client/services/IMapMarkHost.h"

#include <functional>
#include <string>

class CFakeMapMarkHost : public IMapMarkHost {
public:
    std::function<void(const std::string& name, int show)> showUserPoint;
    std::function<void(const std::string& name)> locateUserPoint;
    std::function<void()> reloadUserPoints;
    std::function<bool(QWidget* parent)> runImport;

    void ShowUserPoint(const std::string& name, int show) override
    {
        if (showUserPoint)
            showUserPoint(name, show);
    }
    void LocateUserPoint(const std::string& name) override
    {
        if (locateUserPoint)
            locateUserPoint(name);
    }
    void ReloadUserPoints() override
    {
        if (reloadUserPoints)
            reloadUserPoints();
    }
    bool RunImport(QWidget* parent) override { return runImport && runImport(parent); }
};
