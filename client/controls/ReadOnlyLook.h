// A line edit that shows a value the operator sets elsewhere (a picked
// vehicle, a chosen file): read-only, and drawn on the window's colour
// rather than the white of a field that takes typing, so it does not look
// editable. The skins' style sheets give read-only edits the same look.
#pragma once

class QLineEdit;

void ShowReadOnly(QLineEdit* edit);
