/*
 * Passes worksheet rows from the calling thread to one writer thread through a fixed set of
 * reusable buffers. AddCell and EndRow fill a run that only the caller touches; HandOver queues it
 * and takes an emptied one, blocking while the writer holds them all. Write drains the queue in
 * order and returns each run. One mutex and one condition variable guard both queues, the closing
 * flag and the error.
 */
#include "client/export/CExcelRowFeed.h"

#include <utility>

namespace {

// Rows in one run, and runs in flight: the reader fills one while the
// writer writes another.
constexpr int kRunRows = 256;
constexpr int kRuns = 3;

} // namespace

CExcelRowFeed::CExcelRowFeed(lxw_worksheet* sheet, int columns) : m_sheet(sheet), m_columns(columns)
{
    for (int i = 0; i < kRuns; ++i)
        m_empty.push_back(std::make_unique<Run>());
    m_filling = std::move(m_empty.back());
    m_empty.pop_back();
    m_writer = std::thread([this] { Write(); });
}

CExcelRowFeed::~CExcelRowFeed()
{
    Finish();
}

void CExcelRowFeed::AddCell(std::string_view utf8)
{
    Run& run = *m_filling;
    // An offset, not a pointer, because texts may reallocate as it grows.
    run.starts.push_back(run.texts.size());
    run.texts.append(utf8);
    run.texts.push_back('\0');
}

bool CExcelRowFeed::EndRow()
{
    ++m_filling->rows;
    ++m_nextRow;
    if (m_filling->rows >= kRunRows)
        HandOver();
    std::lock_guard<std::mutex> hold(m_lock);
    return m_error == LXW_NO_ERROR;
}

void CExcelRowFeed::HandOver()
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_filling->rows > 0) {
        m_full.push_back(std::move(m_filling));
        m_changed.notify_all();
    }
    if (!m_filling) {
        m_changed.wait(hold, [this] { return !m_empty.empty(); });
        m_filling = std::move(m_empty.back());
        m_empty.pop_back();
    }
    // m_nextRow already counts the rows handed over: after the first 256 (0 to 255), the next run
    // starts at 256.
    m_filling->firstRow = m_nextRow;
    m_filling->rows = 0;
    m_filling->texts.clear();
    m_filling->starts.clear();
}

lxw_error CExcelRowFeed::Finish()
{
    if (!m_finished) {
        m_finished = true;
        HandOver();
        {
            // Set under the lock so the writer cannot miss it between testing its condition and
            // going to sleep.
            std::lock_guard<std::mutex> hold(m_lock);
            m_closed = true;
        }
        m_changed.notify_all();
        m_writer.join();
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return m_error;
}

void CExcelRowFeed::Write()
{
    lxw_error error = LXW_NO_ERROR;
    for (;;) {
        std::unique_ptr<Run> run;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [this] { return !m_full.empty() || m_closed; });
            // Closing alone does not end the loop: queued runs are written first.
            if (m_full.empty())
                return;
            run = std::move(m_full.front());
            m_full.pop_front();
        }
        // After a failure the runs still come back, unwritten, so the
        // reader never waits for one.
        size_t cell = 0;
        // Cells are found by count alone, so each row needs exactly m_columns AddCell calls before
        // its EndRow.
        for (int row = 0; row < run->rows && error == LXW_NO_ERROR; ++row)
            for (int column = 0; column < m_columns && error == LXW_NO_ERROR; ++column, ++cell)
                error = worksheet_write_string(m_sheet, lxw_row_t(run->firstRow + row), lxw_col_t(column),
                                               run->texts.data() + run->starts[cell], nullptr);
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_error == LXW_NO_ERROR)
            m_error = error;
        m_empty.push_back(std::move(run));
        m_changed.notify_all();
    }
}
