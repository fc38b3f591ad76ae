// Language texts by id (from the language the settings store loaded and
// handed here), the texts of the server client library's result codes, and
// language texts used as format strings. User-interface thread, but for
// GetLangText (any thread).
#pragma once

#include <string>

class ILangTexts;

// The language whose texts GetLangText gives: the settings store hands in
// its own when it loads one, a test the one it loaded (not owned; null:
// every text is empty). A language that goes takes itself back
// (ForgetLangTexts), so no text is read from a language that is gone.
void SetLangTexts(const ILangTexts* texts);
// Hands back texts when they are the ones GetLangText gives.
void ForgetLangTexts(const ILangTexts* texts);

// The text of an id in the chosen language; empty when the language has
// none.
std::string GetLangText(int id);

// The text id of a result code of the server client library (codes 1 ... 86
// have their own; any other code gives 10534).
int GetErrorCodeTextId(int code);
std::string GetErrorCodeText(int code);
// Text 10525 directly followed by GetErrorCodeText(code).
std::string GetErrorMessage(int code);

// True when text's printf conversions are, one for one, of the same kinds
// as format's (flags, width and precision may differ). A text that uses %n,
// a positional argument or an unknown conversion never matches.
bool FormatSpecsMatch(const std::string& text, const char* format);
// Formats the language text of id with the arguments when its conversions
// match format's; otherwise (a missing or mistranslated text) formats with
// format itself, the program's own text. The compiler checks the arguments
// against format.
std::string FormatLangText(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A label and its value as the language writes them ("Device: Bus 8",
// "设备：粤B·00035"): text 91192, "%s: %s" in English.
std::string LangLabelValue(int labelId, const std::string& value);
