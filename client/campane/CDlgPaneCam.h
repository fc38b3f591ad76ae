// The camera pane at the bottom of the navigation pane: a button strip
// (device information, PTZ) over three pages, one shown at a time: the PTZ
// pane, the colour pane and the device information pane. A strip button
// of a page expands a collapsed camera pane; a click on the strip outside
// its buttons collapses or expands it. User-interface thread only.
#pragma once

#include "client/services/ICameraPaneHost.h"
#include "client/services/IPaneWindow.h"

#include <QWidget>

class CCxToolbar;
class CDlgPaneColor;
class CDlgPanePtz;

class CDlgPaneCam : public QWidget, public IPaneWindow {
public:
    // host: where PTZ and colour go and the camera pane's state (not owned;
    // null: none yet, the pane counts as expanded and nothing is sent).
    // devInfo: the device information page (taken over; null: an empty
    // page stands in until it exists).
    explicit CDlgPaneCam(ICameraPaneHost* host = nullptr, QWidget* devInfo = nullptr, QWidget* parent = nullptr);

    QWidget* Window() override { return this; }
    // The host once it exists (null: none again).
    void SetHost(ICameraPaneHost* host) { m_host = host; }
    // Takes the device information page over in place of the stand-in.
    void SetDevInfoPane(QWidget* pane);

    // A strip click: 10 PTZ, 11 colour, 12 device information; anything
    // else toggles the camera pane.
    void OnToolbarClick(unsigned id);
    int Page() const { return m_page; }
    CDlgPanePtz* Ptz() const { return m_ptz; }
    CCxToolbar* Strip() const { return m_strip; }
    QWidget* PageWidget(int page) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPage(int page);

    bool IsExpanded() const { return !m_host || m_host->IsCameraPaneExpanded(); }

    ICameraPaneHost* m_host;
    CCxToolbar* m_strip;
    CDlgPanePtz* m_ptz;
    CDlgPaneColor* m_color;
    QWidget* m_devInfo;
    int m_page = -1;
};
