#pragma once
// Definition records of the item, monster and NPC actor tables. The original-file parsers of
// the character and item assets and the cooked readers fill the same records, so the rest of
// the game cannot tell the two sources apart.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace native
{

// One item of the item table, members in the order the definition keeps them.
struct ItemRecord
{
    std::uint8_t modelNumber = 0;
    std::u16string displayName;
    std::uint16_t fieldA = 0;
    std::uint8_t fieldB = 0;
    std::uint8_t fieldC = 0;
    std::uint8_t fieldD = 0;
    std::uint16_t fieldE = 0;
    std::uint8_t fieldF = 0;
    std::array<std::uint8_t, 6> jobs{};
    std::uint8_t fieldH = 0;
    std::uint16_t fieldI = 0;
    std::uint8_t fieldJ = 0;
    std::uint16_t fieldK = 0;
    std::uint8_t fieldL = 0;
    std::uint8_t fieldM = 0;
    std::uint32_t fieldN = 0;
    std::uint32_t fieldO = 0;
    std::uint8_t fieldP = 0;
    std::uint32_t fieldQ = 0;
    std::uint8_t fieldR = 0;
    std::uint16_t itemTrait = 0;
    std::uint16_t fieldT = 0;
    std::uint16_t fieldU = 0;
    std::uint16_t fieldV = 0;
    std::uint32_t fieldW = 0;
    std::uint8_t fieldX = 0;
    std::uint8_t fieldY = 0;
    std::uint16_t fieldZ = 0;
    std::uint16_t fieldAA = 0;
    std::array<std::uint16_t, 3> restoreValues{};
    std::uint8_t fieldAD = 0;
    std::string nameText;        // game text as stored
    std::string descriptionText; // game text as stored
    std::vector<std::uint8_t> rawRecord;
    std::int32_t finalValue = 0;
    std::int32_t criticalHitDamage = 0; // from the item add option sheet

    bool operator==(const ItemRecord&) const = default;
};
using ItemDefinition = ItemRecord;
using ItemDefinitionMap = std::map<std::uint16_t, ItemRecord>;

// The five values only the cooked monster table carries.
struct MonsterCookedValues
{
    float value1 = 0.0f;
    float value2 = 0.0f;
    std::int32_t value3 = 0;
    std::int32_t value4 = 0;
    std::int32_t value5 = 0;

    bool operator==(const MonsterCookedValues&) const = default;
};

struct MonsterRecord
{
    std::uint16_t modelNumber = 0;
    std::uint16_t value1 = 0;
    std::uint32_t value2 = 0;
    std::uint8_t value3 = 0;
    std::uint8_t value4 = 0;
    std::uint32_t walkPeriod = 0;
    std::uint32_t runPeriod = 0;
    std::uint8_t walkStride = 0;
    std::uint8_t runStride = 0;
    std::u16string name;
    std::uint8_t sizeClass = 0;
    std::uint8_t value5 = 0;
    std::uint8_t value6 = 0;
    std::uint8_t value7 = 0;
    std::uint8_t value8 = 0;
    bool cookedFlag = false;
    MonsterCookedValues cookedValues;
    // Display sizes of a monster that serves as a pet, from the pet size sheet.
    bool hasPetSize = false;
    float dyeingSize = 0.0f;
    float pointShopSize = 0.0f;
    float particleEffectSize = 0.0f;
    float effectHeight3d = 0.0f;
    float effectSize3d = 0.0f;

    bool operator==(const MonsterRecord&) const = default;
};

// A monster's level is its first value word; 1000 marks a wing kind, shown as level 1.
inline std::uint16_t MonsterLevelOf(const MonsterRecord& record)
{
    return record.value1 == 1000 ? std::uint16_t{1} : record.value1;
}

struct NpcActorRecord
{
    std::uint8_t table = 0;
    std::uint16_t ordinal = 0;
    std::uint8_t flag = 0;
    std::uint32_t modelNumber = 0;
    std::int32_t stride = 0;
    std::int32_t period = 0;
    std::u16string name;

    bool operator==(const NpcActorRecord&) const = default;
};
using NpcActor = NpcActorRecord;
// Keyed by (table << 16) | ordinal.
using NpcActorMap = std::map<std::uint32_t, NpcActorRecord>;

} // namespace native
