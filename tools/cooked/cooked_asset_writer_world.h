#pragma once
// Writes cooked world, world geometry, character table, skinned mesh, cloth and animation
// containers for tests and demo content, from the same schemas the readers use. Tables are
// described with the generated object types (native::cooked::*T) and packed by the generated
// Create functions, which leave a zero scalar out (so that tests show absent scalars reading
// 0); a struct field left null is absent. Vectors, texts and absentFields follow
// CookedAssetPacker.

#include "tools/cooked/cooked_write_options.h"

#include <cstdint>
#include <vector>

namespace native::cooked
{
struct CookedWorldT;
struct CookedDungeonT;
struct CookedStaticModelT;
struct CookedActionTableT;
struct CookedModelEntryTableT;
struct CookedMonsterModelTableT;
struct CookedSkinnedMeshT;
struct CookedClothT;
struct CookedAnimationT;
} // namespace native::cooked

namespace native::cooked_writer
{

std::vector<std::uint8_t> WriteCookedWorld(const cooked::CookedWorldT& world,
                                           const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedDungeon(const cooked::CookedDungeonT& dungeon,
                                             const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedStaticModel(const cooked::CookedStaticModelT& model,
                                                 const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedActionTable(const cooked::CookedActionTableT& table,
                                                 const CookedAssetWriteOptions& options = {});
// isItemTable chooses the table id: "ITM_" when true, "MLT_" when false.
std::vector<std::uint8_t> WriteCookedModelEntryTable(const cooked::CookedModelEntryTableT& table,
                                                     bool isItemTable,
                                                     const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedMonsterModels(const cooked::CookedMonsterModelTableT& table,
                                                   const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedSkinnedMesh(const cooked::CookedSkinnedMeshT& mesh,
                                                 const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedCloth(const cooked::CookedClothT& cloth,
                                           const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedAnimation(const cooked::CookedAnimationT& animation,
                                               const CookedAssetWriteOptions& options = {});

} // namespace native::cooked_writer
