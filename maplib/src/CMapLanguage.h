// The map library's own texts (the toolbar captions of the MapX view),
// read on demand from a language file the host names: section [STRING],
// keys the decimal text ids. One per process; every call under its lock.
#pragma once

#include <map>
#include <mutex>
#include <string>

class CMapLanguage {
public:
    static CMapLanguage* Instance();
    static void Release();

    // 1 when the file was taken (the cache emptied), 0 when it is the
    // current file or cannot be opened (the previous file stays).
    int Load(const std::string& path);
    // The text of an id, read from the file on first use; empty when none
    // (an empty text is looked up again next time).
    std::string GetText(int id);
    std::string CurrentPath();

private:
    std::recursive_mutex m_lock;
    std::string m_path;
    std::map<int, std::string> m_cache;
};

// The host program's folder, with its trailing "/".
std::string GetHostFolder();
