// The navigation column: CDlgControl, a framed container, holds
// CDlgPaneNav, a tab strip of four pages (device tree, channel groups, map
// marks, alarm pane) above the camera pane, with the camera splitter
// between them. The camera pane is expanded or a 26-px strip.
//
// The device tree pane is this system's own; the other pages and the
// camera and broadcast panes come from their subsystems (CMainServices),
// an empty frame keeping the place of a missing one.
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/mainwindow/CPaneSlot.h"
#include "client/mainwindow/CWorkAreaLayout.h"
#include "client/services/MainCommandIds.h"

#include <QWidget>

#include <array>
#include <map>

class CDlgPaneDev;
class CSplitterControl;
class CXTPFrame;
class IDevPaneOwner;
struct CClientModel;
class QAction;
class QToolButton;
struct CMainServices;

class CDlgPaneNav : public QWidget {
public:
    static constexpr int kTabCommands[4] = {cmd::kNavTabDevices, cmd::kNavTabGroups, cmd::kNavTabMarks,
                                            cmd::kNavTabAlarms};
    static constexpr UINT kCamSplitterId = 1346;
    static constexpr UINT kToolBarId = 59392;
    static constexpr UINT kKitFrameId = 100;
    static constexpr int kInitialCameraHeight = 250;

    // model goes to the device tree pane it makes.
    CDlgPaneNav(IDevPaneOwner* owner, const CClientModel& model, const CMainServices* services, int cameraExpanded,
                QWidget* parent = nullptr);
    ~CDlgPaneNav() override;

    // 0 device tree, 1 channel groups, 2 map marks, 3 alarm pane; other
    // values change nothing.
    void SelectTab(int tab);
    int GetCurrentTab() const { return m_tab; }
    void OnCommand(int command);
    void ToggleCamPane();
    bool IsCamPaneExpanded() const { return m_camExpanded; }
    int GetCameraHeight() const { return m_camHeight; }
    void InvalidateCamPane(const QRect& rect, bool erase);
    void RecalcLayout();

    CDlgPaneDev* GetPaneDev() const { return m_paneDev; }
    QWidget* GetPage(int tab) const;
    QWidget* GetCameraPane() const { return m_camera.Get(); }
    QWidget* GetToolBar() const { return m_toolBar; }
    QAction* GetTabAction(int tab) const;
    CXTPFrame* GetKitFrame() const { return m_kitFrame; }
    CSplitterControl* GetCamSplitter() const { return m_camSplitter; }
    const NavPaneGeometry& Geometry() const { return m_geometry; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateToolBar();
    void FitTabCaptions();
    void OnCamSplitterMoved(int delta);

    const CMainServices* m_services;
    QWidget* m_toolBar = nullptr;
    std::array<QAction*, 4> m_tabActions{};
    std::array<QToolButton*, 4> m_tabButtons{};
    CDlgPaneDev* m_paneDev = nullptr;
    CPaneSlot m_channelGroups, m_mapMarks, m_alarmPane, m_camera, m_bcast;
    CXTPFrame* m_kitFrame = nullptr;
    CSplitterControl* m_camSplitter = nullptr;
    int m_tab = 0;
    bool m_camExpanded = true;
    int m_camHeight = kInitialCameraHeight;
    NavPaneGeometry m_geometry;
};

// The framed container of the navigation pane.
class CDlgControl : public QWidget {
public:
    CDlgControl(IDevPaneOwner* owner, const CClientModel& model, const CMainServices* services, int cameraExpanded,
                QWidget* parent = nullptr);
    ~CDlgControl() override;

    CDlgPaneNav* GetPaneNav() const { return m_paneNav; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CDlgPaneNav* m_paneNav;
};
