/*
 * Scans markup text without building a tree: a table maps tag names to their kinds, Parameters
 * splits a tag's parameter text into names and values, and FindClose and Elements cut out the
 * pieces of a table. The last two count nested tables, so the rows and cells of an inner table are
 * not taken for those of the outer one. Tag names are matched by case, in lower case.
 */
#include "client/controls/HtmlMarkup.h"

#include <algorithm>

namespace htmlmarkup {

const std::map<QString, TagInfo>& TagTable()
{
    static const std::map<QString, TagInfo> table = {
        {"b", {kBold, "bold"}},
        {"i", {kItalic, "italic"}},
        {"em", {kItalic, "italic"}},
        {"u", {kUnderline, "underline"}},
        {"s", {kStrike, "strikeout"}},
        {"strike", {kStrike, "strikeout"}},
        {"font", {kFont, "font"}},
        {"hr", {kHr, ""}},
        {"br", {kBr, ""}},
        {"t", {kTab, ""}},
        {"left", {kLeft, "left"}},
        {"center", {kCenter, "center"}},
        {"right", {kRight, "right"}},
        {"justify", {kJustify, "justify"}},
        {"baseline", {kBaseline, "baseline"}},
        {"top", {kTop, "top"}},
        {"vcenter", {kVCenter, "vcenter"}},
        {"middle", {kVCenter, "vcenter"}},
        {"bottom", {kBottom, "vcenter"}},
        {"bmp", {kBmp, ""}},
        {"icon", {kIcon, ""}},
        {"ilst", {kIlst, ""}},
        {"string", {kString, ""}},
        {"body", {kCss, "body"}},
        {"h1", {kCss, "h1"}},
        {"h2", {kCss, "h2"}},
        {"h3", {kCss, "h3"}},
        {"h4", {kCss, "h4"}},
        {"h5", {kCss, "h5"}},
        {"h6", {kCss, "h6"}},
        {"code", {kCss, "code"}},
        {"pre", {kCss, "pre"}},
        {"big", {kCss, "big"}},
        {"small", {kCss, "small"}},
        {"sub", {kCss, "sub"}},
        {"sup", {kCss, "sup"}},
        {"span", {kSpan, "span"}},
        {"a", {kLink, "link"}},
    };
    return table;
}

bool IsParamStart(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.';
}

// The next name=value pair of a parameter text from pos; false at the end.
bool NextParameter(const QString& text, int* pos, QString* name, QString* value)
{
    int i = *pos;
    while (i < text.size() && !IsParamStart(text[i]))
        ++i;
    if (i >= text.size())
        return false;
    const int nameStart = i;
    // The first character is neither a space nor an equals sign, so a name has at least one
    // character and each successful call moves pos on; the loop in Parameters relies on this to
    // end.
    while (i < text.size() && text[i] != u' ' && text[i] != u'=')
        ++i;
    *name = text.mid(nameStart, i - nameStart);
    // Spaces may stand around the equals sign, and a name without one gets an empty value: a = 'x
    // y' b gives a the value x y and b an empty one.
    while (i < text.size() && text[i] == u' ')
        ++i;
    value->clear();
    if (i < text.size() && text[i] == u'=') {
        while (i < text.size() && (text[i] == u' ' || text[i] == u'='))
            ++i;
        if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            // A quote that is never closed takes the rest of the text.
            const int end = text.indexOf(quote, i);
            *value = text.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? static_cast<int>(text.size()) : end + 1;
        } else {
            const int start = i;
            while (i < text.size() && text[i] != u' ')
                ++i;
            *value = text.mid(start, i - start);
        }
    }
    *pos = i;
    return true;
}

std::map<QString, QString> Parameters(const QString& text)
{
    std::map<QString, QString> out;
    int pos = 0;
    QString name, value;
    while (NextParameter(text, &pos, &name, &value))
        out.emplace(name, value); // the first of a repeated name counts
    return out;
}

int MulDiv(int a, int b, int c)
{
    // The product is formed in 64 bits so it cannot overflow before the division, which drops the
    // fraction: 5 * 3 / 2 gives 7.
    return c == 0 ? -1 : static_cast<int>(static_cast<long long>(a) * b / c);
}

int CapPixels(int v)
{
    return std::clamp(v, -kMaxPixels, kMaxPixels);
}

COLORREF RefFromRgb(int r, int g, int b)
{
    return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}

// Finds the close tag that belongs to the level of from, or the next stopAtOpen there, which ends
// an element whose close tag was left out. Start past the element's own "<": an opening table tag
// at from would itself be counted as a nested one.
int FindClose(const QString& text, int from, const QString& close, const QString& stopAtOpen)
{
    int depth = 0;
    for (int i = from; i < text.size(); ++i) {
        if (text[i] != u'<')
            continue;
        if (text.mid(i, 6).compare("<table", Qt::CaseSensitive) == 0) {
            ++depth;
        } else if (text.mid(i, 7) == "</table") {
            if (depth == 0 && close == "</table")
                return i;
            --depth;
        } else if (depth == 0 && text.mid(i, close.size()) == close) {
            return i;
        } else if (depth == 0 && !stopAtOpen.isEmpty() && text.mid(i, stopAtOpen.size()) == stopAtOpen) {
            return i;
        }
    }
    return -1;
}

// The parameter text of the tag that starts at pos ("<table ...>").
QString TagParams(const QString& text, int pos, int nameLength)
{
    // For "<table border=1>" at 0 with nameLength 6 the bracket is at 15, so 9 characters from 6
    // are taken and trimmed to border=1. Without a bracket the rest of the text is taken.
    const int gt = text.indexOf(u'>', pos);
    return text.mid(pos + nameLength, gt < 0 ? -1 : gt - pos - nameLength).trimmed();
}

// The element texts ("<tr..." up to its close) at depth 0 between from and to.
std::vector<QString> Elements(const QString& text, int from, int to, const QString& open, const QString& close)
{
    // With "<tr" and "</tr" as the tags, "<tr>a<tr>b</tr>" gives "<tr>a" and "<tr>b": the second
    // opening ends the first element.
    std::vector<QString> out;
    int depth = 0;
    for (int i = from; i < to; ++i) {
        if (text[i] != u'<')
            continue;
        if (text.mid(i, 6) == "<table") {
            ++depth;
        } else if (text.mid(i, 7) == "</table") {
            --depth;
        } else if (depth == 0 && text.mid(i, open.size()) == open &&
                   (i + open.size() >= text.size() || !text[i + open.size()].isLetter())) {
            int end = FindClose(text, i + 1, close, open);
            if (end < 0 || end > to)
                end = to;
            out.push_back(text.mid(i, end - i));
            // The loop's own step then lands on end, where the next element may open.
            i = end - 1;
        }
    }
    return out;
}

} // namespace htmlmarkup
