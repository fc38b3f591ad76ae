// Windows as wide as their titles: a window manager cuts a title that does
// not fit the window's title bar ("Vehicl...ontrol"), so a dialog or message
// box narrower than its title is widened when it shows or its title changes.
#pragma once

class QWidget;

// The width a window needs to show its whole title in the title bar: the
// title in a bold version of the window's font, and the room of the window
// manager's icon and buttons. At most the screen's available width.
int WindowTitleWidth(const QWidget* window);

// Installs, once, the application-wide filter that widens every dialog and
// message box to WindowTitleWidth when it shows and when its title changes.
// Windows that are wide enough, and other top-level windows, stay as they are.
void InstallWindowTitleFit();
