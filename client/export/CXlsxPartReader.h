// Reads a shared-strings or worksheet part of a workbook as a stream, piece
// by piece as it unpacks (QXmlStreamReader): no document of the part is
// built, and what is kept is the texts of the items and cells that have
// one (ExcelParts.h). An empty item, cell or row costs a counter.
//
// Bounds, whatever the part unpacks to: the items of shared strings
// (kExcelMaxStringItems), the cells of the sheet (kExcelMaxSheetCells),
// the characters handed on (kExcelMaxHandedChars), the format's rows and
// columns. A part that declares a document type is refused (no workbook
// writer puts one there). A part in UTF-16 (a byte-order mark, or "<" as
// its first unit) is decoded here; any other is read as bytes (UTF-8).
// Internal to zuq_client_excel.
#pragma once

#include "client/export/ExcelParts.h"

#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <string>

class CXlsxPartReader {
public:
    // A shared-strings part into strings.
    explicit CXlsxPartReader(ExcelStrings* strings);
    // A worksheet part into sheet, its shared strings from strings (which
    // must outlive sheet).
    CXlsxPartReader(const ExcelStrings& strings, ExcelSheetData* sheet);

    // The next piece of the part: takes (erases) pending; last when the
    // part is whole (pending may then be empty). False once the part is
    // refused. The verdict is the same however the part is cut in pieces:
    // after the root's end only blanks, comments and processing
    // instructions may follow.
    bool Take(std::string& pending, bool last);

    // 0 when the part was read whole, kExcelTooMuch when it is beyond an
    // import's bounds, kExcelUnreadable otherwise.
    int Result() const { return m_result; }

    // The most attributes an element of a part may have, and the deepest
    // its elements may nest: a workbook writer puts a dozen attributes on
    // an element and nests a few levels, and the stream reader compares
    // each attribute of an element with every other.
    static constexpr int kMaxAttributes = 32;
    static constexpr int kMaxDepth = 256;

private:
    // Counts the attributes of each tag in the bytes before the stream
    // reader sees them; false (refused) when a tag has more than
    // kMaxAttributes, the part declares a document type, holds a NUL, or
    // its text holds "]]>" (wherever the pieces are cut).
    bool Scan(const std::string& bytes);
    bool ScanCharacter(char c);
    void Start();
    void End();
    void Characters();
    void FinishCell();
    bool Refuse(int result);

    enum class Kind { Strings, Sheet };
    // Where the reader is: the element names it keeps track of, by depth.
    enum class At { Other, Item, ItemText, Run, RunText, SheetData, Row, Cell, Value };

    Kind m_kind;
    ExcelStrings* m_strings = nullptr;
    ExcelSheetData* m_sheet = nullptr;
    const ExcelImportBounds m_bounds;
    QXmlStreamReader m_xml;
    int m_result = 0;
    bool m_done = false; // the root ended, and nothing taken since spoils it

    // How the bytes are read: unknown until two are seen (one byte to each
    // character of ASCII, as UTF-8, or UTF-16 by its units).
    enum class Encoding { Unknown, Bytes, Utf16LE, Utf16BE };
    Encoding m_encoding = Encoding::Unknown;
    int m_firstOfUnit = -1;   // Scan: the first byte of a unit (or of the part), or -1
    std::string m_head;       // the part's first byte while the encoding is unknown
    QStringDecoder m_decoder; // of a UTF-16 part
    // Where Scan is in the bytes: in text, a tag (and in a quoted value of
    // it), a comment, a CDATA section or a processing instruction.
    enum class Lex { Text, Open, Tag, Quoted, Bang, Comment, CData, Instruction };
    Lex m_lex = Lex::Text;
    char m_quote = 0;
    int m_attributes = 0;
    int m_run = 0; // closing characters seen in a row ("-" "-", "]" "]", "?"; "]" in text)

    int m_depth = 0;      // of the element open, the root being 1
    At m_at = At::Other;  // what the element open at m_depth is
    int m_otherDepth = 0; // an element skipped, with all it holds (0: none)
    bool m_seenData = false;
    bool m_runHasText = false;

    // The item or cell being read.
    QString m_text; // the item's texts, or the cell's value
    bool m_hasValue = false;
    bool m_hasItem = false;
    QString m_itemText; // a cell's inline string
    QString m_type;
    int m_row = 0;
    int m_column = 0;
    long long m_cells = 0;
};
