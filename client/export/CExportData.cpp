#include "client/export/CExportData.h"

#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// Where the picker opens: the folder of the last export, or the user's
// documents folder (the home folder when there is none), never the
// program's working folder.
QString StartFolder()
{
    const QString last = QString::fromStdString(theApp.GetExportFolder());
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

QString CExportData::ExportFileName(const QString& chosen)
{
    static const QLatin1String kWritten(".xlsx");
    if (chosen.endsWith(kWritten, Qt::CaseInsensitive))
        return chosen;
    // A spreadsheet's extension the operator typed gives way to the one
    // written; any other name (dots in it or not) keeps itself whole.
    static const char* const kSheetSuffixes[] = {"xls", "xlsm", "xlsb", "xlt", "xltx", "xltm", "csv", "ods", "et"};
    const QFileInfo info(chosen);
    const QString suffix = info.suffix();
    if (!info.completeBaseName().isEmpty())
        for (const char* sheet : kSheetSuffixes)
            if (suffix.compare(QLatin1String(sheet), Qt::CaseInsensitive) == 0)
                return chosen.left(chosen.size() - suffix.size() - 1) + kWritten;
    return chosen + kWritten;
}

int CExportData::Export(const QAbstractItemModel* list, const QString& title, QWidget* parent)
{
    // A list with nothing to write says so before any file is asked for.
    if (!ExcelOperate::HasRowsToWrite(list)) {
        m_lastResult = kExcelNothingToWrite;
        ShowLangMessage(kExportTextNothing, parent);
        return 0;
    }
    QString path;
    int chosen = ChooseFile(path, title, parent);
    if (chosen == -1) {
        m_lastResult = -1;
        return 0;
    }
    if (chosen == 0) {
        m_lastResult = -2;
        ShowLangMessage(kExportTextNoFolder, parent);
        return 0;
    }
    QString error;
    m_lastResult = m_excel.WriteList(list, MakeExcelSheetName(title), path, &error, m_replaceAgreed);
    switch (m_lastResult) {
    case kExcelNoDriver:
        ShowLangMessage(kExportTextNoDriver, parent);
        break;
    case kExcelWritten:
        ShowMessage(
            QString::fromStdString(FormatLangText(kExportTextDone, "Exported to %s.", path.toStdString().c_str())),
            parent);
        break;
    case kExcelNothingToWrite:
        ShowLangMessage(kExportTextNothing, parent);
        break;
    default:
        ShowMessage(QStringLiteral("%1 %2: %3").arg(LangText(kExportTextFailed), path, error), parent);
        break;
    }
    return 0;
}

int CExportData::ChooseFile(QString& path, const QString& title, QWidget* parent)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    QString name =
        MakeExcelDefaultFileName(title, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    QString filter = QStringLiteral("%1 (*.xlsx)").arg(LangText(kExportTextFilter));
    QString chosen = GetMessageBoxService().SaveFileName(parent, LangText(kExportTextPickerTitle),
                                                         QDir(StartFolder()).filePath(name), filter);
    if (chosen.isEmpty())
        return -1;
    path = ExportFileName(chosen);
    // The picker asked about the name the operator typed; a file of the
    // name the export writes instead is replaced only when the operator
    // says so here. A file that was not there now is never replaced.
    struct stat existing {};
    m_replaceAgreed = ::lstat(QFile::encodeName(path).constData(), &existing) == 0;
    if (m_replaceAgreed && path != chosen &&
        GetMessageBoxService().MessageBox(parent, LangText(kExportTextReplaceChanged).arg(path),
                                          MessageButtons::YesNo) != IDYES)
        return -1;
    if (CreatePathFolders(QFile::encodeName(path).constData()) != 1)
        return 0;
    // The next export opens where this one went.
    theApp.SetExportFolder(QFileInfo(path).absolutePath().toStdString());
    return 1;
}
