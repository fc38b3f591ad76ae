#include "client/export/CXlsxPartReader.h"

#include "client/export/ExcelLimits.h"
#include "client/export/ExcelPackage.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>

namespace {

// An element's name without its namespace prefix.
QStringView LocalName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(u':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// The value of the attribute of that name without a prefix; null when none.
QStringView PlainAttribute(const QXmlStreamAttributes& attributes, QStringView name)
{
    for (const QXmlStreamAttribute& attribute : attributes)
        if (attribute.qualifiedName() == name)
            return attribute.value();
    return {};
}

// A decimal integer as strtol reads it: blanks, a sign, digits up to the
// first other character; 0 when there is none. Clamped far outside any
// row or index.
long long LeadingInteger(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\n' || text[at] == u'\r'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    long long value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = std::min(value * 10 + (text[at].unicode() - u'0'), 1LL << 40);
    return negative ? -value : value;
}

// "BC12" into column 55 and row 12; false for anything else.
bool CellRef(QStringView ref, int& column, int& row)
{
    char latin[64];
    if (ref.size() >= qsizetype(sizeof latin))
        return false; // longer than any reference within the format
    for (qsizetype i = 0; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        if (c == 0 || c > 0x7F)
            return false;
        latin[i] = char(c);
    }
    latin[ref.size()] = 0;
    return xlsxpkg::ParseCellRef(latin, column, row);
}

} // namespace

CXlsxPartReader::CXlsxPartReader(ExcelStrings* strings)
    : m_kind(Kind::Strings), m_strings(strings), m_bounds(ExcelBounds())
{
    *m_strings = ExcelStrings();
    m_xml.setNamespaceProcessing(false);
}

CXlsxPartReader::CXlsxPartReader(const ExcelStrings& strings, ExcelSheetData* sheet)
    : m_kind(Kind::Sheet), m_sheet(sheet), m_bounds(ExcelBounds())
{
    m_sheet->strings = &strings;
    m_xml.setNamespaceProcessing(false);
}

bool CXlsxPartReader::Refuse(int result)
{
    if (m_result == 0)
        m_result = result;
    return false;
}

bool CXlsxPartReader::Take(std::string& pending, bool last)
{
    if (m_result != 0)
        return false;
    if (!pending.empty() || (last && !m_head.empty())) {
        if (!Scan(pending))
            return Refuse(kExcelUnreadable);
        // The bytes go to the stream reader once Scan knows how to read
        // them (a part's first byte waits for its second). A UTF-16 part is
        // decoded here, a unit cut between pieces made whole, and given as
        // text: given its bytes, the stream reader loses its way after the
        // declaration when a piece ends inside a unit, or when the part is
        // big-endian and the declaration names UTF-16.
        if (!m_head.empty()) {
            pending.insert(0, m_head);
            m_head.clear();
        }
        if (m_encoding == Encoding::Unknown && !last) {
            m_head.swap(pending);
        } else if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
            if (!m_decoder.isValid())
                m_decoder =
                    QStringDecoder(m_encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
            m_xml.addData(m_decoder.decode(QByteArrayView(pending.data(), qsizetype(pending.size()))));
        } else {
            m_xml.addData(QByteArray(pending.data(), qsizetype(pending.size())));
        }
        pending.clear();
        // The stream reader reports the document's end as soon as the
        // root's end is all it has; what follows it (blanks, a comment, or
        // something that makes the part malformed) is judged again with
        // the bytes that come after, so the verdict does not depend on
        // where a piece ends.
        m_done = false;
    }
    // A unit that is no UTF-16: half a surrogate pair, or the part's odd
    // last byte.
    if (m_decoder.isValid() && (m_decoder.hasError() || (last && m_firstOfUnit >= 0)))
        return Refuse(kExcelUnreadable);
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement:
            Start();
            break;
        case QXmlStreamReader::EndElement:
            End();
            break;
        case QXmlStreamReader::Characters:
            Characters();
            break;
        case QXmlStreamReader::DTD:
            return Refuse(kExcelUnreadable);
        case QXmlStreamReader::EndDocument:
            m_done = true;
            break;
        default:
            break;
        }
        if (m_result != 0)
            return false;
    }
    if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return Refuse(kExcelUnreadable);
    // The part is whole: it is read only when its root ended and nothing
    // but what may follow a root (blanks, comments, instructions) came
    // after it.
    if (last && !m_done)
        return Refuse(kExcelUnreadable);
    return true;
}

bool CXlsxPartReader::Scan(const std::string& bytes)
{
    size_t at = 0;
    for (; at < bytes.size() && m_encoding != Encoding::Bytes; ++at) {
        const char byte = bytes[at];
        // The part's first two bytes tell its encoding: UTF-16 when they are
        // a byte-order mark or a "<" of UTF-16, else one byte to each
        // character of ASCII (UTF-8 and the like). A UTF-16 part is scanned
        // by its units, a unit beyond ASCII standing for no mark.
        if (m_firstOfUnit < 0) {
            m_firstOfUnit = static_cast<unsigned char>(byte);
            continue;
        }
        const unsigned first = unsigned(m_firstOfUnit), second = static_cast<unsigned char>(byte);
        m_firstOfUnit = -1;
        if (m_encoding == Encoding::Unknown) {
            if ((first == 0xFF && second == 0xFE) || (first == '<' && second == 0))
                m_encoding = Encoding::Utf16LE;
            else if ((first == 0xFE && second == 0xFF) || (first == 0 && second == '<'))
                m_encoding = Encoding::Utf16BE;
            else
                m_encoding = Encoding::Bytes;
            if (m_encoding == Encoding::Bytes) {
                if (!ScanCharacter(char(first)) || !ScanCharacter(char(second)))
                    return false;
                continue;
            }
        }
        const unsigned unit = m_encoding == Encoding::Utf16LE ? first | second << 8 : first << 8 | second;
        if (!ScanCharacter(unit < 0x80 ? char(unit) : '\x80'))
            return false;
    }
    // One byte to each character: the bulk of every part, in one loop.
    for (; at < bytes.size(); ++at)
        if (!ScanCharacter(bytes[at]))
            return false;
    return true;
}

inline bool CXlsxPartReader::ScanCharacter(char c)
{
    // No character of a document is NUL, in whatever encoding (the stream
    // reader lets one pass after a "]" when it sees the two in one piece).
    if (c == 0)
        return false;
    switch (m_lex) {
    case Lex::Text:
        // "]]>" ends a CDATA section and may stand nowhere else: the
        // stream reader refuses it in text only when it sees it in one
        // piece, so the "]" run is kept here across pieces.
        if (c == '>' && m_run >= 2)
            return false;
        if (c == '<')
            m_lex = Lex::Open;
        m_run = c == ']' ? m_run + 1 : 0;
        break;
    case Lex::Open:
        m_attributes = 0;
        m_run = 0;
        m_lex = c == '!' ? Lex::Bang : c == '?' ? Lex::Instruction : Lex::Tag;
        break;
    case Lex::Bang:
        // A comment or a CDATA section; anything else is a document type,
        // refused.
        if (c != '-' && c != '[')
            return false;
        m_lex = c == '-' ? Lex::Comment : Lex::CData;
        m_run = c == '-' ? -1 : 0; // the comment's second "-" still to come
        break;
    case Lex::Tag:
        if (c == '"' || c == '\'') {
            m_quote = c;
            m_lex = Lex::Quoted;
        } else if (c == '=' && ++m_attributes > kMaxAttributes) {
            return false;
        } else if (c == '>') {
            m_lex = Lex::Text;
        }
        break;
    case Lex::Quoted:
        if (c == m_quote)
            m_lex = Lex::Tag;
        break;
    case Lex::Comment:
        if (c == '>' && m_run >= 2)
            m_lex = Lex::Text;
        m_run = m_run < 0 ? 0 : c == '-' ? m_run + 1 : 0;
        break;
    case Lex::CData:
        if (c == '>' && m_run >= 2)
            m_lex = Lex::Text;
        m_run = c == ']' ? m_run + 1 : 0;
        break;
    case Lex::Instruction:
        if (c == '>' && m_run >= 1)
            m_lex = Lex::Text;
        m_run = c == '?' ? 1 : 0;
        break;
    }
    return true;
}

void CXlsxPartReader::Start()
{
    if (++m_depth > kMaxDepth) {
        Refuse(kExcelUnreadable);
        return;
    }
    if (m_otherDepth != 0)
        return;
    const QStringView name = LocalName(m_xml.qualifiedName());
    At next = At::Other;
    switch (m_at) {
    case At::Other:
        // The root's children: the items of shared strings, or the sheet's
        // (first) sheetData.
        if (m_depth == 2 && m_kind == Kind::Strings && name == u"si") {
            if (++m_strings->items > m_bounds.items) {
                Refuse(kExcelTooMuch);
                return;
            }
            m_text.truncate(0);
            next = At::Item;
        } else if (m_depth == 2 && m_kind == Kind::Sheet && name == u"sheetData" && !m_seenData) {
            m_seenData = true;
            next = At::SheetData;
        } else if (m_depth == 1) {
            return; // the root
        }
        break;
    case At::Item:
        // An item's text: its <t>, or the (first) <t> of each run.
        if (name == u"t") {
            next = At::ItemText;
        } else if (name == u"r") {
            m_runHasText = false;
            next = At::Run;
        }
        break;
    case At::Run:
        if (name == u"t" && !m_runHasText) {
            m_runHasText = true;
            next = At::RunText;
        }
        break;
    case At::SheetData:
        if (name == u"row") {
            const long long stated = LeadingInteger(PlainAttribute(m_xml.attributes(), u"r"));
            m_row = stated >= 1 && stated <= xlsxpkg::kSheetMaxRows ? int(stated) : m_row + 1;
            if (m_row > xlsxpkg::kSheetMaxRows) {
                Refuse(kExcelUnreadable);
                return;
            }
            m_column = 0;
            next = At::Row;
        }
        break;
    case At::Row:
        if (name == u"c") {
            if (++m_cells > m_bounds.cells) {
                Refuse(kExcelTooMuch);
                return;
            }
            const QXmlStreamAttributes attributes = m_xml.attributes();
            int refColumn = 0, refRow = 0;
            if (CellRef(PlainAttribute(attributes, u"r"), refColumn, refRow)) {
                m_column = refColumn;
                m_row = refRow;
            } else if (++m_column > xlsxpkg::kSheetMaxColumns) {
                Refuse(kExcelUnreadable);
                return;
            }
            m_type = PlainAttribute(attributes, u"t").toString();
            m_hasValue = m_hasItem = false;
            m_text.truncate(0);
            m_itemText.truncate(0);
            next = At::Cell;
        }
        break;
    case At::Cell:
        if (name == u"v" && !m_hasValue) {
            m_hasValue = true;
            next = At::Value;
        } else if (name == u"is" && !m_hasItem) {
            m_hasItem = true;
            next = At::Item;
        }
        break;
    default:
        break;
    }
    if (next == At::Other)
        m_otherDepth = m_depth; // skipped with all it holds
    else
        m_at = next;
}

void CXlsxPartReader::End()
{
    const int depth = m_depth--;
    if (m_otherDepth != 0) {
        if (depth == m_otherDepth)
            m_otherDepth = 0;
        return;
    }
    switch (m_at) {
    case At::ItemText:
    case At::Run:
        m_at = At::Item;
        break;
    case At::RunText:
        m_at = At::Run;
        break;
    case At::Item:
        if (m_kind == Kind::Sheet) {
            m_at = At::Cell;
            break;
        }
        m_at = At::Other;
        if (!m_text.isEmpty()) {
            const QString text = UnescapeOoxml(m_text);
            if (m_strings->texts.size() + text.size() > qsizetype(UINT32_MAX)) {
                Refuse(kExcelTooMuch);
                break;
            }
            m_strings->spans.push_back(
                {m_strings->items - 1, uint32_t(m_strings->texts.size()), uint32_t(text.size())});
            m_strings->texts += text;
        }
        break;
    case At::Value:
        m_at = At::Cell;
        break;
    case At::Cell:
        m_at = At::Row;
        FinishCell();
        break;
    case At::Row:
        m_at = At::SheetData;
        break;
    case At::SheetData:
        m_at = At::Other;
        break;
    default:
        break;
    }
}

void CXlsxPartReader::Characters()
{
    if (m_otherDepth != 0)
        return;
    switch (m_at) {
    case At::ItemText:
    case At::RunText:
        (m_kind == Kind::Sheet ? m_itemText : m_text) += m_xml.text();
        break;
    case At::Value:
        m_text += m_xml.text();
        break;
    default:
        break;
    }
}

void CXlsxPartReader::FinishCell()
{
    bool kept = true;
    if (m_type == u"inlineStr") {
        kept = m_sheet->Set(m_row, m_column, UnescapeOoxml(m_hasItem ? m_itemText : m_text));
    } else if (!m_hasValue) {
        return;
    } else if (m_type == u"s") {
        kept = m_sheet->SetShared(m_row, m_column, LeadingInteger(m_text));
    } else if (m_type == u"b") {
        kept = m_sheet->Set(m_row, m_column, m_text == u"0" ? QStringLiteral("FALSE") : QStringLiteral("TRUE"));
    } else if (m_type == u"str" || m_type == u"e" || m_type == u"d") {
        kept = m_sheet->Set(m_row, m_column, UnescapeOoxml(m_text));
    } else {
        kept = m_sheet->Set(m_row, m_column, ExcelNumberText(m_text));
    }
    if (!kept)
        Refuse(kExcelTooMuch);
}

int ReadExcelSharedStrings(const std::string& xml, ExcelStrings* strings)
{
    CXlsxPartReader reader(strings);
    std::string pending = xml;
    reader.Take(pending, true);
    return reader.Result();
}

int ReadExcelSheetPart(const std::string& xml, const ExcelStrings& strings, ExcelSheetData* sheet)
{
    CXlsxPartReader reader(strings, sheet);
    std::string pending = xml;
    reader.Take(pending, true);
    return reader.Result();
}
