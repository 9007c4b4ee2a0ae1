#pragma once
// The world file of a map ("world\<map>.wld"): a field with terrain or a dungeon, seven model
// groups and the environment. Read from the original file or its cooked NWLD twin into the
// same WorldFile record, then regrouped into the description the scene is built from.

#include "client/data/cooked/world_asset_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace native
{

// The world as the scene builder takes it. `world.trailingBytes` is 0 whenever the
// environment was read.
struct WorldDescription
{
    WorldFile world;
    std::uint64_t terrainEndOffset = 0; // where the field terrain section ends (0 for dungeons)
    std::uint64_t fileSize = 0;

    bool operator==(const WorldDescription&) const = default;
};

// The cooked form (tag "NWLD") or the original form; withEnvironment false leaves the
// environment out and reports its length as trailingBytes.
WorldFile ReadWorldFile(std::span<const std::uint8_t> bytes, bool withEnvironment);

// The environment section, which starts at `offset` and must end exactly at the end.
WorldEnvironment ReadWorldEnvironment(std::span<const std::uint8_t> bytes, std::size_t offset, bool isDungeon);

// ReadWorldFile, then the scene's limits: at most 100000 placements over all groups, every
// placement naming a model of its group.
WorldDescription ReadWorldDescription(std::span<const std::uint8_t> bytes, bool withEnvironment);

// "world\<map number>.wld".
std::u16string OriginalWorldFileName(std::uint16_t mapNumber);

// folder + "\" + reference; the reference must be a plain relative asset path.
std::u16string SceneAssetPath(std::u16string_view folder, std::string_view reference);

// The name with its last three characters replaced by "dds" when it has at least
// minimumLength characters.
std::string WithDdsExtension(std::string name, std::size_t minimumLength);

} // namespace native
