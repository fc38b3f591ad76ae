// Closing a window from the event loop: PostClose has the window close
// itself, with its usual close handling, on a later turn of the loop (as a
// close the window system posts), not when the window went meanwhile.
// User-interface thread.
#pragma once

class QWidget;

// Posts the close to window (null: nothing).
void PostClose(QWidget* window);
