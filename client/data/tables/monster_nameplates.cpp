#include "client/data/tables/monster_nameplates.h"

#include "client/data/cooked/cooked_small_tables.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"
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
constexpr std::size_t kNameplateBlock = 31;

// Overwrites bytes that held table data before they are released.
void Wipe(std::vector<std::uint8_t>& bytes)
{
    volatile std::uint8_t* data = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        data[i] = 0;
    }
}

class WipedOnExit
{
  public:
    explicit WipedOnExit(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    ~WipedOnExit() { Wipe(bytes_); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

  private:
    std::vector<std::uint8_t>& bytes_;
};

std::vector<MonsterNameplateRow> ParseNameplates(std::span<const std::uint8_t> bytes, bool tolerant)
{
    OriginalTableBytes in(bytes, "Truncated original monster nameplate table");
    const std::uint16_t count = in.u16();
    in.skip(2);
    std::vector<MonsterNameplateRow> rows;
    for (std::uint32_t index = 0; index < count; ++index)
    {
        if (tolerant && in.remaining() < 4 + kNameplateBlock)
        {
            break;
        }
        const std::uint32_t length = in.u32();
        if (tolerant && in.remaining() < std::size_t{length} + kNameplateBlock)
        {
            break;
        }
        if (length > in.remaining())
        {
            throw std::runtime_error("Truncated original monster name field");
        }
        const std::string nameBytes = TextBeforeZero(in.take(length));
        const std::span<const std::uint8_t> block = in.take(kNameplateBlock);

        MonsterNameplateRow row;
        row.name = GameTextToWide(nameBytes);
        if (!nameBytes.empty() && row.name.empty())
        {
            throw std::runtime_error("Cannot convert the original monster name");
        }
        for (char16_t& c : row.name)
        {
            if (c < u' ' || c == u'\x7F')
            {
                c = u'?';
            }
        }
        row.word2 = static_cast<std::uint16_t>(block[2] | block[3] << 8);
        if (row.word2 == 1000)
        {
            row.word2 = 1;
        }
        row.byte9 = block[9];
        row.byte11 = block[11];
        rows.push_back(std::move(row));
    }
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
    const WipedOnExit wipeFile(file);
    return ReadMonsterNameplates(file, true);
}

} // namespace

std::vector<MonsterNameplateRow> ReadMonsterNameplates(std::span<const std::uint8_t> file, bool tolerant)
{
    std::vector<std::uint8_t> plain = ReadKDataEnvelope(file);
    const WipedOnExit wipePlain(plain);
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
