// The commands of a split-view page in one table: the toolbar's buttons
// and drop-down items and the page commands the cell menu relays, each id
// with its handler and the rule that enables it. The page's toolbar, its
// menus and the tests all read this table; an id it does not hold does
// nothing and counts as enabled. User-interface thread only.
#pragma once

#include <vector>

class CPVFrameWnd;
class ICellPage;

class CSplitViewCommands {
public:
    explicit CSplitViewCommands(ICellPage& page) : m_page(page) {}

    struct Command {
        int id;
        void (CSplitViewCommands::*run)(int id);
        // Null: always enabled.
        bool (CSplitViewCommands::*enabled)() const;
    };
    static const std::vector<Command>& Table();
    static const Command* Find(int id);

    void Run(int id);
    bool IsEnabled(int id) const;

private:
    CPVFrameWnd* Selected() const;
    // Enabled rules.
    bool NotStrip() const;
    bool CanScroll() const;
    bool SelectedLive() const;
    bool NotEmbedded() const;
    bool SelectedCanReopen() const;
    bool AnyCanReopen() const;
    bool SelectedOrAnyCanReopen() const;
    bool SelectedBusy() const;
    bool AnyBusy() const;
    // Handlers.
    void SplitMode(int id);
    void SameSplitMode(int id);
    void MenuOnly(int id);
    void Scroll(int id);
    void Aspect(int id);
    void PlayMode(int id);
    void CellCommand(int id);
    void Sound(int id);
    void ReopenSelected(int id);
    void ReopenAll(int id);
    void CloseSelected(int id);
    void CloseAll(int id);
    void ForgetSelected(int id);
    void ForgetAll(int id);

    ICellPage& m_page;
};
