#pragma once
// Finding and loading cooked tables in the game data, and the conversions every cooked reader
// shares for its text fields.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// The whole bytes of one cooked table, or nothing when the game data holds no such file.
using CookedTable = std::optional<std::vector<std::uint8_t>>;

// What cooked table loading needs of the game data: the two calls of the game-data handle
// (GameData fits as it is), with asset names as relative UTF-16 paths with backslashes.
// exists never throws; read returns the whole asset or throws the back-end's error.
template <typename Data>
concept CookedTableReader = requires(const Data& data, std::u16string_view name)
{
    {
        data.exists(name)
        } -> std::convertible_to<bool>;
    {
        data.read(name)
        } -> std::convertible_to<std::vector<std::uint8_t>>;
};

// The asset name of a cooked table: "tables\<key>.ntbl". Keys are four ASCII letters.
std::u16string CookedTableName(std::string_view key);

// The asset name of the cooked message table: "strings\sysmsg.nloc".
std::u16string CookedMessageFileName();

// Loads "tables\<key>.ntbl"; nothing when it does not exist. Errors of read pass unchanged.
template <CookedTableReader Data> CookedTable LoadCookedTable(const Data& gameData, const char* key)
{
    const std::u16string name = CookedTableName(key);
    if (!gameData.exists(name))
    {
        return std::nullopt;
    }
    return CookedTable(gameData.read(name));
}

// Loads "strings\sysmsg.nloc", the cooked message table; nothing when it does not exist.
template <CookedTableReader Data> CookedTable LoadCookedMessageFile(const Data& gameData)
{
    const std::u16string name = CookedMessageFileName();
    if (!gameData.exists(name))
    {
        return std::nullopt;
    }
    return CookedTable(gameData.read(name));
}

// Strict UTF-8 to UTF-16; invalid UTF-8 raises "NTBL invalid UTF-8 text".
std::u16string CookedTextToWide(std::string_view utf8);

} // namespace native
