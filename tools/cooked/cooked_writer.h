#pragma once
// Writes cooked containers for tests and demo content, from the same schemas the readers use.
// Tables are described with the generated object types (native::cooked::*T); vectors and
// strings that are empty inside a table are left out of the buffer, as a cooking tool would.
// Root vectors are written even when empty unless their slot is listed as absent. The table
// types are only declared here: a caller includes the generated header of the tables it fills.

#include "tools/cooked/cooked_write_options.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace native::cooked
{
struct CookedItemsT;
struct CookedMonstersT;
struct CookedNpcActorsT;
struct CookedNpcQuestsT;
struct CookedSkillsT;
struct CookedKillStatusT;
struct CookedNameplatesT;
struct CookedProductsT;
struct CookedDualLayerPartsT;
struct CookedSetsT;
struct CookedGuildHouseT;
struct CookedMessagesT;
struct CookedEmblemsT;
struct CookedTacticsZonesT;
} // namespace native::cooked

namespace native::cooked_writer
{

// The 16-byte header (tag and table id: four ASCII characters each) followed by the payload.
std::vector<std::uint8_t> WrapCookedPayload(std::string_view tag, std::string_view tableId,
                                            std::span<const std::uint8_t> payload,
                                            const CookedHeaderFields& header = {});

std::vector<std::uint8_t> WriteCookedItems(const cooked::CookedItemsT& table,
                                           const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedMonsters(const cooked::CookedMonstersT& table,
                                              const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedNpcActors(const cooked::CookedNpcActorsT& table,
                                               const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedNpcQuests(const cooked::CookedNpcQuestsT& table,
                                               const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedSkills(const cooked::CookedSkillsT& table,
                                            const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedKillStatus(const cooked::CookedKillStatusT& table,
                                                const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedNameplates(const cooked::CookedNameplatesT& table,
                                                const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedProducts(const cooked::CookedProductsT& table,
                                              const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedDualLayerParts(const cooked::CookedDualLayerPartsT& table,
                                                    const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedSets(const cooked::CookedSetsT& table,
                                          const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedGuildHouse(const cooked::CookedGuildHouseT& table,
                                                const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedMessages(const cooked::CookedMessagesT& table,
                                              const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedEmblems(const cooked::CookedEmblemsT& table,
                                             const CookedWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedTacticsZones(const cooked::CookedTacticsZonesT& table,
                                                  const CookedWriteOptions& options = {});

} // namespace native::cooked_writer
