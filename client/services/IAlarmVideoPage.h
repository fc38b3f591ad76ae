// The page of video cells the alarm video window hosts, as far as that
// window drives it: the split-view page implements it (embedded, in the
// alarm video mode); tests use a fake. Cells 0-3 are the alarm's cells.
// User-interface thread only.
#pragma once

class QWidget;

class IAlarmVideoPage {
public:
    virtual ~IAlarmVideoPage() = default;
    // The page's window (a child of the alarm video window).
    virtual QWidget* Window() = 0;
    // The cell playing this channel and stream live, -1 when none.
    virtual int FindCell(int deviceId, int channel, int mainStream) = 0;
    // Plays in the selected idle cell, the first idle one of cells 0-3, or
    // the next one in turn closed and reused; its start time becomes now.
    virtual void PlayInNextCell(int deviceId, int channel, int mainStream) = 0;
    // Busy cells among the first four.
    virtual int CountBusyFirstCells() = 0;
    virtual void ToggleMaximize() = 0;
    virtual void Maximize() = 0;
    // 2: four cells.
    virtual void SetSplitMode(int mode) = 0;
    // Closes the cells 0-3 that have played longer than seconds.
    virtual void CloseTimedOutCells(int seconds) = 0;
    virtual void CloseAllCells() = 0;
};
