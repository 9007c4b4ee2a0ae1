#pragma once
// The original effect files and their cooked twins: 3DE effect meshes (key-framed vertex
// animations some emitters play), EFT effect libraries (emitters, sequences, texture and mesh
// names, with the meshes loaded beside the library) and .Keff effect-group sets (up to 1000
// groups of textured emitters). Bytes that begin with the cooked tag go to the cooked readers;
// everything else is read as the original file. The effect runtime loads through here.

#include "client/data/cooked/effect_asset_records.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace native
{

class GameData;

// ---- 3DE effect meshes ------------------------------------------------------------------

// Frame counts above this (read as unsigned) mean "no frames" in the original files.
inline constexpr std::uint32_t kMaxEffectMeshFrames = 150;
// The frame vertices a file may announce: frames x vertices x 20 bytes. The lenient tail reads
// missing bytes as zeros, so without this bound a tiny file could ask for gigabytes.
inline constexpr std::uint64_t kMaxEffectMeshFrameBytes = 64ull * 1024 * 1024;

// Throws std::runtime_error: "Truncated 3DE field", "Invalid 3DE count", "3DE face index
// outside the vertex list", "Non-finite 3DE frame value", or the cooked reader's texts. The
// result always has at least one frame.
EffectMesh ReadEffectMesh(std::span<const std::uint8_t> bytes);
// Reads the file through the game data and parses it; failures propagate.
EffectMesh LoadEffectMesh(const GameData& data, std::u16string_view path);
// SampleEffectMesh (the frame vertices at a time) lives beside the mesh record.

// ---- EFT effect libraries ---------------------------------------------------------------

// The cursor of the EFT reader.
struct EftCursor
{
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

// A count or length: "Truncated EFT field" with fewer than 4 bytes, "Invalid EFT count" when
// negative or more than the bytes after it hold items of the smallest size.
std::int32_t ReadEftCount(EftCursor& cursor, std::size_t smallestItemSize);

// The library with `meshes` empty. Throws "Unknown EFT signature", "Truncated EFT field",
// "Invalid EFT count", "Trailing EFT bytes" or the cooked reader's texts.
EffectLibrary ReadEftEffect(std::span<const std::uint8_t> bytes);

// The folder of a library's meshes: the library's parent folder joined with "3DE".
std::u16string EffectMeshFolder(std::u16string_view libraryPath);
// A mesh name joined to that folder: an absolute name (leading separator or drive) replaces
// the folder. The asset layer refuses such names when the mesh is read.
std::u16string EffectMeshPath(std::u16string_view meshFolder, std::string_view meshName);

// Reads and parses the library (failures propagate), then loads one mesh per mesh name; a mesh
// that cannot be read or parsed, or whose path the asset layer refuses, is an empty handle.
EffectLibrary LoadEftEffect(const GameData& data, std::u16string_view path);

// ---- .Keff effect-group sets ------------------------------------------------------------

// Throws "Truncated .Keff file", "A .Keff group has more than 10 effects", "A .Keff texture
// name overruns its 128-character buffer", or the cooked reader's texts.
EffectGroupSet ReadEffectGroups(std::span<const std::uint8_t> bytes);
// Effect\<name>: a file that cannot be read gives an empty set; parse failures propagate.
EffectGroupSet LoadEffectFile(const GameData& data, std::u16string_view name);
EffectGroupSet LoadWeaponEffects(const GameData& data);
EffectGroupSet LoadWeatherEffects(const GameData& data);
EffectGroupSet LoadEventEffects(const GameData& data);

} // namespace native
