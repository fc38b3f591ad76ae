// The export of a list window: the operator picks a file (a default name
// from the list's title and the time), the list's rows go into one sheet of
// a new .xlsx workbook (ExcelOperate), and a message says how it went.
// Every question and message goes through the message-box service
// (MessageBoxService.h); the default picker asks before overwriting a file,
// and the export asks before it replaces a file of a name it changed. A
// list with nothing to export says so without asking for a file.
// Made on the stack for each export, on the user-interface thread.
#pragma once

#include "client/export/ExcelOperate.h"

#include <QString>

class QAbstractItemModel;
class QWidget;

// Text ids of the export's picker and messages.
constexpr int kExportTextPickerTitle = 35051;
constexpr int kExportTextNoDriver = 35052;
constexpr int kExportTextDone = 35053;
constexpr int kExportTextNoFolder = 35054;
constexpr int kExportTextFilter = 35055;
constexpr int kExportTextNothing = 35056;
constexpr int kExportTextFailed = 35057;
constexpr int kExportTextReplaceChanged = 91210;

class CExportData {
public:
    CExportData() = default;
    virtual ~CExportData() = default;
    CExportData(const CExportData&) = delete;
    CExportData& operator=(const CExportData&) = delete;

    // The whole export of list (its top-level rows, the last two columns
    // left out) with its messages; parent owns the dialogs. Returns 0.
    int Export(const QAbstractItemModel* list, const QString& title, QWidget* parent = nullptr);

    // Asks for the file, offered in the folder of the last export (kept in
    // the settings) or else the user's documents folder: -1 cancelled, 0
    // its folder could not be made, 1 ready (path holds the full path,
    // ending in .xlsx; its folder is remembered for the next export). When
    // the name written differs from the one chosen (ExportFileName) and a
    // file of it exists, the operator is asked whether to replace it; No
    // is a cancel.
    int ChooseFile(QString& path, const QString& title, QWidget* parent = nullptr);

    // The file an export writes for the name the operator chose: a name
    // ending in .xlsx as it is, one ending in another spreadsheet's
    // extension (.xls, .csv, ...) with .xlsx in its place, any other with
    // .xlsx added.
    static QString ExportFileName(const QString& chosen);

    // The outcome of the last Export: an ExcelWriteResult, or -1 when the
    // operator cancelled and -2 when the folder could not be made.
    int LastResult() const { return m_lastResult; }

private:
    ExcelOperate m_excel;
    int m_lastResult = -1;
    // The file the last ChooseFile gave existed and may be replaced (the
    // picker or ChooseFile asked); else the export never replaces a file.
    bool m_replaceAgreed = false;
};
