// Windows that run a loop of their own: a message box or a file picker the
// caller waits for, a dialog run with exec(). Qt's modality would block
// every other window, the main window's close button and its menus too, so
// the client could not be closed while such a window is open. Once the
// guard is installed, a window shown modal runs without Qt's modality and
// the guard keeps the operator's input to it instead, as modality does:
// mouse buttons, wheel, keys, shortcuts, drops and the window system's
// close aimed at any other window are dropped (a click brings the open
// window to the front). What LetUseDuringWindowLoops and
// LetCloseDuringWindowLoops name stays reachable: the main window's close
// and System > Exit. User-interface thread only.
#pragma once

class QObject;
class QWidget;

// Installs, once, the application-wide guard described above.
void InstallWindowLoopGuard();

// Input to this widget and its children (a menu bar and its menus) reaches
// it while a window's loop runs; within such a menu only actions named
// here (or opening a submenu) trigger. An action named here triggers by
// its shortcut too.
void LetUseDuringWindowLoops(QObject* target);
// The window system's close reaches this window while a window's loop
// runs.
void LetCloseDuringWindowLoops(QWidget* window);

// Whether a window shown modal is open (its loop runs), and the one shown
// last (null when none).
bool IsWindowLoopRunning();
QWidget* InnermostWindowLoop();

// Ends every window's loop, the innermost first, each as if cancelled: its
// caller gets the refusing answer. While closing stays hidden (the main
// window that closes), a window shown modal ends the same way as soon as
// its loop runs, and a box of the message-box service is refused without
// being shown: the stacks of the loops unwind and the client ends.
void EndWindowLoops(QWidget* closing);
// Whether new loops are refused (the window given to EndWindowLoops is
// hidden).
bool AreWindowLoopsRefused();
