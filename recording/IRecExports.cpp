// The IREC_ functions: the library's state (host folder, settings file,
// language texts) and the calls into the record manager.
#include "base/AppFolders.h"
#include "base/CPrivateProfile.h"
#include "common/CommonHelpers.h"
#include "platform/stordel/Stordel.h"
#include "platform/verbane/Verbane.h"
#include "recording/CRecChan.h"
#include "recording/CRecMgr.h"
#include "recording/CRecSearch.h"
#include "recording/IRecTexts.h"
#include "recording/include/Ostrana.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace {

constexpr char kSection[] = "RECCONFIG";
constexpr char kSplitKey[] = "SPLITTIME";
// 60 is used when the key is missing, 30 when the value found breaks the rule in ReadSplitMinutes.
constexpr int kDefaultSplitMinutes = 60;
constexpr int kFallbackSplitMinutes = 30;

// IREC_UnInitialize clears both strings but keeps texts, so a loaded language outlasts a restart
// of the manager.
struct LibraryState {
    std::string hostFolder;  // as normalised, "" until given
    std::string settingsIni; // "" until IREC_Initialize
    ILanguage* texts = nullptr;
};

// Recursive, so a thread that holds it may call another function here that takes it.
std::recursive_mutex g_lock;
LibraryState g_state; // guarded by g_lock

// "\ZUQClient\alice_server1" -> "ZUQClient/alice_server1/"; empty, "." and
// ".." parts are dropped so the folder stays inside the data folder.
std::string NormaliseHostFolder(const std::string& text)
{
    std::string folder;
    std::string part;
    std::string unified = text;
    for (char& c : unified)
        if (c == '\\')
            c = '/';
    size_t start = 0;
    // With "<=" the last part is taken without a slash after it: in "a/b" the second turn reads
    // "b" and sets start to 4, past the size of 3.
    while (start <= unified.size()) {
        size_t slash = unified.find('/', start);
        if (slash == std::string::npos)
            slash = unified.size();
        part = unified.substr(start, slash - start);
        if (!part.empty() && part != "." && part != "..")
            folder += CleanPathComponent(part) + "/";
        start = slash + 1;
    }
    return folder;
}

// The parts are joined without a separator, so hostFolder must be empty or end in "/", as
// NormaliseHostFolder leaves it.
std::string SettingsFolder(const std::string& hostFolder)
{
    if (hostFolder == "ZUQWebOcx/")
        return GetAppDataFolder() + "ZUQWebOcx/IRecCtrl/";
    return GetAppDataFolder() + hostFolder + "IRecCtrl/";
}

// The value must be a multiple of 15 and at most 60: 45 stays, 50 and 75 become 30, and the
// default of 60 passes.
int ReadSplitMinutes(const std::string& ini)
{
    const int value = static_cast<int>(GetPrivateProfileIntA(kSection, kSplitKey, kDefaultSplitMinutes, ini.c_str()));
    // 0 and negative multiples of 15 pass the rule unchanged.
    if (value % 15 != 0 || value > 60)
        return kFallbackSplitMinutes;
    return value;
}

} // namespace

std::string IRecGetText(int id)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // No text exists before IREC_SetLanguage has made the language object; callers then get an
    // empty string.
    if (!g_state.texts)
        return {};
    char text[1024] = {};
    // Goes in as the room in the buffer.
    int size = sizeof text;
    g_state.texts->GetText(id, text, &size);
    return text;
}

void IRecWriteSplitTime(int minutes)
{
    // The result is dropped, so a caller of this form does not learn that the write failed.
    IREC_WriteFileSplitTime(minutes);
}

int IREC_Initialize(void* mediaContext, const char* hostFolder)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    CRecMgr* manager = CRecMgr::GetInstance();
    if (manager->IsStarted())
        return 1;
    // A null folder keeps the one given before; after IREC_UnInitialize that is the empty one.
    if (hostFolder)
        g_state.hostFolder = NormaliseHostFolder(hostFolder);
    const std::string folder = SettingsFolder(g_state.hostFolder);
    CreatePathFolders(folder.c_str());
    g_state.settingsIni = folder + "IRecCtrl.ini";
    // Set before Start, so the channels of this session find the value from the settings file.
    manager->SetSplitTime(ReadSplitMinutes(g_state.settingsIni));
    return manager->Start(mediaContext, folder) ? 0 : 1;
}

int IREC_UnInitialize()
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // HasInstance is asked first because GetInstance would make a manager just to answer. The
    // release below also removes a manager that a setter made without a start.
    if (!CRecMgr::HasInstance() || !CRecMgr::GetInstance()->IsStarted()) {
        CRecMgr::ReleaseInstance();
        return 1;
    }
    // Stop comes before the release: it ends the threads and finishes the closed files while the
    // manager still exists.
    CRecMgr::GetInstance()->Stop();
    CRecMgr::ReleaseInstance();
    g_state.hostFolder.clear();
    g_state.settingsIni.clear();
    return 0;
}

int IREC_SetLanguage(const char* languageName)
{
    if (!languageName || !*languageName)
        return 1;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    STO_SetLanguage(languageName);
    // Made once; a later language is loaded into the same object.
    if (!g_state.texts) {
        Language_API_Initialize(0);
        if (Language_API_CreateInterface(&g_state.texts, 1) != 0)
            return 1;
    }
    // The address of a function of this library finds the library's own folder, which need not be
    // that of the host program.
    const std::string folder = GetModuleFolderOf(reinterpret_cast<const void*>(&IREC_SetLanguage)) +
                               "IRecCtrl/Language/" + CleanPathComponent(languageName) + "/";
    return g_state.texts->LoadLanguage(folder.c_str()) == 0 ? 0 : 1;
}

int IREC_GetRecSplitTime(int* minutes)
{
    if (!minutes)
        return 1;
    // GetInstance makes the manager when there is none, so a call before IREC_Initialize answers
    // 30, the manager's initial value.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    *minutes = CRecMgr::GetInstance()->GetSplitTime();
    return 0;
}

// Changes the running value only; the next IREC_Initialize reads the settings file again and
// replaces it.
int IREC_SetRecSplitTime(int minutes)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    CRecMgr::GetInstance()->SetSplitTime(minutes);
    return 0;
}

// Sets the running value and stores it. The number is not checked here: 50 is used at once and
// written, but the next IREC_Initialize reads it back as 30.
int IREC_WriteFileSplitTime(int minutes)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    CRecMgr::GetInstance()->SetSplitTime(minutes);
    // Before IREC_Initialize the path is not known yet and is worked out from the current host
    // folder, which may not exist on the disk either.
    if (g_state.settingsIni.empty())
        g_state.settingsIni = SettingsFolder(g_state.hostFolder) + "IRecCtrl.ini";
    CreatePathFolders(g_state.settingsIni.c_str());
    const std::string text = std::to_string(minutes);
    return WritePrivateProfileStringA(kSection, kSplitKey, text.c_str(), g_state.settingsIni.c_str()) ? 0 : 1;
}

// Starts the manager from the caller's values alone: the settings file is not read and the host
// folder stays as it was.
int IREC_InitializeEx(void* mediaContext, int splitMinutes, int a, int b, int c, int d, int e, const char* rootFolder)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    CRecMgr* manager = CRecMgr::GetInstance();
    if (manager->IsStarted())
        return 1;
    const int values[5] = {a, b, c, d, e};
    return manager->StartEx(mediaContext, splitMinutes, values, rootFolder) ? 0 : 1;
}

int IREC_SetRecFileInfoCB(void* user, RecFileInfoCallback callback)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // The manager holds the callback, so it is lost with the manager in IREC_UnInitialize and must
    // be set again afterwards.
    CRecMgr::GetInstance()->SetFileInfoCB(user, callback);
    return 0;
}

int IREC_OpenRecHandle(const char* deviceName, int deviceId, int channel, int recordType, void** handle)
{
    if (!deviceName || !handle)
        return 1;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Opening the same device name and channel again gives the same handle with a higher open
    // count, so each open needs its own close. On failure the caller's handle becomes null.
    CRecChan* opened = CRecMgr::GetInstance()->OpenChannel(deviceName, deviceId, channel, recordType);
    *handle = opened;
    return opened ? 0 : 1;
}

namespace {

// Runs fn on the channel while the handle is live; 1 for any other handle.
// The handle lock is held shared, so the manager cannot reap the channel
// meanwhile.
template <typename Fn>
int WithChannel(void* handle, Fn fn)
{
    // Asking HasInstance keeps a handle used after IREC_UnInitialize from making a new manager.
    if (!handle || !CRecMgr::HasInstance())
        return 1;
    CRecMgr* manager = CRecMgr::GetInstance();
    // Taken before the handle is looked up, so the channel cannot be reaped between the check and
    // fn. Because it is held during fn, fn must not do anything that needs this lock exclusively.
    std::shared_lock<std::shared_mutex> lock(manager->HandleLock());
    if (!manager->IsLiveHandle(handle))
        return 1;
    return fn(static_cast<CRecChan*>(handle));
}

} // namespace

int IREC_SetRecMsgCB(void* handle, void* user, RecMsgCallback callback)
{
    return WithChannel(handle, [&](CRecChan* channel) {
        channel->SetMsgCB(user, callback);
        return 0;
    });
}

int IREC_CloseRecHandle(void* handle)
{
    return WithChannel(handle, [](CRecChan* channel) {
        // Closed more often than opened: the extra close is refused.
        if (channel->OpenCount() <= 0)
            return 1;
        // The channel is not deleted here: the manager thread reaps it later under the exclusive
        // lock, which it gets only after this call has let go of the shared one.
        channel->Release();
        return 0;
    });
}

int IREC_InputRecData(void* handle, const uint8_t* data, int length, unsigned tag, unsigned timeLow, unsigned timeHigh)
{
    // Only the shared handle lock is held, not g_lock, so data for several channels can go in at
    // the same time.
    return WithChannel(
        handle, [&](CRecChan* channel) { return channel->InputData(data, length, tag, timeLow, timeHigh) ? 0 : 1; });
}

int IREC_ChangeRecType(void* handle, int recordType)
{
    return WithChannel(handle, [&](CRecChan* channel) {
        channel->SetRecType(recordType);
        return 0;
    });
}

int IREC_SetRecStatus(void* handle, int on)
{
    return WithChannel(handle, [&](CRecChan* channel) {
        channel->SetRecStatus(on);
        return 0;
    });
}

int IREC_GetFileName(void* handle, char* path)
{
    if (!path)
        return 1;
    return WithChannel(handle, [&](CRecChan* channel) {
        channel->GetFileName(path);
        return 0;
    });
}

namespace {

// The search handles handed out and not closed. A closed (a second close
// included), foreign or null handle answers 1. A call holds the search for
// its length, so a close from another thread meanwhile deletes it when the
// call ends.
std::mutex g_searchLock;
std::map<void*, std::shared_ptr<CRecSearch>> g_searches;

std::shared_ptr<CRecSearch> FindSearch(void* handle)
{
    // The copy returned keeps the search alive after this lock is dropped, so the callers work on
    // it without blocking other handles.
    std::lock_guard<std::mutex> lock(g_searchLock);
    const auto found = g_searches.find(handle);
    return found == g_searches.end() ? nullptr : found->second;
}

} // namespace

int IREC_OpenSearchHandle(void** handle)
{
    if (!handle)
        return 1;
    auto search = std::make_shared<CRecSearch>();
    std::lock_guard<std::mutex> lock(g_searchLock);
    // The map holds the owning reference; the handle is just the address, used as a key and not
    // dereferenced.
    g_searches.emplace(search.get(), search);
    *handle = search.get();
    return 0;
}

int IREC_CloseSearchHandle(void* handle)
{
    std::shared_ptr<CRecSearch> search;
    {
        std::lock_guard<std::mutex> lock(g_searchLock);
        const auto found = g_searches.find(handle);
        if (found == g_searches.end())
            return 1;
        // Taken out of the map under the lock but destroyed after it: the destructor waits for the
        // search thread, and the other search calls would wait with it.
        search = std::move(found->second);
        g_searches.erase(found);
    }
    search.reset(); // stops a running search first
    return 0;
}

int IREC_SetSearchMsgCB(void* handle, void* user, SearchMsgCallback callback)
{
    const auto search = FindSearch(handle);
    if (!search)
        return 1;
    search->SetMsgCB(user, callback);
    return 0;
}

int IREC_SetSearchDataCB(void* handle, void* user, SearchDataCallback callback)
{
    const auto search = FindSearch(handle);
    if (!search)
        return 1;
    search->SetDataCB(user, callback);
    return 0;
}

int IREC_StartSearch(void* handle, const char* deviceName, int channel, int recordType, int year, int month, int day,
                     int beginSecond, int endSecond)
{
    const auto search = FindSearch(handle);
    if (!search)
        return 1;
    // Refused while the search runs, so a second start leaves the running one and its conditions
    // alone. A channel or record type of -1 matches all; the window is in seconds of the day, so
    // 10:00 to 11:00 is 36000 to 39600.
    if (!search->SetConditions(deviceName, channel, recordType, year, month, day, beginSecond, endSecond))
        return 1;
    return search->Start() ? 0 : 1;
}

int IREC_StopSearch(void* handle)
{
    const auto search = FindSearch(handle);
    if (!search)
        return 1;
    // Answers 1 as well when the search has already ended by itself.
    return search->Stop() ? 0 : 1;
}

#if !defined(ZUQ_OSTRANA_DIALOGS)
// A build without widgets shows no dialog.
int IREC_ManageRec(void*, void** dialog)
{
    // Cleared so that the caller does not take an old pointer for a dialog; the 1 below reports
    // the failure.
    if (dialog)
        *dialog = nullptr;
    return 1;
}

int IREC_ManageRecOCX(void*, void** dialog)
{
    return IREC_ManageRec(nullptr, dialog);
}

int IREC_ShowRecInfo(void*, void** dialog)
{
    return IREC_ManageRec(nullptr, dialog);
}
#endif
