#include "client/video/CSplitViewCommands.h"

#include "client/core/CZuqClientApp.h"
#include "client/services/IPreviewHost.h"
#include "client/video/CPVFrameWnd.h"
#include "client/video/ICellPage.h"
#include "client/video/ViewCommandIds.h"

#include <map>

using C = CSplitViewCommands;

const std::vector<C::Command>& CSplitViewCommands::Table()
{
    static const std::vector<Command> table = {
        // Split modes 1-6, and the split button's own click (the mode again).
        {viewcmd::kSplit1, &C::SplitMode, nullptr},
        {viewcmd::kSplit4, &C::SplitMode, nullptr},
        {viewcmd::kSplit9, &C::SplitMode, nullptr},
        {viewcmd::kSplit16, &C::SplitMode, nullptr},
        {viewcmd::kSplit6, &C::SplitMode, nullptr},
        {viewcmd::kSplit8, &C::SplitMode, nullptr},
        {viewcmd::kSplitButton, &C::SameSplitMode, &C::NotStrip},
        {viewcmd::kPagePrevious, &C::Scroll, &C::CanScroll},
        {viewcmd::kPageNext, &C::Scroll, &C::CanScroll},
        {viewcmd::kAspectFill, &C::Aspect, nullptr},
        {viewcmd::kAspect4x3, &C::Aspect, nullptr},
        {viewcmd::kAspect16x9, &C::Aspect, nullptr},
        {viewcmd::kPlayRealTime, &C::PlayMode, nullptr},
        {viewcmd::kPlaySmooth, &C::PlayMode, nullptr},
        // The aspect and play-mode buttons only open their menus.
        {viewcmd::kAspectButton, &C::MenuOnly, nullptr},
        {viewcmd::kPlayModeButton, &C::MenuOnly, nullptr},
        // The selected cell's snapshot, capture and talk-back.
        {viewcmd::kSnapshotButton, &C::CellCommand, &C::SelectedLive},
        {viewcmd::kDeviceSnapshot, &C::CellCommand, &C::SelectedLive},
        {viewcmd::kTalkButton, &C::CellCommand, &C::SelectedLive},
        {viewcmd::kSound, &C::Sound, &C::NotEmbedded},
        {viewcmd::kReopenSelected, &C::ReopenSelected, &C::SelectedCanReopen},
        // The start button's click reopens the selected cell; it is greyed
        // when neither its click nor its drop-down can start anything, as
        // when every cell of the page plays.
        {viewcmd::kStartButton, &C::ReopenSelected, &C::SelectedOrAnyCanReopen},
        {viewcmd::kReopenAll, &C::ReopenAll, &C::AnyCanReopen},
        {viewcmd::kCloseSelected, &C::CloseSelected, &C::SelectedBusy},
        // The stop button's click closes the selected cell; it is greyed
        // while no cell of the page plays, when neither its click nor the
        // stops of its drop-down have anything to stop (the cell menu
        // still offers the clearing of remembered channels).
        {viewcmd::kStopButton, &C::CloseSelected, &C::AnyBusy},
        {viewcmd::kCloseAll, &C::CloseAll, &C::AnyBusy},
        {viewcmd::kForgetSelected, &C::ForgetSelected, nullptr},
        {viewcmd::kForgetAll, &C::ForgetAll, nullptr},
    };
    return table;
}

const C::Command* CSplitViewCommands::Find(int id)
{
    for (const Command& command : Table()) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

void CSplitViewCommands::Run(int id)
{
    if (const Command* command = Find(id))
        (this->*command->run)(id);
}

bool CSplitViewCommands::IsEnabled(int id) const
{
    const Command* command = Find(id);
    return !command || !command->enabled || (this->*command->enabled)();
}

CPVFrameWnd* CSplitViewCommands::Selected() const
{
    return m_page.GetSelectedCellWnd();
}

// ---- Enabled rules -----------------------------------------------------------------------------

bool CSplitViewCommands::NotStrip() const
{
    return !m_page.IsStripMode();
}

bool CSplitViewCommands::CanScroll() const
{
    return m_page.IsStripMode() || m_page.GetSplitMode() != 4 || m_page.IsMaximized();
}

bool CSplitViewCommands::SelectedLive() const
{
    CPVFrameWnd* cell = Selected();
    return cell && cell->IsLive();
}

bool CSplitViewCommands::NotEmbedded() const
{
    return !m_page.IsEmbedded();
}

bool CSplitViewCommands::SelectedCanReopen() const
{
    CPVFrameWnd* cell = Selected();
    return cell && !cell->IsBusy() && cell->HasRememberedDevice();
}

bool CSplitViewCommands::AnyCanReopen() const
{
    for (int i = 0; i < ICellPage::kCellCount; ++i) {
        CPVFrameWnd* c = m_page.GetCell(i);
        if (c && !c->IsBusy() && c->HasRememberedDevice())
            return true;
    }
    return false;
}

bool CSplitViewCommands::SelectedOrAnyCanReopen() const
{
    return SelectedCanReopen() || AnyCanReopen();
}

bool CSplitViewCommands::SelectedBusy() const
{
    CPVFrameWnd* cell = Selected();
    return cell && cell->IsBusy();
}

bool CSplitViewCommands::AnyBusy() const
{
    for (int i = 0; i < ICellPage::kCellCount; ++i) {
        CPVFrameWnd* c = m_page.GetCell(i);
        if (c && c->IsBusy())
            return true;
    }
    return false;
}

// ---- Handlers ----------------------------------------------------------------------------------

void CSplitViewCommands::SplitMode(int id)
{
    static const std::map<int, int> modes = {{viewcmd::kSplit1, 1},  {viewcmd::kSplit4, 2}, {viewcmd::kSplit9, 3},
                                             {viewcmd::kSplit16, 4}, {viewcmd::kSplit6, 5}, {viewcmd::kSplit8, 6}};
    m_page.SetSplitMode(modes.at(id));
}

void CSplitViewCommands::SameSplitMode(int)
{
    m_page.SetSplitMode(m_page.GetSplitMode());
}

void CSplitViewCommands::MenuOnly(int) {}

// Back or forward by a page of cells.
void CSplitViewCommands::Scroll(int id)
{
    m_page.ScrollCells(id == viewcmd::kPageNext ? 1 : 0);
}

// Fill, 4:3 or 16:9; every cell follows.
void CSplitViewCommands::Aspect(int id)
{
    theApp.SetViewSize(id == viewcmd::kAspectFill ? 0 : id == viewcmd::kAspect4x3 ? 1 : 2);
    GetPreviewHost()->ApplyAspectToAllCells();
}

// Real time or smooth; every cell follows.
void CSplitViewCommands::PlayMode(int id)
{
    theApp.SetViewMode(id == viewcmd::kPlayRealTime ? 0 : 1);
    GetPreviewHost()->ApplyPlayModeToAllCells();
}

// The toolbar's snapshot, device snapshot and talk-back
// are the selected cell's own commands.
void CSplitViewCommands::CellCommand(int id)
{
    static const std::map<int, int> cellCommands = {{viewcmd::kSnapshotButton, devcmd::kSnapshot},
                                                    {viewcmd::kDeviceSnapshot, viewcmd::kDeviceSnapshot},
                                                    {viewcmd::kTalkButton, devcmd::kTalk}};
    if (CPVFrameWnd* cell = Selected())
        cell->OnCommand(cellCommands.at(id));
}

// Sound on mutes every cell; off turns the selected cell's on once the
// talk-back and monitoring stopped.
void CSplitViewCommands::Sound(int)
{
    IPreviewHost* host = GetPreviewHost();
    if (m_page.IsSoundButtonOn()) {
        host->MuteAllCells();
        return;
    }
    if (!host->StopTalkAndMonitor())
        return;
    if (CPVFrameWnd* cell = Selected()) {
        cell->SoundOn();
        m_page.UpdateSoundButton(cell->IsSoundOn());
    }
}

void CSplitViewCommands::ReopenSelected(int)
{
    CPVFrameWnd* cell = Selected();
    if (cell && !cell->IsBusy())
        cell->ReopenRemembered();
}

void CSplitViewCommands::ReopenAll(int)
{
    for (int i = 0; i < ICellPage::kCellCount; ++i) {
        CPVFrameWnd* c = m_page.GetCell(i);
        if (c && !c->IsBusy() && c->HasRememberedDevice())
            c->ReopenRemembered();
    }
}

void CSplitViewCommands::CloseSelected(int)
{
    CPVFrameWnd* cell = Selected();
    if (cell && cell->IsBusy())
        cell->Close();
}

void CSplitViewCommands::CloseAll(int)
{
    m_page.CloseAllCells();
}

void CSplitViewCommands::ForgetSelected(int)
{
    if (CPVFrameWnd* cell = Selected()) {
        if (cell->IsBusy())
            cell->Close();
        cell->Forget();
    }
}

void CSplitViewCommands::ForgetAll(int)
{
    for (int i = 0; i < ICellPage::kCellCount; ++i) {
        if (CPVFrameWnd* c = m_page.GetCell(i)) {
            c->Close();
            c->Forget();
        }
    }
}
