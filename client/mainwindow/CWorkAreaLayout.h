// The work area's geometry and view state as plain functions and a plain
// class, so the layout rules are tested without windows.
//
// The work area shows a navigation column on the left, a centre window, an
// optional right column and the event pane at the bottom, with three
// splitters (navigation, right, bottom) 5 px thick between them. The
// centre window is the map when map-is-main is set, else the video
// preview; the right window is the other one.
#pragma once

#include "client/mainwindow/IWorkAreaHost.h"
#include "client/services/MainCommandIds.h"

#include <QRect>

// The layout table: {navigation column shown, right column shown}.
struct WorkAreaLayoutEntry {
    bool nav;
    bool right;
};
constexpr int kWorkAreaLayoutCount = 4;
const WorkAreaLayoutEntry& WorkAreaLayoutAt(int index); // index kept in 0 ... 3
// The index of the entry with these flags.
int WorkAreaLayoutIndex(bool nav, bool right);
// A stored layout index: outside 0 ... 3 reads as 0.
int SanitizeWorkAreaLayout(int stored);

struct WorkAreaInput {
    QRect client;
    int layout = 0;
    bool mapIsMain = true;
    bool eventPane = true;
    bool fullScreen = false;
    bool poppedOut = false;
    // The main window shows the work area (panel 0, or none yet).
    bool panelZero = true;
    int navEdge = 232; // the navigation column's right edge
};

// One window of the work area: its rectangle and whether it is shown.
// placed false: the layout leaves the window where it is (the event pane
// while another panel holds it; the preview while popped out).
struct WorkAreaItem {
    QRect rect;
    bool visible = false;
    bool placed = true;
};

struct WorkAreaGeometry {
    WorkAreaItem nav, navSplitter, centre, right, rightSplitter, event, bottomSplitter;
};

// How far each splitter may move from where it is: {before, after}, each
// at least 0.
struct SplitterRange {
    int before = 0;
    int after = 0;
};
struct WorkAreaRanges {
    SplitterRange nav, bottom, right;
};

constexpr int kSplitterThickness = 5;
constexpr int kRightColumnMinWidth = 284;

WorkAreaGeometry ComputeWorkAreaLayout(const WorkAreaInput& input);
// The event pane's height for a client height: (H - 72) - 3 * ((H - 72) / 4),
// at least 0.
int WorkAreaEventPaneHeight(int clientHeight);
WorkAreaRanges ComputeSplitterRanges(const WorkAreaGeometry& geometry);

enum class WorkAreaSplitter { Nav, Right, Bottom };
// A splitter moved by delta: the windows beside it grow and shrink (sizes
// never below 0); the navigation edge follows the navigation splitter.
void ApplySplitterMove(WorkAreaGeometry* geometry, int* navEdge, WorkAreaSplitter splitter, int delta);

// The navigation pane: the tab pages above the camera pane, the camera
// splitter between them; collapsed, the camera pane is a 26-px strip.
struct NavPaneGeometry {
    QRect pages;
    QRect splitter;
    bool splitterVisible = false;
    QRect camera;
    SplitterRange range; // of the camera splitter
};
constexpr int kCameraStripHeight = 26;
NavPaneGeometry ComputeNavPaneLayout(const QRect& client, int toolbarBottom, bool cameraExpanded, int cameraHeight);

// The layout index, map-is-main, the event-pane and pop-out flags and the
// four views. The host does the window work: lay out, pop the preview out,
// dock it back, show the map pane (none: the state changes alone).
class CWorkAreaState {
public:
    // The view commands.
    static constexpr int kViewMapOnly = cmd::kViewMapOnly;
    static constexpr int kViewVideoOnly = cmd::kViewVideoOnly;
    static constexpr int kViewMapVideo = cmd::kViewMapVideo;
    static constexpr int kViewVideoMap = cmd::kViewVideoMap;

    // host: not owned; outlives the state (null: none).
    void SetHost(IWorkAreaHost* host) { m_host = host; }

    int m_layout = 0;
    bool m_mapIsMain = true;
    bool m_eventPane = true;
    bool m_poppedOut = false;
    bool m_fullScreen = false;

    // Stores a different index and lays out: 0 after a change, else the
    // index. An index outside the table changes nothing.
    int SetLayout(int index);
    bool IsNavShown() const { return WorkAreaLayoutAt(m_layout).nav; }
    bool IsRightShown() const { return WorkAreaLayoutAt(m_layout).right; }
    bool IsPreviewVisible() const;
    // The view command the work area is in (kView...), or 0 (the preview
    // popped out, or map-is-main with the right column hidden shows the map
    // only, and so on).
    int CurrentView() const;

    void ShowMapOnly();
    void ShowVideoOnly();
    void ShowMapVideo();
    void ShowVideoMap();
    void TogglePreviewPopOut();

private:
    // Selects the entry with the same navigation flag; true when that
    // changed the index (and so laid out).
    bool SetRightShown(bool shown);
    void Recalc();
    void DockBackIfPoppedOut();

    IWorkAreaHost* m_host = nullptr;
};
