// libFuzzer target over the parameter block decoder and the container
// that shows a block. The first byte picks the path: even bytes decode the
// rest and check the codec's promises; odd bytes show the rest in the
// page container, apply the pages and save the block.
#include "termparam/core/ParamBlock.h"
#include "termparam/include/Sollenta.h"

#include <QApplication>
#include <QGroupBox>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void CheckCodec(const uint8_t* data, int size)
{
    ParamStore store;
    DecodeParamBlock(data, size, &store);
    for (const auto& [name, group] : store.Groups()) {
        for (const auto& [id, text] : group->Values()) {
            const ParamDef* def = FindParamDef(id);
            if (!def || name != def->group)
                abort();
        }
    }
    // An encoded store decodes to a store that encodes to the same bytes.
    std::vector<uint8_t> first(1 + 80 * 260);
    int length = 0;
    if (EncodeParamBlock(&store, first.data(), int(first.size()), &length) != 0)
        return;
    ParamStore again;
    if (DecodeParamBlock(first.data(), length, &again) != 0)
        abort();
    std::vector<uint8_t> second(first.size());
    int secondLength = 0;
    if (EncodeParamBlock(&again, second.data(), int(second.size()), &secondLength) != 0 || secondLength != length ||
        !std::equal(first.begin(), first.begin() + length, second.begin()))
        abort();
}

void ShowInContainer(const uint8_t* data, int size)
{
    static QApplication* app = [] {
        if (QCoreApplication::instance())
            return static_cast<QApplication*>(nullptr);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_sollenta";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    static const int language = JT808CFG_SetLanguage("english");
    (void)language;
    (void)app;
    static QGroupBox* host = new QGroupBox;
    if (!JT808CFG_DisplayConfig(host, data, size))
        return;
    if (JT808CFG_ActivePage()) {
        char buffer[1000];
        int written = 0;
        JT808CFG_SaveConfig(buffer, sizeof buffer, &written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    if (data[0] % 2 == 0)
        CheckCodec(data + 1, int(size - 1));
    else
        ShowInContainer(data + 1, int(size - 1));
    return 0;
}
