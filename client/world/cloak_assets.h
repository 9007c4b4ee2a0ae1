#pragma once
// The cloak of a character: the profile files under "cloak" (which mesh, texture, cloth grid,
// anchors and emblem place each cloak has, per race and outfit), the race's cloth texture list,
// and LoadCloakAsset, which picks the profile, body kind and asset paths for one slot record.
// The emblem lists every cloak's emblem is drawn from are shared once per game data.

#include "client/data/cooked/cloak_records.h"
#include "client/data/cooked/definition_records.h"
#include "client/data/tables/emblem_artwork.h"
#include "client/net/character_slot_record.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace native
{

class GameData;

// 0 suppressed, 2 a cloak is worn (item type not 0), else 1.
int CloakEquipState(bool suppressed, std::uint8_t cloakItemType);
// -1 for a race above 3, else 0, 4, 12, 8 by race + 2 for a woman + 1 for a male model code.
int CloakBodyKind(std::uint8_t race, std::uint8_t sex, bool maleModelCode);

// "cloak\Character\<race folder>\<n>_<model code>.pc".
std::u16string CloakProfilePath(std::string_view raceFolder, std::string_view modelCode, std::uint32_t number);
// "cloak\clothTexture\CLOTH_TEXTHRE_<HU|EL|VI|DE>.CTL" and "cloak\clothtexture\<hu|el|vi|de>\<name>";
// both throw "Cloak texture race is outside the original four" for a race above 3.
std::u16string CloakTextureListPath(std::uint8_t race);
std::u16string CloakTexturePath(std::uint8_t race, std::string_view name);

// A ".pc" file or its cooked twin ("NCLO"). Throws "Cloak profile is truncated", "Cloak profile
// section count exceeds its authenticated entry", "Cloak profile mesh name is not terminated",
// "Cloak profile mesh name is empty", "Cloak profile mesh name is not a safe archive-relative
// name", or the cooked reader's texts.
CloakProfileSet ReadCloakProfileSet(std::span<const std::uint8_t> bytes);
// A race's texture list (".CTL": a count, then 256-byte names) or its cooked twin. Original bytes
// never fail: whole entries only, up to the count.
CloakTextureList ReadCloakTextureList(std::span<const std::uint8_t> bytes);

struct CloakAsset
{
    CloakProfile profile;
    std::uint32_t bodyKind = 0;
    std::u16string clothMeshPath;
    std::optional<std::u16string> staticMeshPath;
    std::optional<std::u16string> clothTexturePath;
    bool valid = false;
};

// The cloak of the slot record (equipment index 7) dressed over its upper-body item. Missing
// items, definitions and files give an invalid asset; a broken profile file throws its text.
CloakAsset LoadCloakAsset(const GameData& data, const CharacterSlotRecord& record, const ItemDefinitionMap& items);

// The three emblem lists (emblemlist.dat, emblemback.dat, emblemfront.dat), read once per game
// data under "Cloak emblem lists".
std::shared_ptr<const EmblemSet> SharedCloakEmblemSet(const GameData& data);
// The emblem picture of a layer (0 back pattern, 1 front pattern, 2 emblem) as a game path;
// nothing for number 0 or a number past its list.
std::optional<std::u16string> LoadEmblemTextures(const EmblemSet& set, std::uint8_t kind, std::uint8_t number);

} // namespace native
