#pragma once
// Writes the cooked cloak, effect, environment, water and animated-model containers for tests
// and demo content, from the same schemas the readers use. Tables are described with the
// generated object types (native::cooked::*T). Every struct that is set and every scalar is
// written (zero too, so that -0.0 is kept) unless absentFields names it; vectors, texts and
// absentFields follow CookedAssetPacker.

#include "tools/cooked/cooked_write_options.h"

#include <cstdint>
#include <vector>

namespace native::cooked
{
struct CookedCloakProfileT;
struct CookedCloakTexturesT;
struct CookedEffectT;
struct CookedEffectGroupSetT;
struct CookedEffectMeshT;
struct CookedEnvironmentTimelineT;
struct CookedWaterT;
struct CookedAnimatedModelT;
struct CookedModelMotionT;
} // namespace native::cooked

namespace native::cooked_writer
{

// NCLO "CPRO" and "CTEX".
std::vector<std::uint8_t> WriteCookedCloakProfile(const cooked::CookedCloakProfileT& table,
                                                  const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedCloakTextures(const cooked::CookedCloakTexturesT& table,
                                                   const CookedAssetWriteOptions& options = {});

// NVFX "EFT_", "KEFF" and "3DE_".
std::vector<std::uint8_t> WriteCookedEffect(const cooked::CookedEffectT& table,
                                            const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedEffectGroupSet(const cooked::CookedEffectGroupSetT& table,
                                                    const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedEffectMesh(const cooked::CookedEffectMeshT& table,
                                                const CookedAssetWriteOptions& options = {});

// NENV "ENVT" and NWTR "WATR".
std::vector<std::uint8_t> WriteCookedEnvironmentTimeline(const cooked::CookedEnvironmentTimelineT& table,
                                                         const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedWater(const cooked::CookedWaterT& table,
                                           const CookedAssetWriteOptions& options = {});

// NMSH "VANI" and NMOT "MANI".
std::vector<std::uint8_t> WriteCookedAnimatedModel(const cooked::CookedAnimatedModelT& table,
                                                   const CookedAssetWriteOptions& options = {});
std::vector<std::uint8_t> WriteCookedModelMotion(const cooked::CookedModelMotionT& table,
                                                 const CookedAssetWriteOptions& options = {});

} // namespace native::cooked_writer
