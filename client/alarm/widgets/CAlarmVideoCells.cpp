/*
 * Plays alarm videos in four live cells and decides which cell the next one gets. A cell counts as
 * busy while its player is open. m_selected names the cell used last, which is also the one Layout
 * shows when maximised, and m_started lets CloseTimedOutCells stop old videos.
 */
#include "client/alarm/widgets/CAlarmVideoCells.h"

#include "base/TickClock.h"
#include "client/video/CLiveCellWindow.h"

#include <QGridLayout>

namespace {
constexpr int kAlarmPage = 16; // the cell state files of the alarm page
}

CAlarmVideoCells::CAlarmVideoCells(const CClientModel& model, const CLiveMedia& media, QWidget* parent)
    : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(2);
    for (int i = 0; i < kCells; ++i) {
        m_cells[i] = new CLiveCellWindow(model, media, kAlarmPage, i, this);
        m_grid->addWidget(m_cells[i], i / 2, i % 2);
    }
}

CAlarmVideoCells::~CAlarmVideoCells()
{
    // Stops the players while the cells, children of this widget, still exist.
    CloseAllCells();
}

bool CAlarmVideoCells::IsBusy(int i) const
{
    return m_cells[i]->Player().IsOpened() != 0;
}

// Both stream flags are compared as true or false, so mainStream 1 and 2 match alike.
int CAlarmVideoCells::FindCell(int deviceId, int channel, int mainStream)
{
    for (int i = 0; i < kCells; ++i) {
        CPVLivrane& player = m_cells[i]->Player();
        if (IsBusy(i) && player.GetDeviceId() == deviceId && player.GetChannelNo() == channel &&
            (player.IsMainStream() != 0) == (mainStream != 0))
            return i;
    }
    return -1;
}

void CAlarmVideoCells::PlayInNextCell(int deviceId, int channel, int mainStream)
{
    // Prefers the selected cell, then the lowest free one. When all four are busy, m_nextReuse
    // takes them in turn, 0, 1, 2, 3 and 0 again, and the cell taken is stopped first.
    int cell = -1;
    if (!IsBusy(m_selected))
        cell = m_selected;
    for (int i = 0; cell < 0 && i < kCells; ++i) {
        if (!IsBusy(i))
            cell = i;
    }
    if (cell < 0) {
        cell = m_nextReuse;
        m_nextReuse = (m_nextReuse + 1) % kCells;
        CloseCell(cell);
    }
    m_selected = cell;
    m_started[cell] = GetTickCount();
    m_cells[cell]->Play(deviceId, channel, mainStream != 0);
}

int CAlarmVideoCells::CountBusyFirstCells()
{
    int busy = 0;
    for (int i = 0; i < kCells; ++i)
        busy += IsBusy(i) ? 1 : 0;
    return busy;
}

void CAlarmVideoCells::ToggleMaximize()
{
    m_maximized = !m_maximized;
    Layout();
}

void CAlarmVideoCells::Maximize()
{
    m_maximized = true;
    Layout();
}

void CAlarmVideoCells::SetSplitMode(int)
{
    m_maximized = false;
    Layout();
}

void CAlarmVideoCells::CloseTimedOutCells(int seconds)
{
    const DWORD now = GetTickCount();
    for (int i = 0; i < kCells; ++i) {
        // Unsigned subtraction stays right when the tick count wraps. With seconds 30, a cell at
        // 30000 ms stays and one at 30001 ms is closed.
        if (IsBusy(i) && now - m_started[i] > static_cast<DWORD>(seconds) * 1000)
            CloseCell(i);
    }
}

void CAlarmVideoCells::CloseAllCells()
{
    for (int i = 0; i < kCells; ++i)
        CloseCell(i);
}

void CAlarmVideoCells::CloseCell(int i)
{
    if (IsBusy(i))
        m_cells[i]->Player().Stop();
}

void CAlarmVideoCells::Layout()
{
    for (int i = 0; i < kCells; ++i)
        m_cells[i]->setVisible(!m_maximized || i == m_selected);
}
