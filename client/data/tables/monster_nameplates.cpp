/*
 * Reads monster names and three values per monster into rows and hands a model the row of its
 * index. A request goes through the cache of the game data; on a miss the rows come from the
 * cooked table or else from the original file, which is unwrapped and then parsed. Both the file
 * bytes and the unwrapped bytes are wiped on the way out.
 */
#include "client/data/tables/monster_nameplates.h"

#include "client/data/cooked/cooked_small_tables.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"
#include "client/data/tables/actor_record_layouts.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/data/tables/original_table_bytes.h"
#include "client/data/tables/original_table_loading.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"

#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

constexpr const char* kMonsterFile = "Monster\\Monster.KData";

// The table is a 16-bit count, two skipped bytes and then the records, each a 32-bit name length,
// the name and a block of fixed size. The header is read before any tolerance applies, so a file
// too short for it throws in both modes.
std::vector<MonsterNameplateRow> ParseNameplates(std::span<const std::uint8_t> bytes, bool tolerant)
{
    OriginalTableBytes in(bytes, "Truncated original monster nameplate table");
    const std::uint16_t count = in.u16();
    in.skip(2);
    std::vector<MonsterNameplateRow> rows;
    for (std::uint32_t index = 0; index < count; ++index)
    {
        // Even a record with an empty name needs its length and its block, so less than that means
        // the tail is damaged.
        if (tolerant && in.remaining() < 4 + kMonsterFieldBytes)
        {
            break;
        }
        const std::uint32_t length = in.u32();
        // The sum is formed in std::size_t because a damaged length close to the 32-bit limit
        // could wrap around in 32 bits and pass the check.
        if (tolerant && in.remaining() < std::size_t{length} + kMonsterFieldBytes)
        {
            break;
        }
        // Only strict reading can get here with too long a name, since the check above has already
        // ended the tolerant loop.
        if (length > in.remaining())
        {
            throw std::runtime_error("Truncated original monster name field");
        }
        const std::string nameBytes = TextBeforeZero(in.take(length));
        const MonsterRecord fields =
            MonsterFieldsOf(std::span<const std::uint8_t, kMonsterFieldBytes>(in.take(kMonsterFieldBytes)));

        MonsterNameplateRow row;
        row.name = GameTextToWide(nameBytes);
        // A name that is empty in the file is fine; one that had bytes and lost them all in the
        // conversion is an error, even in tolerant mode.
        if (!nameBytes.empty() && row.name.empty())
        {
            throw std::runtime_error("Cannot convert the original monster name");
        }
        ReplaceMonsterNameControls(row.name);
        // The value 1000 is stored as 1; others are kept, so 999 stays 999.
        row.word2 = fields.value1 == 1000 ? std::uint16_t{1} : fields.value1;
        row.byte9 = fields.sizeClass;
        row.byte11 = fields.value4;
        rows.push_back(std::move(row));
    }
    // Strict reading throws before it can fall short, so this reports only a tolerant stop.
    if (rows.size() < count)
    {
        LogPrintf("original table %s ends after %zu of %u monster records", kMonsterFile, rows.size(),
                  static_cast<unsigned>(count));
    }
    return rows;
}

std::vector<MonsterNameplateRow> LoadNameplateSource(const GameData& gameData)
{
    if (const CookedTable cooked = LoadCookedTable(gameData, "mnpl"))
    {
        return ReadCookedNameplates(*cooked);
    }
    std::vector<std::uint8_t> file = gameData.read(AssetName(kMonsterFile));
    // Declared after the buffer, so it is destroyed first and wipes the bytes while they still
    // exist, also when reading throws.
    const WipeTableBytesOnExit wipeFile(file);
    return ReadMonsterNameplates(file, true);
}

} // namespace

std::vector<MonsterNameplateRow> ReadMonsterNameplates(std::span<const std::uint8_t> file, bool tolerant)
{
    std::vector<std::uint8_t> plain = ReadKDataEnvelope(file);
    const WipeTableBytesOnExit wipePlain(plain);
    return ParseNameplates(plain, tolerant);
}

std::shared_ptr<const std::vector<MonsterNameplateRow>> LoadMonsterNameplates(const GameData& gameData)
{
    return gameData.originalTables().get("Monster.KData nameplates",
                                         [&] { return LoadNameplateSource(gameData); });
}

std::optional<MonsterNameplateRow> NameplateForMonsterModel(const GameData& gameData,
                                                            std::uint16_t monsterIndex, bool modelBuilt,
                                                            bool carriesMonsterIdentity)
{
    // Tested before the table is loaded, so a model that was not built causes no error even when
    // the table is missing.
    if (!modelBuilt)
    {
        return std::nullopt;
    }
    const auto rows = LoadMonsterNameplates(gameData);
    if (monsterIndex >= rows->size() || !carriesMonsterIdentity)
    {
        throw std::runtime_error("Original monster nameplate identity differs from the loaded model");
    }
    return (*rows)[monsterIndex];
}

} // namespace native
