#pragma once
// The world interface's pictures as scene textures: lookups that fetch a picture from the
// "interface" folder or by its bare name at the sprite size its window draws it at, the two
// small side-file readers of the same family, and the pass that gives a world scene every
// picture of the original interface windows.

#include "client/world/scene_loader_support.h"
#include "client/world/scene_texture_cache.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;
struct EmblemSet;

// The last folder name of an asset path ("\" and "/" both separate); empty for a bare name.
std::u16string_view ParentFolderName(std::u16string_view path);

// The first base-name match in a folder named "interface" (any letter case), at the sprite
// size; no index when none lies there. Load and resampling errors propagate.
std::optional<std::uint32_t> FindInterfaceArtwork(const GameData& gameData, SceneTextureCache& cache,
                                                  std::u16string_view name, std::uint32_t width,
                                                  std::uint32_t height);

// An invasion picture from "interface" or, noted, from "interface\AttackAlert".
std::uint32_t LoadInvasionArtwork(SceneTextureCache& cache, std::u16string_view name, std::uint32_t width,
                                  std::uint32_t height);

// The first base-name match whose folder is `folder` (any letter case); a failed load is a
// "Load False" line and no index, and later matches are not tried.
std::optional<std::uint32_t> FindSceneTextureInFolder(const GameData& gameData, SceneTextureCache& cache,
                                                      std::u16string_view name, std::u16string_view folder);

// map[key] = the picture found in the folder; an empty name, a known key or any failure leaves
// the map as it was.
void RegisterNamedSceneTexture(const GameData& gameData, SceneTextureCache& cache,
                               std::map<std::string, std::uint32_t>& map, const std::string& key,
                               std::string_view name, std::u16string_view folder);

// Appends one entry per emblem number 1..min(count, 255) of the kind: its texture, or none.
void LoadEmblemTextureSet(SceneTextureCache& cache, const EmblemSet& set, std::uint8_t kind, std::uint32_t count,
                          std::vector<std::optional<std::uint32_t>>& list);

// The bytes of cloak\emblem\<name>, nothing when the game data lacks it.
std::optional<std::vector<std::uint8_t>> ReadEmblemOrCloakAsset(const GameData& gameData, std::u16string_view name);

// The bytes of the one asset with that bare name; nothing when there is none or more than one.
std::optional<std::string> ReadUniqueAssetByBaseName(const GameData& gameData, std::u16string_view name);

// Gives a world scene its `interfaceArtwork` and `autoStatPresets`. `fieldExtent` is the field
// terrain's extent (unused for dungeons). Missing pictures become transparent stand-ins or
// absent indices with their notes; only the texture budget ends the build.
void LoadWorldInterfaceArtwork(const GameData& gameData, SceneTextureCache& cache, std::uint32_t fieldExtent);

} // namespace native
