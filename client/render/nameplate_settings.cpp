/*
 * Checks the two stored numbers independently, so a bad style does not discard a good scale.
 */
#include "client/render/nameplate_settings.h"

#include <algorithm>
#include <array>

namespace native
{

NameplateSettings NormalizeNameplateSettings(std::int32_t storedStyle, std::int32_t storedScale)
{
    static constexpr std::array<std::uint32_t, 6> kScales = {80, 90, 100, 110, 125, 150};
    NameplateSettings s;
    // A negative number wraps high, -1 to 4294967295, so the upper bound alone rejects it.
    const auto style = static_cast<std::uint32_t>(storedStyle);
    s.style = style <= 2 ? static_cast<std::uint8_t>(style) : 1;
    const auto scale = static_cast<std::uint32_t>(storedScale);
    // No rounding to the nearest entry: 120 gives 100, not 125.
    s.scale = std::find(kScales.begin(), kScales.end(), scale) != kScales.end() ? scale : 100;
    return s;
}

} // namespace native
