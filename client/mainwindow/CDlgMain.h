// The work area (the main window's panel 0): the navigation column on the
// left, the centre window, the optional right column and the event pane at
// the bottom, with three splitters between them. The centre and right
// windows are the map pane and the video preview in either order; the
// preview can also pop out into a window of its own. The layout index,
// map-is-main and the camera pane's flag are kept per login in
// CLIENT_LAYOUT: read at the start, saved when the work area goes.
//
// The rules live in CWorkAreaLayout (plain functions and CWorkAreaState);
// this class places the windows. User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/mainwindow/CPaneSlot.h"
#include "client/mainwindow/CWorkAreaLayout.h"
#include "client/mainwindow/IWorkAreaHost.h"
#include "client/mainwindow/MainPanel.h"
#include "client/model/CClientModel.h"

#include <QWidget>

#include <functional>

class CDlgControl;
class CDlgMain;
class CDlgPaneDev;
class CDlgPaneNav;
class CSplitterControl;
class IDevPaneOwner;
struct CMainServices;

// The pop-out window of the video preview: a top-level window with its own
// taskbar entry. Escape, Enter or closing it docks the preview back, unless
// the session is logging out.
class CDlgViewPop : public QWidget {
public:
    explicit CDlgViewPop(CDlgMain* owner);
    // Takes the preview in (child, strip mode off, shown) and shows itself.
    void TakePreview(QWidget* preview);
    // Lets the preview go and hides.
    void ReleasePreview();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CDlgMain* m_owner;
    QWidget* m_preview = nullptr;
};

// The work area is the host of its own state: the state's rules call back
// into it to lay out, pop the preview out, dock it back and show the map.
class CDlgMain : public QWidget, private IWorkAreaHost {
public:
    static constexpr UINT kBottomSplitterId = 1346;
    static constexpr UINT kRightSplitterId = 1347;
    static constexpr UINT kNavSplitterId = 1348;
    static constexpr int kInitialNavEdge = 232;
    static constexpr int kSavedWindowMode = 3;

    // model goes to the device tree pane of the navigation column.
    CDlgMain(IDevPaneOwner* owner, const CClientModel& model, const CMainServices* services, QWidget* parent = nullptr);
    ~CDlgMain() override;

    // Reads CLIENT_LAYOUT, creates the splitters and the panes.
    void OnInitDialog();
    // Saves CLIENT_LAYOUT and lets the panes go; runs once.
    void OnDestroy();

    bool IsEventPaneShown() const { return m_state.m_eventPane; }
    bool IsPreviewPoppedOut() const { return m_state.m_poppedOut; }
    bool IsNavShown() const { return m_state.IsNavShown(); }
    bool IsPreviewVisible() const { return m_state.IsPreviewVisible(); }
    bool IsFullScreen() const { return m_state.m_fullScreen; }
    int GetLayout() const { return m_state.m_layout; }
    bool IsMapMain() const { return m_state.m_mapIsMain; }
    int GetCurrentView() const { return m_state.CurrentView(); }

    int SetLayout(int index) { return m_state.SetLayout(index); }
    void ShowMapOnly() { m_state.ShowMapOnly(); }
    void ShowVideoOnly() { m_state.ShowVideoOnly(); }
    void ShowMapVideo() { m_state.ShowMapVideo(); }
    void ShowVideoMap() { m_state.ShowVideoMap(); }
    void TogglePreviewPopOut();
    void SetEventPaneShown(bool shown);
    void SetFullScreen(bool on);
    void RecalcLayout() override;
    // Which panel the main window shows (the event pane is placed only on
    // the work area); unset: always the work area.
    void SetCurrentPanelQuery(std::function<Panel()> query) { m_panelQuery = std::move(query); }

    // Set to 1 when the operator cancels the re-login or switches user: the
    // pop-out window then keeps the preview on cancel.
    int m_bLogout = 0;

    CDlgControl* GetDlgControl() const { return m_control; }
    CDlgPaneNav* GetPaneNav() const;
    CDlgPaneDev* GetPaneDev() const;
    QWidget* GetMapWindow() const { return m_map.Get(); }
    QWidget* GetPreviewWindow() const { return m_preview.Get(); }
    QWidget* GetEventWindow() const { return m_event.Get(); }
    CDlgViewPop* GetViewPop() const { return m_viewPop; }
    CSplitterControl* GetSplitter(WorkAreaSplitter which) const;
    const WorkAreaGeometry& Geometry() const { return m_geometry; }
    int GetNavEdge() const { return m_navEdge; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Apply(QWidget* window, const WorkAreaItem& item);
    void ApplyGeometry();
    void SetRanges();
    void OnSplitterMoved(UINT id, int delta);
    // IWorkAreaHost (RecalcLayout above).
    void PopOutPreview() override;
    void DockPreviewBack() override;
    void ShowMapPane() override;

    CClientModel m_model;
    const CMainServices* m_services;
    IDevPaneOwner* m_owner;
    CWorkAreaState m_state;
    WorkAreaGeometry m_geometry;
    int m_navEdge = kInitialNavEdge;
    int m_windowMode = 0;
    int m_cameraExpanded = 1;
    bool m_initialised = false;
    bool m_destroyed = false;
    CDlgControl* m_control = nullptr;
    CPaneSlot m_map, m_preview, m_event;
    CDlgViewPop* m_viewPop = nullptr;
    CSplitterControl* m_bottomSplitter = nullptr;
    CSplitterControl* m_rightSplitter = nullptr;
    CSplitterControl* m_navSplitter = nullptr;
    std::function<Panel()> m_panelQuery;
};
