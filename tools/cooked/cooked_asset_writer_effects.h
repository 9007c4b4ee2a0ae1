#pragma once
// Writes the cooked cloak, effect, environment, water and animated-model containers for tests
// and demo content, from the same schemas the readers use. Tables are described with the
// generated object types (native::cooked::*T). Unlike a table writer that leaves empty
// vectors out, these write every vector (empty ones too), every struct that is set and every
// scalar (zero too), as the readers need their required lists present even when empty; a
// field is left out only when it is named in CookedAssetFields::absent.

#include "client/data/cooked/cooked_animated_models_generated.h"
#include "client/data/cooked/cooked_cloaks_generated.h"
#include "client/data/cooked/cooked_effects_generated.h"
#include "client/data/cooked/cooked_environment_generated.h"
#include "tools/cooked/cooked_writer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace native::cooked_writer
{

struct CookedAssetFields
{
    CookedHeaderFields header;
    // (table name as the schema declares it, slot): the field is left out of every table of
    // that name, e.g. {"EffectRecord", 19}.
    std::vector<std::pair<std::string, int>> absent;
};

// NCLO "CPRO" and "CTEX".
std::vector<std::uint8_t> WriteCookedCloakProfile(const cooked::CookedCloakProfileT& table,
                                                  const CookedAssetFields& fields = {});
std::vector<std::uint8_t> WriteCookedCloakTextures(const cooked::CookedCloakTexturesT& table,
                                                   const CookedAssetFields& fields = {});

// NVFX "EFT_", "KEFF" and "3DE_".
std::vector<std::uint8_t> WriteCookedEffect(const cooked::CookedEffectT& table,
                                            const CookedAssetFields& fields = {});
std::vector<std::uint8_t> WriteCookedEffectGroupSet(const cooked::CookedEffectGroupSetT& table,
                                                    const CookedAssetFields& fields = {});
std::vector<std::uint8_t> WriteCookedEffectMesh(const cooked::CookedEffectMeshT& table,
                                                const CookedAssetFields& fields = {});

// NENV "ENVT" and NWTR "WATR".
std::vector<std::uint8_t> WriteCookedEnvironmentTimeline(const cooked::CookedEnvironmentTimelineT& table,
                                                         const CookedAssetFields& fields = {});
std::vector<std::uint8_t> WriteCookedWater(const cooked::CookedWaterT& table,
                                           const CookedAssetFields& fields = {});

// NMSH "VANI" and NMOT "MANI".
std::vector<std::uint8_t> WriteCookedAnimatedModel(const cooked::CookedAnimatedModelT& table,
                                                   const CookedAssetFields& fields = {});
std::vector<std::uint8_t> WriteCookedModelMotion(const cooked::CookedModelMotionT& table,
                                                 const CookedAssetFields& fields = {});

} // namespace native::cooked_writer
