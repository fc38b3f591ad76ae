// The statistics window's table of named pages by page kind: a page class
// joins it with RegisterStatisticPage before the window is made; the window
// (CDlgStatistic) makes each page of its tree from it and skips a kind
// without a maker (or whose maker gives null).
//
// User-interface thread only.
#pragma once

#include <functional>

class IStatisticServices;
class QWidget;
struct CClientModel;

// model: the client's model the page shows; services: the other windows'
// services the page uses, which outlive it.
using StatPageMaker =
    std::function<QWidget*(const CClientModel& model, IStatisticServices& services, int kind, QWidget* parent)>;
void RegisterStatisticPage(int kind, StatPageMaker maker);
// The page of that kind made by its maker; null without one.
QWidget* MakeStatisticPage(const CClientModel& model, IStatisticServices& services, int kind, QWidget* parent);
