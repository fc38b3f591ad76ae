#include "client/video/CSplitViewCommands.h"

#include "client/core/CZuqClientApp.h"
#include "client/services/IPreviewHost.h"
#include "client/video/CPVFrameWnd.h"
#include "client/video/ICellPage.h"

#include <map>

using C = CSplitViewCommands;

const std::vector<C::Command>& CSplitViewCommands::Table()
{
    static const std::vector<Command> table = {
        // Split modes 1-6, and the split button's own click (the mode again).
        {32838, &C::SplitMode, nullptr},
        {32839, &C::SplitMode, nullptr},
        {32840, &C::SplitMode, nullptr},
        {32835, &C::SplitMode, nullptr},
        {32947, &C::SplitMode, nullptr},
        {32948, &C::SplitMode, nullptr},
        {32000, &C::SameSplitMode, &C::NotStrip},
        {32894, &C::Scroll, &C::CanScroll},
        {32895, &C::Scroll, &C::CanScroll},
        {32910, &C::Aspect, nullptr},
        {32912, &C::Aspect, nullptr},
        {32911, &C::Aspect, nullptr},
        {32913, &C::PlayMode, nullptr},
        {32914, &C::PlayMode, nullptr},
        // The aspect and play-mode buttons only open their menus.
        {32002, &C::MenuOnly, nullptr},
        {32001, &C::MenuOnly, nullptr},
        // The selected cell's snapshot, capture and talk-back.
        {32003, &C::CellCommand, &C::SelectedLive},
        {32798, &C::CellCommand, &C::SelectedLive},
        {32902, &C::CellCommand, &C::SelectedLive},
        {32900, &C::Sound, &C::NotEmbedded},
        {32936, &C::ReopenSelected, &C::SelectedCanReopen},
        {32004, &C::ReopenSelected, nullptr},
        {32933, &C::ReopenAll, &C::AnyCanReopen},
        {32935, &C::CloseSelected, &C::SelectedBusy},
        {32005, &C::CloseSelected, nullptr},
        {32934, &C::CloseAll, &C::AnyBusy},
        {32842, &C::ForgetSelected, nullptr},
        {32843, &C::ForgetAll, nullptr},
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
    static const std::map<int, int> modes = {{32838, 1}, {32839, 2}, {32840, 3}, {32835, 4}, {32947, 5}, {32948, 6}};
    m_page.SetSplitMode(modes.at(id));
}

void CSplitViewCommands::SameSplitMode(int)
{
    m_page.SetSplitMode(m_page.GetSplitMode());
}

void CSplitViewCommands::MenuOnly(int) {}

// 32894 back, 32895 forward.
void CSplitViewCommands::Scroll(int id)
{
    m_page.ScrollCells(id == 32895 ? 1 : 0);
}

// 32910 fill, 32912 4:3, 32911 16:9; every cell follows.
void CSplitViewCommands::Aspect(int id)
{
    theApp.SetViewSize(id == 32910 ? 0 : id == 32912 ? 1 : 2);
    GetPreviewHost()->ApplyAspectToAllCells();
}

// 32913 real time, 32914 smooth; every cell follows.
void CSplitViewCommands::PlayMode(int id)
{
    theApp.SetViewMode(id == 32913 ? 0 : 1);
    GetPreviewHost()->ApplyPlayModeToAllCells();
}

// The toolbar's snapshot (32003), capture (32798) and talk-back (32902)
// are the selected cell's own commands.
void CSplitViewCommands::CellCommand(int id)
{
    static const std::map<int, int> cellCommands = {{32003, 32820}, {32798, 32798}, {32902, 32821}};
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
