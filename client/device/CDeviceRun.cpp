/*
 * Steps through the host's rows, sending one command at a time and waiting in OnReply whenever a
 * send was taken.
 */
#include "client/device/CDeviceRun.h"

void CDeviceRun::Start()
{
    m_row = 0;
    m_running = true;
    Step();
}

void CDeviceRun::OnReply(int code)
{
    if (!m_running)
        return;
    m_host.ShowRowResult(m_row, code);
    ++m_row;
    Step();
}

void CDeviceRun::Step()
{
    // A refused send loops on to the next row. Stop called from a host callback ends the loop
    // without RunFinished.
    while (m_running) {
        if (m_row >= m_host.RowCount()) {
            Finish();
            return;
        }
        const std::string idno = m_host.IdnoOf(m_host.DeviceOfRow(m_row));
        if (idno.empty()) {
            m_host.ShowRowResult(m_row, kUnknownDevice);
            ++m_row;
            Finish();
            return;
        }
        const int code = m_host.SendToRow(m_row, idno);
        if (code == 0)
            return; // the reply continues the run
        m_host.ShowRowResult(m_row, code);
        ++m_row;
    }
}

void CDeviceRun::Finish()
{
    m_running = false;
    m_host.RunFinished();
}
