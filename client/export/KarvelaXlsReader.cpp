// KarvelaXlsReader: the client's .xls reading program (XlsRecords.h). It
// reads the first sheet of the workbook named on its command line through
// libfreexl and writes the cells to its standard output as records.
#include "client/export/ExcelLimits.h"
#include "client/export/XlsRecords.h"

#include <freexl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Gathers records in memory and writes them to the descriptor in batches. A false from Cell or End
// means a write failed. End must come last, since it also sends what is still buffered.
class XlsRecordWriter {
public:
    explicit XlsRecordWriter(int fd) : m_fd(fd) {}
    bool Cell(uint32_t row, uint16_t column, const std::string& text)
    {
        Put32(row);
        m_buffer.push_back(char(column & 0xFF));
        m_buffer.push_back(char(column >> 8));
        Put32(uint32_t(text.size()));
        m_buffer += text;
        // Below 64 KiB the record just waits; the Cell call that reaches it flushes everything
        // gathered.
        return m_buffer.size() < 65536 || Flush();
    }
    bool End(uint32_t rows)
    {
        Put32(kXlsEndRow);
        m_buffer += "\xFF\xFF";
        Put32(4);
        Put32(rows);
        return Flush();
    }

private:
    void Put32(uint32_t v)
    {
        // Shifting fixes the byte order whatever the host's: 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            m_buffer.push_back(char(v >> (8 * i)));
    }
    bool Flush()
    {
        size_t done = 0;
        while (done < m_buffer.size()) {
            // A pipe may take only part of the buffer, so the loop goes on from done until all of
            // it is written.
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero counts as failure too; otherwise the loop could spin without progress.
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        m_buffer.clear();
        return true;
    }
    int m_fd;
    std::string m_buffer;
};

// The first sheet's cells through libfreexl, as records on fd.
bool ReadXls(const char* path, int fd)
{
    const void* handle = nullptr;
    // Holds a reference to handle, not a copy, so it sees what freexl_open stores later and closes
    // it on every return below.
    struct FreexlCloser {
        const void*& h;
        ~FreexlCloser()
        {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (freexl_open(path, &handle) != FREEXL_OK)
        return false;
    unsigned int info = 0;
    // Anything but a plain workbook is refused here, before a sheet is selected.
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) != FREEXL_OK || info != FREEXL_BIFF_PLAIN)
        return false;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        return false;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        return false;
    if (rows > static_cast<unsigned>(kXlsMaxSheetRows))
        return false;
    XlsRecordWriter out(fd);
    const int usedColumns = std::min<int>(columns, kExcelRowCells);
    for (unsigned row = 0; row < rows; ++row) {
        for (int column = 0; column < usedColumns; ++column) {
            FreeXL_CellValue cell{};
            if (freexl_get_cell_value(handle, row, static_cast<unsigned short>(column), &cell) != FREEXL_OK)
                return false;
            std::string text;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                text = std::to_string(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE: {
                char number[64];
                // Negative zero compares equal to 0, so it is written as 0 and not -0.
                double value = cell.value.double_value == 0 ? 0 : cell.value.double_value;
                // The shortest text that reads back as the same double, at most 24 characters;
                // to_chars adds no terminator, hence the assign by range.
                auto written = std::to_chars(number, number + sizeof number, value);
                text.assign(number, written.ptr);
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = cell.value.text_value ? cell.value.text_value : "";
                break;
            // Other types, empty cells among them, leave the text empty and so produce no record;
            // the row count in the end record still covers their rows.
            default:
                break;
            }
            if (text.size() > kXlsMaxCellBytes)
                text.resize(kXlsMaxCellBytes);
            if (!text.empty() && !out.Cell(row, static_cast<uint16_t>(column), text))
                return false;
        }
    }
    // Reached only when every cell was read. After an earlier failure some batches may already be
    // out, but without an end record.
    return out.End(rows);
}

// Soft and hard limits are equal, so an unprivileged process cannot raise them again. The seconds
// are processor time: waiting on a full pipe does not use them up.
void LimitSelf(int seconds)
{
    const rlimit cpu{rlim_t(seconds), rlim_t(seconds)};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer builds reserve far more address space than any such
    // limit.
    const rlimit memory{rlim_t(kXlsReaderMemoryBytes), rlim_t(kXlsReaderMemoryBytes)};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SECONDS PATH\n", kXlsReaderProgram);
        return 2;
    }
    char* end = nullptr;
    const long seconds = std::strtol(argv[1], &end, 10);
    // A trailing character, as in 10s, stops strtol early and is refused; an empty argument parses
    // as 0 and fails the range check.
    if (*end || seconds < 1 || seconds > 3600) {
        std::fprintf(stderr, "%s: SECONDS takes 1 ... 3600\n", kXlsReaderProgram);
        return 2;
    }
    // Set before the workbook is opened, so the limits cover all of the library's work on it.
    LimitSelf(int(seconds));
    return ReadXls(argv[2], STDOUT_FILENO) ? 0 : 1;
}
