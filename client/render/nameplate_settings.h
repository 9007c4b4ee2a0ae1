#pragma once

#include <cstdint>

namespace native
{

struct NameplateSettings
{
    std::uint8_t style = 1;
    std::uint32_t scale = 100;
};

// Turns the stored numbers into a pair the nameplate renderer has: a style of 0..2 (else 1)
// and a scale of 80, 90, 100, 110, 125 or 150 percent (else 100).
NameplateSettings NormalizeNameplateSettings(std::int32_t storedStyle, std::int32_t storedScale);

} // namespace native
