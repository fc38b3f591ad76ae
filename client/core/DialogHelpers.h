// Window helpers shared by the dialogs: closing the process's dialogs,
// bringing a window to the front, and the checks a dialog runs on an edit
// field before it accepts it. User-interface thread.
//
// An item is a QLineEdit or an editable QComboBox (its line edit is
// checked); the overloads with a dialog find the item by its object name.
// Each check takes the item's text with blanks trimmed at both ends; on
// failure it selects the whole text, gives the item the focus and returns 0;
// on success it returns 1. The caller shows its own message. A missing item
// fails.
#pragma once

#include <QString>

class QWidget;

// The item's text with blanks trimmed at both ends.
QString GetItemTextTrimmed(QWidget* item);
// Selects the item's whole text and gives it the focus.
void FocusItemText(QWidget* item);

// Not empty, digits only, min <= value <= max.
int CheckRangeItem(QWidget* item, unsigned min, unsigned max);
// Not empty, digits only, 1 <= value <= 65535.
int CheckPortItem(QWidget* item);
// Not empty and resolves to an IPv4 address.
int CheckAddressItem(QWidget* item);
// Not empty and digits only.
int CheckDigitsItem(QWidget* item);

int CheckRangeItem(QWidget* dialog, const QString& itemName, unsigned min, unsigned max);
int CheckPortItem(QWidget* dialog, const QString& itemName);
int CheckAddressItem(QWidget* dialog, const QString& itemName);
int CheckDigitsItem(QWidget* dialog, const QString& itemName);

// Closes every top-level dialog whose chain of parent dialogs reaches owner
// (owner itself included).
void CloseProcessDialogs(QWidget* owner);
// Raises and activates the window without moving or sizing it; nothing for
// null.
void BringWindowToFront(QWidget* window);
