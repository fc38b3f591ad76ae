/*
 * Keeps one process-wide language and its texts behind g_lock. MDVR_SetLanguage converts the name,
 * creates the text interface once and loads the folder beside this library. KestralText looks ids
 * up there and gives the caller's fallback when loading or lookup fails. The name is kept even if
 * its texts do not load.
 */
#include "platform/kestral/Kestral.h"

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "platform/verbane/Verbane.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

struct KestralState {
    std::string language;
    bool textsLoaded = false;
    ILanguage* texts = nullptr;
};

std::mutex g_lock;
KestralState g_state; // guarded by g_lock

} // namespace

void MDVR_SetLanguage(const char* name)
{
    if (!name)
        return;
    const std::string utf8 = AnsiToUtf8(std::string(name, strnlen(name, 259)));
    std::lock_guard<std::mutex> guard(g_lock);
    g_state.language = utf8;
    // Cleared before anything can fail, so that an early return or a failed load leaves
    // KestralText on its fallbacks instead of the previous language's texts.
    g_state.textsLoaded = false;
    if (!g_state.texts && Language_API_CreateInterface(&g_state.texts, 1) != 0)
        return;
    const std::string folder = GetModuleFolderOf(reinterpret_cast<const void*>(&MDVR_SetLanguage)) +
                               "MdvrConfig/Language/" + CleanPathComponent(utf8) + "/";
    g_state.textsLoaded = g_state.texts->LoadLanguage(folder.c_str()) == 0;
}

int MDVR_DllPreTranslateMessage(const MSG*)
{
    return 0;
}

std::string KestralLanguage()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_state.language;
}

std::string KestralText(int id, const char* fallback)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_state.texts && g_state.textsLoaded) {
        char text[1024];
        int size = sizeof(text);
        if (g_state.texts->GetText(id, text, &size) == 0 && size > 0)
            return text;
    }
    return fallback ? fallback : "";
}

bool KestralTextsLoaded()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_state.textsLoaded;
}
