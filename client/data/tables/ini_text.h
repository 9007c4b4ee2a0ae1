#pragma once
// Section-and-key text tables of the original data (PRU.ini, WorldMap.cfg,
// Dungeon_MiniMap.cfg). Names, keys and values are byte texts compared exactly; anything the
// reader does not understand is skipped, so it never throws for bad content.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace native
{

class IniSections
{
  public:
    using Keys = std::map<std::string, std::string, std::less<>>;

    // The value read as atol reads it; 0 when the section or the key is missing.
    std::int32_t intValue(std::string_view section, std::string_view key) const;
    // The largest n among keys "prefix" + digits (1 to 10 digits, no leading "0", below 2^31);
    // 0 when there is none.
    std::int32_t highestIndexedKey(std::string_view section, std::string_view prefix) const;

    const Keys* find(std::string_view section) const;

    std::map<std::string, Keys, std::less<>> sections;
};

// True when the first byte that is not space, tab, carriage return or line feed is "{": the
// file then holds a cooked JSON document instead of the original text.
bool LooksLikeJsonObject(std::span<const std::uint8_t> bytes);

IniSections ParseIniText(std::string_view text);

// prefix followed by the decimal digits of n, no padding.
std::string IndexedKey(std::string_view prefix, std::int32_t n);

} // namespace native
