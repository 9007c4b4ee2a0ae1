#pragma once
// The textures of one scene build: a table that appends images under a byte budget and
// remembers the first index of each path, a loader that reads and decodes a texture or takes
// one decoded ahead of time on worker threads, and the lookups that differ in what a texture
// that cannot be loaded costs (a diagnostics line, a blank, a remembered failure, or the build).

#include "client/world/texture_image.h"
#include "client/world/texture_operations.h"
#include "client/world/world_scene.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace native
{

class GameData;

inline constexpr std::uint64_t kWorldSceneTextureBudget = 268435456;
inline constexpr std::uint64_t kLoginSceneTextureBudget = 134217728;

// Orders asset paths as file system paths, one element (between separators) at a time.
struct ScenePathLess
{
    bool operator()(std::u16string_view left, std::u16string_view right) const;
    using is_transparent = void;
};

using SceneTextureIndexMap = std::map<std::u16string, std::uint32_t, ScenePathLess>;
using PredecodedTexture = std::variant<TextureImage, std::exception_ptr>;
using PredecodedTextures = std::map<std::u16string, PredecodedTexture, ScenePathLess>;

// Pixel bytes of the first level and every further mip level.
std::uint64_t TextureByteSize(const TextureImage& image);

struct SceneTextureTable
{
    std::uint64_t& bytesUsed;
    std::uint64_t budget;
    WorldScene& scene;
    SceneTextureIndexMap& indices;

    // Throws "Scene texture memory budget exceeded" (naming the texture) when the image does
    // not fit; the counter keeps the addition.
    std::uint32_t add(const std::u16string& path, TextureImage image);
};

struct SceneTextureLoader
{
    PredecodedTextures& predecoded;
    const GameData& gameData;

    TextureImage load(const std::u16string& path, bool expectDds);
};

struct SceneTextureCache
{
    SceneTextureIndexMap& indices;
    SceneTextureLoader& loader;
    WorldScene& scene;
    SceneTextureTable& table;
};

// Decodes each distinct path once, on the calling thread and up to min(hardware threads - 1,
// paths / 8) workers; a failure is kept in its path's slot.
PredecodedTextures PrefetchSceneTextures(const GameData& gameData, const std::vector<std::u16string>& paths);
// The same with a given hardware thread count (benchmarks measure the scaling with it).
PredecodedTextures PrefetchSceneTextures(const GameData& gameData, const std::vector<std::u16string>& paths,
                                         unsigned hardwareThreads);
// The worker count for a number of distinct paths and hardware threads.
unsigned PrefetchWorkerCount(std::size_t distinctPaths, unsigned hardwareThreads);

std::optional<std::uint32_t> LoadSceneTexture(SceneTextureCache& cache, const std::u16string& path, bool expectDds);
std::uint32_t AcquireSceneTexture(SceneTextureTable& table, SceneTextureIndexMap& indices, SceneTextureLoader& loader,
                                  const std::u16string& path, bool expectDds);
bool ProbeSceneTexture(SceneTextureTable& table, SceneTextureIndexMap& indices, SceneTextureLoader& loader,
                       const std::u16string& path);
std::uint32_t AcquireSceneTextureOrBlank(SceneTextureCache& cache, const std::u16string& path, bool expectDds);
std::optional<std::uint32_t> AcquireEntityTexture(SceneTextureCache& cache, std::set<std::u16string>& failed,
                                                  const std::u16string& path);

// The 1 x 1 opaque white B8G8R8A8 texture a part or draw without a texture of its own uses.
TextureImage WhitePlaceholderTexture();

struct WhiteTextureCache
{
    std::uint32_t index = 0;
    bool made = false;
};
std::uint32_t WhiteSceneTexture(WhiteTextureCache& white, SceneTextureTable& table);

// "Load False <path>: <reason>" in the scene's diagnostics.
void LogLoadFailure(WorldScene& scene, std::u16string_view path, std::string_view reason);

} // namespace native
