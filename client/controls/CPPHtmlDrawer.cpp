/*
 * Lays out and paints a small HTML dialect in two passes over the same prepared text.
 * PrepareOutput runs the measuring pass, which records lines, tables and animations;
 * DrawPreparedOutput then walks the text again and reads those records by position to place
 * everything on the image. Both passes share DrawHtml, which goes through DrawRuns to
 * DrawHtmlBlock for text and to DrawTable for tables, whose cells call DrawRuns again. The two
 * walks must therefore meet lines, tables, links and animations in the same order. The mouse
 * handlers use the link areas left by the last drawing pass.
 */
#include "client/controls/CPPHtmlDrawer.h"

#include "client/controls/ColorRef.h"
#include "client/controls/HtmlMarkup.h"

#include <QApplication>
#include <QColor>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

// The sheet is built from m_font and m_measureDevice, so both members have to be constructed
// before m_sheet.
CPPHtmlDrawer::CPPHtmlDrawer() : m_measureDevice(1, 1, QImage::Format_RGB32), m_sheet(m_font, m_measureDevice)
{
    // Fixes the resolution for text metrics: 3780 dots per metre times 0.0254 metres per inch is
    // about 96 dots per inch.
    m_measureDevice.setDotsPerMeterX(3780);
    m_measureDevice.setDotsPerMeterY(3780);
    // Default action for a clicked href link. fromUserInput also accepts an address written
    // without a scheme.
    m_openLink = [](const QString& target) { QDesktopServices::openUrl(QUrl::fromUserInput(target)); };
}

// ---- Passes ----------------------------------------------------------------------------

QSize CPPHtmlDrawer::PrepareOutput(const QString& text)
{
    m_prepared = text.isEmpty() ? QString() : PrepareText(text);
    if (m_prepared.isEmpty())
        return {0, 0};
    // Tables are dropped here and the other measured records in DrawHtml, so the new measuring
    // pass appends from index 0.
    m_tables.clear();
    // A null m_dc is what makes the following DrawHtml a measuring pass.
    m_dc = nullptr;
    QSize size = DrawHtml(QRect(0, 0, m_maxWidth, 0));
    // With nothing to show, the text is dropped, and DrawPreparedOutput then returns at once.
    if (size.width() <= 0 && size.height() <= 0)
        m_prepared.clear();
    // A single wide picture or rule can exceed the limit even after wrapping, so the reported
    // width is cut. An m_maxWidth of 0 means no limit.
    if (m_maxWidth != 0)
        size.setWidth(std::min(size.width(), m_maxWidth));
    // One pixel is added each way: content measured as 200 by 30 is reported as 201 by 31.
    return {size.width() + 1, size.height() + 1};
}

// Needs a preceding PrepareOutput, whose line and table records it reads. It may be repeated
// without measuring again, for instance after OnTimer has moved an animation on.
void CPPHtmlDrawer::DrawPreparedOutput(QImage* dc, const QRect& rect)
{
    if (m_prepared.isEmpty() || !dc || dc->isNull())
        return;
    m_dc = dc;
    // Each drawing pass collects the link areas afresh.
    m_links.clear();
    m_cellRects.clear();
    DrawHtml(rect);
    // Back to null, so that the image, which the caller owns, isn't kept beyond this call.
    m_dc = nullptr;
}

// Runs one pass over m_prepared. A measuring pass starts with empty records, while a drawing pass
// keeps them because it depends on them.
QSize CPPHtmlDrawer::DrawHtml(const QRect& area)
{
    if (!Drawing()) {
        m_links.clear();
        m_lines.clear();
        m_animations.clear();
    }
    // Both passes count from zero, which is how the n-th line, table or animation met while
    // drawing finds the n-th record made while measuring.
    m_lineIndex = m_tableIndex = m_linkIndex = m_animIndex = 0;
    m_full = false;
    m_stack.clear();
    ResetStyle(&m_style);
    // The body rule is applied on top of the defaults and becomes the base that nested tags
    // inherit from.
    ApplyCssStyle("body", &m_style);
    SelectStyleFont();
    const QSize size = DrawRuns(m_prepared, area);
    // Tags that were never closed leave entries behind; they must not reach the next pass.
    m_stack.clear();
    return size;
}

// Cuts the text into plain runs and tables and stacks them downwards. The total takes the widest
// width and the sum of the heights: a run of 100 by 20 followed by a table of 150 by 40 gives 150
// by 60.
QSize CPPHtmlDrawer::DrawRuns(const QString& text, QRect area)
{
    QSize total(0, 0);
    int pos = 0;
    while (pos < text.size()) {
        int table = text.indexOf("<table", pos);
        // A doubled '<' stands for a literal one, so "<<table" is text and the search goes on
        // behind it.
        while (table > 0 && text[table - 1] == u'<')
            table = text.indexOf("<table", table + 1);
        const QString run = text.mid(pos, table < 0 ? -1 : table - pos);
        if (!run.isEmpty()) {
            const QSize size = DrawHtmlBlock(run, area);
            total = QSize(std::max(total.width(), size.width()), total.height() + size.height());
            // Moves the top edge down for the next piece. The width, which governs wrapping, stays
            // the same.
            area.setTop(area.top() + size.height());
        }
        if (table < 0)
            break;
        const int open = text.indexOf(u'>', table);
        const int close = open < 0 ? -1 : htmlmarkup::FindClose(text, open + 1, "</table");
        // A table without a closing tag takes the rest of the text.
        const int end = close < 0 ? static_cast<int>(text.size()) : text.indexOf(u'>', close) + 1;
        const QSize size = DrawTable(text.mid(table, end - table), area);
        total = QSize(std::max(total.width(), size.width()), total.height() + size.height());
        area.setTop(area.top() + size.height());
        // If the closing tag lacks its '>', indexOf gives -1 and end becomes 0. Going on from
        // there would jump back to the start, so the loop is ended instead.
        pos = end <= table ? static_cast<int>(text.size()) : end;
    }
    return total;
}

// Rebuilds m_font and the cached ascent, descent and height from m_style. It has to run after a
// change to the font fields of m_style; until then text is still measured and drawn with the
// previous font.
void CPPHtmlDrawer::SelectStyleFont()
{
    const int size = std::clamp(m_style.size, 1, kMaxPixels);
    // A positive size is the cell height: scale the pixel size so that
    // ascent + descent comes to it.
    auto key = std::make_pair(m_style.face, size);
    // Probing a font is needed once per face and size; weight and slant don't take part in the
    // key.
    auto it = m_pixelSizes.find(key);
    if (it == m_pixelSizes.end()) {
        QFont probe(m_style.face);
        probe.setPixelSize(size);
        const int cell = QFontMetrics(probe, &m_measureDevice).height();
        // For a size of 20 whose probe font is 25 high, the pixel size becomes 20 * 20 / 25 = 16,
        // and 16 scaled by the same 25/20 is 20 again. The lower bound of 1 keeps setPixelSize
        // valid.
        it = m_pixelSizes.emplace(key, std::max(1, cell > 0 ? size * size / cell : size)).first;
    }
    m_font = QFont(m_style.face);
    m_font.setPixelSize(it->second);
    m_font.setWeight(static_cast<QFont::Weight>(std::clamp(m_style.weight, 1, 1000)));
    m_font.setItalic(m_style.italic != 0);
    m_font.setUnderline(m_style.underline != 0);
    m_font.setStrikeOut(m_style.strikeout != 0);
    // Metrics come from the measuring device in both passes, not from the target image, so that
    // text has the same extent in each.
    const QFontMetrics metrics(m_font, &m_measureDevice);
    m_ascent = metrics.ascent();
    m_descent = metrics.descent();
    m_fontHeight = metrics.height();
}

// Saves the current style under the given name. Call it before changing m_style, since the saved
// copy is what Pop brings back.
void CPPHtmlDrawer::Push(const QString& styleName)
{
    m_style.tag = styleName;
    m_stack.push_back(m_style);
}

// Restores the style saved by the matching Push. If the innermost saved entry has another name, as
// with a stray or badly nested end tag, style and stack stay as they are.
void CPPHtmlDrawer::Pop(const QString& styleName)
{
    m_style.tag = styleName;
    if (!m_stack.empty() && m_stack.back().tag == styleName) {
        m_style = m_stack.back();
        m_stack.pop_back();
        SelectStyleFont();
    }
    m_style.tag.clear();
}

// ---- Lines -----------------------------------------------------------------------------

void CPPHtmlDrawer::StartLine()
{
    // While measuring, the width of the new line isn't known yet, so it provisionally starts at
    // the left edge and gets an empty record.
    if (!Drawing()) {
        m_line = LineRecord();
        m_line.align = m_style.hAlign;
        m_x = m_lineStartX = m_area.left();
        return;
    }
    // While drawing, the finished record gives the line's full width in advance, which is what
    // makes centring and right alignment possible.
    m_line = m_lineIndex < static_cast<int>(m_lines.size()) ? m_lines[m_lineIndex] : LineRecord();
    int width = m_line.width;
    // Percentage rules were measured as a placeholder; their real share can be added now that the
    // area's width is known.
    if (m_line.percent != 0)
        width += htmlmarkup::MulDiv(m_area.width(), m_line.percent, 100);
    if (m_line.align == 1)
        m_x = m_area.left() + (m_area.width() - width) / 2;
    else if (m_line.align == 2)
        m_x = m_area.left() + m_area.width() - width;
    else
        m_x = m_area.left();
    // DrawHtmlBlock compares m_x with this to see whether the line holds anything, and
    // justification measures its progress from it.
    m_lineStartX = m_x;
}

// Closes the current line and starts the next. The justify flag is set by callers that wrap, so a
// line ended by a break or by the end of the block isn't stretched.
void CPPHtmlDrawer::NewLine(int count, bool justify, QSize* runSize)
{
    if (!Drawing()) {
        // A line without content still takes the height of the current font, which gives repeated
        // breaks their blank lines.
        if (m_line.height == 0)
            m_line.height = m_fontHeight;
        runSize->setWidth(std::max(runSize->width(), m_x - m_area.left()));
        m_line.width = m_x - m_area.left();
        // Until now height held only the part above the baseline. From here on the record holds
        // the full height, which the drawing pass relies on in its vertical placement.
        m_line.height += m_line.descent;
        m_line.justify = justify;
        if (m_lineIndex < static_cast<int>(m_lines.size()))
            m_lines[m_lineIndex] = m_line;
        else
            m_lines.push_back(m_line);
    }
    ++m_lineIndex;
    m_y += std::clamp(count, 1, kMaxLines) * m_line.height;
    // The line limit ends the whole pass: m_full stays set until DrawHtml starts again, so later
    // blocks add nothing either.
    if (m_lineIndex >= kMaxLines)
        m_full = true;
    StartLine();
}

// While measuring, grows the line to hold the text; while drawing, returns the top of the text
// within the finished line.
int CPPHtmlDrawer::VerticalTextPos(int y, int height)
{
    if (!Drawing()) {
        m_line.descent = std::max(m_line.descent, height - m_ascent);
        m_line.height = std::max(m_line.height, m_ascent);
        return y;
    }
    switch (m_style.vAlign) {
    case 1:
        return y + (m_line.height - m_fontHeight) / 2;
    case 2:
        return y + m_line.height - m_ascent;
    case 3:
        return y + m_line.height - m_ascent - m_line.descent;
    default:
        return y;
    }
}

// Counterpart of VerticalTextPos for pictures. An object has no descent, so it raises the height
// alone, and with vAlign 3 its lower edge rests on the baseline.
int CPPHtmlDrawer::VerticalObjectPos(int y, int objectHeight)
{
    if (!Drawing()) {
        m_line.height = std::max(m_line.height, objectHeight);
        return y;
    }
    switch (m_style.vAlign) {
    case 1:
        return y + (m_line.height - objectHeight) / 2;
    case 2:
        return y + m_line.height - objectHeight;
    case 3:
        return y + m_line.height - m_line.descent - objectHeight;
    default:
        return y;
    }
}

void CPPHtmlDrawer::AddLinkArea(const QRect& rect)
{
    // The opening tag has already advanced m_linkIndex, hence the -1. A link that wraps yields
    // several areas with the same index, so they are hovered as one.
    if (Drawing() && m_style.linkKind != 0)
        m_links.push_back({rect, m_style.linkKind, m_linkIndex - 1, m_style.linkTarget});
}

QSize CPPHtmlDrawer::DrawHtmlBlock(const QString& input, const QRect& area)
{
    // The added body tags go through HandleTag like any others, so each block gets the body style
    // pushed in front and popped at its end.
    const QString text = "<body>" + input + "</body>";
    m_area = area;
    m_x = area.left();
    m_y = area.top();
    QSize runSize(0, 0);
    // Remembers where this block's lines begin, as m_lines also holds those of earlier blocks and
    // cells.
    const int firstLine = m_lineIndex;
    StartLine();
    int pos = 0;
    while (pos < text.size() && !m_full) {
        int lt = text.indexOf(u'<', pos);
        QString chunk;
        // "<<" is a literal '<', and so is a '<' at the very end.
        while (lt >= 0 && (lt + 1 >= text.size() || text[lt + 1] == u'<')) {
            // For "a<<b" this takes "a<" and skips the second '<'; the remaining "b" is added
            // below, giving "a<b" as one chunk that wraps as a whole.
            chunk += text.mid(pos, lt - pos + 1);
            pos = lt + (lt + 1 < text.size() ? 2 : 1);
            lt = text.indexOf(u'<', pos);
        }
        chunk += text.mid(pos, lt < 0 ? -1 : lt - pos);
        if (!chunk.isEmpty())
            PlaceText(chunk, &runSize);
        if (lt < 0)
            break;
        const int gt = text.indexOf(u'>', lt);
        if (gt < 0) { // an unterminated tag: the '<' is dropped
            pos = lt + 1;
            continue;
        }
        HandleTag(text.mid(lt + 1, gt - lt - 1), &runSize);
        pos = gt + 1;
    }
    // Closes a last line that has content. After a trailing break the position is still at the
    // line start, so no extra blank line is added.
    if (!m_full && m_x != m_lineStartX)
        NewLine(1, false, &runSize);
    const int height = m_y - area.top();
    // Rules of a percentage width count against the run's width.
    for (int i = firstLine; i < m_lineIndex && i < static_cast<int>(m_lines.size()); ++i) {
        // In a run 200 wide, a line measured as 121 with a 50% rule needs 121 + 100 = 221, so the
        // run grows to 221.
        if (!Drawing() && m_lines[i].percent != 0)
            runSize.setWidth(std::max(runSize.width(),
                                      m_lines[i].width + htmlmarkup::MulDiv(runSize.width(), m_lines[i].percent, 100)));
    }
    return {runSize.width(), height};
}

void CPPHtmlDrawer::PlaceText(QString text, QSize* runSize)
{
    if (m_style.transform == 1) {
        text = text.toUpper();
    } else if (m_style.transform == 2) {
        text = text.toLower();
    } else if (m_style.transform == 3) {
        text = text.toLower();
        // Turns "HELLO wORLD" into "Hello World". The first letter of a chunk counts as the start
        // of a word, and chunks are cut at tags. Letters outside a to z stay in lower case.
        for (int i = 0; i < text.size(); ++i) {
            if ((i == 0 || text[i - 1] == u' ') && text[i] >= u'a' && text[i] <= u'z')
                text[i] = text[i].toUpper();
        }
    }
    // Tracing is tied to the measuring pass, so that repeated drawing doesn't report the same text
    // again.
    if (m_trace && !Drawing())
        m_trace(text, m_style);
    const QFontMetrics metrics(m_font, &m_measureDevice);
    // Each round places what fits on the current line and carries the rest to a new one. The
    // breaks must fall alike in both passes, because line records are matched by index.
    while (!text.isEmpty() && !m_full) {
        const int remaining = LineWidthLeft();
        QString piece = text;
        QString rest;
        // An area width of 0 means unbounded: cells without a width of their own are measured this
        // way and so take their natural width.
        if (m_maxWidth != 0 && m_area.width() != 0 && metrics.horizontalAdvance(text) > remaining) {
            // Break after the last break character whose prefix fits.
            int chosen = -1;
            for (int i = 0; i < text.size(); ++i) {
                if (QStringLiteral(" -.,!:;)}]?").contains(text[i]) &&
                    metrics.horizontalAdvance(text.left(i + 1).trimmed()) <= remaining)
                    chosen = i;
            }
            if (chosen >= 0) {
                // If "Hello world" has room for "Hello" only, the space at index 5 is chosen, as
                // its trimmed prefix fits. The piece becomes "Hello" and the rest "world", with
                // the blanks at the break removed.
                piece = text.left(chosen + 1);
                while (piece.endsWith(u' '))
                    piece.chop(1);
                rest = text.mid(chosen + 1);
                while (rest.startsWith(u' '))
                    rest.remove(0, 1);
            } else if (remaining >= m_area.width()) {
                // On an empty line there is nothing to gain from wrapping, so the word is cut by
                // characters. With 50 pixels and characters 8 wide, six fit. At least one is
                // taken, or the loop would never end in a very narrow area.
                int n = 1;
                while (n < text.size() && metrics.horizontalAdvance(text.left(n + 1)) <= remaining)
                    ++n;
                piece = text.left(n);
                rest = text.mid(n);
            } else {
                // The line is partly filled and no break fits, so the whole text moves on. On the
                // next line the full width is available and the text can be cut if need be.
                piece.clear();
                rest = text;
            }
        }
        const int width = metrics.horizontalAdvance(piece);
        const int top = VerticalTextPos(m_y, m_fontHeight);
        if (!Drawing()) {
            // Taken again here because tags handled since StartLine may have changed the
            // alignment; the last content placed decides for the line.
            m_line.align = m_style.hAlign;
            m_line.spaces += static_cast<int>(piece.count(u' '));
        } else if (width > 0) {
            // A justified line spreads its free width over its spaces.
            const int spaces = static_cast<int>(piece.count(u' '));
            // Applies to justified lines that were wrapped. A single piece measured as 180 with
            // 200 available and 4 spaces gives 20 / 4 = 5 extra pixels per space.
            double wordSpacing = 0.0;
            if (m_line.align == 3 && m_line.justify && m_line.spaces > 0) {
                const int contentLeft = m_line.width - (m_x - m_lineStartX);
                const int extra = remaining - contentLeft;
                if (extra > 0)
                    wordSpacing = static_cast<double>(extra) / m_line.spaces;
            }
            m_line.spaces = std::max(m_line.spaces - spaces, 0);
            const int drawnWidth = width + static_cast<int>(spaces * wordSpacing);
            // Uses the stretched width, so background, link area and overline leave no gaps
            // between justified words.
            const QRect box(m_x, top, drawnWidth, m_fontHeight);
            AddLinkArea(box);
            // An image accepts one active painter at a time, so this one lasts for a single piece
            // and is gone before other drawing starts.
            QPainter painter(m_dc);
            QFont font = m_font;
            font.setWordSpacing(wordSpacing);
            painter.setFont(font);
            if (m_style.bkMode == 2)
                painter.fillRect(box, ColorFromRef(m_style.bkColor));
            painter.setPen(ColorFromRef(m_style.textColor));
            // Drawing at a point places the baseline there, hence the ascent added to the top.
            painter.drawText(QPoint(m_x, top + m_ascent), piece);
            if (m_style.overline)
                painter.fillRect(QRect(m_x, top, drawnWidth, m_style.weight >= 700 ? 2 : 1),
                                 ColorFromRef(m_style.textColor));
            // Adds the stretch alone; the natural width follows below, where both passes share it.
            m_x += drawnWidth - width;
        }
        m_x += width;
        text = rest;
        if (!text.isEmpty())
            NewLine(1, true, runSize);
    }
}

// ---- Tags ------------------------------------------------------------------------------

void CPPHtmlDrawer::HandleTag(const QString& tagText, QSize* runSize)
{
    // The name ends at a space or '='. The '=' stays with the parameters, so "br=3" gives the name
    // "br" and the parameters "=3".
    int split = 0;
    while (split < tagText.size() && tagText[split] != u' ' && tagText[split] != u'=')
        ++split;
    QString name = tagText.left(split);
    QString params = tagText.mid(split);
    while (params.startsWith(u' '))
        params.remove(0, 1);
    const bool closing = name.startsWith(u'/');
    if (closing)
        name.remove(0, 1);
    const auto& table = htmlmarkup::TagTable();
    auto it = table.find(name);
    // Unknown tags vanish without trace: they print nothing and leave the style stack alone.
    if (it == table.end())
        return;
    const htmlmarkup::TagKind kind = it->second.kind;
    const QString styleName = QString::fromLatin1(it->second.style);
    switch (kind) {
    case htmlmarkup::kBr:
    case htmlmarkup::kTab: {
        // mid(1) steps over the '=' that was kept in front of the number. Without a number, the
        // count is 1.
        const int count = std::clamp(params.isEmpty() ? 1 : ParseSize(params.mid(1), 1, false), 0, kMaxLines);
        if (kind == htmlmarkup::kBr) {
            NewLine(count, false, runSize);
            return;
        }
        int left = count;
        const int tab = 32;
        // Tab stops lie every 32 pixels from the area's left edge. From offset 40, two tabs go
        // first to 64, which uses one up, and then to 96.
        const int offset = m_x - m_area.left();
        if (offset % tab != 0 && left > 0) {
            m_x = m_area.left() + (offset / tab + 1) * tab;
            --left;
        }
        m_x = std::min(m_x + left * tab, m_area.left() + kMaxPixels);
        return;
    }
    case htmlmarkup::kHr:
        PlaceRule(params);
        return;
    case htmlmarkup::kBmp:
    case htmlmarkup::kIcon:
    case htmlmarkup::kIlst:
        PlacePicture(name, params, runSize);
        return;
    case htmlmarkup::kString:
        return; // no string resources in this program
    default:
        break;
    }
    if (closing) {
        Pop(styleName);
        return;
    }
    // The outer style has to be saved before the tag changes it, and the font is selected last,
    // once all changes are in.
    Push(styleName);
    ApplyStyleTag(name, params);
    m_style.tag.clear();
    SelectStyleFont();
}

void CPPHtmlDrawer::ApplyStyleTag(const QString& name, const QString& params)
{
    // Expects a name that HandleTag has already found in the table.
    const htmlmarkup::TagKind kind = htmlmarkup::TagTable().at(name).kind;
    switch (kind) {
    case htmlmarkup::kBold:
        // From 400, one bold tag gives 800 and a second one nested in it stops at 900.
        m_style.weight = std::min(m_style.weight * 2, 900);
        break;
    case htmlmarkup::kItalic:
        // Toggles rather than sets, so italic inside italic turns upright again. Underline and
        // strike-out work the same way.
        m_style.italic = !m_style.italic;
        break;
    case htmlmarkup::kUnderline:
        m_style.underline = !m_style.underline;
        break;
    case htmlmarkup::kStrike:
        m_style.strikeout = !m_style.strikeout;
        break;
    case htmlmarkup::kFont:
        ApplyFontAttributes(params);
        break;
    case htmlmarkup::kLeft:
    case htmlmarkup::kCenter:
    case htmlmarkup::kRight:
    case htmlmarkup::kJustify:
        // Relies on the four kinds being declared in this order without gaps; StartLine and
        // PlaceText expect 1 for centre, 2 for right and 3 for justify.
        m_style.hAlign = kind - htmlmarkup::kLeft;
        break;
    case htmlmarkup::kBaseline:
        m_style.vAlign = 3;
        break;
    case htmlmarkup::kTop:
        m_style.vAlign = 0;
        break;
    case htmlmarkup::kVCenter:
        m_style.vAlign = 1;
        break;
    case htmlmarkup::kBottom:
        m_style.vAlign = 2;
        break;
    case htmlmarkup::kCss:
        ApplyCssStyle(name, &m_style);
        break;
    case htmlmarkup::kSpan: {
        const auto p = htmlmarkup::Parameters(params);
        auto cls = p.find("class");
        if (cls != p.end())
            ApplyCssStyle("." + cls->second, &m_style);
        break;
    }
    case htmlmarkup::kLink: {
        // A link without attributes keeps kind 2 and an empty target: it can be hovered but does
        // nothing. When both are given, msg replaces href.
        m_style.linkKind = 2;
        m_style.linkTarget.clear();
        const auto p = htmlmarkup::Parameters(params);
        if (auto href = p.find("href"); href != p.end()) {
            m_style.linkKind = 1;
            m_style.linkTarget = href->second;
        }
        if (auto msg = p.find("msg"); msg != p.end()) {
            m_style.linkKind = 2;
            m_style.linkTarget = msg->second;
        }
        // Numbers links in document order in both passes, so an index found under the mouse still
        // names the same link when the text is walked again.
        const int index = m_linkIndex++;
        // The hover rule can change the font too. Line sizes come from the measuring pass, so a
        // change of extent takes effect properly after a new PrepareOutput.
        ApplyCssStyle(index == m_hoverIndex ? "a:hover" : "a:link", &m_style);
        break;
    }
    default:
        break;
    }
}

void CPPHtmlDrawer::PlaceRule(const QString& params)
{
    const auto p = htmlmarkup::Parameters(params);
    // Works on a copy, so the hr rule supplies a colour without affecting the text that follows.
    HtmlStyle probe = m_style;
    ApplyCssStyle("hr", &probe);
    COLORREF colour = probe.textColor;
    int size = 1;
    QString width = "100%";
    if (auto it = p.find("width"); it != p.end())
        width = it->second;
    if (auto it = p.find("size"); it != p.end())
        size = std::clamp(ParseSize(it->second, 1, false), 0, kMaxPixels);
    if (auto it = p.find("color"); it != p.end())
        colour = ParseColor(it->second, colour);
    const bool percent = width.endsWith(u'%');
    const int value =
        percent ? std::clamp(width.chopped(1).toInt(), 0, 100) : std::clamp(ParseSize(width, 0, false), 0, kMaxPixels);
    if (!Drawing()) {
        int length = value;
        // The final area width isn't settled while measuring, so the percentage is noted on the
        // line. The single pixel moves m_x off the line start, which keeps a line holding just a
        // rule from being taken as empty.
        if (percent) {
            m_line.percent += value;
            length = 1;
        }
        m_x += length;
        m_line.height = std::max(m_line.height, size + 8);
        m_line.align = m_style.hAlign;
        return;
    }
    // Now the share can be resolved: 50% of an area 300 wide is 150.
    const int length = percent ? htmlmarkup::MulDiv(m_area.width(), value, 100) : value;
    m_drawManager.DrawLine(m_dc, m_x, m_y + m_line.height / 2, m_x + length, m_y + m_line.height / 2, colour,
                           CPPDrawManager::PEN_SOLID, size);
    m_x += length;
}

void CPPHtmlDrawer::PlacePicture(const QString& kind, const QString& params, QSize* runSize)
{
    const auto p = htmlmarkup::Parameters(params);
    // Only files: modules, resources and handles named by mark-up are never
    // loaded or trusted.
    auto file = p.find("file");
    if (file == p.end())
        return;
    // The file is read in both passes and has to yield the same picture size each time for the
    // measured line to fit. A file that doesn't load takes no space.
    QImage picture(file->second);
    if (picture.isNull())
        return;
    int frameW = picture.width(), frameH = picture.height();
    int frames = 1;
    int index = 0;
    if (auto it = p.find("index"); it != p.end())
        index = it->second.toInt();
    const bool strip = kind == "ilst";
    if (strip) {
        int cx = p.count("cx") ? p.at("cx").toInt() : 0;
        int cy = p.count("cy") ? p.at("cy").toInt() : 0;
        // Without a frame size, frames are squares of the shorter side: a strip of 128 by 32 has
        // frames of 32 by 32 and so 4 of them. If one side is given, the other copies it.
        if (cx <= 0 && cy <= 0)
            cx = cy = std::min(picture.width(), picture.height());
        else if (cx <= 0)
            cx = cy;
        else if (cy <= 0)
            cy = cx;
        frameW = std::min(cx, kMaxPixels);
        frameH = std::min(cy, kMaxPixels);
        // Counts whole frames, so a frame larger than the picture gives 0; OnTimer skips such
        // entries.
        frames = (picture.width() / std::max(frameW, 1)) * (picture.height() / std::max(frameH, 1));
    }
    // A missing attribute keeps the natural size, a percentage scales it (150% of 40 is 60), and a
    // plain number replaces it.
    auto dimension = [&](const char* key, int natural) {
        auto it = p.find(key);
        if (it == p.end())
            return natural;
        return it->second.endsWith(u'%')
                   ? htmlmarkup::MulDiv(natural, std::clamp(it->second.chopped(1).toInt(), 0, 1000), 100)
                   : std::clamp(it->second.toInt(), 0, kMaxPixels);
    };
    const int width = std::clamp(dimension("width", frameW), 0, kMaxPixels);
    const int height = std::clamp(dimension("height", frameH), 0, kMaxPixels);
    // Turns style letters into flag bits. Unknown letters add nothing; the bit for 's' is the one
    // tested for the shadow below.
    auto letters = [](const QString& text) {
        DWORD flags = 0;
        for (QChar c : text) {
            flags |= c == u'g' ? 0x0001 : c == u'd' ? 0x0002 : c == u'l' ? 0x0004 : c == u's' ? 0x0200 : 0;
        }
        return flags;
    };
    const DWORD style = p.count("style") ? letters(p.at("style")) : 0;
    const DWORD hot = p.count("hotstyle") ? letters(p.at("hotstyle")) : style;
    // The shadow counts if either the normal or the hover style has it. The box thus keeps one
    // size, and hovering doesn't shift the layout.
    const bool hasShadow = ((style | hot) & 0x0200) && (m_shadowX != 0 || m_shadowY != 0);
    QSize box(width, height);
    if (hasShadow && width && height)
        box += QSize(m_shadowX, m_shadowY);
    if (m_maxWidth != 0 && m_area.width() != 0 && box.width() > LineWidthLeft())
        NewLine(1, true, runSize);
    int speed = p.count("speed") ? p.at("speed").toInt() : 0;
    // The measuring pass creates the record with index as its first frame, and later draws show
    // the frame OnTimer has reached. A new PrepareOutput therefore restarts the animation.
    if (strip && speed > 0) {
        if (!Drawing()) {
            m_animations.push_back({index, frames, 0, speed});
        } else if (m_animIndex < static_cast<int>(m_animations.size())) {
            index = m_animations[m_animIndex].frame;
        }
        // Has to advance in both passes, or later animations would read the wrong record.
        ++m_animIndex;
    }
    if (!Drawing()) {
        m_line.align = m_style.hAlign;
        VerticalObjectPos(m_y, box.height());
    } else if (width && height) {
        const int top = VerticalObjectPos(m_y, box.height());
        AddLinkArea(QRect(QPoint(m_x, top), box));
        // m_linkIndex - 1 is the link being built, the same number AddLinkArea stores, so hover
        // style and hit area agree.
        const DWORD flags = (m_style.linkKind != 0 && m_linkIndex - 1 == m_hoverIndex) ? hot : style;
        const bool useMask = p.count("mask") != 0;
        const COLORREF mask = useMask ? ParseColor(p.at("mask"), 0xFF00FF) : 0xFF00FF;
        if (strip)
            m_drawManager.DrawImageListFrame(m_dc, m_x, top, width, height, picture, index, frameW, frameH, useMask,
                                             mask, flags, hasShadow, m_shadowX, m_shadowY, m_shadowDepthX,
                                             m_shadowDepthY, m_shadowColor);
        else
            m_drawManager.DrawBitmapImage(m_dc, m_x, top, width, height, picture, useMask, mask, flags, hasShadow,
                                          m_shadowX, m_shadowY, m_shadowDepthX, m_shadowDepthY, m_shadowColor);
    }
    // A picture of size 0 advances by 0, in both passes alike.
    m_x += box.width();
}

// ---- Tables ----------------------------------------------------------------------------

QSize CPPHtmlDrawer::DrawTable(const QString& text, const QRect& area)
{
    const QString tableParams = htmlmarkup::TagParams(text, 0, 6);
    const int bodyStart = text.indexOf(u'>') + 1;
    const int bodyEnd = std::max(bodyStart, htmlmarkup::FindClose(text, bodyStart, "</table") < 0
                                                ? static_cast<int>(text.size())
                                                : htmlmarkup::FindClose(text, bodyStart, "</table"));
    std::vector<QString> rows = htmlmarkup::Elements(text, bodyStart, bodyEnd, "<tr", "</tr");
    if (rows.size() > static_cast<size_t>(kMaxTableCells))
        rows.resize(kMaxTableCells);
    if (!Drawing()) {
        Table table;
        table.rows = static_cast<int>(rows.size());
        // The widest row sets the number of columns, with spans counted: a cell with colspan 2 and
        // a plain one make 3.
        for (const QString& row : rows) {
            int sum = 0;
            for (const QString& cell : htmlmarkup::Elements(row, 0, static_cast<int>(row.size()), "<td", "</td")) {
                const auto p = htmlmarkup::Parameters(htmlmarkup::TagParams(cell, 0, 3));
                sum += p.count("colspan") ? std::clamp(p.at("colspan").toInt(), 1, kMaxTableCells) : 1;
            }
            table.cols = std::min(std::max(table.cols, sum), kMaxTableCells);
        }
        table.cells.assign(static_cast<size_t>(table.rows) * table.cols, Cell());
        table.colWidths.assign(table.cols, 0);
        table.rowHeights.assign(table.rows, 0);
        table.fixedCols.assign(table.cols, false);
        m_tables.push_back(std::move(table));
    }
    // Taken before any cell is handled, so an outer table gets a lower index than the tables
    // nested in it, in both passes.
    const size_t tableIndex = static_cast<size_t>(m_tableIndex++);
    if (tableIndex >= m_tables.size())
        return {0, 0};
    // The cells run their own text blocks, which overwrite the area and position; they are put
    // back at the end.
    const QRect savedArea = m_area;
    const int savedX = m_x, savedY = m_y;
    Push("table");
    ApplyCssStyle("table", &m_style);
    ApplyTableAttributes(tableParams, false);
    SelectStyleFont();
    const int rowsN = m_tables[tableIndex].rows, colsN = m_tables[tableIndex].cols;
    const int spacing = m_style.spacing;
    const int border = m_style.borderStyle == 6 ? 3 : m_style.borderWidth;
    QRect tableRect(area.left(), area.top(), 0, 0);
    if (Drawing()) {
        Table& t = m_tables[tableIndex];
        // Each column has spacing around it and neighbours are one more pixel apart. Three columns
        // of 50 with spacing 2 and a border of 1 give 4 * 2 + 2 + 150 + 2 = 162.
        int width = (colsN + 1) * spacing + colsN - 1;
        int height = (rowsN + 1) * spacing + rowsN - 1;
        for (int w : t.colWidths)
            width += w;
        for (int h : t.rowHeights)
            height += h;
        width += 2 * border;
        height += 2 * border;
        if (width < area.width()) {
            int free = area.width() - width;
            int loose = static_cast<int>(std::count(t.fixedCols.begin(), t.fixedCols.end(), false));
            for (int c = 0; c < colsN && loose > 0; ++c) {
                if (t.fixedCols[c])
                    continue;
                // Dividing by the columns still left spreads the remainder: 10 free pixels over
                // three loose columns become 3, 3 and 4. The widened columns stay in the record
                // until the next PrepareOutput.
                const int share = free / loose--;
                t.colWidths[c] += share;
                width += share;
                free -= share;
            }
            // Has an effect when all columns are fixed; otherwise the loose ones have already
            // filled the area and the offset is 0.
            if (m_style.hAlign == 1)
                tableRect.moveLeft(area.left() + (area.width() - width) / 2);
            else if (m_style.hAlign == 2)
                tableRect.moveLeft(area.left() + area.width() - width);
        }
        tableRect.setSize(QSize(std::min(width, kMaxPixels), std::min(height, kMaxPixels)));
        // A fill effect takes precedence over a background picture.
        if (m_style.bkEffect >= 0)
            m_drawManager.FillEffect(m_dc, m_style.bkEffect, tableRect, m_style.bkColor, m_style.bkMidColor,
                                     m_style.bkEndColor, 5, 0);
        else if (m_style.bkPicture.size() > 5 && m_style.bkPicture.startsWith("file:")) {
            QString path = m_style.bkPicture.mid(5);
            if (path.endsWith(u';'))
                path.chop(1);
            const QImage tile(path);
            m_drawManager.TileCopy(m_dc, tableRect.x(), tableRect.y(), tableRect.width(), tableRect.height(), tile, 0,
                                   0, tile.width(), tile.height());
        }
        if (m_style.borderWidth > 0)
            m_drawManager.DrawRectangle(m_dc, tableRect.left(), tableRect.top(), tableRect.left() + tableRect.width(),
                                        tableRect.top() + tableRect.height(), m_style.borderLight, m_style.borderDark,
                                        m_style.borderStyle, m_style.borderWidth);
    }
    const QRect inner = tableRect.adjusted(border, border, -border, -border);
    for (int r = 0; r < rowsN; ++r)
        DrawTableRow(rows[r], inner, m_tables[tableIndex], r);
    QSize size;
    if (!Drawing()) {
        Table& t = m_tables[tableIndex];
        // Spans are handled from narrow to wide, so single columns have their widths before a
        // spanning cell checks whether they suffice together. Covered slots carry a span of -1 and
        // never match.
        for (int span = 1; span <= colsN; ++span) {
            for (int r = 0; r < rowsN; ++r)
                for (int c = 0; c < colsN; ++c) {
                    const Cell& cell = t.At(r, c);
                    if (cell.colSpan != span)
                        continue;
                    const int last = std::min(c + span, colsN) - 1;
                    if (span == 1) {
                        t.colWidths[c] = std::max(t.colWidths[c], cell.outerWidth);
                    } else {
                        int sum = 0;
                        for (int k = c; k <= last; ++k)
                            sum += t.colWidths[k];
                        if (sum < cell.innerWidth) {
                            const int n = last - c + 1;
                            const int extra = cell.outerWidth - sum;
                            // The last column takes the remainder: 11 extra pixels over two
                            // columns add 5 and 6.
                            for (int k = c; k <= last; ++k)
                                t.colWidths[k] += extra / n + (k == last ? extra % n : 0);
                        }
                    }
                    // A cell with its own width locks all the columns it spans, which excludes
                    // them from sharing free width while drawing.
                    if (cell.fixed)
                        for (int k = c; k <= last; ++k)
                            t.fixedCols[k] = true;
                }
        }
        for (int span = 1; span <= rowsN; ++span) {
            for (int r = 0; r < rowsN; ++r)
                for (int c = 0; c < colsN; ++c) {
                    const Cell& cell = t.At(r, c);
                    if (cell.rowSpan != span)
                        continue;
                    const int last = std::min(r + span, rowsN) - 1;
                    if (span == 1) {
                        t.rowHeights[r] = std::max(t.rowHeights[r], cell.outerHeight);
                        continue;
                    }
                    int sum = 0;
                    for (int k = r; k <= last; ++k)
                        sum += t.rowHeights[k];
                    if (sum < cell.outerHeight) {
                        const int n = last - r + 1;
                        const int extra = cell.outerHeight - sum;
                        // For rows the remainder goes to the first one: 11 over two rows adds 6
                        // and 5.
                        for (int k = r; k <= last; ++k)
                            t.rowHeights[k] += extra / n + (k == r ? extra % n : 0);
                    }
                }
        }
        // Matches the sum used for drawing: three columns of 50 with spacing 2 give 2 + 2 + 3 * 52
        // = 160, before the frame is added.
        int width = (colsN - 1) + spacing, height = (rowsN - 1) + spacing;
        for (int w : t.colWidths)
            width += w + spacing;
        for (int h : t.rowHeights)
            height += h + spacing;
        const int frame = m_style.borderStyle == 6 ? 6 * m_style.borderWidth : 2 * m_style.borderWidth;
        size = QSize(std::clamp(width + frame, 0, kMaxPixels), std::clamp(height + frame, 0, kMaxPixels));
    } else {
        size = tableRect.size();
    }
    // Comes after the size calculation, which still needs the table's own border and spacing from
    // m_style.
    Pop("table");
    m_area = savedArea;
    m_x = savedX;
    m_y = savedY;
    return size;
}

void CPPHtmlDrawer::DrawTableRow(const QString& text, const QRect& inner, Table& table, int row)
{
    Push("tr");
    ApplyCssStyle("tr", &m_style);
    ApplyTableAttributes(htmlmarkup::TagParams(text, 0, 3), true);
    SelectStyleFont();
    int col = 0;
    for (const QString& cellText : htmlmarkup::Elements(text, 0, static_cast<int>(text.size()), "<td", "</td")) {
        // Steps over slots that a span from the left or from a row above has claimed. While
        // measuring, those marks are made as rows go by, so rows must be handled from top to
        // bottom.
        while (col < table.cols && table.At(row, col).colSpan == -1)
            ++col;
        // Cells beyond the last column are dropped. Past this check at least one column is left,
        // which keeps the clamp bounds below in order.
        if (col >= table.cols)
            break;
        const auto p = htmlmarkup::Parameters(htmlmarkup::TagParams(cellText, 0, 3));
        // Spans are clipped to the table.
        const int colSpan = std::clamp(p.count("colspan") ? p.at("colspan").toInt() : 1, 1, table.cols - col);
        // In a table of 5 rows, a rowspan of 9 starting in row 3 becomes 2.
        const int rowSpan = std::clamp(p.count("rowspan") ? p.at("rowspan").toInt() : 1, 1, table.rows - row);
        QRect rect;
        if (Drawing()) {
            const int spacing = m_style.spacing;
            int left = inner.left() + spacing, top = inner.top() + spacing;
            // With columns of 50 and spacing 2, column 2 starts at 2 + 2 * 53 = 108 from the inner
            // edge.
            for (int c = 0; c < col; ++c)
                left += table.colWidths[c] + spacing + 1;
            for (int r = 0; r < row; ++r)
                top += table.rowHeights[r] + spacing + 1;
            // A spanning cell also covers the gaps between its columns: two columns of 50 with
            // spacing 2 make 50 + 50 + 3 = 103.
            int width = (colSpan - 1) * (spacing + 1), height = (rowSpan - 1) * (spacing + 1);
            for (int c = col; c < col + colSpan; ++c)
                width += table.colWidths[c];
            for (int r = row; r < row + rowSpan; ++r)
                height += table.rowHeights[r];
            rect = QRect(left, top, width, height);
            m_cellRects.push_back(rect);
        } else {
            table.At(row, col).colSpan = colSpan;
            table.At(row, col).rowSpan = rowSpan;
        }
        DrawTableCell(cellText, rect, table, row, col);
        // The value -1 marks a covered slot. The loop at the top passes over it, and so do the
        // sizing loops in DrawTable, which look for spans of 1 and up.
        if (!Drawing()) {
            for (int c = col + 1; c < col + colSpan; ++c)
                table.At(row, c).colSpan = table.At(row, c).rowSpan = -1;
            for (int r = row + 1; r < row + rowSpan; ++r)
                table.At(r, col).colSpan = table.At(r, col).rowSpan = -1;
        }
        col += colSpan;
    }
    Pop("tr");
}

void CPPHtmlDrawer::DrawTableCell(const QString& text, const QRect& rect, Table& table, int row, int col)
{
    Push("td");
    ApplyCssStyle("td", &m_style);
    // The style was inherited from table and row, whose width and height must not become the
    // cell's. Just the cell's own attributes count.
    m_style.width = m_style.height = 0;
    ApplyTableAttributes(htmlmarkup::TagParams(text, 0, 3), true);
    SelectStyleFont();
    Cell& cell = table.At(row, col);
    const int inset = m_style.padding + m_style.borderWidth;
    const int gt = text.indexOf(u'>');
    const QString content = gt < 0 ? QString() : text.mid(gt + 1);
    if (!Drawing()) {
        cell.innerWidth = m_style.width;
        cell.contentHeight = 0;
        cell.fixed = m_style.width > 0;
        // A given width makes the content wrap to it; 0 lets it take its natural width. Nested
        // tables are measured within this call.
        const QSize size = DrawRuns(content, QRect(0, 0, m_style.width, 0));
        cell.innerWidth = std::min(std::max(m_style.width, size.width()), kMaxPixels);
        cell.contentHeight = size.height();
        // Content 40 wide with padding 2 and a border of 1 has an inset of 3 and an outer width of
        // 46.
        cell.outerWidth = cell.innerWidth + 2 * inset;
        cell.outerHeight = std::min(std::max(m_style.height, cell.contentHeight), kMaxPixels) + 2 * inset;
    } else {
        if (m_style.bkEffect >= 0)
            m_drawManager.FillEffect(m_dc, m_style.bkEffect, rect, m_style.bkColor, m_style.bkMidColor,
                                     m_style.bkEndColor, 5, 0);
        m_drawManager.DrawRectangle(m_dc, rect.left(), rect.top(), rect.left() + rect.width(),
                                    rect.top() + rect.height(), m_style.borderDark, m_style.borderLight,
                                    m_style.borderStyle, 1);
        QRect inner = rect.adjusted(inset, inset, -inset, -inset);
        // Uses the content height from the measuring pass: 20 in an inner height of 60 moves down
        // by 20 when centred and by 40 at the bottom.
        if (m_style.vAlign == 1)
            inner.moveTop(inner.top() + (inner.height() - cell.contentHeight) / 2);
        else if (m_style.vAlign == 2)
            inner.moveTop(inner.top() + inner.height() - cell.contentHeight);
        DrawRuns(content, inner);
    }
    Pop("td");
}

// ---- Links and animation ---------------------------------------------------------------

bool CPPHtmlDrawer::OnSetCursor(const QPoint& point)
{
    // Points must be in the coordinates of the image last drawn on. Measuring empties this list,
    // so no link is hit until the next draw.
    for (const LinkRecord& link : m_links) {
        // Widens the area by one pixel at the right and bottom edges.
        if (!link.rect.adjusted(0, 0, 1, 1).contains(point))
            continue;
        // The callback runs on a change of link, so moving the mouse within one link, even across
        // its wrapped parts, doesn't fire it again.
        if (link.index != m_hoverIndex) {
            m_hoverIndex = link.index;
            if (m_onHoverChange)
                m_onHoverChange(m_hoverIndex);
        }
        return !link.target.isEmpty();
    }
    // Link indexes start at 0, so -2 matches no link and stands for none hovered.
    if (m_hoverIndex != -2) {
        m_hoverIndex = -2;
        if (m_onHoverChange)
            m_onHoverChange(-2);
    }
    return false;
}

void CPPHtmlDrawer::OnLButtonDown(const QPoint& point)
{
    for (const LinkRecord& link : m_links) {
        if (!link.rect.adjusted(0, 0, 1, 1).contains(point))
            continue;
        // Only href links open; msg links have no window in this program.
        if (link.kind == 1 && !link.target.isEmpty() && m_openLink)
            m_openLink(link.target);
        // The first area under the point settles the click, even if its link doesn't open
        // anything.
        return;
    }
}

// Advances the animations by one tick and reports whether a frame changed. A redraw with
// DrawPreparedOutput is then enough, since frames of a strip share one size.
bool CPPHtmlDrawer::OnTimer()
{
    bool changed = false;
    for (Animation& a : m_animations) {
        // Also guards the modulo below against a frame count of 0.
        if (a.frames <= 0)
            continue;
        // With a speed of 3 the frame changes on every third call; after frame 3 of 4 it wraps to
        // 0.
        if (++a.ticks >= a.speed) {
            a.frame = (a.frame + 1) % a.frames;
            a.ticks = 0;
            changed = true;
        }
    }
    return changed;
}
