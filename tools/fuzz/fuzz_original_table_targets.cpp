// Fuzz targets for the original game's table files: the .KData envelope (plain and enciphered
// under a made-up key schedule) and each table parser behind it.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/game_data.h"
#include "client/data/tables/actor_definitions.h"
#include "client/data/tables/emblem_artwork.h"
#include "client/data/tables/item_definitions.h"
#include "client/data/tables/item_sets_clothes.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/data/tables/kill_cash_zones.h"
#include "client/data/tables/monster_nameplates.h"
#include "client/data/tables/npc_quest_table.h"
#include "client/data/tables/sheet_tables.h"
#include "client/data/tables/skill_tables.h"
#include "tools/fixtures/kdata_writer.h"

#include <filesystem>

namespace fuzz
{

const platform::SeedKeySchedule& FuzzKDataSchedule()
{
    static const platform::SeedKeySchedule schedule = fixtures::MadeUpKDataSchedule(7);
    return schedule;
}

namespace
{

// Every target runs under the made-up schedule, so an enciphered input never reaches for a
// key file.
void InstallSchedule()
{
    static const bool installed = []
    {
        native::SetKDataKeyScheduleForTesting(FuzzKDataSchedule());
        return true;
    }();
    (void)installed;
}

std::uint32_t TakeWord(std::span<const std::uint8_t>& input)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4 && !input.empty(); ++i)
    {
        value |= static_cast<std::uint32_t>(input[0]) << (8 * i);
        input = input.subspan(1);
    }
    return value;
}

} // namespace

// Input: a mode byte, then
//   0: the file as stored (plain, or a header the fuzzer wrote);
//   1: a table, enciphered here with a matching header, so the bytes behind the check are reached;
//   2: u32 plain length, u32 CRC, a byte of extra cipher bytes, then the table: a header that
//      may disagree with the ciphertext.
void FuzzKDataEnvelope(std::span<const std::uint8_t> input)
{
    InstallSchedule();
    if (input.empty())
    {
        return;
    }
    const std::uint8_t mode = input[0] % 3;
    input = input.subspan(1);
    if (mode == 0)
    {
        (void)native::ReadKDataEnvelope(input);
        return;
    }
    fixtures::KDataOptions options;
    if (mode == 2)
    {
        options.plainLength = TakeWord(input);
        options.crc = TakeWord(input);
        if (!input.empty())
        {
            options.extraCipherBytes = input[0] % 64;
            input = input.subspan(1);
        }
    }
    const Bytes file = fixtures::WrapKDataEnciphered(input, FuzzKDataSchedule(), options);
    (void)native::ReadKDataEnvelope(file);
}

// Input: a byte choosing the table (kill status, cash, tactics zones), then the table.
void FuzzKillCashZones(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const std::uint8_t table = input[0] % 3;
    input = input.subspan(1);
    if (table == 0)
    {
        const native::KillStatusTable kills = native::ParseKillStatusFile(input);
        for (std::uint32_t country : {0u, 1u, 2u})
        {
            (void)native::KillStatusFinalThreshold(kills, country);
            (void)native::KillStatusProgress(kills, country, 12345);
        }
    }
    else if (table == 1)
    {
        (void)native::ParseCashFile(input);
    }
    else
    {
        (void)native::ReadTacticsZones(input);
    }
}

void FuzzSkillFile(std::span<const std::uint8_t> input)
{
    (void)native::ParseSkillFile(input);
}

// Input: a byte whose low bit asks for the tolerant reading, then the table.
void FuzzNpcQuestFile(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const bool tolerant = (input[0] & 1) != 0;
    (void)native::ParseNpcQuestFile(input.subspan(1), tolerant);
}

// Input: a byte whose low bit asks for the tolerant reading, then the .KData file.
void FuzzMonsterNameplates(std::span<const std::uint8_t> input)
{
    InstallSchedule();
    if (input.empty())
    {
        return;
    }
    const bool tolerant = (input[0] & 1) != 0;
    (void)native::ReadMonsterNameplates(input.subspan(1), tolerant);
}

// Input: a byte whose low bit asks for the lenient reading, then the .KData file.
void FuzzMonsterDefinitions(std::span<const std::uint8_t> input)
{
    InstallSchedule();
    if (input.empty())
    {
        return;
    }
    (void)native::ParseMonsterTable(input.subspan(1), (input[0] & 1) != 0);
}

// Input: a byte whose low bit asks for the lenient reading, then the .KData file.
void FuzzNpcActorTables(std::span<const std::uint8_t> input)
{
    InstallSchedule();
    if (input.empty())
    {
        return;
    }
    (void)native::ParseNpcActorTables(input.subspan(1), (input[0] & 1) != 0);
}

// Input: a byte choosing the form (0: 81-byte records, 1: 134-byte records, 2: detected as
// the loader does, others: refused), then the .KData file.
void FuzzItemDefinitions(std::span<const std::uint8_t> input)
{
    InstallSchedule();
    if (input.empty())
    {
        return;
    }
    const std::span<const std::uint8_t> file = input.subspan(1);
    const int episode = input[0] == 2 ? native::DetectItemTableEpisode(file) : input[0];
    (void)native::ParseItemDefinitionTable(file, episode);
}

// Input: a byte choosing the table (dual-layer clothes, item sets), then the table.
void FuzzItemSetsClothes(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const bool sets = (input[0] & 1) != 0;
    input = input.subspan(1);
    if (sets)
    {
        (void)native::ParseSetItemFile(input);
        return;
    }
    const native::DualLayerClothes clothes = native::ParseDualLayerClothesFile(input);
    for (const native::DualLayerPart& part : clothes)
    {
        (void)native::FindDualLayerPart(clothes, true, part.itemId);
    }
}

void FuzzEmblemList(std::span<const std::uint8_t> input)
{
    (void)native::ReadEmblemList(input);
}

// Input: the Rizudiv Adaduv type sheet (Excel XML or its cooked JSON form), read from a game
// folder the way the crafting windows read it.
void FuzzCraftTypes(std::span<const std::uint8_t> input)
{
    const std::filesystem::path folder = ScratchFolder() / "craft";
    std::filesystem::create_directories(folder / "ExcelXml");
    WriteScratchFile("craft/ExcelXml/ChaoticsquareType.xml", input);
    const native::GameData data(folder.u16string(), 1u << 24);
    const native::CraftRecipeTable table = native::LoadCraftRecipeTable(data);
    for (const native::ChaoticSquareTypeRow& row : table.rows)
    {
        (void)table.find(row.id);
        (void)table.typeFor(row.type, row.typeId);
    }
}

} // namespace fuzz
