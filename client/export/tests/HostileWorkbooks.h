// Workbooks of a few kilobytes on disk that unpack to parts just under the
// import's part limit, made of what costs a reader most per byte: empty
// shared-string items, a row of empty cells, empty rows, rows that each
// name one long shared string, cells of many attributes. For the import's tests and benchmark.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct HostileWorkbook {
    const char* name;
    std::vector<std::pair<std::string, std::string>> parts; // as WritePackage takes them
};

// text repeated count times, made by doubling.
std::string Repeated(const std::string& text, size_t count);

// The four workbooks: "empty_items" (13.4 million <si/>), "wide_row" (a
// row of 16.7 million <c/>), "empty_rows" (11.18 million <row/>),
// "long_strings" (1,048,575 rows each naming one string of 32,000
// characters), "attribute_cells" (rows of cells of 32 attributes each,
// the most an element may have).
std::vector<HostileWorkbook> HostileWorkbooks();
