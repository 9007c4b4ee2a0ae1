#pragma once
// The byte layouts of the monster records of Monster\Monster.KData and of the NPC records of
// NPC\NpcQuest.KData. Several readers take these files for records of their own (the model
// definitions, the monster nameplates, the NPC and quest table); they walk the same bytes
// here and keep their own failure texts and checks.

#include "client/data/cooked/definition_records.h"
#include "client/data/tables/original_table_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace native
{

// Monster.KData: u16 record count, two bytes not read, then the records. A record is a u32
// name length, the name's bytes and a block of 31 bytes of fields.
inline constexpr std::size_t kMonsterTableHeadBytes = 4;
inline constexpr std::size_t kMonsterFieldBytes = 31;
inline constexpr std::size_t kSmallestMonsterRecord = 4 + kMonsterFieldBytes;

// The fields of a monster's 31-byte block (the name stays empty; the bytes at 4, 22, 24, 26
// and 28 to 30 are not read, and the fields only the cooked table carries stay 0).
inline MonsterRecord MonsterFieldsOf(std::span<const std::uint8_t, kMonsterFieldBytes> block)
{
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(block[at] | block[at + 1] << 8); };
    const auto u32 = [&](std::size_t at)
    {
        return static_cast<std::uint32_t>(block[at]) | static_cast<std::uint32_t>(block[at + 1]) << 8 |
               static_cast<std::uint32_t>(block[at + 2]) << 16 | static_cast<std::uint32_t>(block[at + 3]) << 24;
    };
    MonsterRecord record;
    record.modelNumber = u16(0);
    record.value1 = u16(2);
    record.value2 = u32(5);
    record.sizeClass = block[9];
    record.value3 = block[10];
    record.value4 = block[11];
    record.walkPeriod = u32(12);
    record.walkStride = block[16];
    record.runPeriod = u32(17);
    record.runStride = block[21];
    record.value6 = block[23];
    record.value7 = block[25];
    record.value8 = block[27];
    return record;
}

// Monster names: every UTF-16 unit below 0x20 or equal to 0x7F becomes '?'.
inline void ReplaceMonsterNameControls(std::u16string& name)
{
    for (char16_t& c : name)
    {
        if (c < u' ' || c == u'\x7F')
        {
            c = u'?';
        }
    }
}

// NpcQuest.KData begins with thirteen NPC tables, numbered 1 to 13, each a u32 record count
// and that many records.
inline constexpr std::uint32_t kNpcTableCount = 13;
inline constexpr std::uint32_t kNpcTableRecordLimit = 65535;

// The smallest a record of each table can be: the first three bytes, the flag (table 1), four
// u32 values, two empty texts, three destinations of 22 bytes (table 2; 101 with what the
// tables have always been checked against), the merchant list (table 1) and two lists.
inline std::size_t SmallestNpcRecord(std::uint32_t table)
{
    return table == 1 ? 40 : table == 2 ? 101 : 35;
}

// The head of an NPC record: u8 and u16 (the file's own numbering, which readers replace by
// the table number and the record's position), the flag of table 1, then four u32 values:
// the model number, the stride, the period and one value no reader keeps.
struct NpcRecordHead
{
    std::uint8_t table = 0;
    std::uint16_t number = 0;
    std::uint8_t flag = 0;
    std::array<std::uint32_t, 4> values{};
};

inline NpcRecordHead ReadNpcRecordHead(OriginalTableBytes& in, std::uint32_t table)
{
    NpcRecordHead head;
    head.table = in.u8();
    head.number = in.u16();
    if (table == 1)
    {
        head.flag = in.u8();
    }
    for (std::uint32_t& value : head.values)
    {
        value = in.u32();
    }
    return head;
}

enum class NpcRecordText
{
    name,
    greeting,
    destinationLabel,
};

enum class NpcRecordList
{
    merchantItems,
    offeredQuests,
    finishedQuests,
};

// The rest of an NPC record after its head. The reader reads each text and list itself,
// with its own checks: reader.text(in, which) for a u32 length and its bytes;
// reader.list(in, which) for a u32 count and that many u16; reader.destination(in, head) for
// each of table 2's three destinations, whose 14-byte head (u16 map, three f32) is given, and
// which then reads its label with reader.text and its u32 price.
template <typename Reader> void ReadNpcRecordTail(OriginalTableBytes& in, std::uint32_t table, Reader& reader)
{
    reader.text(in, NpcRecordText::name);
    reader.text(in, NpcRecordText::greeting);
    if (table == 2)
    {
        for (int i = 0; i < 3; ++i)
        {
            reader.destination(in, in.take(14));
        }
    }
    if (table == 1)
    {
        reader.list(in, NpcRecordList::merchantItems);
    }
    reader.list(in, NpcRecordList::offeredQuests);
    reader.list(in, NpcRecordList::finishedQuests);
}

} // namespace native
