// libFuzzer target over the XML document wrapper (the local account list's
// file). Beside crashes it checks: a document that loads saves to bytes
// that load again, with nothing to repair, and save the same (so a saved
// file is never lost and never holds a stray byte), every
// element's text cut to a limit is a prefix of at most that many
// characters, and the character cut on the raw bytes holds the same.
#include "client/core/CXml.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

size_t Characters(const std::string& text)
{
    // Everything up to the whole text: the smallest max that keeps it whole.
    size_t low = 0, high = text.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (Utf8CutChars(text, mid) == text)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void CheckCut(const std::string& text, size_t max)
{
    const std::string cut = Utf8CutChars(text, max);
    if (text.compare(0, cut.size(), cut) != 0 || Characters(cut) > max)
        abort();
    // A cut of a cut changes nothing; a longer limit never cuts shorter.
    if (Utf8CutChars(cut, max) != cut || Utf8CutChars(text, max + 1).size() < cut.size())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckCut(bytes, size > 0 ? data[0] % 16 : 0);
    XmlExtern xml;
    if (!xml.LoadBytes(bytes)) {
        if (xml.LoadError().empty())
            abort();
        return 0;
    }
    for (XmlNode node : xml.SelectNodes("//*")) {
        std::string text;
        if (CXml::GetValue(node.parent(), node.name(), &text, 8) != 1)
            abort();
        CheckCut(text, 7);
        CXml::GetValueInt(node.parent(), node.name(), 0);
    }
    const std::string saved = xml.SavedBytes();
    XmlExtern again;
    if (!again.LoadBytes(saved))
        abort();
    // What a load holds is valid UTF-8, whatever the file held: nothing
    // of a saved document is repaired.
    if (again.RepairedTexts() != 0)
        abort();
    if (again.SavedBytes() != saved)
        abort();
    return 0;
}
