// The JT808CFG_ functions: the library's language texts and its message
// pre-translation.
#include "Sollenta.h"

#include "AppFolders.h"
#include "CodePage.h"
#include "Verbane.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxNameChars = 259;
constexpr size_t kMaxPathBytes = 260;

// The library's language interface, created on first use and kept for the
// process's lifetime (user-interface thread only).
ILanguage* Texts()
{
    static ILanguage* texts = [] {
        ILanguage* created = nullptr;
        Language_API_Initialize(0);
        Language_API_CreateInterface(&created, 1);
        return created;
    }();
    return texts;
}

std::string CutToChars(const std::string& utf8, size_t chars)
{
    size_t pos = 0;
    for (size_t n = 0; pos < utf8.size() && n < chars; ++n) {
        ++pos;
        while (pos < utf8.size() && (static_cast<unsigned char>(utf8[pos]) & 0xC0) == 0x80)
            ++pos;
    }
    return utf8.substr(0, pos);
}

} // namespace

int JT808CFG_SetLanguage(const char* languageName)
{
    if (!languageName || !Texts())
        return 0;
    const std::string name = CutToChars(AnsiToUtf8(languageName), kMaxNameChars);
    std::string folder = GetModuleFolderOf(reinterpret_cast<const void*>(&JT808CFG_SetLanguage)) +
                         "808Config/Language/" + CleanPathComponent(name) + "/";
    if (folder.size() > kMaxPathBytes)
        folder.clear();
    if (folder.empty()) {
        Texts()->LoadLanguage("");
        return 0;
    }
    return Texts()->LoadLanguage(folder.c_str()) == 0 ? 1 : 0;
}

int JT808CFG_DllPreTranslateMessage(const MSG* message)
{
    if (!message)
        return 0;
    if (message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST && message->wParam != VK_TAB)
        return 0;
    // No page container is shown: nothing of the library takes the message.
    return 0;
}
