#pragma once
// The CPU model of a monster, NPC, mount, strip model, wing or item: its drawable parts, the
// textures they use (shared between parts by name), up to nine clips and the values of the
// catalog record it was made from. AssembleEntityModel builds one from a MON catalog record
// under the model's root folder ("Monster", "Npc", "Vehicle", "Strip"): ANI clips from its "ANI"
// folder, 3DC meshes from "3DC" and DDS textures (with their dye masks) from "DDS", within one
// 64 MiB budget and fixed geometry limits. It touches only the model it builds, so it may run on
// any loader thread.

#include "client/data/cooked/character_asset_records.h"
#include "client/data/cooked/definition_records.h"
#include "client/data/cooked/table_records.h"
#include "client/world/character_parts.h"
#include "client/world/texture_image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

class GameData;

// The catalog record of a MON file that a model is built from.
using ModelCatalogRecord = MonsterModelRecord;

inline constexpr std::size_t kEntityClipSlots = 9;
inline constexpr std::size_t kEntityWalkClip = 0;
inline constexpr std::size_t kEntityRunClip = 1;
inline constexpr std::size_t kEntityIdleClip = 6;
inline constexpr std::size_t kEntityMaxParts = 10;

struct EntityModel
{
    std::vector<CharacterPart> parts;  // in the record's part order
    std::vector<TextureImage> textures; // part texture and dye indices point here
    std::array<std::optional<CharacterAnimation>, kEntityClipSlots> clips;
    std::uint8_t kind = 0;
    float nameHeight = 0.0f; // the record's value taken as an f32
    std::optional<MonsterRecord> monster;
    std::optional<MonsterNameplateRow> nameplate; // a monster's name and nameplate values
    std::optional<NpcActor> npcActor;
    std::array<std::string, kEntityClipSlots> soundNames; // the 8 sounds, then the extra reference
    std::vector<std::pair<std::int32_t, std::int32_t>> events;

    // The idle clip is there and, when motion is required, the monster record with the walk
    // and run clips.
    bool isReady(bool requireMotion) const;
};

// True when a clip slot's name names a file: not empty and not exactly "LOAD".
bool EntityClipSlotUsable(std::string_view name);

// Throws "Entity model must have 1-10 original parts", "Entity model exceeds 64 MiB CPU budget",
// "Entity geometry exceeds assembly limits", "Entity animation has fewer bones than its mesh",
// "Entity definition has no renderable original meshes", ReadEntityAsset's texts (a missing
// file among them) and the clip, mesh and texture readers' own texts.
EntityModel AssembleEntityModel(const GameData& data, std::u16string_view root, const ModelCatalogRecord& record);

} // namespace native
