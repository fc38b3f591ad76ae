// The spreadsheet reader's parsers of outside bytes, apart from the files
// that carry them, for the fuzz target and the tests: a worksheet part, a
// shared-strings part, and the records the .xls reading program hands back.
//
// The XML parts are read as a stream (CXlsxPartReader.h): what is kept is
// the texts of the items and cells that have one, so an empty item, cell
// or row costs a counter and nothing else, and the counts are bounded
// (ExcelLimits.h) far under what a small file can claim.
#pragma once

#include "client/export/ExcelLimits.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

// The texts of a shared-strings part: every item counted, the texts of
// those that have one kept one after another in one buffer.
struct ExcelStrings {
    struct Span {
        long long item = 0;
        uint32_t from = 0;
        uint32_t length = 0;
    };
    long long items = 0;     // every item, empty ones included
    QString texts;           // the texts of the items that have one
    std::vector<Span> spans; // by item, ascending

    // The text of an item; empty for an empty item or one beyond the part.
    QStringView At(long long item) const;
};

// The cells of a sheet that have a text, within the columns handed on.
struct ExcelSheetData {
    struct Cell {
        int row = 0;    // 1-based
        int column = 0; // 1-based, at most kExcelRowCells
        bool shared = false;
        uint32_t from = 0; // in texts, or in the shared strings' texts
        uint32_t length = 0;
    };
    int lastRow = 0;                       // 1-based number of the last used sheet row
    std::vector<Cell> cells;               // in the order found
    QString texts;                         // the sheet's own texts
    const ExcelStrings* strings = nullptr; // the shared texts cells point into
    long long handedChars = 0;             // the characters the cells hand on

    // A cell's own text; a shared item's text. False (nothing kept) when
    // the characters handed on would pass kExcelMaxHandedChars.
    bool Set(int row, int column, const QString& text);
    bool SetShared(int row, int column, long long item);
    QStringView Text(const Cell& cell) const;
    // The text at a place (column 1-based): of cells there, the last found.
    QString CellText(int row, int column) const;
    // The cells sorted by row and column; of cells at the same place, the
    // last found is the one kept.
    void Sort();
};

// Results of the parsers: 0 when read, else kExcelUnreadable (not a part
// the reader knows) or kExcelTooMuch (beyond what an import takes).
// A shared-strings part's texts.
int ReadExcelSharedStrings(const std::string& xml, ExcelStrings* strings);
// A worksheet part's cells (shared strings by index into strings, which
// must outlive sheet).
int ReadExcelSheetPart(const std::string& xml, const ExcelStrings& strings, ExcelSheetData* sheet);
// The records of the .xls reading program; false for anything malformed.
bool DecodeXlsRecords(const std::string& records, ExcelSheetData* sheet);

// Texts in workbook parts escape control characters as _xHHHH_.
QString UnescapeOoxml(const QString& text);
// A number as stored in a part, in its shortest exact form.
QString ExcelNumberText(const QString& text);

// What a reader gives back for a text WriteList wrote into a cell.
QString ExcelShownText(const QString& text);

// The bounds an import takes of a sheet: kExcelMaxStringItems,
// kExcelMaxSheetCells and kExcelMaxHandedChars, unless a test made them
// smaller.
struct ExcelImportBounds {
    long long items;
    long long cells;
    long long chars;
};
ExcelImportBounds ExcelBounds();
// Tests: smaller bounds (a zero keeps that bound as it is); none restores
// them.
void SetExcelBoundsForTest(long long items = 0, long long cells = 0, long long chars = 0);

// Tests: the program that reads .xls files in place of the one beside the
// executable, a first argument it takes before the seconds and the path
// (none when empty), and the seconds it may take. Empty, empty and 60
// restore the defaults.
void SetXlsReaderForTest(const std::string& program, const std::string& mode, int seconds);
