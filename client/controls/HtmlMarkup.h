// The mark-up of the HTML drawer, read without drawing: the tag table, the
// name=value parameters of a tag, the elements of a table, and the integer
// helpers both the style sheet and the drawing pass use. Mark-up is input:
// every function bounds what it reads to the text it is given.
#pragma once

#include "base/WinTypes.h"

#include <QString>

#include <map>
#include <vector>

namespace htmlmarkup {

// Sizes the mark-up asks for are capped to this many pixels.
constexpr int kMaxPixels = 10000;

enum TagKind {
    kUnknown = 0,
    kBold,
    kItalic,
    kUnderline,
    kStrike,
    kFont,
    kHr,
    kBr,
    kTab,
    kLeft,
    kCenter,
    kRight,
    kJustify,
    kBaseline,
    kTop,
    kVCenter,
    kBottom,
    kBmp,
    kIcon,
    kIlst,
    kString,
    kCss,
    kSpan,
    kLink,
};

struct TagInfo {
    TagKind kind;
    const char* style;
};

// The tags the drawer knows, by lower-case name, with the style a tag
// pushes ("" for an object).
const std::map<QString, TagInfo>& TagTable();

// True for the first character of a parameter or property name.
bool IsParamStart(QChar c);
// The next name=value pair of a parameter text from pos; false at the end.
bool NextParameter(const QString& text, int* pos, QString* name, QString* value);
// Every parameter (the first of a repeated name counts).
std::map<QString, QString> Parameters(const QString& text);

// a * b / c in 64 bits; -1 when c is 0.
int MulDiv(int a, int b, int c);
// Clamped to the drawer's pixel bound.
int CapPixels(int v);
COLORREF RefFromRgb(int r, int g, int b);

// The position of the tag that closes the element opened before from
// ("<table", "<tr", "<td"), counting nested tables, or of stopAtOpen when
// given; -1 when none.
int FindClose(const QString& text, int from, const QString& close, const QString& stopAtOpen = {});
// The parameter text of the tag that starts at pos ("<table ...>").
QString TagParams(const QString& text, int pos, int nameLength);
// The element texts ("<tr..." up to its close) at depth 0 between from and to.
std::vector<QString> Elements(const QString& text, int from, int to, const QString& open, const QString& close);

} // namespace htmlmarkup
