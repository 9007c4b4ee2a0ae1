#pragma once
// Area skills that rain effect-carrying parts onto the ground around their target for a few
// seconds; each part that reaches the ground is reported so that the world plays the skill's
// effect at the landing point and shakes the camera.

#include "client/render/effects/missile_system.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace native
{

struct GroundEffectSpawn
{
    std::int32_t effect = -1;
    std::array<float, 3> position{};
    std::array<float, 3> direction{0.0f, 0.0f, -1.0f};
    std::int32_t spread = 0; // parts land up to spread - 1 units off on x and z
};

struct GroundPart
{
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    bool landed = false;
    float sinceLanding = 0.0f;
    std::vector<MissileEffect> effects;
    std::array<float, 3> direction{};
};

struct GroundEffect
{
    GroundEffectSpawn spawn;
    float duration = 0.0f;
    std::int32_t rate = 0;
    float height = 0.0f;
    float sideOffset = 0.0f;
    float timeLeft = 0.0f;
    float fraction = 0.0f;
    std::vector<GroundPart> parts;
};

struct GroundLanding
{
    std::int32_t effect = 0;
    std::array<float, 3> position{};
};

class GroundEffects
{
  public:
    GroundEffects(EffectFileCache& cache, EftRandomSource random);

    bool spawn(const GroundEffectSpawn& spawn);
    std::vector<GroundLanding> update(float dt, const std::function<float(float x, float z)>& groundHeight);
    void appendBatches(EffectBatchList& list, const EftBillboardFrames& frames) const;
    void clear() { effects_.clear(); }

    const std::vector<GroundEffect>& effects() const { return effects_; }

  private:
    GroundPart makePart(const GroundEffect& effect);
    std::int32_t draw();

    EffectFileCache& cache_;
    EftRandomSource random_;
    std::vector<GroundEffect> effects_;
};

} // namespace native
