#pragma once
// Shared by the loaders of the original tables: reading a .KData file from the game data,
// and reading an optional one that turns into an empty table, with a session-log line that
// names the file and the reason, when it is missing or damaged.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;

// An ASCII asset name as the game data takes it.
inline std::u16string AssetName(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// The plain table of a .KData file; "file is missing" when the game data has no such file,
// else the read and envelope errors.
std::vector<std::uint8_t> ReadKDataTable(const GameData& gameData, const char* file);

// Logs "original table <file> reads as empty: <why>".
void LogOptionalTableEmpty(const char* file, const char* why);

// parse(plain table) for an optional .KData file; an empty table (logged) when reading,
// unwrapping or parsing throws a std::runtime_error.
template <typename Parse>
auto LoadOptionalKDataTable(const GameData& gameData, const char* file, Parse parse)
    -> decltype(parse(std::vector<std::uint8_t>{}))
{
    try
    {
        return parse(ReadKDataTable(gameData, file));
    }
    catch (const std::runtime_error& error)
    {
        LogOptionalTableEmpty(file, error.what());
        return {};
    }
}

} // namespace native
