#pragma once
// Small services of the scene builder and the loading screens: the sky textures of an original
// world (three names from its environment, or a fixed set for four dungeon worlds), the loading
// pictures chosen by variant and map code, and the message number of a failed login's reply.

#include "client/world/scene_texture_cache.h"
#include "client/world/texture_image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

class GameData;

struct OriginalSky
{
    std::array<std::string, 3> names; // sky, first cloud layer, second cloud layer
};

// The fixed set of the world files named 39, 60, 40 and 81 (by stem, exactly); none otherwise.
std::optional<OriginalSky> OriginalSkySet(std::u16string_view worldPath);

// Looks the bare file name up in every folder named "Sky" (any letter case) and loads the first
// such candidate with a full mip chain; a missing or failed texture is a diagnostics line. The
// name is in the game's code page, as the world's environment holds it.
std::optional<std::uint32_t> LoadOriginalSkyTexture(SceneTextureCache& cache, const GameData& gameData,
                                                    std::string_view name);

// "interface\loading.jpg", "interface\loading64.jpg" or "interface\random_loading0<variant>.jpg";
// throws "Loading image variant must be between 0 and 9" for a variant above 9.
std::u16string LoadingImagePath(std::uint16_t mapCode, std::uint32_t variant);
std::uint32_t PickLoadingImageVariant(std::uint16_t mapCode, std::uint32_t number);
TextureImage LoadLoadingImage(const GameData& gameData, std::uint16_t mapCode, std::uint32_t variant);

std::optional<std::uint32_t> LoginResultMessageId(std::uint32_t code);

} // namespace native
