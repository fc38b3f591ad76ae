/*
 * Keeps the list of recording folders with the space to leave free, and answers from it which
 * folder can take a new file. One state block behind one lock serves every call; it is filled from
 * an ini file or from plain arguments. Free space is not cached: each question about it probes the
 * file system anew. Choosing a root and the full check share the same limit, so they agree on what
 * is usable. Open-file counts are kept beside the roots but do not influence the choice.
 */
#include "platform/stordel/Stordel.h"

#include "base/CPrivateProfile.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

constexpr char kSection[] = "DISKCONFIG";

struct State {
    std::vector<std::string> roots; // each ending in "/"
    int reserveMb = STO_DEFAULT_RESERVE_MB;
    std::string recordRoot = "/ZUQ_MEDIA/RECORD/";
    std::string ini; // "" without a settings file
    std::map<int, int> inUse;
    STO_SpaceProbe probe = nullptr;
    bool chinese = false;
    size_t maxRootBytes = 0; // 0: no limit of the user's
};

// Not recursive: FreeMb and Usable run with it held, so neither they nor an installed probe may
// call an STO_ function, which would lock it again.
std::mutex g_lock;
State g_state; // guarded by g_lock

// The folder test is needed because statvfs also answers for a plain file. f_bavail counts the
// blocks open to ordinary users, so space kept back for the superuser is not counted as free.
int StatvfsProbe(const char* folder, uint64_t* freeBytes)
{
    struct stat st {};
    struct statvfs vfs {};
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || statvfs(folder, &vfs) != 0)
        return -1;
    *freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return 0;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Empty parts are dropped. "/a|/b/" gives "/a/" from 0 to the bar at 2, then "/b/" from 3 to the
// end at 6; start becomes 7 and the loop ends. An empty text gives no roots.
std::vector<std::string> SplitRoots(const std::string& text)
{
    std::vector<std::string> roots;
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            bar = text.size();
        std::string part = text.substr(start, bar - start);
        if (!part.empty())
            roots.push_back(WithSlash(part));
        start = bar + 1;
    }
    return roots;
}

// -1 gone; else the free MiB. Called under g_lock.
int64_t FreeMb(int root)
{
    if (root < 0 || root >= static_cast<int>(g_state.roots.size()))
        return -1;
    uint64_t freeBytes = 0;
    STO_SpaceProbe probe = g_state.probe ? g_state.probe : StatvfsProbe;
    if (probe(g_state.roots[root].c_str(), &freeBytes) != 0)
        return -1;
    return static_cast<int64_t>(freeBytes >> 20);
}

// The limit is inclusive and compares whole mebibytes: with a reserve of 512, 536870912 free bytes
// shift down to 512 and pass, while one byte less gives 511 and counts as full.
bool Usable(int root)
{
    const int64_t mb = FreeMb(root);
    return mb >= 0 && mb >= g_state.reserveMb;
}

} // namespace

int STO_SetRootPath(const char* recordRoot)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (recordRoot)
        g_state.recordRoot = recordRoot;
    return 0;
}

int STO_Initialize(const char* settingsFolder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Joined without a separator, so the folder must bring its closing slash. An empty name later
    // tells STO_SetRoots to write nothing.
    g_state.ini = settingsFolder ? std::string(settingsFolder) + "Stordel.ini" : std::string();
    g_state.roots.clear();
    g_state.reserveMb = STO_DEFAULT_RESERVE_MB;
    if (!g_state.ini.empty()) {
        char text[4096] = {};
        GetPrivateProfileStringA(kSection, "ROOTS", "", text, sizeof text, g_state.ini.c_str());
        g_state.roots = SplitRoots(text);
        const int reserve =
            static_cast<int>(GetPrivateProfileIntA(kSection, "RESERVEMB", STO_DEFAULT_RESERVE_MB, g_state.ini.c_str()));
        // Zero is a valid reserve here; only a negative one falls back to the default.
        g_state.reserveMb = reserve >= 0 ? reserve : STO_DEFAULT_RESERVE_MB;
    }
    if (g_state.roots.empty())
        g_state.roots.push_back(WithSlash(HomeFolder()));
    return 0;
}

int STO_InitializeEx(int a, int, int, int, int, const char* rootFolder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_state.ini.clear();
    g_state.reserveMb = a > 0 ? a : STO_DEFAULT_RESERVE_MB;
    g_state.roots = {WithSlash(rootFolder && *rootFolder ? rootFolder : HomeFolder())};
    return 0;
}

int STO_UnInitialize()
{
    // Only the open-file counts are dropped; roots, reserve and language stay as they were.
    std::lock_guard<std::mutex> guard(g_lock);
    g_state.inUse.clear();
    return 0;
}

int STO_SetLanguage(const char* languageName)
{
    if (!languageName)
        return 1;
    std::lock_guard<std::mutex> guard(g_lock);
    g_state.chinese = std::string(languageName).rfind("chinese", 0) == 0;
    return 0;
}

bool STO_IsChinese()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_state.chinese;
}

int STO_ChooseDisk(int mode, int current, int* chosen)
{
    std::lock_guard<std::mutex> guard(g_lock);
    int best = -1;
    int64_t bestMb = -1;
    // With 600 and 900 MiB free and a reserve of 512, mode 1 keeps root 0 if it is current, while
    // another mode takes root 1. On equal space the lower index wins, since only a larger value
    // replaces the best.
    const bool keep = mode == 1 && Usable(current);
    if (keep)
        best = current;
    for (int i = 0; !keep && i < static_cast<int>(g_state.roots.size()); ++i) {
        const int64_t mb = FreeMb(i);
        if (mb >= 0 && mb >= g_state.reserveMb && mb > bestMb) {
            best = i;
            bestMb = mb;
        }
    }
    if (chosen)
        *chosen = best;
    return best < 0 ? 1 : 0;
}

int STO_IsDiskFull(int root)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return Usable(root) ? 0 : 1;
}

int STO_IsDiskPresent(int root)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return FreeMb(root) >= 0 ? 1 : 0;
}

int STO_SetDiskInUse(int root, int inUse)
{
    std::lock_guard<std::mutex> guard(g_lock);
    int& count = g_state.inUse[root];
    // A close without a matching open leaves the count at 0 instead of going negative.
    count = inUse ? count + 1 : (count > 0 ? count - 1 : 0);
    return 0;
}

int STO_GetDiskInUse(int root)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_state.inUse.find(root);
    return it == g_state.inUse.end() ? 0 : it->second;
}

std::string STO_GetRootFolder(int root)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (root < 0 || root >= static_cast<int>(g_state.roots.size()))
        return {};
    return g_state.roots[root];
}

std::vector<std::string> STO_GetRoots()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_state.roots;
}

int STO_GetReserveMb()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_state.reserveMb;
}

int STO_SetRoots(const std::vector<std::string>& roots, int reserveMb)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_state.roots.clear();
    std::string text;
    for (const std::string& root : roots) {
        // A bar inside a name would split it into two roots when the file is read back, so such a
        // root is skipped, as is an empty one.
        if (root.empty() || root.find('|') != std::string::npos)
            continue;
        g_state.roots.push_back(WithSlash(root));
        text += (text.empty() ? "" : "|") + g_state.roots.back();
    }
    g_state.reserveMb = reserveMb >= 0 ? reserveMb : STO_DEFAULT_RESERVE_MB;
    if (g_state.ini.empty())
        return 0;
    const std::string reserve = std::to_string(g_state.reserveMb);
    const bool ok = WritePrivateProfileStringA(kSection, "ROOTS", text.c_str(), g_state.ini.c_str()) &&
                    WritePrivateProfileStringA(kSection, "RESERVEMB", reserve.c_str(), g_state.ini.c_str());
    return ok ? 0 : 1;
}

void STO_SetSpaceProbe(STO_SpaceProbe probe)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_state.probe = probe;
}

void STO_SetMaxRootBytes(size_t bytes)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_state.maxRootBytes = bytes;
}

size_t STO_GetMaxRootBytes()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_state.maxRootBytes;
}
