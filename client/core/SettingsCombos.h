// The application object's lists shown in combo boxes: the login dialog's
// server list and the settings sheet's language list. User-interface thread.
#pragma once

#include <QString>

class QComboBox;

// Fills the combo with the remembered servers, selects lastServer's entry
// (none when it is not listed) and returns the remembered port in *port.
void FillServerList(QComboBox* combo, int* port, const QString& lastServer);
// Remembers the combo's first ten entries and the port.
void SaveServerList(QComboBox* combo, int port);
// Fills the combo with the languages offered and selects the chosen one.
void FillLanguageList(QComboBox* combo);
