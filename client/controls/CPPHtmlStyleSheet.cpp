/*
 * Turns style text into HtmlStyle values. CSS comes in through SetCssStyles, which only files each
 * rule's raw body under its selector; ApplyCssStyle looks a body up and ParseCssProperties reads
 * it afresh on each use. Tag attributes take a second path through ApplyFontAttributes and
 * ApplyTableAttributes, which borrow the CSS parser for some values. Both paths end in ParseSize
 * and ParseColor, which take the style's present value as base or fallback, so the result depends
 * on what was applied before. The shared state is the rule map, the colour names filled by the
 * constructor, and the font and device used for measuring.
 */
#include "client/controls/CPPHtmlStyleSheet.h"

#include "client/controls/ColorRef.h"
#include "client/controls/HtmlMarkup.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace {

// Fixed pixels per inch for the absolute units, whatever the device reports: 72pt is 96 pixels
// everywhere.
constexpr int kDpi = 96;

// Must stay within what SetCssStyles can read: one selector without spaces, then a body in braces.
// A rule changes only the properties it names, so code keeps the surrounding size. Percent sizes
// work on the size in force when the rule is applied: big turns 20 pixels into 25.
const char* const kDefaultCss = "body {font-size: 10pt; color:black; font-family:Verdana}\n"
                                "p {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}\n"
                                "h1 {font-size: 14pt; color:black; font-family:Verdana; font-weight:bold}\n"
                                "h2 {font-size: 13pt; color:#ff9900; font-family:Verdana; font-weight:bold}\n"
                                "h3 {font-size: 12pt; color:#ff9900; font-family:Arial; font-weight:bold}\n"
                                "h4 {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}\n"
                                "h5 {font-size: 9pt; color:#ff9900; font-family:Verdana; font-weight:bold}\n"
                                "h6 {font-size: 65%; color:#626262; font-family:Verdana; font-weight:normal}\n"
                                "pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}\n"
                                "code {color:#990000; font-family:Arial}\n"
                                "a:link {text-decoration:none; color:blue}\n"
                                "a:hover {text-decoration:underline; color:blue}\n"
                                "sub {font-size:65%; vertical-align:bottom}\n"
                                "sup {font-size:65%; vertical-align:top}\n"
                                "big {font-size:125%}\n"
                                "small {font-size:75%}\n"
                                ".cpp-comment {color:green; font-style:italic}\n";

// Entities in key order (the order they are applied in).
const std::pair<const char*, const char16_t*> kEntities[] = {
    {"&amp;", u"&"},        {"&bull;", u"\u2022"},   {"&copy;", u"\u00A9"}, {"&euro;", u"\u20AC"},
    {"&gt;", u">"},         {"&iquest;", u"\u00BF"}, {"&lt;", u"<<"},       {"&nbsp;", u" "},
    {"&para;", u"\u00B6"},  {"&pound;", u"\u00A3"},  {"&quot;", u"\""},     {"&reg;", u"\u00AE"},
    {"&trade;", u"\u2122"},
};

} // namespace

// The device is held by reference, since a paint device cannot be copied, so it has to outlive
// this object. The colour table is filled in three steps, and a later step overwrites an equal
// name from an earlier one.
CPPHtmlStyleSheet::CPPHtmlStyleSheet(const QFont& font, const QPaintDevice& device) : m_font(font), m_device(device)
{
    // Colour keywords of CSS 3 without the "grey" spellings and lightgray.
    for (const QString& name : QColor::colorNames()) {
        // Leaving out "transparent" keeps it from being a colour: ParseColor answers it with the
        // fallback, and the callers that give the word a meaning test for it themselves.
        if (name == "transparent" || name == "grey" || name == "darkgrey" || name == "darkslategrey" ||
            name == "dimgrey" || name == "lightslategrey" || name == "slategrey" || name == "lightgray")
            continue;
        m_colorNames[name] = RefFromColor(QColor(name));
    }
    // Replaces the value the loop has just stored, so it has to come after the loop.
    m_colorNames["darkseagreen"] = htmlmarkup::RefFromRgb(143, 188, 139);
    // The palette is read once, here. The system names below keep these colours for the sheet's
    // life, since lookups go to the table and not back to the palette.
    const QPalette palette = QApplication::palette();
    const std::pair<const char*, QColor> system[] = {
        {"activeborder", palette.color(QPalette::Active, QPalette::Window)},
        {"activecaption", palette.color(QPalette::Active, QPalette::Highlight)},
        {"appworkspace", palette.color(QPalette::Dark)},
        {"background", palette.color(QPalette::Window)},
        {"buttonface", palette.color(QPalette::Button)},
        {"threedface", palette.color(QPalette::Button)},
        {"buttonhighlight", palette.color(QPalette::Light)},
        {"threedhighlight", palette.color(QPalette::Light)},
        {"buttonshadow", palette.color(QPalette::Mid)},
        {"threedshadow", palette.color(QPalette::Mid)},
        {"buttontext", palette.color(QPalette::ButtonText)},
        {"captiontext", palette.color(QPalette::HighlightedText)},
        {"graytext", palette.color(QPalette::Disabled, QPalette::Text)},
        {"highlight", palette.color(QPalette::Highlight)},
        {"highlighttext", palette.color(QPalette::HighlightedText)},
        {"inactiveborder", palette.color(QPalette::Inactive, QPalette::Window)},
        {"inactivecaption", palette.color(QPalette::Inactive, QPalette::Highlight)},
        {"inactivecaptiontext", palette.color(QPalette::Inactive, QPalette::HighlightedText)},
        {"infobackground", palette.color(QPalette::ToolTipBase)},
        {"infotext", palette.color(QPalette::ToolTipText)},
        {"menu", palette.color(QPalette::Window)},
        {"menutext", palette.color(QPalette::WindowText)},
        {"scrollbar", palette.color(QPalette::Button)},
        {"threeddarkshadow", palette.color(QPalette::Shadow)},
        {"threedlightshadow", palette.color(QPalette::Midlight)},
        {"window", palette.color(QPalette::Base)},
        {"windowframe", palette.color(QPalette::Shadow)},
        {"windowtext", palette.color(QPalette::Text)},
    };
    // Runs after the Qt names so that a system name wins if both lists hold it.
    for (const auto& [name, colour] : system)
        m_colorNames[name] = RefFromColor(colour);
    SetDefaultCssStyles();
}

void CPPHtmlStyleSheet::SetDefaultCssStyles()
{
    SetCssStyles(QString::fromUtf8(kDefaultCss));
}

// Replaces the whole rule set; nothing from the previous sheet, the defaults included, survives.
// Bodies are not checked here, so a bad property only shows its effect when the rule is applied.
void CPPHtmlStyleSheet::SetCssStyles(const QString& css)
{
    m_css.clear();
    m_cssText = css;
    int i = 0;
    while (i < css.size()) {
        while (i < css.size() && !htmlmarkup::IsParamStart(css[i]))
            ++i;
        if (i >= css.size())
            break;
        const int start = i;
        // The selector ends at the first space or brace, and whatever stands between it and the
        // brace is skipped. "pre code {...}" is therefore filed under "pre". A colon does not end
        // it, which keeps "a:link" and "a:hover" apart.
        while (i < css.size() && css[i] != u' ' && css[i] != u'{')
            ++i;
        const QString selector = css.mid(start, i - start).toLower();
        const int open = css.indexOf(u'{', i);
        const int close = open < 0 ? -1 : css.indexOf(u'}', open);
        // A rule without its closing brace ends the parsing; the rules read before it stay in
        // force.
        if (open < 0 || close < 0)
            break;
        // A repeated selector replaces the earlier body rather than adding to it. After "p
        // {color:red} p {size:2}" the rule for p no longer sets a colour.
        m_css[selector] = css.mid(open + 1, close - open - 1);
        i = close + 1;
    }
}

// Rewrites plain-text conventions into the mark-up the drawer reads. Entities must match exactly,
// in lower case and with their semicolon; any other is left as typed.
QString CPPHtmlStyleSheet::PrepareText(const QString& text) const
{
    QString out = text;
    for (const auto& [key, replacement] : kEntities)
        out.replace(QString::fromLatin1(key), QString::fromUtf16(replacement));
    // Dropping the carriage returns first makes a Windows line end count as one break and not two.
    out.remove(u'\r');
    out.replace(u'\n', "<br>");
    out.replace(u'\t', "<t>");
    return out;
}

// Converts a size to pixels. Empty text returns current, which is also the base for percentages;
// in the other forms current plays no part. Units are compared in lower case, so callers must pass
// lower-case text.
int CPPHtmlStyleSheet::ParseSize(const QString& input, int current, bool fontSizeTable) const
{
    QString text = input;
    if (text.isEmpty())
        return current;
    // The part before the sign must be a whole number. With current 20, "125%" gives 25; "12.5%"
    // fails to convert and counts as 0.
    if (text.endsWith(u'%'))
        return htmlmarkup::CapPixels(htmlmarkup::MulDiv(current, text.chopped(1).toInt(), 100));
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        text.remove(0, 1);
    // Reads the leading digits and stops at the first other character, so "1.5em" counts as 1em.
    const int number = std::atoi(text.toLatin1().constData());
    const QString unit = text.right(2);
    // Built on each call so that em and ex follow the font as it is now. One em is the font's full
    // height, one ex the height of the letter x.
    const QFontMetrics metrics(m_font, &m_device);
    long long v = 0;
    if (unit == "px")
        v = number;
    else if (unit == "ex")
        v = static_cast<long long>(number) * metrics.boundingRect(u'x').height();
    else if (unit == "em")
        v = static_cast<long long>(number) * metrics.height();
    else if (unit == "in")
        v = static_cast<long long>(number) * kDpi;
    else if (unit == "cm")
        v = static_cast<long long>(number * kDpi / 2.54);
    else if (unit == "mm")
        v = static_cast<long long>(number * kDpi / 25.4);
    else if (unit == "pt")
        v = static_cast<long long>(number) * kDpi / 72;
    else if (unit == "pc")
        v = static_cast<long long>(number) * kDpi / 6;
    else {
        // Without a known unit the number is read again with base 0, so "0x10" is 16 and a leading
        // zero means octal. Text that does not start with a number gives 0.
        v = static_cast<long long>(std::strtoul(text.toLatin1().constData(), nullptr, 0));
        static const int kFontTable[] = {8, 10, 12, 14, 18, 24, 36};
        // HTML font sizes 1 to 7 map to pixels, so "3" becomes 12. From 8 upwards the number is
        // already a pixel size, and "3px" never gets here.
        if (fontSizeTable && v >= 1 && v <= 7)
            v = kFontTable[v - 1];
    }
    // The clamp works on the wide value before the cast; casting first could wrap a huge size into
    // a small or negative one.
    return htmlmarkup::CapPixels(
        static_cast<int>(std::clamp<long long>(v, -htmlmarkup::kMaxPixels, htmlmarkup::kMaxPixels)));
}

// Leaves *colour untouched when the name is unknown. The stored names are lower case and no case
// folding is done here.
bool CPPHtmlStyleSheet::GetColorByName(const QString& name, COLORREF* colour) const
{
    auto it = m_colorNames.find(name);
    if (it == m_colorNames.end())
        return false;
    *colour = it->second;
    return true;
}

// Reads "#rrggbb", a number or a name. Empty, malformed or unknown text returns the fallback,
// which lets callers pass the present colour to keep it.
COLORREF CPPHtmlStyleSheet::ParseColor(const QString& text, COLORREF fallback) const
{
    if (text.isEmpty())
        return fallback;
    if (text[0] == u'#') {
        bool ok = false;
        const uint rgb = text.mid(1).toUInt(&ok, 16);
        // Exactly six hex digits are accepted; the short form "#fff" gives the fallback.
        if (text.size() != 7 || !ok)
            return fallback;
        return htmlmarkup::RefFromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    // A plain number is taken as a COLORREF as it stands, with red in the low byte. "0x0000ff" is
    // therefore red, while "#0000ff" is blue.
    if (text[0].isDigit())
        return static_cast<COLORREF>(std::strtoul(text.toLatin1().constData(), nullptr, 0));
    COLORREF colour = fallback;
    return GetColorByName(text, &colour) ? colour : fallback;
}

// Returns the position in this list, so the order of the names is part of the meaning: "solid" is
// 0 and "metal" 15. -1 stands for no background.
int CPPHtmlStyleSheet::ParseEffect(const QString& text, int current) const
{
    static const char* const names[] = {
        "solid",     "hgradient", "vgradient", "hcgradient", "vcgradient", "3hgradient", "3vgradient", "noise",
        "diagshade", "hshade",    "vshade",    "hbump",      "vbump",      "softbump",   "hardbump",   "metal"};
    if (text.isEmpty())
        return current;
    if (text == "transparent")
        return -1;
    // Names are tried before numbers because two of them start with a digit: "3hgradient" must
    // give 5, whereas ParseSize would read it as 3.
    for (int i = 0; i < 16; ++i) {
        if (text == names[i])
            return i;
    }
    return ParseSize(text, current, false);
}

// Width and height are carried over the reset; all other fields go back to the defaults of
// HtmlStyle.
void CPPHtmlStyleSheet::ResetStyle(HtmlStyle* style) const
{
    const int width = style->width;
    const int height = style->height;
    *style = HtmlStyle();
    style->width = width;
    style->height = height;
}

// Lays the rule over the given style, leaving the properties it does not name. An unknown selector
// changes nothing. The lower-casing matches the way SetCssStyles files its keys.
void CPPHtmlStyleSheet::ApplyCssStyle(const QString& selector, HtmlStyle* style) const
{
    auto it = m_css.find(selector.toLower());
    if (it != m_css.end())
        ParseCssProperties(it->second, style);
}

// Applies "name:value;" pairs from left to right, so a later pair overrides an earlier one.
// Unknown properties are skipped. An empty value is not the same for all: "font-weight:;" resets
// to 400, while an empty size or colour keeps the present one.
void CPPHtmlStyleSheet::ParseCssProperties(const QString& input, HtmlStyle* style) const
{
    // Lets all comparisons below use lower case, and matches the lower-case colour table. Font
    // names are lowered along with the rest.
    const QString text = input.toLower();
    int i = 0;
    while (i < text.size()) {
        while (i < text.size() && !htmlmarkup::IsParamStart(text[i]))
            ++i;
        if (i >= text.size())
            break;
        const int start = i;
        while (i < text.size() && text[i] != u' ' && text[i] != u':')
            ++i;
        const QString property = text.mid(start, i - start);
        while (i < text.size() && text[i] == u' ')
            ++i;
        QString value;
        // A name without a colon keeps an empty value, and reading goes on with the next word.
        if (i < text.size() && text[i] == u':') {
            ++i;
            while (i < text.size() && text[i] == u' ')
                ++i;
            // Quotes protect a semicolon inside the value. What follows the closing quote is
            // dropped up to the next semicolon, so a list starting with "Courier" in quotes yields
            // just that face. A missing closing quote leaves the value empty and ends the parsing.
            if (i < text.size() && text[i] == u'"') {
                const int end = text.indexOf(u'"', i + 1);
                value = end < 0 ? QString() : text.mid(i + 1, end - i - 1);
                i = end < 0 ? static_cast<int>(text.size()) : end + 1;
                const int semi = text.indexOf(u';', i);
                i = semi < 0 ? static_cast<int>(text.size()) : semi + 1;
            } else {
                const int semi = text.indexOf(u';', i);
                value = text.mid(i, semi < 0 ? -1 : semi - i);
                i = semi < 0 ? static_cast<int>(text.size()) : semi + 1;
            }
        }
        const QString v = value.trimmed();
        if (property == "font-size") {
            style->size = ParseSize(v, style->size, true);
        } else if (property == "font-family") {
            if (!v.isEmpty())
                style->face = value;
        } else if (property == "font-style") {
            if (v.isEmpty() || v == "normal")
                style->italic = 0;
            else if (v == "italic" || v == "oblique")
                style->italic = 1;
        } else if (property == "font-weight") {
            // "bolder" and "lighter" are fixed weights here, not steps from the present one.
            style->weight = v.isEmpty() || v == "normal" ? 400
                            : v == "bold"                ? 700
                            : v == "bolder"              ? 900
                            : v == "lighter"             ? 100
                                                         : std::clamp(v.toInt(), 0, 1000);
        } else if (property == "text-align") {
            if (v.isEmpty() || v == "left")
                style->hAlign = 0;
            else if (v == "center")
                style->hAlign = 1;
            else if (v == "right")
                style->hAlign = 2;
        } else if (property == "text-transform") {
            if (v.isEmpty() || v == "none")
                style->transform = 0;
            else if (v == "uppercase")
                style->transform = 1;
            else if (v == "lowercase")
                style->transform = 2;
            else if (v == "capitalize")
                style->transform = 3;
        } else if (property == "color") {
            style->textColor = ParseColor(v, style->textColor);
        } else if (property == "background-color") {
            // The modes are those of Win32: 1 transparent, 2 opaque. Going transparent leaves
            // bkColor as it was, so it is still the fallback if a later colour cannot be read.
            if (v.isEmpty() || v == "transparent") {
                style->bkMode = 1;
            } else {
                style->bkMode = 2;
                style->bkColor = ParseColor(v, style->bkColor);
            }
        } else if (property == "text-decoration") {
            // Words add up: "underline overline" sets both, and a flag set earlier stays on unless
            // "none" or an empty value clears it. Since words apply in order, "none underline"
            // leaves just the underline.
            const QStringList words = v.split(QRegularExpression("[ ,]"), Qt::SkipEmptyParts);
            if (words.isEmpty())
                style->underline = style->strikeout = style->overline = 0;
            for (const QString& word : words) {
                if (word == "none")
                    style->underline = style->strikeout = style->overline = 0;
                else if (word == "underline")
                    style->underline = 1;
                else if (word == "line-through")
                    style->strikeout = 1;
                else if (word == "overline")
                    style->overline = 1;
            }
        } else if (property == "vertical-align") {
            if (v.isEmpty() || v == "baseline")
                style->vAlign = 3;
            else if (v == "middle" || v == "vcenter")
                style->vAlign = 1;
            else if (v == "top")
                style->vAlign = 0;
            else if (v == "bottom")
                style->vAlign = 2;
        } else if (property == "border-color") {
            style->borderLight = style->borderDark = ParseColor(v, style->borderLight);
        } else if (property == "border-width" || property == "size") {
            // The keywords scale the present width: with 4 pixels, "thin" gives 3 and "thick" 5. A
            // width of 0 stays 0 under all three.
            style->borderWidth = v == "thin"     ? htmlmarkup::MulDiv(style->borderWidth, 75, 100)
                                 : v == "thick"  ? htmlmarkup::MulDiv(style->borderWidth, 125, 100)
                                 : v == "medium" ? style->borderWidth
                                                 : std::max(ParseSize(v, style->borderWidth, false), 0);
            // Width and style move together: no width means no style, and a width without a style
            // becomes solid.
            if (style->borderWidth == 0)
                style->borderStyle = 0;
            else if (style->borderStyle == 0)
                style->borderStyle = 1;
        } else if (property == "border-style") {
            if (v.isEmpty() || v == "none")
                style->borderStyle = 0;
            else if (v == "solid")
                style->borderStyle = 1;
            else if (v == "dashed")
                style->borderStyle = 2;
            else if (v == "dotted")
                style->borderStyle = 3;
            else if (v == "double")
                style->borderStyle = 6;
            // The reverse case: a style named without a width gets one pixel, otherwise it would
            // have nothing to draw.
            if (style->borderStyle != 0 && style->borderWidth == 0)
                style->borderWidth = 1;
        } else if (property == "margin") {
            style->padding = std::max(ParseSize(v, style->padding, false), 0);
        } else if (property == "padding") {
            style->spacing = std::max(ParseSize(v, style->spacing, false), 0);
        }
    }
}

// Applies the attributes in the order written, changing only those present, so the rest of the
// style carries on from the surrounding text.
void CPPHtmlStyleSheet::ApplyFontAttributes(const QString& params, HtmlStyle* style) const
{
    int pos = 0;
    QString name, value;
    while (htmlmarkup::NextParameter(params, &pos, &name, &value)) {
        if (name == "face") {
            if (!value.isEmpty())
                style->face = value;
        } else if (name == "size") {
            style->size = ParseSize(value, style->size, true);
        } else if (name == "color") {
            style->textColor = ParseColor(value, style->textColor);
        } else if (name == "style") {
            // A minus switches off just the next known letter, and unknown letters do not use it
            // up. "b-iu" gives bold on, italic off, underline on.
            bool off = false;
            for (QChar c : value) {
                if (c == u'-') {
                    off = true;
                    continue;
                }
                if (c == u'+') {
                    off = false;
                    continue;
                }
                const int on = off ? 0 : 1;
                if (c == u'b')
                    style->weight = off ? 400 : 700;
                else if (c == u'i')
                    style->italic = on;
                else if (c == u'u')
                    style->underline = on;
                else if (c == u's')
                    style->strikeout = on;
                else if (c == u'o')
                    style->overline = on;
                else
                    continue;
                off = false;
            }
        } else if (name == "weight") {
            // The CSS parser runs on a copy and one field is taken back, so a value holding a
            // semicolon and further properties cannot change the rest of the style.
            HtmlStyle probe = *style;
            ParseCssProperties("font-weight:" + value, &probe);
            style->weight = probe.weight;
        } else if (name == "bkgnd") {
            if (value.isEmpty() || value == "transparent") {
                style->bkMode = 1;
            } else {
                style->bkMode = 2;
                style->bkColor = ParseColor(value, style->bkColor);
            }
        }
    }
}

// Serves tables and, with cell set, single cells, for which padding, spacing and the background
// picture are ignored. The border rules at the end run even when params is empty, so they also
// trim a border already in the style.
void CPPHtmlStyleSheet::ApplyTableAttributes(const QString& params, bool cell, HtmlStyle* style) const
{
    int pos = 0;
    QString name, value;
    while (htmlmarkup::NextParameter(params, &pos, &name, &value)) {
        if (name == "cellpadding" && !cell)
            style->padding = std::clamp(ParseSize(value, style->padding, false), 0, htmlmarkup::kMaxPixels);
        else if (name == "cellspacing" && !cell)
            style->spacing = std::clamp(ParseSize(value, style->spacing, false), 0, htmlmarkup::kMaxPixels);
        else if (name == "background" && !cell)
            style->bkPicture = value;
        else if (name == "border") {
            style->borderWidth = std::clamp(ParseSize(value, style->borderWidth, false), 0, htmlmarkup::kMaxPixels);
            if (style->borderWidth == 0)
                style->borderStyle = 0;
            else if (style->borderStyle == 0)
                style->borderStyle = 1;
        } else if (name == "borderstyle") {
            HtmlStyle probe = *style;
            ParseCssProperties("border-style:" + value, &probe);
            // Both fields are taken back because naming a style may also have raised a zero width
            // to 1.
            style->borderStyle = probe.borderStyle;
            style->borderWidth = probe.borderWidth;
        } else if (name == "bordercolor") {
            style->borderLight = style->borderDark = ParseColor(value, style->borderLight);
        } else if (name == "bordercolorlight") {
            style->borderLight = ParseColor(value, style->borderLight);
        } else if (name == "bordercolordark") {
            style->borderDark = ParseColor(value, style->borderDark);
        } else if (name == "bgcolor") {
            style->bkColor = ParseColor(value, style->bkColor);
            // A colour alone switches on the solid fill; a gradient or other effect chosen before
            // is kept.
            if (style->bkEffect < 0)
                style->bkEffect = 0;
        } else if (name == "bgmidcolor") {
            style->bkMidColor = ParseColor(value, style->bkMidColor);
        } else if (name == "bgendcolor") {
            style->bkEndColor = ParseColor(value, style->bkEndColor);
        } else if (name == "bgeffect") {
            style->bkEffect = ParseEffect(value, style->bkEffect);
        } else if (name == "align") {
            HtmlStyle probe = *style;
            ParseCssProperties("text-align:" + value, &probe);
            style->hAlign = probe.hAlign;
        } else if (name == "valign") {
            HtmlStyle probe = *style;
            ParseCssProperties("vertical-align:" + value, &probe);
            style->vAlign = probe.vAlign;
        } else if (name == "width") {
            // A percentage is a share of the width already in the style, so the caller must have
            // put the reference width there: "50%" with 400 gives 200. Height works the same way.
            style->width = std::clamp(ParseSize(value, style->width, false), 0, htmlmarkup::kMaxPixels);
        } else if (name == "height") {
            style->height = std::clamp(ParseSize(value, style->height, false), 0, htmlmarkup::kMaxPixels);
        }
    }
    // Settled after the loop because the attributes may come in any order. If style or width is
    // missing both become 0, and any style but solid is one pixel wide: border 5 with "dotted"
    // ends as dotted, width 1.
    if (style->borderStyle == 0 || style->borderWidth == 0)
        style->borderStyle = style->borderWidth = 0;
    else if (style->borderStyle != 1)
        style->borderWidth = 1;
    // Cell borders are at most one pixel, whatever was asked for; a table's solid border keeps its
    // width.
    if (cell && style->borderWidth > 1)
        style->borderWidth = 1;
}
