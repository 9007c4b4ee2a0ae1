#pragma once
// The effect files of the world by effect id and by name, each read and parsed at most once
// for the life of the application (a file that is unknown or fails is remembered as empty, so a
// missing file costs one failed read, not one per spawn), tinted copies of them, and the four
// item effect files with the single emitters the terrain pass makes from them.

#include "client/data/asset_source.h"
#include "client/render/effects/eft_emitter.h"
#include "client/render/effects/eft_geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

using SharedEffectLibrary = std::shared_ptr<const EffectLibrary>;

// Reads one effect file (a game-data path such as "Effect\LevelUp.EFT"); throws on a missing or
// malformed file.
using EftEffectLoader = std::function<EffectLibrary(const AssetSource&, std::u16string_view path)>;

// The effect file with its meshes ("Effect\3DE\<name>", a mesh that fails stays empty), read
// from the cooked twin of the path (the readers of the original forms plug in as another
// EftEffectLoader).
EffectLibrary LoadCookedEftEffect(const AssetSource& data, std::u16string_view path);

// The mesh of a definition, empty when its index names none.
std::shared_ptr<const EffectMesh> EffectOfDefinition(const EffectLibrary& library, const EftDefinition& definition);

// One of the library's emitter definitions, shared without a copy: the pointer keeps the whole
// loaded file alive. index must be in range.
inline std::shared_ptr<const EftDefinition> SharedEftDefinition(const SharedEffectLibrary& library, std::size_t index)
{
    return std::shared_ptr<const EftDefinition>(library, &library->emitters[index]);
}

// The file name of an effect id, or none for an id without a row.
std::optional<std::string_view> EffectFileNameById(std::int32_t id);
// "Guild.EFT" for a guild duel, else "Duel.EFT"; both are loaded under id 19.
std::string_view DuelEffectFileName(bool guild);
inline constexpr std::int32_t kMapEffectId = 1;
inline constexpr std::int32_t kDuelEffectId = 19;

class EffectFileCache
{
  public:
    explicit EffectFileCache(std::shared_ptr<const AssetSource> data, EftEffectLoader loader = LoadCookedEftEffect);

    SharedEffectLibrary get(std::int32_t id);
    SharedEffectLibrary loadAs(std::string_view name, std::int32_t id);
    void loadMapEffects(std::string_view name) { loadAs(name, kMapEffectId); }
    SharedEffectLibrary getByName(std::string_view name);
    // A copy of baseId's file with every colour key's red, green and blue times the tint, kept
    // under key; answers key, or baseId when there is nothing to tint.
    std::int32_t tintedVariant(std::int32_t baseId, std::int32_t key, const std::array<float, 3>& tint);

    const std::string& lastError() const { return lastError_; }
    const AssetSource& data() const { return *data_; }
    const EftEffectLoader& loader() const { return loader_; }

  private:
    SharedEffectLibrary load(std::string_view name);

    std::shared_ptr<const AssetSource> data_;
    EftEffectLoader loader_;
    std::map<std::int32_t, SharedEffectLibrary> byId_;
    std::map<std::string, SharedEffectLibrary, std::less<>> byName_;
    std::string lastError_;
};

// The effect path of a file name: "Effect\<name>", or the name itself when it is rooted.
std::u16string EffectAssetPath(std::string_view name);

// The item effect files of effect ids 13, 14, 218 and 219; a failed load fails the call.
using ItemEffectSlots = std::array<SharedEffectLibrary, 4>;
ItemEffectSlots LoadItemEffectFiles(const AssetSource& data, const EftEffectLoader& loader = LoadCookedEftEffect);

struct ItemEffectInstance
{
    SharedEffectLibrary library;
    std::int32_t effectId = 0;
    EftEmitter emitter;
    EftMatrix transform{};

    // Slot 1 (effect id 14) leaves its particles in world space where they were born; the
    // others keep them in the item's space and draw them with the stored transform.
    void advance(float dt, const EftMatrix& itemTransform);
    // Its particles into the frame's list: through the stored transform, except slot 1's, which
    // are already in world space.
    void draw(EffectBatchList& list, const EftBillboardFrames& frames) const;
};

std::optional<ItemEffectInstance> MakeItemEffectInstance(std::size_t slot, std::size_t definitionNumber,
                                                         const ItemEffectSlots& slots, EftRandomSource random);

} // namespace native
