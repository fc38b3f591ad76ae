// The camera pane at the bottom of the navigation pane: a button strip
// (device information, PTZ) over three pages, one shown at a time: the PTZ
// pane, the colour pane and the device information pane. A strip button
// of a page expands a collapsed camera pane; a click on the strip outside
// its buttons collapses or expands it. User-interface thread only.
#pragma once

#include "IPaneWindow.h"

#include <QWidget>

#include <functional>

class CCxToolbar;
class CDlgPaneColor;
class CDlgPanePtz;

class CDlgPaneCam : public QWidget, public IPaneWindow {
public:
    static constexpr unsigned WM_TOOLBAR_CLICK = 0x2400;

    struct Hooks {
        std::function<void(int action, int value, int speed)> sendPtz;
        std::function<void(int brightness, int contrast, int hue, int saturation)> setColor;
        // The navigation pane's camera pane state and its toggle.
        std::function<bool()> isExpanded;
        std::function<void()> toggle;
    };

    // devInfo: the device information page (taken over; null: an empty
    // page stands in until it exists).
    explicit CDlgPaneCam(Hooks hooks, QWidget* devInfo = nullptr, QWidget* parent = nullptr);

    QWidget* Window() override { return this; }
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // Takes the device information page over in place of the stand-in.
    void SetDevInfoPane(QWidget* pane);

    // A strip click: 10 PTZ, 11 colour, 12 device information; anything
    // else toggles the camera pane.
    void OnToolbarClick(unsigned id);
    int Page() const { return m_page; }
    CDlgPanePtz* Ptz() const { return m_ptz; }
    CDlgPaneColor* Color() const { return m_color; }
    CCxToolbar* Strip() const { return m_strip; }
    QWidget* PageWidget(int page) const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPage(int page);

    Hooks m_hooks;
    CCxToolbar* m_strip;
    CDlgPanePtz* m_ptz;
    CDlgPaneColor* m_color;
    QWidget* m_devInfo;
    int m_page = -1;
};
