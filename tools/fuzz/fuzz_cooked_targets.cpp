// Fuzz targets for the cooked containers, every cooked table reader and cooked JSON documents.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_definitions.h"
#include "client/data/cooked/cooked_emblems_zones.h"
#include "client/data/cooked/cooked_json.h"
#include "client/data/cooked/cooked_messages.h"
#include "client/data/cooked/cooked_npc_quests.h"
#include "client/data/cooked/cooked_skills.h"
#include "client/data/cooked/cooked_small_tables.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/tables/cooked_document.h"
#include "client/data/tables/cooked_rows.h"
#include "client/foundation/cooked_json_text.h"

#include <nlohmann/json.hpp>

namespace fuzz
{

// Both checks get the same whole input with fixed expectations, so bytes that fail one still reach
// the other unless it throws.
void FuzzCookedContainer(std::span<const std::uint8_t> input)
{
    (void)native::CookedBlob::hasTag(input, "NTBL");
    (void)native::CheckCookedHeader(input, native::CookedFourCc("ITEM"), "NTBL");
}

// The whole input is the container, with no selector byte in front, so a cooked item file can
// serve as a seed unchanged. The other single-table targets take their input the same way.
void FuzzCookedItems(std::span<const std::uint8_t> input)
{
    (void)native::ReadCookedItems(input);
}

void FuzzCookedMonsters(std::span<const std::uint8_t> input)
{
    (void)native::ReadCookedMonsters(input);
}

void FuzzCookedNpcActors(std::span<const std::uint8_t> input)
{
    (void)native::ReadCookedNpcActors(input);
}

void FuzzCookedNpcQuests(std::span<const std::uint8_t> input)
{
    (void)native::ReadCookedNpcQuests(input);
}

void FuzzCookedSkills(std::span<const std::uint8_t> input)
{
    (void)native::ReadCookedSkills(input);
}

// Input: a byte choosing the table, then the container.
void FuzzCookedSmallTables(std::span<const std::uint8_t> input)
{
    // The selector byte must exist before it is read, since indexing an empty span is undefined.
    if (input.empty())
    {
        return;
    }
    // The remainder maps all 256 byte values onto the six readers, so no input is wasted: 13 gives
    // 1 and picks the nameplates. Changing the count or the case order sends saved inputs to
    // different readers.
    const std::uint8_t which = input[0] % 6;
    // The selector is dropped only after it has been read, so the reader sees the container from
    // its own first byte.
    input = input.subspan(1);
    switch (which)
    {
    case 0:
        (void)native::ReadCookedKillStatus(input);
        break;
    case 1:
        (void)native::ReadCookedNameplates(input);
        break;
    case 2:
        (void)native::ReadCookedProducts(input);
        break;
    case 3:
        (void)native::ReadCookedDualLayerParts(input);
        break;
    case 4:
        (void)native::ReadCookedSets(input);
        break;
    // After the remainder, 5 is the one value left for this branch.
    default:
        (void)native::ReadCookedGuildHouse(input);
        break;
    }
}

void FuzzCookedMessages(std::span<const std::uint8_t> input)
{
    (void)native::ReadCookedMessages(input);
}

// Input: a byte choosing the table, then the container.
void FuzzCookedEmblemsZones(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    // Only the lowest bit decides: 0x03 reads zones and 0x02 reads emblems.
    const bool zones = (input[0] & 1) != 0;
    input = input.subspan(1);
    if (zones)
    {
        (void)native::ReadCookedTacticsZones(input);
    }
    else
    {
        (void)native::ReadCookedEmblems(input);
    }
}

// Input: a byte choosing the document reader, then the JSON text.
void FuzzCookedJson(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const std::uint8_t which = input[0] % 6;
    input = input.subspan(1);
    switch (which)
    {
    case 0:
        (void)native::LoadCookedChaoticSquareTypes(input);
        break;
    case 1:
        (void)native::LoadCookedPetSizes(input);
        break;
    case 2:
        (void)native::LoadCookedItemAddOptions(input);
        break;
    case 3:
        (void)native::LoadCookedWingPositions(input);
        break;
    // Unlike the cases above, this one and the last call the shared JSON helpers directly instead
    // of a whole document loader.
    case 4:
    {
        const nlohmann::json header = native::CheckCookedJsonHeader(AsText(input), "quillmere.petsize");
        // Only an object has named members to walk; a header of another JSON type ends the case
        // here.
        if (header.is_object())
        {
            for (const auto& [key, value] : header.items())
            {
                (void)key;
                // The try sits inside the loop so that a value refused with an exception does not
                // keep the later members from being read.
                try
                {
                    (void)native::ReadCookedJsonCp949Text(value);
                }
                catch (const std::exception&)
                {
                }
            }
        }
        break;
    }
    default:
    {
        const nlohmann::json document = native::OpenCookedDocument(input, "quillmere.itemaddoption");
        // The row walk runs as a callback under the same format name the document was opened with.
        // A document without "rows" makes at() throw out of the callback.
        native::ReadCookedMembers("quillmere.itemaddoption",
                                  [&]
                                  {
                                      for (const auto& row : native::CookedArray(document.at("rows")))
                                      {
                                          // Every value goes through the three readers in turn,
                                          // whatever its JSON type. There is no catch here, so the
                                          // first exception ends the walk over the remaining
                                          // members and rows, unlike the header case above.
                                          for (const auto& [key, value] : row.items())
                                          {
                                              (void)key;
                                              (void)native::CookedInt(value);
                                              (void)native::CookedNumber(value);
                                              (void)native::CookedText(value);
                                          }
                                      }
                                  });
        break;
    }
    }
}

} // namespace fuzz
