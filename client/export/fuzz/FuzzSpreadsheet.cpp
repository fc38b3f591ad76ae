// libFuzzer target over the spreadsheet import and export. The first byte
// modulo 16 picks the path (the slow ones, through files, less often):
//   0-3 the records of the .xls reading program;
//   4-8 a worksheet part (shared strings "s0", "s1");
//   9-12 a shared-strings part, a NUL, then a worksheet part;
//   13-14 a whole file through ReadWorkbook (not .xls: that runs libfreexl
//     in a program of its own, whose records the first path covers);
//   15 an export: the rest as UTF-16 texts split by NUL into rows of three
//     cells, written and read back.
// The first byte divided by 16 picks the size of the pieces (1 to 16
// bytes) the parts of paths 4-12 are also read in.
// Beside crashes it checks: rows stay within the format and are handed on
// in order; a part read in pieces gives what it gives read whole (the
// verdict, the texts and the cells); a refused file hands on nothing; an
// export that reports success reads back exactly what the reader is meant
// to show.
#include "client/export/CXlsxPartReader.h"
#include "client/export/ExcelOperate.h"
#include "client/export/ExcelParts.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class TextModel : public QAbstractTableModel {
public:
    explicit TextModel(std::vector<QStringList> rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || index.column() >= 3)
            return {};
        return m_rows[size_t(index.row())].value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QString("H%1_x0041_").arg(section)) : QVariant();
    }

private:
    std::vector<QStringList> m_rows;
};

void CheckSheet(const ExcelSheetData& sheet)
{
    for (const ExcelSheetData::Cell& cell : sheet.cells) {
        if (cell.row < 1 || cell.row > sheet.lastRow || cell.row > 1048576 || cell.column < 1 ||
            cell.column > kExcelRowCells || cell.length == 0)
            abort();
        const QString& texts = cell.shared ? sheet.strings->texts : sheet.texts;
        if (qsizetype(cell.from) + qsizetype(cell.length) > texts.size())
            abort();
    }
    if (sheet.handedChars > kExcelMaxHandedChars)
        abort();
}

// The part handed to the reader in pieces of `piece` bytes, as the package
// hands on what it unpacks; the reader's result.
int ReadInPieces(CXlsxPartReader& reader, const std::string& part, size_t piece)
{
    std::string pending;
    for (size_t at = 0; at < part.size(); at += piece) {
        pending.append(part, at, piece);
        if (!reader.Take(pending, false))
            break;
    }
    pending.clear();
    reader.Take(pending, true);
    return reader.Result();
}

bool SameStrings(const ExcelStrings& a, const ExcelStrings& b)
{
    if (a.items != b.items || a.texts != b.texts || a.spans.size() != b.spans.size())
        return false;
    for (size_t i = 0; i < a.spans.size(); ++i)
        if (a.spans[i].item != b.spans[i].item || a.spans[i].from != b.spans[i].from ||
            a.spans[i].length != b.spans[i].length)
            return false;
    return true;
}

bool SameSheet(const ExcelSheetData& a, const ExcelSheetData& b)
{
    if (a.lastRow != b.lastRow || a.texts != b.texts || a.handedChars != b.handedChars ||
        a.cells.size() != b.cells.size())
        return false;
    for (size_t i = 0; i < a.cells.size(); ++i)
        if (a.cells[i].row != b.cells[i].row || a.cells[i].column != b.cells[i].column ||
            a.cells[i].shared != b.cells[i].shared || a.cells[i].from != b.cells[i].from ||
            a.cells[i].length != b.cells[i].length)
            return false;
    return true;
}

// A sheet part read whole (its result), checked, and read again in pieces.
int ReadSheet(const std::string& part, const ExcelStrings& strings, size_t piece)
{
    ExcelSheetData sheet;
    const int read = ReadExcelSheetPart(part, strings, &sheet);
    if (read == 0)
        CheckSheet(sheet);
    ExcelSheetData cut;
    CXlsxPartReader reader(strings, &cut);
    if (ReadInPieces(reader, part, piece) != read || (read == 0 && !SameSheet(sheet, cut)))
        abort();
    return read;
}

struct Calls {
    int count = 0;
    int rowCount = -1;
};

void CountRow(int rowCount, int rowIndex, QString*, void* user, int)
{
    auto* calls = static_cast<Calls*>(user);
    if (rowIndex != calls->count || (calls->rowCount >= 0 && rowCount != calls->rowCount) || rowIndex + 2 > rowCount)
        abort();
    calls->rowCount = rowCount;
    ++calls->count;
}

QString Folder()
{
    // One folder for the process, removed at its end.
    static const struct Made {
        QString path = QDir::tempPath() + QString("/zuq_fuzz_spreadsheet_%1").arg(getpid());
        Made() { QDir().mkpath(path); }
        ~Made() { QDir(path).removeRecursively(); }
    } folder;
    return folder.path;
}

void ReadFile(const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "\xD0\xCF\x11\xE0", 4) == 0)
        return;
    const QString path = Folder() + "/input.xlsx";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    Calls calls;
    const int result = ExcelOperate().ReadWorkbook(path, CountRow, &calls, 0);
    if (result != 0 &&
        ((result != kExcelUnreadable && result != kExcelTooLarge && result != kExcelTooMuch) || calls.count != 0))
        abort();
}

struct ReadBack {
    std::vector<QStringList> rows;
};

void KeepRow(int, int, QString* cells, void* user, int)
{
    QStringList row;
    for (int i = 0; i < 3; ++i)
        row << cells[i];
    static_cast<ReadBack*>(user)->rows.push_back(row);
}

void Export(const uint8_t* data, size_t size)
{
    std::vector<QStringList> rows(1);
    QString cell;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(data[i] | data[i + 1] << 8);
        if (unit != 0) {
            cell += QChar(unit);
            continue;
        }
        rows.back() << cell;
        cell.clear();
        if (rows.back().size() == 3)
            rows.emplace_back();
    }
    rows.back() << cell;
    while (rows.back().size() < 3)
        rows.back() << QString();
    TextModel model(rows);
    const QString path = Folder() + "/export.xlsx";
    QString error;
    if (ExcelOperate().WriteList(&model, "S", path, &error) != kExcelWritten) {
        fprintf(stderr, "the export failed: %s\n", qPrintable(error));
        abort(); // nothing here makes a write fail
    }
    // Rows up to the last with a text come back (trailing empty rows are
    // not used rows of the sheet).
    ReadBack back;
    if (ExcelOperate().ReadWorkbook(path, KeepRow, &back, 0) != 0 || back.rows.size() > rows.size())
        abort();
    back.rows.resize(rows.size(), QStringList{QString(), QString(), QString()});
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c)
            if (back.rows[r][c] != ExcelShownText(rows[r][c]))
                abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QCoreApplication* app = [] {
        if (QCoreApplication::instance())
            return static_cast<QCoreApplication*>(nullptr);
        static int argc = 1;
        static char name[] = "fuzz_spreadsheet";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const int path = data[0] % 16;
    const size_t piece = size_t(data[0] / 16) + 1;
    if (path <= 3) {
        ExcelSheetData sheet;
        if (DecodeXlsRecords(rest, &sheet))
            CheckSheet(sheet);
    } else if (path <= 8) {
        ExcelStrings strings;
        if (ReadExcelSharedStrings("<sst><si><t>s0</t></si><si><t>s1</t></si></sst>", &strings) != 0)
            abort();
        ReadSheet(rest, strings, piece);
    } else if (path <= 12) {
        const size_t split = rest.find('\0');
        const std::string part = rest.substr(0, split);
        ExcelStrings strings;
        const int read = ReadExcelSharedStrings(part, &strings);
        if (read == 0) {
            if (strings.items > kExcelMaxStringItems || strings.texts.size() > qsizetype(rest.size()))
                abort();
            for (const ExcelStrings::Span& span : strings.spans)
                if (span.item < 0 || span.item >= strings.items ||
                    qsizetype(span.from) + qsizetype(span.length) > strings.texts.size())
                    abort();
        }
        ExcelStrings cut;
        CXlsxPartReader reader(&cut);
        if (ReadInPieces(reader, part, piece) != read || (read == 0 && !SameStrings(strings, cut)))
            abort();
        if (read == 0 && split != std::string::npos)
            ReadSheet(rest.substr(split + 1), strings, piece);
    } else if (path <= 14) {
        ReadFile(data + 1, size - 1);
    } else {
        Export(data + 1, size - 1);
    }
    return 0;
}
