#pragma once
// The world's effect runtime: every live effect instance (one-shot effects, effects that follow
// an owner, hand effects, the map's fixed effects in a coarse grid, the move marker and the duel
// effect), made from the effect file cache, advanced and expired each frame, with follow-up
// effects chained when an attached effect ends, and handed to the frame's batch list.

#include "client/render/effects/effect_file_cache.h"
#include "client/render/effects/eft_geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace native
{

using EffectVec3 = std::array<float, 3>;

// Where an owner's effects attach this frame.
struct EffectAnchor
{
    EffectVec3 position{};
    EffectVec3 direction{0.0f, 0.0f, 1.0f};
    EffectVec3 up{0.0f, 1.0f, 0.0f};
    std::uint8_t markClass = 0;
    bool visible = true;
    bool lowered = false;
    float scale = 1.0f;
    std::optional<float> quadScale;
    std::optional<float> meshHeight;
    bool allowLoop = true;
};

using EffectAnchorResolver = std::function<std::optional<EffectAnchor>(std::uint32_t owner)>;

struct EffectInstance
{
    SharedEffectLibrary library;
    std::uint64_t definition = 0;
    EftEmitter emitter;
    EffectVec3 position{};
    EffectVec3 direction{};
    EffectVec3 up{};
    bool visible = false;
};

struct OneShotEffect
{
    std::int32_t effectId = 0;
    EffectInstance instance;
};

struct AttachedEffect
{
    std::int32_t effectId = 0;
    SharedEffectLibrary library;
    std::uint64_t definition = 0;
    EftEmitter emitter;
    EffectVec3 direction{};
    EffectVec3 up{};
    bool followsAnchorDirection = false;
    std::optional<float> quadScale;
    std::optional<float> meshHeight;
};

struct HandEffect
{
    std::int32_t effectId = 0;
    SharedEffectLibrary library;
    std::uint64_t definition = 0;
    EftEmitter emitter;
    std::uint64_t slot = 0;
};

// Batches an owner draws before and after its own effects.
struct OwnerBatches
{
    std::vector<EftBatch> before;
    std::vector<EftBatch> after;
};

inline constexpr std::int32_t kNoFollowUp = 300;
inline constexpr std::size_t kEffectGridSide = 22;

class EffectSystem
{
  public:
    EffectSystem(EffectFileCache& cache, EftRandomSource random);

    std::size_t spawnById(std::int32_t effectId, std::int32_t group, const EffectVec3& position,
                          const EffectVec3& direction, const EffectVec3& up, std::uint8_t speedStep);
    bool spawnDefinition(std::int32_t effectId, std::uint64_t definition, const EffectVec3& position,
                         const EffectVec3& direction, const EffectVec3& up);
    std::size_t spawnMapEffect(std::int32_t group, const EffectVec3& position, const EffectVec3& direction,
                               const EffectVec3& up);
    std::size_t spawnMoveMarker(const EffectVec3& position);
    std::size_t playDuelEffect(bool guild, const EffectVec3& position, const EffectVec3& direction);
    std::size_t attachEffect(std::uint32_t owner, std::int32_t effectId, std::int32_t group, float start,
                             const EffectAnchor& anchor);
    std::size_t attachLibrary(std::uint32_t owner, std::int32_t effectId, const SharedEffectLibrary& library,
                              std::int32_t group, float start, const EffectAnchor& anchor);
    std::size_t attachEffectFile(std::uint32_t owner, std::int32_t key, const SharedEffectLibrary& library,
                                 std::uint8_t speedStep, const EffectAnchor& anchor);
    std::size_t startHandEffects(std::uint32_t owner, std::int32_t effectId, std::int32_t group);
    // Slot 1 takes the first transform, slot 0 the second.
    void advanceHandEffects(std::uint32_t owner, float dt, const std::array<EftMatrix, 2>& transforms,
                            bool keepEmitting);
    std::size_t handEffectCount(std::uint32_t owner) const;

    void setFollowUp(std::uint32_t owner, std::int32_t effectId, std::int32_t followUpId);
    bool isWearing(std::uint32_t owner, std::int32_t effectId) const;
    void removeOwner(std::uint32_t owner);
    void removeEffect(std::uint32_t owner, std::int32_t effectId);
    std::vector<std::uint32_t> owners() const;
    // The same owners into a list kept by the caller (its room stays between frames).
    void owners(std::vector<std::uint32_t>& into) const;

    void clear();
    void clearMapEffects();
    void clearDuelEffects() { duel_.clear(); }
    // The effects owned by no entity (started at a place, not on an owner); how many went.
    std::size_t clearUnownedEffects()
    {
        const std::size_t count = oneShots_.size();
        oneShots_.clear();
        return count;
    }

    void update(float dt, const EffectAnchorResolver& resolver);
    void updateMapEffects(float dt, float cameraX, float cameraZ,
                          const std::function<bool(const EffectVec3&, float)>& visibility);
    void advanceDuelEffects(float dt);

    // With a clip volume the instances' quads wholly outside it are left out (EffectBatchList::setClip).
    EffectBatchList buildDrawList(const EffectAnchorResolver& resolver, const EftBillboardFrames& frames,
                                  std::vector<EftBatch> extraBatches,
                                  const std::map<std::uint32_t, OwnerBatches>& ownerBatches,
                                  const std::function<bool(std::uint32_t)>& firstPass,
                                  const ParticleClipVolume* clip = nullptr) const;

    void setMarkerDecals(bool on) { markerDecals_ = on; }

    // Read by the tests and the run report.
    const std::vector<OneShotEffect>& oneShots() const { return oneShots_; }
    const std::vector<EffectInstance>& mapEffects() const { return mapEffects_; }
    const std::vector<std::uint64_t>& visibleMapEffects() const { return visibleMap_; }
    const std::vector<EffectInstance>& markers() const { return markers_; }
    const std::vector<EffectInstance>& duelEffects() const { return duel_; }
    const std::map<std::uint32_t, std::vector<AttachedEffect>>& attached() const { return attached_; }
    const std::map<std::uint32_t, std::map<std::int32_t, std::int32_t>>& followUps() const { return followUps_; }
    EffectFileCache& cache() const { return cache_; }
    const EftRandomSource& randomSource() const { return random_; }

  private:
    EftEmitter makeEmitter(const SharedEffectLibrary& library, std::uint64_t definition, float startDelay) const;

    EffectFileCache& cache_;
    EftRandomSource random_;
    std::map<std::uint32_t, std::vector<AttachedEffect>> attached_;
    std::map<std::uint32_t, std::map<std::int32_t, std::int32_t>> followUps_;
    std::vector<EffectInstance> mapEffects_;
    std::array<std::vector<std::uint64_t>, kEffectGridSide * kEffectGridSide> grid_;
    std::vector<std::uint64_t> visibleMap_;
    std::vector<EffectInstance> markers_;
    bool markerDecals_ = false;
    EffectVec3 markerPoint_{};
    std::vector<OneShotEffect> oneShots_;
    std::vector<EffectInstance> duel_;
    std::map<std::uint32_t, std::vector<HandEffect>> hands_;
};

// Plays one group of an effect file once at a world position (the step scales its delays).
inline std::size_t SpawnEffectById(EffectSystem& system, std::int32_t effectId, std::int32_t group,
                                   const EffectVec3& position, const EffectVec3& direction, const EffectVec3& up,
                                   std::uint8_t speedStep)
{
    return system.spawnById(effectId, group, position, direction, up, speedStep);
}

float ChooseEffectGroundHeight(float navigationHeight, std::optional<float> floorHeight, float reference);

} // namespace native
