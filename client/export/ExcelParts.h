// The spreadsheet reader's parsers of outside bytes, apart from the files
// that carry them, for the fuzz target and the tests: a worksheet part, a
// shared-strings part, and the records the .xls reading program hands back.
#pragma once

#include "client/export/ExcelLimits.h"

#include <QString>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ExcelSheetData {
    int lastRow = 0; // 1-based number of the last used sheet row
    std::map<int, std::array<QString, kExcelRowCells>> rows;

    void Set(int row, int column, QString text)
    {
        if (row < 1 || column < 1 || text.isEmpty())
            return;
        if (row > lastRow)
            lastRow = row;
        if (column <= kExcelRowCells)
            rows[row][size_t(column - 1)] = std::move(text);
    }
};

// A worksheet part's cells (shared strings by index into strings).
bool ReadExcelSheetPart(const std::string& xml, const std::vector<QString>& strings, ExcelSheetData* sheet);
// A shared-strings part's texts.
bool ReadExcelSharedStrings(const std::string& xml, std::vector<QString>* strings);
// The records of the .xls reading program; false for anything malformed.
bool DecodeXlsRecords(const std::string& records, ExcelSheetData* sheet);

// What a reader gives back for a text WriteList wrote into a cell.
QString ExcelShownText(const QString& text);

// Tests: the program that reads .xls files in place of the one beside the
// executable, a first argument it takes before the seconds and the path
// (none when empty), and the seconds it may take. Empty, empty and 60
// restore the defaults.
void SetXlsReaderForTest(const std::string& program, const std::string& mode, int seconds);
