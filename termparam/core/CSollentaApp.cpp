#include "termparam/core/CSollentaApp.h"

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "platform/verbane/Verbane.h"

namespace {

constexpr size_t kMaxNameChars = 259;
constexpr size_t kMaxPathBytes = 260;
// The text buffer the pages hand to the language interface.
constexpr int kTextBufferBytes = 260 * 4;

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

CSollentaApp& theSollentaApp()
{
    static CSollentaApp app;
    return app;
}

ILanguage* CSollentaApp::Language()
{
    if (!m_started) {
        m_started = true;
        Language_API_Initialize(0);
        Language_API_CreateInterface(&m_language, 1);
    }
    return m_language;
}

int CSollentaApp::SetLanguage(const char* legacyName)
{
    if (!legacyName || !Language())
        return 0;
    const std::string name = CutToChars(AnsiToUtf8(legacyName), kMaxNameChars);
    // The library's own folder, not the host program's: the pages' ids
    // collide with the client's, so they keep a language folder of their own.
    std::string folder = GetModuleFolderOf(reinterpret_cast<const void*>(&theSollentaApp)) + "808Config/Language/" +
                         CleanPathComponent(name) + "/";
    if (folder.size() > kMaxPathBytes) {
        Language()->LoadLanguage("");
        return 0;
    }
    return Language()->LoadLanguage(folder.c_str()) == 0 ? 1 : 0;
}

std::string CSollentaApp::Text(int id)
{
    ILanguage* language = Language();
    if (!language)
        return {};
    char buffer[kTextBufferBytes] = {};
    int size = kTextBufferBytes;
    language->GetText(id, buffer, &size);
    return std::string(buffer);
}
