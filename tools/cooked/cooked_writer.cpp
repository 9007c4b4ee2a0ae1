/*
 * Serialises the game's data tables into FlatBuffers payloads and puts a 16-byte header in front
 * of each. A public writer packs the child vectors first, then the root table that points to them,
 * and Finish hands the completed buffer to WrapCookedPayload, which adds the tag, versions, table
 * id and release stamp. Roots with a single vector of tables share one template; the others are
 * written out by hand. The options can leave chosen root vectors out and set the header's numbers.
 * Each call has its own builder, so nothing carries over between calls.
 */
#include "tools/cooked/cooked_writer.h"

#include "client/data/cooked/cooked_actors_generated.h"
#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_emblems_zones_generated.h"
#include "client/data/cooked/cooked_items_generated.h"
#include "client/data/cooked/cooked_messages_generated.h"
#include "client/data/cooked/cooked_npc_quests_generated.h"
#include "client/data/cooked/cooked_skills_generated.h"
#include "client/data/cooked/cooked_small_tables_generated.h"

#include <algorithm>
#include <stdexcept>

namespace native::cooked_writer
{
namespace
{

// Writes the low byte first whatever the byte order of the machine: 0x0102 becomes 02 01.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Takes the bytes at shifts 0, 8, 16 and 24, so 0x01020304 becomes 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
    {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The four characters go out as they are, without a terminator. Any other length would move every
// header field behind it, so it throws before adding anything.
void PutFourCc(std::vector<std::uint8_t>& out, std::string_view text)
{
    if (text.size() != 4)
    {
        throw std::invalid_argument("cooked tag and table id take four characters");
    }
    out.insert(out.end(), text.begin(), text.end());
}

// A slot counts as present unless it is listed, so an empty list writes everything; repeated
// numbers, or numbers the root doesn't use, change nothing.
bool Present(const CookedWriteOptions& options, int slot)
{
    return std::find(options.absentRootSlots.begin(), options.absentRootSlots.end(), slot) ==
           options.absentRootSlots.end();
}

// A vector of child tables, written even when empty.
template <typename Child, typename ChildT>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<Child>>>
PackTables(flatbuffers::FlatBufferBuilder& fbb, const std::vector<std::unique_ptr<ChildT>>& children)
{
    std::vector<flatbuffers::Offset<Child>> offsets;
    offsets.reserve(children.size());
    for (const auto& child : children)
    {
        // Each child is completed before the vector that points to it, because FlatBuffers can't
        // start a table or vector while another is still open. For the same reason callers run
        // this before they start the root table.
        offsets.push_back(Child::Pack(fbb, child.get()));
    }
    return fbb.CreateVector(offsets);
}

// The builder must already be finished, as its buffer can't be read before that. The span only
// borrows the builder's memory; WrapCookedPayload copies it, so the result outlives the builder.
std::vector<std::uint8_t> Finish(flatbuffers::FlatBufferBuilder& fbb, std::string_view tag,
                                 std::string_view tableId, const CookedWriteOptions& options)
{
    return WrapCookedPayload(tag, tableId, std::span(fbb.GetBufferPointer(), fbb.GetSize()), options.header);
}

// Roots whose only field (slot 0) is a vector of tables.
template <typename Root, typename Child, typename ChildT>
std::vector<std::uint8_t> WriteSingleVectorRoot(const std::vector<std::unique_ptr<ChildT>>& children,
                                                std::string_view tag, std::string_view tableId,
                                                const CookedWriteOptions& options)
{
    flatbuffers::FlatBufferBuilder fbb;
    // Stays a null offset when slot 0 is listed as absent. A reader then finds no vector at all,
    // which differs from the vector of length 0 that an empty list gives.
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<Child>>> vector;
    if (Present(options, 0))
    {
        vector = PackTables<Child>(fbb, children);
    }
    // The root is built with the builder's low-level calls so that one template serves every root
    // type; Root only gives the finished offset its type. With slot 0 absent this is a table
    // without fields, still a complete buffer.
    const auto start = fbb.StartTable();
    if (Present(options, 0))
    {
        // Field index 0 becomes vtable offset 4, since two 16-bit entries (the vtable's size and
        // the table's size) come first.
        fbb.AddOffset(flatbuffers::FieldIndexToOffset(0), vector);
    }
    fbb.Finish(flatbuffers::Offset<Root>(fbb.EndTable(start)));
    return Finish(fbb, tag, tableId, options);
}

} // namespace

// Lays out the header as tag (4 bytes), version (2), required reader version (2), table id (4) and
// release stamp (4), then the payload from byte 16. A payload of 24 bytes therefore gives 40
// bytes. The payload is neither parsed nor checked, so any bytes can be wrapped, and an empty
// payload gives the header alone.
std::vector<std::uint8_t> WrapCookedPayload(std::string_view tag, std::string_view tableId,
                                            std::span<const std::uint8_t> payload,
                                            const CookedHeaderFields& header)
{
    std::vector<std::uint8_t> out;
    out.reserve(kCookedHeaderSize + payload.size());
    PutFourCc(out, tag);
    PutU16(out, header.version);
    PutU16(out, header.requiredReaderVersion);
    PutFourCc(out, tableId);
    // Only an unset stamp falls back to the build's own; a stamp set to 0 is written as 0.
    PutU32(out, header.releaseStamp.value_or(CookedReleaseStamp()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> WriteCookedItems(const cooked::CookedItemsT& table,
                                           const CookedWriteOptions& options)
{
    // Root and child types are named because they can't be deduced; the child's object type
    // follows from the vector that is passed in.
    return WriteSingleVectorRoot<cooked::CookedItems, cooked::CookedItem>(table.items, "NTBL", "ITEM",
                                                                          options);
}

std::vector<std::uint8_t> WriteCookedMonsters(const cooked::CookedMonstersT& table,
                                              const CookedWriteOptions& options)
{
    return WriteSingleVectorRoot<cooked::CookedMonsters, cooked::CookedMonster>(table.monsters, "NTBL",
                                                                                "MONS", options);
}

std::vector<std::uint8_t> WriteCookedNpcActors(const cooked::CookedNpcActorsT& table,
                                               const CookedWriteOptions& options)
{
    return WriteSingleVectorRoot<cooked::CookedNpcActors, cooked::CookedNpcActor>(table.actors, "NTBL",
                                                                                  "NACT", options);
}

// The slots are text 0, item quest links 1, quests 2 and npcs 3, in the order in which the Create
// function takes them. All the vectors must exist before that call, because it opens the root
// table.
std::vector<std::uint8_t> WriteCookedNpcQuests(const cooked::CookedNpcQuestsT& table,
                                               const CookedWriteOptions& options)
{
    flatbuffers::FlatBufferBuilder fbb;
    // An offset that is never assigned is null, and the Create function leaves such a field out.
    // Listing slots 1 and 3 as absent, for example, gives a root with only the text and the
    // quests.
    flatbuffers::Offset<flatbuffers::Vector<std::uint8_t>> text;
    if (Present(options, 0))
    {
        text = fbb.CreateVector(table.text);
    }
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<cooked::CookedItemQuestLink>>> links;
    if (Present(options, 1))
    {
        links = PackTables<cooked::CookedItemQuestLink>(fbb, table.itemQuestLinks);
    }
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<cooked::CookedQuest>>> quests;
    if (Present(options, 2))
    {
        quests = PackTables<cooked::CookedQuest>(fbb, table.quests);
    }
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<cooked::CookedNpc>>> npcs;
    if (Present(options, 3))
    {
        npcs = PackTables<cooked::CookedNpc>(fbb, table.npcs);
    }
    fbb.Finish(cooked::CreateCookedNpcQuests(fbb, text, links, quests, npcs));
    return Finish(fbb, "NTBL", "NPCQ", options);
}

// Both slots hold vectors of the same child type, so exchanging the two arguments of the Create
// call would compile and silently swap npc and player skills. Slot 0 is the npc list, slot 1 the
// player list.
std::vector<std::uint8_t> WriteCookedSkills(const cooked::CookedSkillsT& table,
                                            const CookedWriteOptions& options)
{
    flatbuffers::FlatBufferBuilder fbb;
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<cooked::CookedSkillGroup>>> npcSkills;
    if (Present(options, 0))
    {
        npcSkills = PackTables<cooked::CookedSkillGroup>(fbb, table.npcSkills);
    }
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<cooked::CookedSkillGroup>>> playerSkills;
    if (Present(options, 1))
    {
        playerSkills = PackTables<cooked::CookedSkillGroup>(fbb, table.playerSkills);
    }
    fbb.Finish(cooked::CreateCookedSkills(fbb, npcSkills, playerSkills));
    return Finish(fbb, "NTBL", "SKIL", options);
}

std::vector<std::uint8_t> WriteCookedKillStatus(const cooked::CookedKillStatusT& table,
                                                const CookedWriteOptions& options)
{
    return WriteSingleVectorRoot<cooked::CookedKillStatus, cooked::KillStatusCountry>(table.countries, "NTBL",
                                                                                      "KILL", options);
}

std::vector<std::uint8_t> WriteCookedNameplates(const cooked::CookedNameplatesT& table,
                                                const CookedWriteOptions& options)
{
    return WriteSingleVectorRoot<cooked::CookedNameplates, cooked::CookedNameplate>(table.nameplates, "NTBL",
                                                                                    "MNPL", options);
}

std::vector<std::uint8_t> WriteCookedProducts(const cooked::CookedProductsT& table,
                                              const CookedWriteOptions& options)
{
    return WriteSingleVectorRoot<cooked::CookedProducts, cooked::CookedProduct>(table.products, "NTBL",
                                                                                "CASH", options);
}

std::vector<std::uint8_t> WriteCookedDualLayerParts(const cooked::CookedDualLayerPartsT& table,
                                                    const CookedWriteOptions& options)
{
    return WriteSingleVectorRoot<cooked::CookedDualLayerParts, cooked::CookedDualLayerPart>(
        table.records, "NTBL", "DLCL", options);
}

std::vector<std::uint8_t> WriteCookedSets(const cooked::CookedSetsT& table, const CookedWriteOptions& options)
{
    return WriteSingleVectorRoot<cooked::CookedSets, cooked::CookedSet>(table.sets, "NTBL", "SETI", options);
}

// The single field is a vector of plain bytes rather than of child tables, so the shared template
// doesn't fit. The bytes are stored without being interpreted.
std::vector<std::uint8_t> WriteCookedGuildHouse(const cooked::CookedGuildHouseT& table,
                                                const CookedWriteOptions& options)
{
    flatbuffers::FlatBufferBuilder fbb;
    flatbuffers::Offset<flatbuffers::Vector<std::uint8_t>> bytes;
    if (Present(options, 0))
    {
        bytes = fbb.CreateVector(table.bytes);
    }
    fbb.Finish(cooked::CreateCookedGuildHouse(fbb, bytes));
    return Finish(fbb, "NTBL", "GILD", options);
}

std::vector<std::uint8_t> WriteCookedMessages(const cooked::CookedMessagesT& table,
                                              const CookedWriteOptions& options)
{
    // The messages carry the tag "NLOC" where the tables above use "NTBL"; the tag and the table
    // id together tell containers apart.
    return WriteSingleVectorRoot<cooked::CookedMessages, cooked::CookedMessage>(table.messages, "NLOC",
                                                                                "SMSG", options);
}

// Only slot 1, the names, can be left out through the options; the count in slot 0 is passed on
// directly. It isn't derived from the names, so the caller sets it, and leaving the names out
// doesn't change it.
std::vector<std::uint8_t> WriteCookedEmblems(const cooked::CookedEmblemsT& table,
                                             const CookedWriteOptions& options)
{
    flatbuffers::FlatBufferBuilder fbb;
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<cooked::CookedName>>> names;
    if (Present(options, 1))
    {
        names = PackTables<cooked::CookedName>(fbb, table.names);
    }
    fbb.Finish(cooked::CreateCookedEmblems(fbb, table.count, names));
    return Finish(fbb, "NEMB", "EMBL", options);
}

std::vector<std::uint8_t> WriteCookedTacticsZones(const cooked::CookedTacticsZonesT& table,
                                                  const CookedWriteOptions& options)
{
    // Zones have a tag of their own, "NZON", but the same one-vector root as the item and monster
    // tables, so slot 0 is the one that can be absent.
    return WriteSingleVectorRoot<cooked::CookedTacticsZones, cooked::CookedTacticsZone>(table.zones, "NZON",
                                                                                        "ZONE", options);
}

} // namespace native::cooked_writer
