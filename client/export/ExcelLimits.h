// The spreadsheet reader's limits and results, shared by its front end
// (ExcelOperate.h) and its parsers (ExcelParts.h).
#pragma once

// Results of ExcelOperate::ReadWorkbook: the file cannot be read; an .xls
// file, and the program that reads those (ExcelReaderProgramPath) is
// missing; a sheet (or an .xls file) larger than an import takes
// (kExcelMaxPartBytes unpacked), which a large export can make; a sheet
// that holds more items, cells or characters than an import takes
// (kExcelMaxStringItems, kExcelMaxSheetCells, kExcelMaxHandedChars).
constexpr int kExcelUnreadable = 4;
constexpr int kExcelNoReader = 5;
constexpr int kExcelTooLarge = 6;
constexpr int kExcelTooMuch = 7;

// Cells handed to the row callback of the reader.
constexpr int kExcelRowCells = 32;
// The largest workbook part (or .xls file) the reader unpacks.
constexpr long long kExcelMaxPartBytes = 64LL * 1024 * 1024;
// The largest part of the package's frame (the workbook, its relationships)
// the reader unpacks: it is read whole as one document, and a workbook
// writer puts a few kilobytes there.
constexpr long long kExcelMaxFramePartBytes = 4LL * 1024 * 1024;

// What an import takes of a sheet, whatever its parts unpack to (a part
// of empty items or cells deflates a thousandfold): the items of the
// shared strings, empty ones included; the cells of the sheet, empty ones
// included; and the characters the row callback is handed in all (a
// shared string is counted at every cell that names it).
constexpr long long kExcelMaxStringItems = 4LL * 1024 * 1024;
constexpr long long kExcelMaxSheetCells = 4LL * 1024 * 1024;
constexpr long long kExcelMaxHandedChars = 32LL * 1024 * 1024;
