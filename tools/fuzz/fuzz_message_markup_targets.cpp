// Fuzz target for the markup of message-table texts as the NPC windows wrap them: braced tags,
// line breaks, the backslash-n escape and "{fn<n>}" figure markers (the Warrior Reward's grade
// column stands at one).
#include "tools/fuzz/fuzz_targets.h"

#include "client/ui/text_wrap.h"
#include "tools/fixtures/demo_tables.h"

#include <algorithm>
#include <string_view>

namespace fuzz
{

void FuzzMessageMarkup(std::span<const std::uint8_t> input)
{
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const native::TextMeasure measure = [](std::string_view piece) { return static_cast<std::int32_t>(piece.size()) * 6; };
    for (const std::int32_t width : {200, 1})
        (void)native::WrapTextLines(text, measure, native::WrapOptions{width, width == 1});
}

std::vector<Bytes> MessageMarkupSeeds()
{
    // The demo message table's lines that carry markup.
    const std::vector<std::uint8_t> table = fixtures::DemoTableFiles().at(u"sysmsg-uni.txt");
    const std::string_view all(reinterpret_cast<const char*>(table.data()), table.size());
    std::vector<Bytes> seeds;
    for (std::size_t at = 0; at < all.size();)
    {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        const std::string_view line = all.substr(at, end - at);
        if (line.find('{') != std::string_view::npos || line.find("\\n") != std::string_view::npos)
            seeds.emplace_back(line.begin(), line.end());
        at = end + 1;
    }
    return seeds;
}

} // namespace fuzz
