// Free helpers of the client that many dialogs share: number reading,
// date-time comparison, padding by legacy code-page width (CodePage.h), text
// checks and starting another program. They keep no state and may be called
// from any thread.
#pragma once

#include "base/WinTypes.h"

#include <string>
#include <string_view>

class QString;

// The C run time's reading of a number: blanks skipped, reading stops at the
// first character that does not fit, 0 when nothing fits. An integer beyond
// the 32-bit range gives INT_MAX or INT_MIN.
int TextToInt(std::string_view text);
double TextToDouble(std::string_view text);
int TextToInt(const QString& text);
double TextToDouble(const QString& text);
inline int TextToInt(const char* text)
{
    return TextToInt(std::string_view(text ? text : ""));
}
inline double TextToDouble(const char* text)
{
    return TextToDouble(std::string_view(text ? text : ""));
}
inline int TextToInt(const std::string& text)
{
    return TextToInt(std::string_view(text));
}
inline double TextToDouble(const std::string& text)
{
    return TextToDouble(std::string_view(text));
}

// The text printf's "%f" gives (six decimals, the locale's decimal point),
// without printf's general machinery: positions are formatted a thousand
// times a second.
std::string FormatFixed6(double value);

// A speed (signed, in 0.1 km/h) as "%0.2f" in the unit (1: miles an hour,
// the whole value, tenths included, converted; else km/h).
std::string FormatSpeedInUnit(int16_t speed, int unit);

// 1 when a is later than b, -1 when earlier, 0 when equal, by year, month,
// day, hour, minute and second (milliseconds and day of week ignored).
int CompareDateTime(const SYSTEMTIME& a, const SYSTEMTIME& b);

// The text with blanks appended until its length in legacy code-page bytes
// (counted over at most 512 bytes) reaches n; unchanged when already that
// long.
std::string PadRight(const std::string& text, int n);

// True when the text (its first 259 legacy bytes) is decimal digits only;
// the empty text passes.
bool IsDigitsText(std::string_view text);
// True when the text resolves to an IPv4 address: a host name, or the
// dotted form.
bool IsResolvableAddress(const std::string& text);
// Reads an unsigned decimal text of digits only into *value without
// overflow; false for an empty text, another character or a value above
// max.
bool ParseDigits(std::string_view text, unsigned max, unsigned* value);

// Starts a program or opens a document: an executable file runs with the
// parameters (split as a shell would, without a shell) in its own folder;
// any other file goes to the desktop's opener. "/" and "\" both separate
// folders. 1 when something was started; 0 when the file does not exist or
// nothing could be started.
int RunProgram(const std::string& path, const std::string& parameters);

// The longest prefix of a UTF-8 text that holds at most maxChars wide
// characters (a character outside the basic plane counts as two).
std::string CutToWideChars(const std::string& utf8, int maxChars);
// The byte length of that prefix; chars (optional) receives its wide
// characters.
size_t WideCharPrefixBytes(const std::string& utf8, int maxChars, int* chars = nullptr);
