#pragma once
// The projectiles of attacks and skills: arrows and thrown weapons drawn as models, and effect
// projectiles that carry effect emitters. A projectile waits until the attack animation would
// release it, closes on its target's current position in about a fifth of a second, reports its
// impact and either goes or lingers at the target while its effects fade.

#include "client/render/effects/effect_file_cache.h"
#include "client/render/effects/eft_geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace native
{

using MissileVec3 = std::array<float, 3>;

struct MissileLaunch
{
    std::int32_t kind = 0; // 0 arrow, 1 thrown weapon, 2..4 effect projectiles
    std::int32_t effect = -1;
    std::int32_t impactEffect = 0;
    std::uint16_t impactDetail = 0;
    std::uint8_t group = 0;
    MissileVec3 start{};
    std::int32_t impactMode = 0;
    std::uint32_t attacker = 0;
    std::uint8_t targetFlag = 0;
    std::uint32_t target = 0;
    std::array<std::int32_t, 3> hitValues{};
    std::int32_t hitResult = 0;
    std::int32_t extra = 0;
};

struct MissileFlight
{
    std::int32_t kind = 0;
    MissileVec3 position{};
    MissileVec3 direction{0.0f, 0.0f, -1.0f};
    MissileVec3 up{0.0f, 1.0f, 0.0f};
    float clock = 0.0f; // launch frames before arrival, seconds after it
    float startDistance = 0.0f;
    float speed = 0.0f;
    bool arrived = false;

    // 0 waiting or flying, 1 impact, 2 lingering, 3 finished.
    int advance(float dt, std::int32_t speedClass, std::optional<MissileVec3> target);
};

struct MissileEffect
{
    SharedEffectLibrary library;
    std::uint64_t definition = 0;
    EftEmitter emitter;
    bool hasMesh = false;
};

struct Missile
{
    MissileLaunch launch;
    MissileFlight flight;
    std::vector<MissileEffect> effects;
};

struct MissileCallbacks
{
    std::function<std::int32_t(std::uint32_t attacker)> speedClass; // empty: 5
    std::function<std::optional<MissileVec3>(const Missile&)> targetPosition;
    std::function<bool(const Missile&, const MissileVec3&)> impact; // true: may linger
};

struct MissileModel
{
    std::int32_t kind = 0;
    std::int32_t model = -1;
    EftMatrix world{};
};

float LaunchDelay(std::int32_t kind);
float AdvanceLaunchClock(float clock, float dt, std::int32_t speedClass);
bool IsMissileVisible(std::int32_t kind, float clock, bool arrived);
MissileVec3 MissileFacing(const MissileVec3& direction);
EftMatrix MissileModelTransform(const MissileFlight& flight);
EftMatrix ThrownModelTransform(const MissileFlight& flight);
MissileVec3 MissileAimPoint(const MissileVec3& position, bool lift);
std::optional<std::string> ProjectileHitSoundName(std::int32_t kind, std::int32_t variant, std::int32_t random);

class MissileSystem
{
  public:
    MissileSystem(EffectFileCache& cache, EftRandomSource random);

    bool launch(const MissileLaunch& launch);
    void update(float dt, const MissileCallbacks& callbacks);
    void clear() { missiles_.clear(); }
    void appendBatches(EffectBatchList& list, const EftBillboardFrames& frames) const;
    void appendModels(std::vector<MissileModel>& models) const;
    // A missile on its way (not arrived, not of kind 2 or 3) at this target.
    bool containsActive(std::uint8_t targetFlag, std::uint32_t target, std::optional<std::uint32_t> attacker) const;

    const std::vector<Missile>& missiles() const { return missiles_; }

  private:
    EffectFileCache& cache_;
    EftRandomSource random_;
    std::vector<Missile> missiles_;
};

} // namespace native
