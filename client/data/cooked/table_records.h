#pragma once
// Records of the original data tables (kill status, cash, tactics zones, skills, NPCs and
// quests, nameplates, dual-layer clothes, sets, emblem lists). The parsers of the original
// files and the cooked readers fill the same records.
//
// Field names. A field is named by what the game does with it wherever that is known. Any
// other field is named by its place in the original file's fixed block of the record:
// byteN, wordN and dwordN are the u8, u16 and u32 that start at byte offset N of that block
// (skills: the 138-byte block after the two texts; quests: the 87-byte block after the title
// and summary; quest results: the 33 bytes before the text; nameplates: the 31-byte block
// after the name; tactics zones: the zone record). An offset name stays when a neighbour gets
// a real name, so the parsers and the fixture writers read like the file layout. Fields are
// declared in file order throughout.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// ---- Kill status -------------------------------------------------------------------------

struct KillStatusLevel
{
    std::uint32_t level = 0; // position in its country's array
    std::uint32_t kills = 0; // kill count from which the level applies
    std::uint32_t value = 0;
    std::array<std::uint32_t, 28> bonuses{}; // by bonus kind

    bool operator==(const KillStatusLevel&) const = default;
};

struct KillStatusTable
{
    std::array<std::vector<KillStatusLevel>, 2> countries;

    // The highest-numbered level of the country whose threshold `kills` reaches (level 0
    // when none does); null for a country above 1.
    const KillStatusLevel* find(std::uint32_t country, std::uint32_t kills) const
    {
        if (country > 1 || countries[country].empty())
        {
            return nullptr;
        }
        const std::vector<KillStatusLevel>& levels = countries[country];
        for (std::size_t i = levels.size() - 1; i > 0; --i)
        {
            if (levels[i].kills <= kills)
            {
                return &levels[i];
            }
        }
        return &levels[0];
    }

    bool operator==(const KillStatusTable&) const = default;
};
using KillStatusRecord = KillStatusLevel;

// ---- Cash products -----------------------------------------------------------------------

struct CashProductItem
{
    std::uint32_t item = 0;
    std::uint8_t count = 0;

    bool operator==(const CashProductItem&) const = default;
};

struct CashProduct
{
    std::string name; // at most 50 bytes
    std::string key;  // the product key, compared byte for byte
    std::string text3;
    std::array<std::uint32_t, 4> values{};
    std::array<CashProductItem, 24> items{};

    bool operator==(const CashProduct&) const = default;
};

struct CashTable
{
    std::vector<CashProduct> products;

    // The first product whose key equals `key` byte for byte, or null.
    const CashProduct* find(std::string_view key) const
    {
        for (const CashProduct& product : products)
        {
            if (product.key == key)
            {
                return &product;
            }
        }
        return nullptr;
    }

    bool operator==(const CashTable&) const = default;
};
using ProductRecord = CashProduct;

// ---- Tactics zones -----------------------------------------------------------------------

struct TacticsZoneCorner
{
    float x = 0.0f; // copied as stored
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const TacticsZoneCorner&) const = default;
};

struct TacticsZone
{
    std::uint8_t bounded = 0;
    std::uint8_t byte1 = 0;
    std::uint8_t byte2 = 0;
    std::array<TacticsZoneCorner, 4> corners{};
    float low = 0.0f;
    float high = 0.0f;
    std::uint16_t mapId = 0;

    bool operator==(const TacticsZone&) const = default;
};
using TacticsZoneRecord = TacticsZone;

// ---- Skills ------------------------------------------------------------------------------

// One level of one skill. The fixed block's fields in file order; the named ones are those
// the game reads by meaning (the hit and area bytes the skill effects look at, and
// effectKind, stored modulo 1000).
struct SkillLevel
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::string name;        // game text
    std::string description; // game text
    std::uint8_t byte0 = 0;
    std::uint16_t word1 = 0;
    std::uint8_t voiceKind = 0; // which cast voice plays
    std::uint16_t word4 = 0;
    std::uint8_t buffFlag = 0; // 1: a buff
    std::uint16_t word7 = 0;
    std::uint16_t word9 = 0;
    std::uint8_t byte11 = 0;
    std::array<std::uint8_t, 6> jobFlags{};
    std::uint8_t byte18 = 0;
    std::uint8_t byte19 = 0;
    std::uint8_t byte20 = 0;
    std::uint8_t attackForm = 0;
    std::uint8_t hitType = 0; // read together with effectKind, the u16 right after it
    std::uint16_t effectKind = 0;
    std::array<std::uint8_t, 16> weaponEligibility{};
    std::uint16_t word41 = 0;
    std::uint16_t word43 = 0;
    std::uint8_t byte45 = 0;
    std::uint16_t word46 = 0;
    std::uint8_t byte48 = 0;
    std::uint8_t byte49 = 0;
    std::uint8_t byte50 = 0;
    std::uint16_t word51 = 0;
    std::uint16_t word53 = 0;
    std::uint8_t byte55 = 0;
    std::uint8_t byte56 = 0;
    std::uint8_t areaKind = 0; // 7: an area hit of radius areaSpread
    std::uint8_t areaSpread = 0;
    std::uint8_t byte59 = 0;
    std::uint16_t word60 = 0;
    std::uint8_t byte62 = 0;
    std::uint8_t byte63 = 0;
    std::uint8_t byte64 = 0;
    std::uint8_t byte65 = 0;
    std::uint16_t word66 = 0;
    std::uint8_t byte68 = 0;
    std::uint16_t word69 = 0;
    std::uint16_t word71 = 0;
    std::uint16_t word73 = 0;
    std::uint8_t byte75 = 0;
    std::uint16_t word76 = 0;
    std::uint16_t word78 = 0;
    std::uint16_t word80 = 0;
    std::uint16_t word82 = 0;
    std::uint16_t word84 = 0;
    std::uint16_t word86 = 0;
    std::array<std::uint8_t, 10> abilityTypes{};
    std::array<std::uint16_t, 10> abilityValues{};
    std::uint16_t word118 = 0;
    std::uint16_t word120 = 0;
    std::uint16_t word122 = 0;
    std::uint16_t word124 = 0;
    std::uint16_t word126 = 0;
    std::uint16_t word128 = 0;
    std::uint8_t byte130 = 0;
    std::uint8_t byte131 = 0;
    std::uint8_t byte132 = 0;
    std::uint8_t byte133 = 0;
    std::uint16_t word134 = 0;
    std::uint16_t word136 = 0;

    bool operator==(const SkillLevel&) const = default;
};

struct SkillDefinition
{
    std::uint16_t skillId = 0;
    std::array<SkillLevel, 15> levels{}; // levels 1 to 15

    bool operator==(const SkillDefinition&) const = default;
};

// In each array the definition at position i has the skill id i + 1.
struct SkillTables
{
    std::vector<SkillDefinition> playerSkills;
    std::vector<SkillDefinition> npcSkills;

    bool operator==(const SkillTables&) const = default;
};
using SkillLevelRecord = SkillLevel;
using SkillRecord = SkillDefinition;

// ---- NPCs and quests ---------------------------------------------------------------------

struct GatekeeperDestination
{
    std::uint16_t mapNumber = 0; // where the gatekeeper sends
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::u16string label;
    std::uint32_t price = 0;

    bool operator==(const GatekeeperDestination&) const = default;
};

struct NpcRecord
{
    std::uint8_t type = 0;
    std::uint16_t number = 0;
    std::uint8_t kind = 0; // group 1 only
    std::array<std::uint32_t, 4> values{};
    std::u16string name;
    std::u16string greeting;
    std::vector<std::uint16_t> merchantItems; // two-byte entries: item type, item number
    std::vector<GatekeeperDestination> destinations;
    std::vector<std::uint16_t> offeredQuests;
    std::vector<std::uint16_t> finishedQuests;

    bool operator==(const NpcRecord&) const = default;
};

struct ItemQuestLink
{
    std::uint16_t itemId = 0;
    std::vector<std::uint16_t> questsA;
    std::vector<std::uint16_t> questsB;

    bool operator==(const ItemQuestLink&) const = default;
};

using QuestItem = std::array<std::uint8_t, 3>;

struct QuestResult
{
    std::uint16_t progressKind = 0;
    std::uint8_t progressCount = 0;
    std::uint8_t itemCount = 0;
    std::uint8_t title = 0; // a title granted as reward
    std::uint32_t experience = 0;
    std::uint16_t word9 = 0;
    std::uint16_t word11 = 0;
    std::uint8_t byte13 = 0;
    std::uint32_t dword14 = 0;
    std::uint32_t dword18 = 0;
    std::array<QuestItem, 3> rewardItems{};
    std::uint16_t nextQuest = 0;
    std::u16string text;

    bool operator==(const QuestResult&) const = default;
};

struct QuestRecord
{
    std::uint16_t questId = 0;
    std::u16string title;
    std::u16string summary;
    std::uint16_t minLevel = 0;
    std::uint16_t maxLevel = 0;
    std::uint8_t audienceRule = 0;
    std::uint8_t minGrade = 0;
    std::uint8_t sexAllowed0 = 0; // one flag per sex
    std::uint8_t sexAllowed1 = 0;
    std::array<std::uint8_t, 6> jobs{};
    std::uint16_t prerequisite1 = 0; // prerequisites are quest numbers, 0 for none
    std::uint16_t prerequisite2 = 0;
    std::uint8_t byte18 = 0;
    std::uint8_t byte19 = 0;
    std::uint8_t byte20 = 0;
    std::uint16_t prerequisite3 = 0;
    std::array<std::uint8_t, 7> partyFlags{};
    std::uint32_t dword30 = 0;
    std::uint32_t dword34 = 0;
    std::uint32_t dword38 = 0;
    std::uint32_t dword42 = 0;
    std::uint32_t dword46 = 0;
    std::uint8_t startKind = 0;
    std::uint8_t startNpcType = 0;
    std::uint16_t startNpcNumber = 0;
    std::uint8_t startItemType = 0;
    std::uint8_t startItemNumber = 0;
    std::array<QuestItem, 3> startItems{};
    std::uint8_t completionKind = 0;
    std::uint8_t endNpcType = 0;
    std::uint16_t endNpcNumber = 0;
    std::array<QuestItem, 3> requiredItems{};
    std::uint8_t killGoal = 0;
    std::uint16_t killTarget1 = 0;
    std::uint8_t killCount1 = 0;
    std::uint16_t killTarget2 = 0;
    std::uint8_t killCount2 = 0;
    std::uint8_t trackItems = 0;
    std::uint8_t hideRewards = 0;
    std::array<QuestResult, 6> results{};
    std::array<std::u16string, 4> npcTexts{};

    bool operator==(const QuestRecord&) const = default;
};

struct NpcQuestData
{
    std::map<std::uint32_t, NpcRecord> npcs; // key (group << 16) | number
    std::map<std::uint16_t, ItemQuestLink> itemQuestLinks;
    std::vector<QuestRecord> quests; // quest id q at position q - 1
    std::string loadWarning;

    // The NPC under (group << 16) | number, or null.
    const NpcRecord* npc(std::uint8_t group, std::uint16_t number) const
    {
        const auto found = npcs.find(static_cast<std::uint32_t>(group) << 16 | number);
        return found == npcs.end() ? nullptr : &found->second;
    }

    // Quest ids are 1-based positions; null for 0 and for ids past the last quest.
    const QuestRecord* quest(std::uint16_t id) const
    {
        return id == 0 || id > quests.size() ? nullptr : &quests[id - 1u];
    }

    bool operator==(const NpcQuestData&) const = default;
};
using NpcTextRecord = GatekeeperDestination;
using QuestResultRecord = QuestResult;

// ---- Monster nameplates ------------------------------------------------------------------

struct MonsterNameplateRow
{
    std::u16string name;
    std::uint16_t word2 = 0;
    std::uint8_t byte9 = 0;
    std::uint8_t byte11 = 0;

    bool operator==(const MonsterNameplateRow&) const = default;
};
using NameplateRecord = MonsterNameplateRow;

// ---- Dual-layer clothes and sets ---------------------------------------------------------

struct DualLayerPart
{
    std::uint16_t itemId = 0;
    std::array<std::uint16_t, 6> parts{};

    bool operator==(const DualLayerPart&) const = default;
};
using DualLayerPartRecord = DualLayerPart;
using DualLayerClothes = std::vector<DualLayerPart>;

struct SetItemMember
{
    std::uint16_t value1 = 0;
    std::uint16_t value2 = 0;

    bool operator==(const SetItemMember&) const = default;
};

struct SetItem
{
    std::uint16_t setId = 0;
    std::string name; // game text
    std::array<SetItemMember, 13> members{};
    std::array<std::optional<std::string>, 13> bonuses{};

    bool operator==(const SetItem&) const = default;
};
using SetItemRecord = SetItem;
using SetItemTable = std::vector<SetItem>;

// ---- Emblem lists ------------------------------------------------------------------------

struct EmblemList
{
    std::int32_t count = 0;
    std::vector<std::string> names; // bytes as stored, at most 260 each

    bool operator==(const EmblemList&) const = default;
};

} // namespace native
