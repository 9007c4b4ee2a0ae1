/*
 * Reads six small tables, each with its own table code, into records that own their data. The
 * readers share no state and follow one pattern: verify the header, refuse an absent list, then
 * copy the rows in stored order. Lists with a fixed place in a record must match its length
 * exactly, while the outer row lists may have any length, including none. The first broken row
 * raises an error and the whole table is given up.
 */
#include "client/data/cooked/cooked_small_tables.h"

#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_small_tables_generated.h"
#include "client/data/cooked/cooked_verify.h"

namespace native
{
namespace
{

// The product name of the original table holds at most 50 bytes.
constexpr std::size_t kProductNameLimit = 50;

} // namespace

// The number of countries is fixed by the record, but each country may have its own number of
// levels, even zero.
KillStatusTable ReadCookedKillStatus(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedKillStatus>(buffer.view(), CookedFourCc("KILL"), "NTBL");
    if (root->countries() == nullptr)
    {
        RaiseCookedMissing("countries");
    }
    KillStatusTable table;
    if (root->countries()->size() != table.countries.size())
    {
        RaiseCookedError("countries have the wrong length");
    }
    for (flatbuffers::uoffset_t c = 0; c < table.countries.size(); ++c)
    {
        const cooked::KillStatusCountry* country = root->countries()->Get(c);
        if (country->levels() == nullptr)
        {
            RaiseCookedMissing("kill status levels");
        }
        // A reference into the result, so the levels are added in place. Its size doubles as the
        // number of the next level: the first gets 0, the second 1.
        std::vector<KillStatusLevel>& levels = table.countries[c];
        levels.reserve(country->levels()->size());
        for (const cooked::KillStatusLevel* level : *country->levels())
        {
            KillStatusLevel record;
            // A level is its position in its country's array, as the original table builds it.
            record.level = static_cast<std::uint32_t>(levels.size());
            // The cast keeps the low 32 bits, so a stored -1 would become 4294967295.
            record.kills = static_cast<std::uint32_t>(level->value1());
            record.value = static_cast<std::uint32_t>(level->value2());
            record.bonuses = CookedFixedArray<std::uint32_t, 28>(level->bonuses(), "kill status bonuses");
            levels.push_back(record);
        }
    }
    return table;
}

// Rows keep their stored order, and ids are neither checked nor merged, so two rows with the same
// id both come through.
std::vector<MonsterNameplateRow> ReadCookedNameplates(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedNameplates>(buffer.view(), CookedFourCc("MNPL"), "NTBL");
    if (root->nameplates() == nullptr)
    {
        RaiseCookedMissing("nameplates");
    }
    std::vector<MonsterNameplateRow> rows;
    rows.reserve(root->nameplates()->size());
    for (const cooked::CookedNameplate* nameplate : *root->nameplates())
    {
        MonsterNameplateRow row;
        // The text is the only part that is converted, to a wide string; the id and the two flags
        // are taken over as they are.
        row.name = CookedTextToWide(nameplate->text());
        row.word2 = nameplate->id();
        row.byte9 = nameplate->flagA();
        row.byte11 = nameplate->flagB();
        rows.push_back(std::move(row));
    }
    return rows;
}

CashTable ReadCookedProducts(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedProducts>(buffer.view(), CookedFourCc("CASH"), "NTBL");
    if (root->products() == nullptr)
    {
        RaiseCookedMissing("products");
    }
    CashTable table;
    table.products.reserve(root->products()->size());
    for (const cooked::CookedProduct* product : *root->products())
    {
        CashProduct record;
        record.name = CookedBytesToString(product->text1());
        // The limit counts bytes, not characters: a name of 53 bytes keeps its first 50. The test
        // is needed because resize would also lengthen a shorter name, padding it with zero bytes.
        if (record.name.size() > kProductNameLimit)
        {
            record.name.resize(kProductNameLimit);
        }
        record.key = CookedBytesToString(product->code());
        record.text3 = CookedBytesToString(product->text3());
        // The order of this list decides which value lands at which index: value1 at 0, up to
        // value4 at 3.
        record.values = {
            static_cast<std::uint32_t>(product->value1()), static_cast<std::uint32_t>(product->value2()),
            static_cast<std::uint32_t>(product->value3()), static_cast<std::uint32_t>(product->value4())};
        if (product->items() == nullptr)
        {
            RaiseCookedMissing("product items");
        }
        // The record has a fixed number of item places, and the loop below indexes the stored list
        // by them, so the lengths have to agree first.
        if (product->items()->size() != record.items.size())
        {
            RaiseCookedError("product items have the wrong length");
        }
        for (flatbuffers::uoffset_t i = 0; i < record.items.size(); ++i)
        {
            const cooked::CookedProductItem* item = product->items()->Get(i);
            record.items[i] = {item->item(), item->count()};
        }
        table.products.push_back(std::move(record));
    }
    return table;
}

DualLayerClothes ReadCookedDualLayerParts(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedDualLayerParts>(buffer.view(), CookedFourCc("DLCL"), "NTBL");
    if (root->records() == nullptr)
    {
        RaiseCookedMissing("records");
    }
    DualLayerClothes rows;
    rows.reserve(root->records()->size());
    for (const cooked::CookedDualLayerPart* part : *root->records())
    {
        DualLayerPart row;
        row.itemId = part->item();
        // Exactly six parts are required; any other number raises an error that carries this text.
        row.parts = CookedFixedArray<std::uint16_t, 6>(part->parts(), "dual layer parts");
        rows.push_back(row);
    }
    return rows;
}

SetItemTable ReadCookedSets(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root = VerifyCookedHeader<cooked::CookedSets>(buffer.view(), CookedFourCc("SETI"), "NTBL");
    if (root->sets() == nullptr)
    {
        RaiseCookedMissing("sets");
    }
    SetItemTable sets;
    sets.reserve(root->sets()->size());
    for (const cooked::CookedSet* set : *root->sets())
    {
        SetItem record;
        record.setId = set->id();
        record.name = CookedBytesToString(set->name());
        if (set->members() == nullptr)
        {
            RaiseCookedMissing("set members");
        }
        if (set->bonuses() == nullptr)
        {
            RaiseCookedMissing("set bonuses");
        }
        // Checked together because the loop below walks both lists with one index. It is bounded
        // by the members, so the two arrays in the record need to have the same length.
        if (set->members()->size() != record.members.size() ||
            set->bonuses()->size() != record.bonuses.size())
        {
            RaiseCookedError("set members or bonuses have the wrong length");
        }
        for (flatbuffers::uoffset_t j = 0; j < record.members.size(); ++j)
        {
            const cooked::CookedSetMember* member = set->members()->Get(j);
            record.members[j] = {member->value1(), member->value2()};
            const cooked::CookedSetBonus* bonus = set->bonuses()->Get(j);
            // A bonus marked as not present leaves its place at the default, whatever text is
            // stored with it. The places are not closed up, so bonus j stays at index j.
            if (bonus->present())
            {
                record.bonuses[j] = CookedBytesToString(bonus->text());
            }
        }
        sets.push_back(std::move(record));
    }
    return sets;
}

std::vector<std::uint8_t> ReadCookedGuildHouse(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedGuildHouse>(buffer.view(), CookedFourCc("GILD"), "NTBL");
    if (root->bytes() == nullptr)
    {
        RaiseCookedMissing("guild house bytes");
    }
    // The bytes are copied without being interpreted. A copy is needed because the buffer they lie
    // in is local to this function. An empty list gives an empty vector; only an absent one is an
    // error.
    return std::vector<std::uint8_t>(root->bytes()->begin(), root->bytes()->end());
}

} // namespace native
