#pragma once
// Finding and loading cooked tables in the game data, and the conversions every cooked reader
// shares for its text fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// The whole bytes of one cooked table, or nothing when the game data holds no such file.
using CookedTable = std::optional<std::vector<std::uint8_t>>;

// What cooked table loading needs of the game data: the two calls of the game-data handle,
// with asset names as relative paths with backslashes. exists never throws; read returns the
// whole asset or throws the back-end's error.
class CookedTableSource
{
  public:
    virtual ~CookedTableSource() = default;
    virtual bool exists(const std::string& name) const = 0;
    virtual std::vector<std::uint8_t> read(const std::string& name) const = 0;
};

// The asset name of a cooked table: "tables\<key>.ntbl".
std::string CookedTableName(std::string_view key);

// Loads "tables\<key>.ntbl"; nothing when it does not exist. Errors of read pass unchanged.
CookedTable LoadCookedTable(const CookedTableSource& gameData, const char* key);

// Loads "strings\sysmsg.nloc", the cooked message table; nothing when it does not exist.
CookedTable LoadCookedMessageFile(const CookedTableSource& gameData);

// Strict UTF-8 to UTF-16; invalid UTF-8 raises "NTBL invalid UTF-8 text".
std::u16string CookedTextToWide(std::string_view utf8);

} // namespace native
