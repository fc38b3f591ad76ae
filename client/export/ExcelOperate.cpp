#include "client/export/ExcelOperate.h"

#include "base/AppFolders.h"
#include "base/AtomicFile.h"
#include "base/CodePage.h"
#include "base/LocalPath.h"
#include "client/export/CExcelRowFeed.h"
#include "client/export/CSheetCheck.h"
#include "client/export/CXlsxPartReader.h"
#include "client/export/CZipFollower.h"
#include "client/export/ExcelPackage.h"
#include "client/export/ExcelParts.h"
#include "client/export/PackLevel.h"
#include "client/export/XlsRecords.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <fcntl.h>
#include <linux/magic.h>
#include <minizip/unzip.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using xlsxpkg::FindSheetParts;
using xlsxpkg::ZipReader;

// The longest text one cell of a workbook holds.
constexpr int kMaxCellChars = 32767;
// Sheet limits of the format.
constexpr int kMaxSheetRows = kXlsMaxSheetRows;

QByteArray LocalPath(const QString& path)
{
    return QFile::encodeName(path);
}

// ---------------------------------------------------------------- writing

// "_xHHHH" at i: with an underscore after it (in the text, or the first
// character of an escape written next) a reader takes it for an escape.
bool StartsOoxmlEscapeAt(const QString& text, qsizetype i)
{
    if (i + 5 >= text.size() || text[i] != u'_' || text[i + 1] != u'x')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isxdigit(text[k].unicode() < 128 ? int(text[k].unicode()) : 0))
            return false;
    return true;
}

// A text as a cell of the workbook holds it (written), and what a reader
// gives back for it (shown): a literal "_xHHHH" has its underscore escaped
// (it would read back as the character it names), the characters XML
// cannot carry (control characters but tab and line feed, U+FFFE, U+FFFF)
// are escaped as _xHHHH_, a lone surrogate becomes U+FFFD. The written
// text is at most kMaxCellChars units, cut never inside a surrogate pair
// or an escape.
struct CellTexts {
    QString written;
    QString shown;
};

CellTexts ExportTexts(const QString& text)
{
    // Almost every cell needs no escape: it is written and shown as it is,
    // shared, without a character-by-character copy.
    if (text.size() <= kMaxCellChars) {
        bool plain = true;
        for (qsizetype i = 0; i < text.size() && plain; ++i) {
            const char16_t c = text[i].unicode();
            plain = c >= 0x20 ? c != u'_' && (c < 0xD800 || (c > 0xDFFF && c < 0xFFFE)) : c == u'\t' || c == u'\n';
        }
        if (plain)
            return {text, text};
    }
    CellTexts out;
    out.written.reserve(std::min<qsizetype>(text.size(), kMaxCellChars));
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        QString written, shown;
        qsizetype used = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            written = shown = text.mid(i, 2);
            used = 2;
        } else if (QChar::isSurrogate(c)) {
            written = shown = QChar(QChar::ReplacementCharacter);
        } else if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF) {
            written = QString::asprintf("_x%04X_", unsigned(c));
            shown = QChar(c);
        } else if (c == u'_' && StartsOoxmlEscapeAt(text, i)) {
            written = QStringLiteral("_x005F_");
            shown = QChar(c);
        } else {
            written = shown = QChar(c);
        }
        if (out.written.size() + written.size() > kMaxCellChars)
            break;
        out.written += written;
        out.shown += shown;
        i += used;
    }
    return out;
}

// Flushes the file open as fd to its disk on a thread of its own: 0, or
// why not.
std::future<int> StartSync(int fd)
{
    auto sync = [fd] { return ::fsync(fd) == 0 ? 0 : errno; };
    try {
        return std::async(std::launch::async, sync);
    } catch (const std::system_error&) {
        // No thread to be had: here and now.
        std::promise<int> done;
        done.set_value(sync());
        return done.get_future();
    }
}

bool SyncFile(const char* path)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Puts the written file at its place. Without replace a file there is kept
// and the move fails (errno EEXIST).
bool MoveIntoPlace(const char* temp, const char* path, bool replace)
{
    if (replace)
        return ::rename(temp, path) == 0;
    return RenameNoReplace(temp, path);
}

// The writer's name for the part of its first (our only) sheet.
constexpr const char* kWriterSheetPart = "xl/worksheets/sheet1.xml";

// Room the writer's worksheet files take in their folder, each cell at a
// generous guess: the rows go to one file and are copied into a second
// while the package is packed.
constexpr long long kWorksheetFileBytesPerCell = 2 * 512;

// A folder in memory (tmpfs) for the writer's worksheet files, which are
// written, read and dropped within the export and never need a disk: the
// session's runtime folder, else /dev/shm, one the caller may write in and
// with room for twice the guess. Empty (the writer's default, the system's
// temporary folder) when there is none.
std::string WorksheetFileFolder(long long cells)
{
    for (const char* folder : {static_cast<const char*>(std::getenv("XDG_RUNTIME_DIR")), "/dev/shm"}) {
        struct statfs fs {};
        if (!folder || folder[0] != '/' || ::statfs(folder, &fs) != 0 || fs.f_type != TMPFS_MAGIC ||
            ::access(folder, W_OK | X_OK) != 0)
            continue;
        const long long room = static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_bsize);
        if (room / 2 >= cells * kWorksheetFileBytesPerCell)
            return folder;
    }
    return {};
}

// True when fd and path are the same file.
bool SameFile(int fd, const char* path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// ---------------------------------------------------------------- reading

using Row = std::array<QString, kExcelRowCells>;
using SheetData = ExcelSheetData;

// The rows from sheet row 2 to the last used one; an empty row costs the
// call and nothing else.
int DeliverRows(SheetData& sheet, ExcelRowCallback callback, void* user, int argument)
{
    if (!callback || sheet.lastRow <= 1)
        return 0;
    sheet.Sort();
    Row cells;
    std::array<bool, kExcelRowCells> set{};
    size_t at = 0;
    while (at < sheet.cells.size() && sheet.cells[at].row < 2)
        ++at;
    for (int sheetRow = 2; sheetRow <= sheet.lastRow; ++sheetRow) {
        for (int column = 0; column < kExcelRowCells; ++column) {
            if (set[size_t(column)]) {
                cells[size_t(column)].clear();
                set[size_t(column)] = false;
            }
        }
        for (; at < sheet.cells.size() && sheet.cells[at].row == sheetRow; ++at) {
            const size_t column = size_t(sheet.cells[at].column - 1);
            cells[column] = sheet.Text(sheet.cells[at]).toString();
            set[column] = true;
        }
        callback(sheet.lastRow, sheetRow - 2, cells.data(), user, argument);
    }
    return 0;
}

// UTF-8 as it is: a leading U+FEFF is a character of the cell, not a byte
// order mark to drop.
QString CellFromUtf8(const char* utf8, qsizetype length)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8, length));
}

int PartResult(ZipReader::Part part)
{
    return part == ZipReader::Part::TooLarge ? kExcelTooLarge : kExcelUnreadable;
}

// The active sheet of an .xlsx workbook whose parts unpack to maxPartBytes
// at most: 0, kExcelUnreadable, kExcelTooLarge or kExcelTooMuch. Both
// parts are read as they unpack, each checked against its size and
// checksum before what was read of it is used.
int ReadXlsx(const QByteArray& path, long long maxPartBytes, ExcelStrings& strings, SheetData& sheet)
{
    ZipReader zip(path, maxPartBytes);
    if (!zip.IsOpen())
        return kExcelUnreadable;
    std::string sheetName, stringsPart;
    if (!FindSheetParts(zip, &sheetName, &stringsPart))
        return kExcelUnreadable;

    std::string pending;
    {
        CXlsxPartReader reader(&strings);
        const auto result = zip.ReadPieces(stringsPart, pending,
                                           [&](std::string& piece, bool last) { return reader.Take(piece, last); });
        if (reader.Result() != 0)
            return reader.Result();
        if (result != ZipReader::Part::Missing && result != ZipReader::Part::Read)
            return PartResult(result);
        if (result == ZipReader::Part::Missing)
            strings = ExcelStrings();
    }
    CXlsxPartReader reader(strings, &sheet);
    const auto result =
        zip.ReadPieces(sheetName, pending, [&](std::string& piece, bool last) { return reader.Take(piece, last); });
    if (reader.Result() != 0)
        return reader.Result();
    return result == ZipReader::Part::Read ? 0 : PartResult(result);
}

// .xls workbooks are read by the program KarvelaXlsReader (XlsRecords.h),
// started with posix_spawn: nothing of the client's threads (no lock one
// of them holds) comes with it, and its crash, hang or run on memory ends
// it, never the client.
std::string g_xlsReaderProgram; // empty: the one beside the executable
std::string g_xlsReaderMode;
int g_xlsReaderSeconds = 60;

enum class XlsRun { kRead, kFailed, kNoProgram };

// Runs the program on path with its output on a pipe; its records, or why
// not: it could not be started, or it failed, died, took too long or said
// too much.
XlsRun RunXlsReader(const QByteArray& path, std::string* records)
{
    const std::string program = g_xlsReaderProgram.empty() ? ExcelReaderProgramPath() : g_xlsReaderProgram;
    if (program.empty() || ::access(program.c_str(), X_OK) != 0)
        return XlsRun::kNoProgram;
    const int seconds = g_xlsReaderSeconds;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return XlsRun::kFailed;
    // Standard output is the pipe, standard input nothing; every other
    // descriptor of the client stays behind.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    // Default signal handling and no blocked signal, whatever the client set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string secondsText = std::to_string(seconds);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    if (!g_xlsReaderMode.empty())
        argv.push_back(const_cast<char*>(g_xlsReaderMode.c_str()));
    argv.push_back(const_cast<char*>(secondsText.c_str()));
    argv.push_back(const_cast<char*>(path.constData()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return spawned == ENOENT || spawned == EACCES ? XlsRun::kNoProgram : XlsRun::kFailed;
    }
    records->clear();
    bool ok = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ok = false;
            break;
        }
        pollfd wait{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            ok = false;
            break;
        }
        if (ready == 0)
            continue;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (records->size() + size_t(n) > kXlsMaxStreamBytes) {
            ok = false;
            break;
        }
        records->append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    if (!ok)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? XlsRun::kRead : XlsRun::kFailed;
}

XlsRun ReadXls(const QByteArray& path, SheetData& sheet)
{
    std::string records;
    const XlsRun run = RunXlsReader(path, &records);
    if (run != XlsRun::kRead)
        return run;
    return DecodeXlsRecords(records, &sheet) ? XlsRun::kRead : XlsRun::kFailed;
}

} // namespace

bool DecodeXlsRecords(const std::string& records, ExcelSheetData* sheet)
{
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(records[at])) | uint32_t(uint8_t(records[at + 1])) << 8 |
               uint32_t(uint8_t(records[at + 2])) << 16 | uint32_t(uint8_t(records[at + 3])) << 24;
    };
    size_t at = 0;
    while (records.size() - at >= 10) {
        const uint32_t row = u32(at);
        const uint32_t column = uint32_t(uint8_t(records[at + 4])) | uint32_t(uint8_t(records[at + 5])) << 8;
        const uint32_t length = u32(at + 6);
        at += 10;
        if (length > kXlsMaxCellBytes || length > records.size() - at)
            return false;
        if (row == kXlsEndRow) {
            // The end: the sheet's row count, and nothing after it.
            if (column != 0xFFFF || length != 4 || at + 4 != records.size())
                return false;
            const uint32_t rows = u32(at);
            if (rows > uint32_t(kMaxSheetRows) || rows < uint32_t(sheet->lastRow))
                return false;
            sheet->lastRow = int(rows);
            return true;
        }
        if (row >= uint32_t(kMaxSheetRows) || column >= uint32_t(kExcelRowCells) || length == 0)
            return false;
        if (!sheet->Set(int(row) + 1, int(column) + 1, CellFromUtf8(records.data() + at, qsizetype(length))))
            return false;
        at += length;
    }
    return false;
}

QString ExcelShownText(const QString& text)
{
    return ExportTexts(text).shown;
}

std::string ExcelReaderProgramPath()
{
    // Beside the running executable (not the program folder the tests move).
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string folder(exe, size_t(n));
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return {};
    return folder.substr(0, slash + 1) + kXlsReaderProgram;
}

void SetXlsReaderForTest(const std::string& program, const std::string& mode, int seconds)
{
    g_xlsReaderProgram = program;
    g_xlsReaderMode = mode;
    g_xlsReaderSeconds = seconds > 0 ? seconds : 60;
}

bool ExcelOperate::PreImportCheck(const QString&, ExcelRowCallback, void*, int)
{
    return true;
}

QString ExcelOperate::GetExcelDriver()
{
    return QStringLiteral("libxlsxwriter " LXW_VERSION);
}

bool ExcelOperate::HasRowsToWrite(const QAbstractItemModel* list)
{
    // The last two columns of a list are never written.
    return list && list->columnCount() - 2 > 0 && list->rowCount() > 0;
}

int ExcelOperate::WriteList(const QAbstractItemModel* list, const QString& sheetName, const QString& path,
                            QString* error, bool replace)
{
    if (error)
        error->clear();
    if (!HasRowsToWrite(list))
        return kExcelNothingToWrite;
    const int columns = list->columnCount() - 2;

    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return kExcelNotWritten;
    };

    QFileInfo target(path);
    QByteArray folder = LocalPath(target.absolutePath());
    // The temporary name is the file's own with a dot before and a suffix
    // after; for a name near the file system's 255 bytes the name part is
    // cut (on a character) so the temporary one fits as well.
    const QByteArray name = LocalPath(target.fileName());
    const size_t nameRoom = kMaxLocalNameBytes - std::strlen("..XXXXXX");
    const size_t kept = Utf8PrefixBytes(std::string_view(name.constData(), name.size()), nameRoom);
    QByteArray temp = folder + "/." + name.left(static_cast<qsizetype>(kept)) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct TempRemover {
        QByteArray name;
        int fd;
        bool keep = false;
        ~TempRemover()
        {
            ::close(fd);
            if (!keep)
                ::unlink(name.constData());
        }
    } remover{temp, fd};

    // Rows go to the writer in order and straight out to its part, each
    // text inline in its cell: no table of shared strings to search per
    // cell, no cell kept until the end.
    std::string worksheetFolder = WorksheetFileFolder(static_cast<long long>(list->rowCount() + 1) * columns);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = worksheetFolder.empty() ? nullptr : worksheetFolder.data();
    lxw_workbook* workbook = workbook_new_opt(temp.constData(), &options);
    if (!workbook)
        return fail(QStringLiteral("cannot create the workbook"));
    QByteArray sheetUtf8 = sheetName.toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetUtf8.isEmpty() ? nullptr : sheetUtf8.constData());
    if (!sheet)
        sheet = workbook_add_worksheet(workbook, nullptr);
    // Sheet row 1 is the header, row r + 1 the list's row r.
    auto texts = [&](int sheetRow, int column) {
        const QVariant value = sheetRow == 0 ? list->headerData(column, Qt::Horizontal, Qt::DisplayRole)
                                             : list->data(list->index(sheetRow - 1, column), Qt::DisplayRole);
        return ExportTexts(value.toString()).written;
    };
    const int sheetRows = list->rowCount() + 1;
    lxw_error written = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    if (sheetRows > kMaxSheetRows)
        written = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    // What the writer is given for each cell, kept to check the workbook
    // against after the write.
    WrittenCells cells;
    cells.rows = sheetRows;
    cells.columns = columns;
    if (written == LXW_NO_ERROR)
        cells.hashes.reserve(size_t(sheetRows) * size_t(columns));
    // Each text in UTF-8 in the same buffer: no allocation per cell. The
    // writer takes the rows on a thread of its own while the list is read.
    if (written == LXW_NO_ERROR) {
        QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        std::string text;
        CExcelRowFeed feed(sheet, columns);
        bool going = true;
        for (int row = 0; row < sheetRows && going; ++row) {
            long long rowBytes = 0;
            for (int column = 0; column < columns; ++column) {
                const QString cell = texts(row, column);
                text.resize(size_t(toUtf8.requiredSpace(cell.size())));
                const char* end = toUtf8.appendToBuffer(text.data(), cell);
                const std::string_view utf8(text.data(), size_t(end - text.data()));
                cells.hashes.push_back(TextHash(utf8));
                rowBytes += static_cast<long long>(utf8.size());
                feed.AddCell(utf8);
            }
            cells.textBytes += rowBytes;
            cells.largestRowBytes = std::max(cells.largestRowBytes, rowBytes);
            going = feed.EndRow();
        }
        written = feed.Finish();
    }
    // The writer does not check every write of its parts (a full disk or a
    // file-size limit can leave a part cut inside a sound package): the
    // workbook is checked, every part and every cell, before it replaces
    // anything. The sheet part is checked while the writer packs the
    // package, read from the file as it grows; the rest once it is closed.
    const std::vector<uint64_t> noSharedStrings;
    std::optional<CSheetCheck> sheetCheck;
    std::optional<CZipFollower> follower;
    if (written == LXW_NO_ERROR) {
        sheetCheck.emplace(cells, noSharedStrings);
        // The part may be larger than an import takes: it is bounded by the
        // cells written, and followed a piece at a time.
        follower.emplace(remover.fd, kWriterSheetPart, WrittenPartBound(cells),
                         [&sheetCheck](std::string& pending, bool last) { return sheetCheck->Take(pending, last); });
    }
    // The parts are packed at deflate's fastest level: at the writer's
    // default the packing took most of an export of 10,000 rows. The file
    // is about half again as large (a sheet of 10,000 rows of 13 columns:
    // 0.85 MB against 0.58 MB), and opens in any reader as before.
    lxw_error closed = LXW_NO_ERROR;
    {
        const CPackLevel fastest(Z_BEST_SPEED);
        closed = workbook_close(workbook);
    }
    if (written == LXW_NO_ERROR)
        written = closed;
    // The file goes out to its disk while its check ends; both are done
    // before it replaces anything. (A future of std::async waits for its
    // thread when it goes, before the file is closed.)
    std::future<int> synced;
    if (written == LXW_NO_ERROR)
        synced = StartSync(remover.fd);
    xlsxpkg::PartSeen seen;
    const bool sheetChecked = follower && follower->Finish(&seen) && sheetCheck->Finish();
    if (written != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(written)));

    const bool followedThisFile = sheetChecked && SameFile(remover.fd, temp.constData());
    if (!WorkbookHoldsCells(temp, cells, followedThisFile ? &seen : nullptr))
        return fail(QStringLiteral("the workbook was not written whole (disk full?)"));

    // Readable like any file the operator saves, then in place at once.
    struct stat old {};
    mode_t mode = ::stat(LocalPath(path).constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (::fchmod(remover.fd, mode) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (const int syncError = synced.get())
        return fail(QString::fromLocal8Bit(std::strerror(syncError)));
    if (!MoveIntoPlace(temp.constData(), LocalPath(path).constData(), replace))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    remover.keep = true;
    SyncFile(folder.constData());
    return kExcelWritten;
}

int ExcelOperate::ImportExcel(const QString& path, ExcelRowCallback callback, void* user, int argument)
{
    if (!PreImportCheck(path, callback, user, argument))
        return 0;
    return ReadWorkbook(path, callback, user, argument);
}

int ExcelOperate::ReadWorkbook(const QString& path, ExcelRowCallback callback, void* user, int argument)
{
    QByteArray local = LocalPath(path);
    char magic[4] = {};
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.read(magic, 4) != 4)
            return kExcelUnreadable;
    }
    ExcelStrings strings;
    SheetData sheet;
    int read = kExcelUnreadable;
    if (std::memcmp(magic, "PK\x03\x04", 4) == 0) {
        read = ReadXlsx(local, m_importPartBytes, strings, sheet);
    } else if (std::memcmp(magic, "\xD0\xCF\x11\xE0", 4) == 0) {
        // Compound documents: .xls workbooks (an encrypted .xlsx is one too,
        // and fails here).
        if (QFileInfo(path).size() > m_importPartBytes)
            return kExcelTooLarge;
        const XlsRun run = ReadXls(local, sheet);
        if (run == XlsRun::kNoProgram)
            return kExcelNoReader;
        read = run == XlsRun::kRead ? 0 : kExcelUnreadable;
    }
    if (read != 0)
        return read;
    return DeliverRows(sheet, callback, user, argument);
}

QString MakeExcelSheetName(const QString& title)
{
    QString name = title;
    for (QChar& c : name) {
        if (c == u' ' || c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\' ||
            c.unicode() < 0x20)
            c = u'_';
    }
    // 31 characters, counted as the format counts them (UTF-16 units), never
    // splitting a surrogate pair.
    if (name.size() > 31) {
        int cut = 31;
        if (name[cut - 1].isHighSurrogate())
            --cut;
        name.truncate(cut);
    }
    if (!name.isEmpty() && name.front() == u'\'')
        name.front() = u'_';
    if (!name.isEmpty() && name.back() == u'\'')
        name.back() = u'_';
    if (name.isEmpty())
        name = QStringLiteral("Sheet1");
    return name;
}

QString MakeExcelDefaultFileName(const QString& title, int year, int month, int day, int hour, int minute, int second)
{
    QString clean = title.isEmpty() ? QString() : QString::fromStdString(CleanPathComponent(title.toStdString()));
    return QString::asprintf("%s---%04d%02d%02d%02d%02d%02d.xlsx", clean.toUtf8().constData(), year, month, day, hour,
                             minute, second);
}
