// The spreadsheet reader's limits, shared by its front end (ExcelOperate.h)
// and its parsers (ExcelParts.h).
#pragma once

// Cells handed to the row callback of the reader.
constexpr int kExcelRowCells = 32;
// The largest workbook part (or .xls file) the reader unpacks.
constexpr long long kExcelMaxPartBytes = 64LL * 1024 * 1024;
