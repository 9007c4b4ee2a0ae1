/*
 * Turns the monster and NPC tables into the records that the model side reads. A shared getter
 * calls its loader on first use; the loader takes the cooked table if there is one and otherwise
 * parses the original file leniently. Parsing removes the envelope, checks the body size and then
 * walks the records with one forward reader, so bytes that are not kept must still be consumed.
 * Parsers report damage by throwing, and the loaders turn a runtime_error into an empty table
 * through EmptyOnFailure.
 */
#include "client/data/tables/actor_definitions.h"

#include "client/data/cooked/cooked_definitions.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"
#include "client/data/tables/actor_record_layouts.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/data/tables/original_table_bytes.h"
#include "client/data/tables/original_table_loading.h"
#include "client/data/tables/sheet_tables.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace native
{
namespace
{

constexpr const char* kMonsterDefinitionFile = "Monster\\Monster.KData";
// 0x2000000 is 33,554,432 bytes, the 32 MiB of the error text; a body of exactly this size still
// passes. The limit applies to the body after its envelope is removed, not to the file.
constexpr std::size_t kActorTableMaxBytes = 0x2000000;
constexpr std::uint32_t kActorTextLimit = 65536;

void CheckActorTableSize(const std::vector<std::uint8_t>& body)
{
    if (body.size() > kActorTableMaxBytes)
    {
        throw std::runtime_error("Character asset exceeds 32 MiB");
    }
}

std::vector<MonsterRecord> ParseMonsterBody(std::span<const std::uint8_t> body, bool lenient)
{
    OriginalTableBytes in(body, "Truncated character asset");
    // This holds in lenient mode too: the unsigned subtraction for space below would wrap round if
    // the body were shorter than the head.
    if (body.size() < kMonsterTableHeadBytes)
    {
        in.truncated();
    }
    const std::uint16_t count = in.u16();
    in.skip(2);
    const std::size_t space = body.size() - kMonsterTableHeadBytes;
    // Strict mode refuses at once a count that could not fit even if every record had the smallest
    // size.
    if (!lenient && std::size_t{count} * kSmallestMonsterRecord > space)
    {
        throw std::runtime_error("Monster.KData record count exceeds its data");
    }
    std::vector<MonsterRecord> records;
    // The count comes from the file, so the reservation is capped by what the data can hold: a
    // count of 60000 over room for ten smallest records reserves ten.
    records.reserve(std::min<std::size_t>(count, space / kSmallestMonsterRecord));
    for (std::uint32_t index = 0; index < count; ++index)
    {
        if (lenient && in.remaining() < kSmallestMonsterRecord)
        {
            break;
        }
        const std::uint32_t length = in.u32();
        // The sum is made in std::size_t because a length near 0xFFFFFFFF plus the field bytes
        // would wrap in 32 bits and pass the check.
        if (in.remaining() < std::size_t{length} + kMonsterFieldBytes)
        {
            if (lenient)
            {
                break;
            }
            throw std::runtime_error("Truncated Monster.KData record");
        }
        // The full stored length is consumed even when the text ends at an earlier zero, so that
        // the fixed fields are read from their right place.
        const std::string nameBytes = TextBeforeZero(in.take(length));
        MonsterRecord record =
            MonsterFieldsOf(std::span<const std::uint8_t, kMonsterFieldBytes>(in.take(kMonsterFieldBytes)));
        record.name = GameTextToWide(nameBytes);
        // An empty result from a non-empty text means that the conversion failed; a name that is
        // empty in the file is accepted. Lenient mode throws here as well, giving up the records
        // already read.
        if (!nameBytes.empty() && record.name.empty())
        {
            throw std::runtime_error("Cannot convert a Monster.KData name");
        }
        ReplaceMonsterNameControls(record.name);
        records.push_back(std::move(record));
    }
    return records;
}

// The actor's part of an NPC record: its name; the rest is walked past with the checks of the
// character files.
struct NpcActorFields
{
    std::u16string name;

    static std::span<const std::uint8_t> textBytes(OriginalTableBytes& in)
    {
        return in.take(in.checkedCount(kActorTextLimit, 1));
    }
    void text(OriginalTableBytes& in, NpcRecordText which)
    {
        // Taken before the test for the name, so that the reader also moves past texts that are
        // not kept.
        const std::span<const std::uint8_t> bytes = textBytes(in);
        if (which != NpcRecordText::name)
        {
            return;
        }
        const std::string text = TextBeforeZero(bytes);
        name = GameTextToWide(text);
        if (!text.empty() && name.empty())
        {
            throw std::runtime_error("Cannot decode the original NPC name");
        }
    }
    void list(OriginalTableBytes& in, NpcRecordList)
    {
        // Items are two bytes each, so a count of 5 skips 10 bytes. Widening before the doubling
        // matters: 0x80000000 * 2 would be 0 in 32 bits.
        in.skip(std::size_t{in.checkedCount(0xFFFFFFFFu, 2)} * 2);
    }
    void destination(OriginalTableBytes& in, std::span<const std::uint8_t>)
    {
        (void)textBytes(in);
        in.skip(4);
    }
};

void ParseNpcActorTable(OriginalTableBytes& in, std::uint32_t table, NpcActorMap& actors)
{
    const std::uint32_t count = in.checkedCount(kNpcTableRecordLimit, SmallestNpcRecord(table));
    for (std::uint32_t ordinal = 1; ordinal <= count; ++ordinal)
    {
        const NpcRecordHead head = ReadNpcRecordHead(in, table);
        NpcActorFields fields;
        // Needed for more than the name: it brings the reader to the head of the next record.
        ReadNpcRecordTail(in, table, fields);
        NpcActor actor;
        actor.table = static_cast<std::uint8_t>(table);
        actor.ordinal = static_cast<std::uint16_t>(ordinal);
        actor.flag = head.flag;
        actor.modelNumber = head.values[0];
        actor.stride = static_cast<std::int32_t>(head.values[1]);
        actor.period = static_cast<std::int32_t>(head.values[2]);
        actor.name = std::move(fields.name);
        // Table 2, ordinal 5 gets the key 0x20005; an ordinal above 0xFFFF would run into the
        // table bits. Each actor is stored as soon as it is read, so those before a damaged record
        // remain in the map.
        actors.try_emplace(table << 16 | ordinal, std::move(actor));
    }
}

// build() for a table whose failures leave it empty; the session log names the file and why.
template <typename Table, typename Build> Table EmptyOnFailure(const char* file, Build build)
{
    try
    {
        return build();
    }
    catch (const std::runtime_error& error)
    {
        // Only std::runtime_error and its subclasses end here; other exceptions, such as
        // std::bad_alloc, go on to the caller.
        LogOptionalTableEmpty(file, error.what());
        return Table{};
    }
}

// The original file's bytes, wiped once parsed; nothing when the file is missing.
template <typename Parse>
auto ParseOptionalActorFile(const GameData& gameData, const char* file, Parse parse)
    -> decltype(parse(std::vector<std::uint8_t>{}))
{
    const std::u16string name = AssetName(file);
    // A missing file is no failure: the result is empty without an exception, so EmptyOnFailure
    // logs nothing.
    if (!gameData.exists(name))
    {
        return {};
    }
    std::vector<std::uint8_t> bytes = gameData.read(name);
    // Declared after bytes and so destroyed before it, while the buffer still exists, on a normal
    // return and when parse throws.
    const WipeTableBytesOnExit wipe(bytes);
    return parse(bytes);
}

} // namespace

std::vector<MonsterRecord> ParseMonsterTable(std::span<const std::uint8_t> bytes, bool lenient)
{
    std::vector<std::uint8_t> body = ReadKDataEnvelope(bytes);
    const WipeTableBytesOnExit wipe(body);
    CheckActorTableSize(body);
    return ParseMonsterBody(body, lenient);
}

NpcActorMap ParseNpcActorTables(std::span<const std::uint8_t> bytes, bool lenient)
{
    std::vector<std::uint8_t> body = ReadKDataEnvelope(bytes);
    const WipeTableBytesOnExit wipe(body);
    CheckActorTableSize(body);
    OriginalTableBytes in(body, "Truncated character asset");
    NpcActorMap actors;
    // The tables lie one after another and share this reader, so each starts where the one before
    // it ended.
    for (std::uint32_t table = 1; table <= kNpcTableCount; ++table)
    {
        try
        {
            ParseNpcActorTable(in, table, actors);
        }
        catch (const std::runtime_error&)
        {
            if (!lenient)
            {
                throw;
            }
            // The start of the next table is unknown once a record has failed, so reading stops
            // here instead of trying the later tables.
            break;
        }
    }
    return actors;
}

std::vector<MonsterRecord> LoadMonsterDefinitions(const GameData& gameData)
{
    return EmptyOnFailure<std::vector<MonsterRecord>>(
        kMonsterDefinitionFile,
        [&]
        {
            // Once a cooked table is found, the original file is not tried: a runtime_error while
            // reading the cooked one leaves the table empty.
            if (CookedTable cooked = LoadCookedTable(gameData, "mons"))
            {
                const WipeTableBytesOnExit wipe(*cooked);
                return ReadCookedMonsterTable(*cooked);
            }
            return ParseOptionalActorFile(gameData, kMonsterDefinitionFile,
                                          [](std::span<const std::uint8_t> file)
                                          { return ParseMonsterTable(file, true); });
        });
}

NpcActorMap LoadNpcActorDefinitions(const GameData& gameData, const char* file)
{
    return EmptyOnFailure<NpcActorMap>(file,
                                       [&]
                                       {
                                           // The file argument matters only for the log text and
                                           // when there is no cooked table.
                                           if (CookedTable cooked = LoadCookedTable(gameData, "nact"))
                                           {
                                               const WipeTableBytesOnExit wipe(*cooked);
                                               return ReadCookedNpcActorTable(*cooked);
                                           }
                                           return ParseOptionalActorFile(
                                               gameData, file, [](std::span<const std::uint8_t> bytes)
                                               { return ParseNpcActorTables(bytes, true); });
                                       });
}

std::shared_ptr<const std::vector<MonsterRecord>> SharedMonsterDefinitions(const GameData& gameData)
{
    // The functional pets' sizes (the point shop's preview among their readers) come from a
    // sheet of their own, written into the definitions every reader shares.
    return gameData.originalTables().get("Monster.KData definitions",
                                         [&]
                                         {
                                             std::vector<MonsterRecord> monsters = LoadMonsterDefinitions(gameData);
                                             // Without monsters there is nothing to take the
                                             // sizes, so the sheet is not loaded.
                                             if (monsters.empty())
                                                 return monsters;
                                             const std::vector<PetSizeRow> rows = LoadPetSizeSheet(gameData);
                                             // Sizes go in before the vector is handed over, since
                                             // readers get it as const.
                                             ApplyPetSizes(monsters, rows);
                                             // The line gives the number of rows and of all
                                             // definitions, not how many definitions were changed.
                                             if (!rows.empty())
                                                 SessionLogPrintf("tables: %zu pet size rows written into %zu "
                                                                  "monster definitions",
                                                                  rows.size(), monsters.size());
                                             return monsters;
                                         });
}

std::vector<MonsterRecord> CopyMonsterDefinitions(const GameData& gameData)
{
    // Copies the vector, pet sizes included, so changes by the caller do not reach the shared
    // table.
    return *SharedMonsterDefinitions(gameData);
}

std::shared_ptr<const NpcActorMap> SharedNpcActorDefinitions(const GameData& gameData)
{
    // The shared name stands for kNpcActorTableFile alone; a table from another file has to come
    // from LoadNpcActorDefinitions directly.
    return gameData.originalTables().get("NpcQuest.KData actors",
                                         [&] { return LoadNpcActorDefinitions(gameData, kNpcActorTableFile); });
}

} // namespace native
