/*
 * Asks the voice window for its navigation broadcast pane each time.
 */
#include "client/voice/widgets/CNavBcastPane.h"

#include "client/voice/widgets/CDlgPaneBcast.h"
#include "client/voice/widgets/CDlgVoIP.h"

QWidget* CNavBcastPane::Window()
{
    return m_window->GetNavBcastPane();
}
