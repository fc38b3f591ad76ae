// libFuzzer target over the recorder configuration format. Beside crashes it
// checks what the pages and the simulator rely on: whatever parses is
// accepted key by key by the setter, written and parsed again it is the same
// configuration, a merge into an empty one and the changes against itself
// lose and invent nothing; a refusal names its line.
#include "platform/kestral/MdvrConfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CMdvrConfig config;
    std::string error;
    if (!config.Parse(text, &error)) {
        if (error.compare(0, 5, "line ") != 0 || !config.Sections().empty())
            abort();
        return 0;
    }
    const std::string written = config.Serialize();
    CMdvrConfig again;
    if (!again.Parse(written, &error) || again.Serialize() != written)
        abort();
    // A merge carries keys (an empty section has nothing to carry).
    CMdvrConfig merged;
    merged.Merge(config);
    if (!merged.ChangesTo(config).Empty() || !config.ChangesTo(merged).Empty())
        abort();
    for (const MdvrSection& section : config.Sections())
        for (const auto& [key, value] : section.keys) {
            const std::string* found = again.Find(section.name, key);
            if (!found || *found != value)
                abort();
            CMdvrConfig one;
            if (!one.Set(section.name, key, value))
                abort();
        }
    if (!config.ChangesTo(again).Empty())
        abort();
    return 0;
}
