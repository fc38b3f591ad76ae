/*
 * Binds one debug-log file to a level function and can route the module's debugger output into it.
 * Start builds a CBlock, gives the file a plain pointer to it for the level callback, and stores
 * it in m_block only once the file has started. The capture sink holds its own share of the block,
 * so the file closes when the last holder lets go.
 */
#include "platform/nuvelo/CDebugLog.h"

#include "base/DebugOutput.h"

#include <string_view>

// The file and the level function; a captured print holds it while it writes.
struct CDebugLog::CBlock {
    IDebugFile* file = nullptr;
    LevelFn level;

    ~CBlock()
    {
        if (file) {
            file->Stop();
            file->Release();
        }
        DebugFile_API_Uninitialize();
    }

    static int Level(int, void* user) { return static_cast<CBlock*>(user)->level(); }
};

bool CDebugLog::Start(const Settings& settings, LevelFn level)
{
    if (m_block || settings.folder.empty() || settings.prefix.empty() || !level)
        return false;
    if (DebugFile_API_Initialize(0) != 0)
        return false;
    // From here the block's destructor balances the initialization, so each early return below
    // also undoes the set-up.
    auto block = std::make_shared<CBlock>();
    block->level = std::move(level);
    if (DebugFile_API_CreateInterface(&block->file, 0) != 0 || !block->file)
        return false;
    block->file->Configure(settings.folder.c_str(), settings.prefix.c_str(), settings.maxFileBytes,
                           settings.daysToKeep);
    block->file->SetLevelCallback(&CBlock::Level, block.get());
    if (block->file->Start() != 0)
        return false;
    m_block = std::move(block);
    return true;
}

void CDebugLog::Stop()
{
    // The sink goes first: it shares the block and would otherwise keep the file open after the
    // reset.
    if (m_capturing) {
        SetDebugOutputSink(nullptr);
        m_capturing = false;
    }
    m_block.reset();
}

int CDebugLog::Print(int level, const char* text)
{
    return m_block && text ? m_block->file->Print(level, text) : 1;
}

void CDebugLog::CaptureDebugOutput(int level)
{
    if (!m_block)
        return;
    // Debug prints arrive in pieces (the text, then "\n"); each thread
    // gathers its own pieces into whole lines.
    SetDebugOutputSink([block = m_block, level](std::string_view text) {
        // Text after the last "\n" waits here for the thread's next print: "a\nb" writes "a" and
        // keeps "b".
        thread_local std::string pending;
        pending.append(text);
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            block->file->Print(level, pending.substr(start, end - start).c_str());
        pending.erase(0, start);
    });
    m_capturing = true;
}
