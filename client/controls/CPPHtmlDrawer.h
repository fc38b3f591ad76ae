// Small HTML documents for tooltips: a flat stream of text and tags, each
// tag changing a current style (pushed on a style stack) or placing an
// object (rule, break, tab, picture), plus tables with spans, borders and
// backgrounds, and links. PrepareOutput measures a text (the measuring
// pass records lines, tables and animations); DrawPreparedOutput draws it
// (the drawing pass replays those records and collects the link areas).
//
// The style values and the CSS rules are CPPHtmlStyleSheet's; the tag
// table and the parameter reading are in HtmlMarkup.h.
//
// Mark-up is input: pictures load only from files (no module, resource or
// handle is ever loaded or trusted); lines (100), tab and break counts,
// sizes (10,000 px) and table spans are capped; links open only through
// QDesktopServices.
//
// Sizes are pixels; a style's size is the font's cell height (ascent plus
// descent). Colours are COLORREF. User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/controls/CPPDrawManager.h"
#include "client/controls/CPPHtmlStyleSheet.h"
#include "client/controls/HtmlMarkup.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QFontMetrics;
class QPainter;

class CPPHtmlDrawer {
public:
    static constexpr int kMaxLines = 100;
    static constexpr int kMaxPixels = htmlmarkup::kMaxPixels;
    static constexpr int kMaxTableCells = 100; // rows, and columns

    struct LineRecord {
        int width = 0;
        int height = 0;
        int descent = 0;
        int percent = 0;
        int align = 0;
        int spaces = 0;
        bool justify = false;
    };
    struct LinkRecord {
        QRect rect;
        int kind;
        int index;
        QString target;
    };

    CPPHtmlDrawer();
    virtual ~CPPHtmlDrawer() = default;
    // The style sheet reads the drawer's own font: no copies.
    CPPHtmlDrawer(const CPPHtmlDrawer&) = delete;
    CPPHtmlDrawer& operator=(const CPPHtmlDrawer&) = delete;

    void SetCssStyles(const QString& css) { m_sheet.SetCssStyles(css); }
    void SetDefaultCssStyles() { m_sheet.SetDefaultCssStyles(); }
    // Called when the link under the cursor changes, with the link's index
    // (-2: none).
    void SetOnHoverChange(std::function<void(int linkIndex)> handler) { m_onHoverChange = std::move(handler); }
    void SetMaxWidth(int width) { m_maxWidth = std::clamp(width, 0, kMaxPixels); }

    // Measures text; (0, 0) for an empty text, else width and height + 1.
    QSize PrepareOutput(const QString& text);
    void DrawPreparedOutput(QImage* dc, const QRect& rect);
    // Hover tracking over the link areas; true (with the hand cursor to
    // set) over a link with a target.
    bool OnSetCursor(const QPoint& point);
    // Opens the link under the point (href through the link opener).
    void OnLButtonDown(const QPoint& point);
    bool OnTimer();
    CPPDrawManager& GetDrawManager() { return m_drawManager; }
    // How a link target is opened; default QDesktopServices::openUrl.
    void SetLinkOpener(std::function<void(const QString&)> opener) { m_openLink = std::move(opener); }

    // ---- Parts the mark-up rests on (CPPHtmlStyleSheet; public for tests) ----
    QString PrepareText(const QString& text) const { return m_sheet.PrepareText(text); }
    int ParseSize(const QString& text, int current, bool fontSizeTable) const
    {
        return m_sheet.ParseSize(text, current, fontSizeTable);
    }
    COLORREF ParseColor(const QString& text, COLORREF fallback) const { return m_sheet.ParseColor(text, fallback); }
    bool GetColorByName(const QString& name, COLORREF* colour) const { return m_sheet.GetColorByName(name, colour); }
    void ResetStyle(HtmlStyle* style) const { m_sheet.ResetStyle(style); }
    void ApplyCssStyle(const QString& selector, HtmlStyle* style) const { m_sheet.ApplyCssStyle(selector, style); }
    void ParseCssProperties(const QString& definition, HtmlStyle* style) const
    {
        m_sheet.ParseCssProperties(definition, style);
    }
    size_t CssRuleCount() const { return m_sheet.CssRuleCount(); }

    // Records of the last passes.
    const std::vector<LineRecord>& Lines() const { return m_lines; }
    const std::vector<LinkRecord>& Links() const { return m_links; }
    // Cell rectangles of the last drawing pass, in document order.
    const std::vector<QRect>& CellRects() const { return m_cellRects; }
    // Called for each text chunk the measuring pass places, with the
    // current style (tests trace the style after each chunk).
    void SetChunkTrace(std::function<void(const QString&, const HtmlStyle&)> trace) { m_trace = std::move(trace); }
    int GetHoverIndex() const { return m_hoverIndex; }

private:
    struct Cell {
        int colSpan = 0;
        int rowSpan = 0;
        int innerWidth = 0;
        int contentHeight = 0;
        int outerWidth = 0;
        int outerHeight = 0;
        bool fixed = false;
    };
    struct Table {
        int rows = 0;
        int cols = 0;
        std::vector<Cell> cells;
        std::vector<int> colWidths;
        std::vector<int> rowHeights;
        std::vector<bool> fixedCols;
        Cell& At(int r, int c) { return cells[static_cast<size_t>(r) * cols + c]; }
    };
    struct Animation {
        int frame = 0;
        int frames = 0;
        int ticks = 0;
        int speed = 0;
    };

    QSize DrawHtml(const QRect& area);
    QSize DrawRuns(const QString& text, QRect area);
    QSize DrawHtmlBlock(const QString& text, const QRect& area);
    QSize DrawTable(const QString& text, const QRect& area);
    void DrawTableRow(const QString& text, const QRect& inner, Table& table, int row);
    void DrawTableCell(const QString& text, const QRect& rect, Table& table, int row, int col);

    void StartLine();
    void NewLine(int count, bool justify, QSize* runSize);
    void PlaceText(QString text, QSize* runSize);
    int VerticalTextPos(int y, int height);
    int VerticalObjectPos(int y, int objectHeight);
    void HandleTag(const QString& tag, QSize* runSize);
    void PlacePicture(const QString& kind, const QString& params, QSize* runSize);
    void PlaceRule(const QString& params);
    void ApplyStyleTag(const QString& name, const QString& params);
    void ApplyTableAttributes(const QString& params, bool cell)
    {
        m_sheet.ApplyTableAttributes(params, cell, &m_style);
    }
    void ApplyFontAttributes(const QString& params) { m_sheet.ApplyFontAttributes(params, &m_style); }
    int ParseEffect(const QString& text, int current) const { return m_sheet.ParseEffect(text, current); }
    void Push(const QString& styleName);
    void Pop(const QString& styleName);
    void SelectStyleFont();
    int LineWidthLeft() const { return m_area.left() + m_area.width() - m_x; }
    bool Drawing() const { return m_dc != nullptr; }
    void AddLinkArea(const QRect& rect);

    CPPDrawManager m_drawManager;
    QString m_prepared;
    int m_maxWidth = 0;
    // Picture shadow: offset, blur depth and a mid-grey colour (half dark).
    int m_shadowX = 4, m_shadowY = 4, m_shadowDepthX = 7, m_shadowDepthY = 7;
    COLORREF m_shadowColor = 0x808080;
    int m_hoverIndex = -2;
    std::function<void(int)> m_onHoverChange;
    std::function<void(const QString&)> m_openLink;
    std::function<void(const QString&, const HtmlStyle&)> m_trace;

    // Pass state.
    QImage* m_dc = nullptr;
    QImage m_measureDevice;
    HtmlStyle m_style;
    std::vector<HtmlStyle> m_stack;
    QFont m_font;
    int m_ascent = 0, m_descent = 0, m_fontHeight = 0;
    QRect m_area;
    int m_x = 0, m_y = 0;
    int m_lineStartX = 0;
    int m_lineIndex = 0, m_tableIndex = 0, m_linkIndex = 0, m_animIndex = 0;
    bool m_full = false;
    LineRecord m_line;
    std::vector<LineRecord> m_lines;
    std::vector<Table> m_tables;
    std::vector<LinkRecord> m_links;
    std::vector<Animation> m_animations;
    std::vector<QRect> m_cellRects;
    std::map<std::pair<QString, int>, int> m_pixelSizes;
    // Declared after the font and the measuring device it reads.
    CPPHtmlStyleSheet m_sheet;
};
