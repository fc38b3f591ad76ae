// Hands a list's rows to the workbook writer (libxlsxwriter) on a thread of
// its own, so the thread that reads the list and encodes its texts and the
// writer that turns them into the sheet's part work at the same time.
//
// Rows go over in runs (a few hundred rows of UTF-8 texts in one buffer);
// the emptied runs come back to be filled again, so no buffer is made per
// run. The writer's thread touches nothing but the worksheet, which no
// other thread touches until Finish returns. Internal to zuq_client_excel.
#pragma once

#include <xlsxwriter.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CExcelRowFeed {
public:
    // Starts the writer's thread for sheet, rows of columns cells each from
    // sheet row 0 (the worksheet takes its rows in order).
    CExcelRowFeed(lxw_worksheet* sheet, int columns);
    // Finish, when not done yet.
    ~CExcelRowFeed();
    CExcelRowFeed(const CExcelRowFeed&) = delete;
    CExcelRowFeed& operator=(const CExcelRowFeed&) = delete;

    // The next cell of the row being filled: its text in UTF-8, no NUL in
    // it (the writer takes C strings).
    void AddCell(std::string_view utf8);
    // Ends the row of the cells added; false once the writer has failed
    // (the rows after it are not written: stop reading).
    bool EndRow();
    // Hands over the last rows, waits for the writer to write them and ends
    // its thread: the writer's first error, or LXW_NO_ERROR.
    lxw_error Finish();

private:
    struct Run {
        int firstRow = 0;
        int rows = 0;
        std::string texts;          // each text followed by a NUL
        std::vector<size_t> starts; // where each cell's text starts
    };

    void HandOver();
    void Write();

    lxw_worksheet* m_sheet;
    int m_columns;
    int m_nextRow = 0;
    std::unique_ptr<Run> m_filling;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Run>> m_full;   // under m_lock
    std::vector<std::unique_ptr<Run>> m_empty; // under m_lock
    bool m_closed = false;                     // under m_lock
    lxw_error m_error = LXW_NO_ERROR;          // under m_lock
    bool m_finished = false;
    std::thread m_writer;
};
