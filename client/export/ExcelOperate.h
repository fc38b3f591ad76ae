// Spreadsheet files of the list windows: a list's rows written into a new
// .xlsx workbook (libxlsxwriter), and a workbook read back row by row
// (.xlsx through minizip and a stream reader of XML, .xls through
// libfreexl).
//
// Logic only (Qt Core): a list is taken as its item model, the rows of the
// model's top level, the texts of Qt::DisplayRole, the header texts of
// headerData(Qt::Horizontal). CExportData (CExportData.h) is the front end
// with the file picker and the messages. Callers use it on the thread that
// owns the model; nothing here is shared between calls.
#pragma once

#include "client/export/ExcelLimits.h"

#include <QString>

#include <string>

class QAbstractItemModel;

// Called once per data row: rowCount is the number of the sheet's last used
// row (the header row included), rowIndex counts the data rows from 0
// (sheet row 2 is index 0), cells[0..31] the row's texts from column A on,
// empty where a cell is empty or beyond the used columns.
using ExcelRowCallback = void (*)(int rowCount, int rowIndex, QString* cells, void* user, int argument);

// Results of ExcelOperate::WriteList.
enum ExcelWriteResult {
    kExcelWritten = 0,
    kExcelNoDriver = 1,      // no writer available (never here: kept for callers' checks)
    kExcelNotWritten = 2,    // the file could not be written; the error text says why
    kExcelNothingToWrite = 3 // no rows, or no column left to write
};

// Results of ExcelOperate::ReadWorkbook besides 0: kExcelUnreadable,
// kExcelNoReader, kExcelTooLarge, kExcelTooMuch (ExcelLimits.h).

// Where the client looks for its .xls reading program: beside the running
// executable. Empty when the executable's folder is unknown.
std::string ExcelReaderProgramPath();

class ExcelOperate {
public:
    // importPartBytes: the most a part of a file read (or an .xls file)
    // may unpack to; tests make it small. What WriteList writes and checks
    // is bounded by what it writes, not by this.
    explicit ExcelOperate(long long importPartBytes = kExcelMaxPartBytes) : m_importPartBytes(importPartBytes) {}
    virtual ~ExcelOperate() = default;

    // Always true: nothing is checked before an import.
    virtual bool PreImportCheck(const QString& path, ExcelRowCallback callback, void* user, int argument);

    // The name of the spreadsheet writer in use (never empty here).
    static QString GetExcelDriver();

    // Writes the list's rows into one sheet of a new workbook at path: a
    // header row of the column titles, then every row, every cell as text.
    // The last two columns of the list are never written. The workbook is
    // written beside path under a temporary name and renamed over it, so a
    // failure leaves a file it would have replaced as it was. error (when
    // given) receives the reason of kExcelNotWritten. Without replace a
    // file at path is never replaced, not even one that appeared while the
    // workbook was written: the write fails instead (the operator agreed
    // to write there, not to replace anything).
    int WriteList(const QAbstractItemModel* list, const QString& sheetName, const QString& path,
                  QString* error = nullptr, bool replace = true);

    // Whether WriteList has anything to write of the list (a row, and a
    // column besides the last two): without, it gives kExcelNothingToWrite.
    static bool HasRowsToWrite(const QAbstractItemModel* list);

    // PreImportCheck, then ReadWorkbook; returns ReadWorkbook's result (0
    // when the check refuses).
    int ImportExcel(const QString& path, ExcelRowCallback callback, void* user, int argument);

    // Reads the active sheet (.xlsx; the first sheet of an .xls) and calls
    // callback (when given) for sheet rows 2 to the last used row, with the
    // columns from A to the last used one (the first 32). Texts as stored,
    // numbers in their shortest exact form, TRUE/FALSE, a formula's cached
    // value. The whole sheet is read before the first call: a damaged or
    // encrypted file gives kExcelUnreadable and no call, a part above the
    // import's limit kExcelTooLarge, a sheet beyond the import's bounds
    // kExcelTooMuch, an .xls file without the reading program
    // kExcelNoReader. 0 when read. The sheet is read as a stream, and
    // what is kept of it grows with the texts it holds, not with its
    // empty items, cells and rows.
    int ReadWorkbook(const QString& path, ExcelRowCallback callback, void* user, int argument);

private:
    long long m_importPartBytes;
};

// The sheet name of a list's title: blanks as "_", the characters a sheet
// name cannot hold ([]:*?/\ and a leading or trailing apostrophe) as "_",
// cut to 31 characters; "Sheet1" for an empty title.
QString MakeExcelSheetName(const QString& title);

// "<title>---YYYYMMDDhhmmss.xlsx" for the local time given; separators and
// other characters a file name cannot hold in the title become "_".
QString MakeExcelDefaultFileName(const QString& title, int year, int month, int day, int hour, int minute, int second);
