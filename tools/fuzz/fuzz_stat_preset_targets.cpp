// Fuzz target for AutoStat_Mode.cfg, the stat window's presets: the section-and-key text and the
// cooked "quillmere.autostat" document.
#include "tools/fuzz/fuzz_targets.h"

#include "client/features/character/stat_presets.h"
#include "tools/fixtures/demo_tables.h"

#include <string_view>

namespace fuzz
{

void FuzzStatPresets(std::span<const std::uint8_t> input)
{
    (void)native::ParseStatPresets(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
}

std::vector<Bytes> StatPresetSeeds()
{
    const std::string text = fixtures::DemoStatPresets();
    std::string cooked = "{\"format\":\"quillmere.autostat\",\"version\":1,\"presets\":[";
    for (int i = 0; i < 24; ++i)
        cooked += std::string(i ? "," : "") + "[3,1,0,0,0,1]";
    cooked += "]}";
    return {Bytes(text.begin(), text.end()), Bytes(cooked.begin(), cooked.end())};
}

} // namespace fuzz
