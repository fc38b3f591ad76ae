// The alarm video window's page until the split-view page is built: four
// one-cell live windows (cells 0-3) in a 2 x 2 split or one maximised.
// Start times come from the injectable clock. User-interface thread.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/services/IAlarmVideoPage.h"

#include <QWidget>

#include <array>

class CLiveCellWindow;
struct CLiveMedia;
class QGridLayout;

class CAlarmVideoCells : public QWidget, public IAlarmVideoPage {
public:
    static constexpr int kCells = 4;
    CAlarmVideoCells(const CClientModel& model, const CLiveMedia& media, QWidget* parent = nullptr);
    ~CAlarmVideoCells() override;

    QWidget* Window() override { return this; }
    int FindCell(int deviceId, int channel, int mainStream) override;
    void PlayInNextCell(int deviceId, int channel, int mainStream) override;
    int CountBusyFirstCells() override;
    void ToggleMaximize() override;
    void Maximize() override;
    void SetSplitMode(int mode) override;
    void CloseTimedOutCells(int seconds) override;
    void CloseAllCells() override;
    CLiveCellWindow* Cell(int i) const { return m_cells[i]; }

private:
    bool IsBusy(int i) const;
    void CloseCell(int i);
    void Layout();

    std::array<CLiveCellWindow*, kCells> m_cells{};
    std::array<DWORD, kCells> m_started{};
    int m_selected = 0;
    int m_nextReuse = 0;
    bool m_maximized = false;
    QGridLayout* m_grid;
};
