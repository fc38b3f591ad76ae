// The main window's panels: the work area, and the three subsystem windows
// that take its place in turn.
#pragma once

enum class Panel { WorkArea, TrackReplay, RecordSearch, Statistics };
constexpr int kPanelCount = 4;
