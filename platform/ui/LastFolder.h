// The folder a file dialog of one purpose ("recorder-config",
// "terminal-params", "upload", ...) was last left in, so that the next
// dialog of that purpose opens there instead of the home folder. Kept for
// the process's life. User-interface thread only.
#pragma once

#include <QString>

// The folder last remembered for purpose; without one, the folder of the
// last remembered purpose; empty when none (the dialog's own default).
QString LastFolder(const char* purpose);
// Remembers the folder of chosen: a file's folder, or chosen itself when it
// is a folder (isFolder). An empty text (a cancelled dialog) changes nothing.
void RememberFolder(const char* purpose, const QString& chosen, bool isFolder = false);
// Forgets every folder (tests).
void ForgetFolders();
