#include "recording/CRecFileCloser.h"

#include "base/AtomicFile.h"
#include "platform/stordel/Stordel.h"
#include "recording/IRecChanHost.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

CRecFileCloser::~CRecFileCloser()
{
    Stop();
}

bool CRecFileCloser::Start()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_running)
            return false;
        m_running = true;
        m_stopping = false;
    }
    for (int i = 0; i < kThreads; ++i) {
        auto thread = std::make_unique<CBaseThread>();
        if (thread->StartThread([this] { return WorkerLoop(); }))
            m_threads.push_back(std::move(thread));
    }
    if (!m_threads.empty())
        return true;
    std::lock_guard<std::mutex> guard(m_lock);
    m_running = false;
    return false;
}

void CRecFileCloser::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_running)
            return;
        // Files handed in from now on are finished by their callers; the
        // threads finish the queue before they end.
        m_running = false;
        m_stopping = true;
        m_changed.notify_all();
    }
    for (auto& thread : m_threads)
        thread->StopThread(INFINITE);
    m_threads.clear();
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopping = false;
}

void CRecFileCloser::Finish(ClosedRecFile closed)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_running) {
            m_queue.push_back(std::move(closed));
            m_changed.notify_one();
            return;
        }
    }
    FinishNow(closed);
}

size_t CRecFileCloser::Pending()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size() + m_busy;
}

uint32_t CRecFileCloser::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        if (m_queue.empty())
            return 0; // stopping, and every file is finished
        ClosedRecFile closed = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_busy;
        lock.unlock();
        FinishNow(closed);
        lock.lock();
        --m_busy;
    }
}

// The record-file close writes the index and syncs the file; only then is
// it renamed, so its final name always holds the whole file. A close that
// failed (a write or the sync) leaves the file under the name it was
// written under: what it holds is read by scanning, its times from inside.
// The name is changed in one step and only when no file of the new name
// exists; on any failure the file keeps the name it was written under.
void CRecFileCloser::FinishNow(ClosedRecFile& closed)
{
    const bool whole = DXL_CloseRecFile(closed.file) == 0;
    closed.file = nullptr;
    STO_SetDiskInUse(closed.root, 0);
    const std::string* path = &closed.path;
    if (whole && !closed.finalPath.empty() && closed.finalPath != closed.path &&
        RenameNoReplace(closed.path.c_str(), closed.finalPath.c_str()))
        path = &closed.finalPath;
    struct stat st {};
    const int size = stat(path->c_str(), &st) == 0 ? static_cast<int>(static_cast<uint32_t>(st.st_size)) : 0;
    m_host.ReportFileInfo(closed.deviceName.c_str(), path->c_str(), closed.channel, closed.recordType, closed.start,
                          closed.end, size);
}
