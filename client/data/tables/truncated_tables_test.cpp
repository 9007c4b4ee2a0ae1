// Every parser of an original table meets files cut at every length: each cut either parses
// or fails with the parser's own std::runtime_error, never reading past the end.
#include "client/data/tables/emblem_artwork.h"
#include "client/data/tables/item_sets_clothes.h"
#include "client/data/tables/kill_cash_zones.h"
#include "client/data/tables/monster_nameplates.h"
#include "client/data/tables/npc_quest_table.h"
#include "client/data/tables/skill_tables.h"
#include "tools/fixtures/original_table_writers.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{
namespace
{

// Parses prefixes of whole from length 0 upward, stepping by step and stopping short of the full
// length. A parse that returns passes, and so does one that throws std::runtime_error; any other
// exception is a failure. The name goes into the failure text, because one test calls this for
// many tables.
void ExpectEveryCutRefusedCleanly(const char* name, const std::vector<std::uint8_t>& whole,
                                  const std::function<void(std::span<const std::uint8_t>)>& parse,
                                  std::size_t step = 1)
{
    // With a step of 997 the lengths are 0, 997, 1994 and so on, while a step of 1 meets each
    // boundary between fields. Length 0 covers the empty file.
    for (std::size_t length = 0; length < whole.size(); length += step)
    {
        // A copy of exactly the cut length, so a read past it is caught by the sanitizers.
        const std::vector<std::uint8_t> cut(whole.begin(),
                                            whole.begin() + static_cast<std::ptrdiff_t>(length));
        try
        {
            parse(cut);
        }
        catch (const std::runtime_error&)
        {
        }
        catch (...)
        {
            // ADD_FAILURE does not leave the function, so the remaining lengths are still tried
            // and one run shows each length that breaks.
            ADD_FAILURE() << name << " cut at " << length << " threw something else";
        }
    }
}

TEST(TruncatedTables, EveryCutIsRefusedCleanly)
{
    // The same record is written twice, so cuts fall between records as well as inside them.
    fixtures::KillStatusFileRecord kill;
    kill.bonuses[0] = {2, 3};
    ExpectEveryCutRefusedCleanly("kill status", fixtures::WriteKillStatusFile({kill, kill}),
                                 [](auto bytes) { ParseKillStatusFile(bytes); });

    CashTable cash;
    cash.products.resize(2);
    cash.products[0].name = "name";
    cash.products[1].key = "key";
    ExpectEveryCutRefusedCleanly("cash", fixtures::WriteCashFile(cash),
                                 [](auto bytes) { ParseCashFile(bytes); });

    // Both file versions go through the same reader, each with its own run of cuts.
    ExpectEveryCutRefusedCleanly("zones v3",
                                 fixtures::WriteTacticsZonesFile(3, {TacticsZone{}, TacticsZone{}}),
                                 [](auto bytes) { ReadTacticsZones(bytes); });
    ExpectEveryCutRefusedCleanly("zones v2", fixtures::WriteTacticsZonesFile(2, {TacticsZone{}}),
                                 [](auto bytes) { ReadTacticsZones(bytes); });

    SkillDefinition skill;
    skill.levels[3].name = "name";
    ExpectEveryCutRefusedCleanly("skills", fixtures::WriteSkillFile({skill}),
                                 [](auto bytes) { ParseSkillFile(bytes); });

    ExpectEveryCutRefusedCleanly("dual layer",
                                 fixtures::WriteDualLayerClothesFile({DualLayerPart{}, DualLayerPart{}}),
                                 [](auto bytes) { ParseDualLayerClothesFile(bytes); });

    SetItem set;
    set.name = "set";
    set.bonuses[4] = "bonus";
    ExpectEveryCutRefusedCleanly("sets", fixtures::WriteSetItemFile({set, set}),
                                 [](auto bytes) { ParseSetItemFile(bytes); });

    // One file serves both runs below, so the strict and the tolerant reading meet the same cuts
    // and differ just in the flag.
    const std::vector<std::uint8_t> monsters =
        fixtures::WriteMonsterTableFile({{"a", 1, 2, 3}, {"bcd", 4, 5, 6}});
    ExpectEveryCutRefusedCleanly("nameplates", monsters,
                                 [](auto bytes) { ReadMonsterNameplates(bytes, false); });
    ExpectEveryCutRefusedCleanly("nameplates, tolerant", monsters,
                                 [](auto bytes) { ReadMonsterNameplates(bytes, true); });

    ExpectEveryCutRefusedCleanly("emblem list", fixtures::WriteEmblemListFile(3, {"a", "b"}),
                                 [](auto bytes) { ReadEmblemList(bytes); });

    // The NPC table is large (its link section alone is 512 KiB): every cut in the NPC groups
    // and the quests, and every 997th in between.
    NpcQuestData npcs;
    NpcRecord gate;
    gate.name = u"gate";
    gate.destinations.resize(3);
    // The shift binds tighter than the or, so the keys are 65537 and 131073. Two distinct keys
    // give the two NPCs that the size check at the end counts.
    npcs.npcs[1u << 16 | 1] = NpcRecord{};
    npcs.npcs[2u << 16 | 1] = gate;
    npcs.itemQuestLinks[9] = {9, {1}, {2}};
    npcs.quests.resize(2);
    npcs.quests[1].results[5].text = u"done";
    const std::vector<std::uint8_t> whole = fixtures::WriteNpcQuestFile(npcs);
    const auto parseStrict = [](auto bytes) { ParseNpcQuestFile(bytes, false); };
    // A copy of the first 400 bytes stands in for the whole file, so each length from 0 to 399 is
    // tried without walking the large link section.
    ExpectEveryCutRefusedCleanly("npc quests", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 400),
                                 parseStrict);
    ExpectEveryCutRefusedCleanly("npc quests, sparse", whole, parseStrict, 997);
    // The last 1200 lengths are tried one by one. The subtraction is unsigned, so the written file
    // must hold at least 1200 bytes.
    for (std::size_t length = whole.size() - 1200; length < whole.size(); ++length)
    {
        const std::vector<std::uint8_t> cut(whole.begin(),
                                            whole.begin() + static_cast<std::ptrdiff_t>(length));
        // No try block surrounds this call: in tolerant mode a cut in the tail must return data,
        // and an exception would fail the test. The loss has to show in loadWarning, while both
        // NPCs, stored ahead of the cut, must survive.
        const NpcQuestData data = ParseNpcQuestFile(cut, true);
        EXPECT_FALSE(data.loadWarning.empty()) << length;
        EXPECT_EQ(data.npcs.size(), 2u) << length;
    }
}

} // namespace
} // namespace native
