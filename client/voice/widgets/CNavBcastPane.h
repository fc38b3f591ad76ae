// The navigation pane's broadcast pane behind IPaneWindow: the voice
// window's second broadcast pane, made on first use.
#pragma once

#include "client/services/IPaneWindow.h"

class CDlgVoIP;

class CNavBcastPane : public IPaneWindow {
public:
    explicit CNavBcastPane(CDlgVoIP* window) : m_window(window) {}
    QWidget* Window() override;

private:
    CDlgVoIP* m_window;
};
