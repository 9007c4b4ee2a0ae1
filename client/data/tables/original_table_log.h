#pragma once
// Shared by the loaders of the original tables: asset names and the session-log line for an
// optional table that reads as empty.

#include <string>
#include <string_view>

namespace native
{

// An ASCII asset name as the game data takes it.
inline std::u16string AssetName(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Logs "original table <file> reads as empty: <why>".
void LogOptionalTableEmpty(const char* file, const char* why);

} // namespace native
