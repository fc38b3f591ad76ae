// The style side of the HTML drawer's mark-up: the colour names (the CSS
// keywords and the system colours of the palette), the CSS rules by
// selector, the entities, and the values of sizes, colours, background
// effects and CSS properties applied to a style. Mark-up is input: sizes
// are capped to the drawer's pixel bound and unknown values leave the
// style as it was.
//
// Sizes are pixels; colours are COLORREF. User-interface thread only.
#pragma once

#include "base/WinTypes.h"

#include <QString>

#include <map>

class QFont;
class QPaintDevice;

struct HtmlStyle {
    QString tag;
    int size = 16;
    int weight = 400;
    int italic = 0;
    int underline = 0;
    int strikeout = 0;
    int overline = 0;
    QString face = "Verdana";
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF borderLight = 0x000000;
    COLORREF borderDark = 0x000000;
    COLORREF bkMidColor = 0xFFFFFF;
    COLORREF bkEndColor = 0xFFFFFF;
    int bkMode = 1; // 1 transparent, 2 opaque
    int bkEffect = -1;
    QString bkPicture;
    int hAlign = 0; // 0 left, 1 centre, 2 right, 3 justify
    int vAlign = 3; // 0 top, 1 middle, 2 bottom, 3 baseline
    int borderStyle = 0;
    int borderWidth = 0;
    int width = 0;
    int height = 0;
    int transform = 0;
    int padding = 2;
    int spacing = 0;
    int linkKind = 0; // 0 none, 1 href, 2 msg
    QString linkTarget;
};

class CPPHtmlStyleSheet {
public:
    // font and device: the drawing pass's current font and its measuring
    // device (kept, not owned; they outlive the sheet), for the em and ex
    // units. The sheet starts with the default rules.
    CPPHtmlStyleSheet(const QFont& font, const QPaintDevice& device);
    CPPHtmlStyleSheet(const CPPHtmlStyleSheet&) = delete;
    CPPHtmlStyleSheet& operator=(const CPPHtmlStyleSheet&) = delete;

    void SetCssStyles(const QString& css);
    void SetDefaultCssStyles();
    size_t CssRuleCount() const { return m_css.size(); }

    // Entities, carriage returns removed, line feeds and tabs as tags.
    QString PrepareText(const QString& text) const;
    // A size (px, ex, em, in, cm, mm, pt, pc, a percentage of current, or
    // a number: with fontSizeTable the HTML font sizes 1 to 7).
    int ParseSize(const QString& text, int current, bool fontSizeTable) const;
    COLORREF ParseColor(const QString& text, COLORREF fallback) const;
    bool GetColorByName(const QString& name, COLORREF* colour) const;
    // A background effect by name ("transparent" -1), else a number.
    int ParseEffect(const QString& text, int current) const;
    // The default style, keeping the width and height.
    void ResetStyle(HtmlStyle* style) const;
    void ApplyCssStyle(const QString& selector, HtmlStyle* style) const;
    void ParseCssProperties(const QString& definition, HtmlStyle* style) const;
    // The attributes of a <font> tag (face, size, color, style, weight,
    // bkgnd) applied to the style.
    void ApplyFontAttributes(const QString& params, HtmlStyle* style) const;
    // The attributes of a <table> tag, or of a <tr> or <td> tag (cell), on
    // the style: padding, spacing, borders, background and size.
    void ApplyTableAttributes(const QString& params, bool cell, HtmlStyle* style) const;

private:
    const QFont& m_font;
    const QPaintDevice& m_device;
    std::map<QString, COLORREF> m_colorNames;
    std::map<QString, QString> m_css;
    QString m_cssText;
};
