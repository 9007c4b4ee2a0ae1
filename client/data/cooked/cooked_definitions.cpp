/*
 * Converts the cooked item, monster and NPC actor tables into the client's own records. Each
 * reader verifies the whole buffer, requires its list to be present, then copies one table after
 * another field by field. Items and actors go into maps by key and a repeated key fails the read,
 * while monsters go into a vector in file order. The numbered attributes do not follow the order
 * of the record members, so the assignments are themselves the mapping. One bad entry throws and
 * discards everything read so far.
 */
#include "client/data/cooked/cooked_definitions.h"

#include "client/data/cooked/cooked_actors_generated.h"
#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_items_generated.h"
#include "client/data/cooked/cooked_verify.h"

namespace native
{

ItemDefinitionMap ReadCookedItems(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    // root points into the bytes held by buffer, so buffer has to outlive every field access
    // below.
    const auto* root = VerifyCookedHeader<cooked::CookedItems>(buffer.view(), CookedFourCc("ITEM"), "NTBL");
    // FlatBuffers returns null for a vector that was left out. An empty vector is not null and
    // simply gives an empty map.
    if (root->items() == nullptr)
    {
        RaiseCookedMissing("items");
    }
    ItemDefinitionMap items;
    for (const cooked::CookedItem* item : *root->items())
    {
        ItemRecord record;
        // The pairs look shuffled but matter: modelNumber comes from attr1 and fieldA from attr0.
        // Swapping two of them would often still compile and quietly misplace values.
        record.modelNumber = item->attr1();
        // The text must be valid UTF-8; a malformed name throws and ends the whole read.
        record.displayName = CookedTextToWide(item->name());
        // The casts to 16 bits keep the low bits and report nothing, so 65537 would be stored as
        // 1.
        record.fieldA = static_cast<std::uint16_t>(item->attr0());
        record.fieldB = item->attr7();
        record.fieldC = item->attr30();
        record.fieldD = item->attr17();
        record.fieldE = static_cast<std::uint16_t>(item->attr25());
        record.fieldF = item->attr26();
        record.fieldH = item->attr8();
        record.fieldI = static_cast<std::uint16_t>(item->attr20());
        record.fieldJ = item->attr35();
        record.fieldK = static_cast<std::uint16_t>(item->attr15());
        record.fieldL = item->attr29();
        record.fieldM = item->attr13();
        record.fieldN = static_cast<std::uint32_t>(item->attr21());
        record.fieldO = static_cast<std::uint32_t>(item->attr33());
        record.fieldP = item->attr24();
        record.fieldQ = static_cast<std::uint32_t>(item->attr10());
        record.fieldR = item->attr11();
        record.itemTrait = static_cast<std::uint16_t>(item->attr2());
        record.fieldT = static_cast<std::uint16_t>(item->attr23());
        record.fieldU = static_cast<std::uint16_t>(item->attr22());
        record.fieldV = static_cast<std::uint16_t>(item->attr4());
        record.fieldW = static_cast<std::uint32_t>(item->attr31());
        record.fieldX = item->attr34();
        record.fieldY = item->attr5();
        record.fieldZ = static_cast<std::uint16_t>(item->attr6());
        record.fieldAA = static_cast<std::uint16_t>(item->attr3());
        record.fieldAD = item->attr27();
        // The element counts, six jobs and three restore values, are fixed at compile time by the
        // template arguments.
        record.jobs = CookedFixedArray<std::uint8_t, 6>(item->jobs(), "item jobs");
        record.restoreValues =
            CookedFixedArray<std::uint16_t, 3>(item->restoreValues(), "item restore values");
        // These two texts stay byte strings and skip the conversion to wide text that the name
        // goes through.
        record.nameText = CookedBytesToString(item->text28());
        record.descriptionText = CookedBytesToString(item->text19());
        // Unlike the item list, the raw data is optional: an item without it is kept and rawRecord
        // is left alone.
        if (item->data() != nullptr)
        {
            record.rawRecord.assign(item->data()->begin(), item->data()->end());
        }
        record.finalValue = item->attr9();
        // emplace inserts only when the key is new and reports that in second. Without the test,
        // the later of two items with one key would be dropped silently.
        if (!items.emplace(item->key(), std::move(record)).second)
        {
            RaiseCookedError("duplicate item key");
        }
    }
    return items;
}

std::vector<MonsterRecord> ReadCookedMonsters(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedMonsters>(buffer.view(), CookedFourCc("MONS"), "NTBL");
    if (root->monsters() == nullptr)
    {
        RaiseCookedMissing("monsters");
    }
    std::vector<MonsterRecord> monsters;
    monsters.reserve(root->monsters()->size());
    // No key is read here, so a monster is identified by its position and the order must not
    // change; duplicates are not looked for.
    for (const cooked::CookedMonster* monster : *root->monsters())
    {
        MonsterRecord record;
        record.modelNumber = static_cast<std::uint16_t>(monster->attr17());
        record.value1 = static_cast<std::uint16_t>(monster->attr0());
        record.value2 = 0; // no cooked field carries it
        record.value3 = monster->attr5();
        record.value4 = monster->attr4();
        record.walkPeriod = static_cast<std::uint32_t>(monster->attr12());
        record.runPeriod = static_cast<std::uint32_t>(monster->attr16());
        record.walkStride = monster->attr7();
        record.runStride = monster->attr15();
        record.name = CookedTextToWide(monster->name());
        record.sizeClass = monster->attr10();
        record.value5 = monster->attr6();
        record.value6 = monster->attr18();
        record.value7 = monster->attr8();
        record.value8 = monster->attr2();
        record.cookedFlag = monster->attr11();
        // attr14 and attr13 carry floats as bit patterns. The float 1.5 is stored as 0x3FC00000,
        // and a plain numeric cast would turn that into 1069547520. Note that the higher attribute
        // feeds value1.
        record.cookedValues.value1 = CookedBitsToFloat(monster->attr14());
        record.cookedValues.value2 = CookedBitsToFloat(monster->attr13());
        record.cookedValues.value3 = monster->attr1();
        record.cookedValues.value4 = monster->attr9();
        record.cookedValues.value5 = monster->attr19();
        monsters.push_back(std::move(record));
    }
    return monsters;
}

NpcActorMap ReadCookedNpcActors(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedNpcActors>(buffer.view(), CookedFourCc("NACT"), "NTBL");
    // As with the other tables, an absent list is an error and an empty one is not.
    if (root->actors() == nullptr)
    {
        RaiseCookedMissing("NPC actors");
    }
    NpcActorMap actors;
    for (const cooked::CookedNpcActor* actor : *root->actors())
    {
        NpcActorRecord record;
        record.table = actor->attr6();
        record.ordinal = static_cast<std::uint16_t>(actor->attr2());
        record.flag = actor->attr3();
        record.modelNumber = static_cast<std::uint32_t>(actor->attr5());
        record.stride = actor->attr0();
        record.period = actor->attr4();
        record.name = CookedTextToWide(actor->name());
        // The record is moved into the map, so it must not be used after this call, whether or not
        // the key was new.
        if (!actors.emplace(actor->key(), std::move(record)).second)
        {
            RaiseCookedError("duplicate NPC actor key");
        }
    }
    return actors;
}

} // namespace native
