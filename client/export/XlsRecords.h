// What the client and its .xls reading program (KarvelaXlsReader) share:
// the program's name and command line, and the records it writes to its
// standard output.
//
// The program reads the first sheet of an .xls workbook through libfreexl
// in a process of its own: the library cannot be checked from outside (a
// crafted file has overflowed its buffers), so its crash, a hang or a run
// on memory ends that process, never the client, and the file is
// unreadable. It is started fresh (never forked from the client's threads),
// so no lock another thread of the client holds comes with it.
//
// Command line: KarvelaXlsReader SECONDS PATH. The program limits itself to
// SECONDS of processor time, no core file and 1 GiB of address space, then
// writes records (little-endian): row u32, column u16, length u32, that
// many bytes of UTF-8; the last record is row 0xFFFFFFFF, column 0xFFFF,
// length 4 and the sheet's row count u32. Exit status 0 when the sheet was
// read whole.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kXlsReaderProgram = "KarvelaXlsReader";
constexpr uint32_t kXlsEndRow = 0xFFFFFFFF;
constexpr uint32_t kXlsMaxCellBytes = 256 * 1024;
constexpr size_t kXlsMaxStreamBytes = 256u * 1024 * 1024;
// Sheet limits of the format.
constexpr int kXlsMaxSheetRows = 1048576;
// The address space the program may take.
constexpr unsigned long long kXlsReaderMemoryBytes = 1ULL << 30;
