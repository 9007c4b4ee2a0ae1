#pragma once
// The weather as it is drawn: the weather effect set's emitter groups become the weather's
// particle lists (snow and rain at three strengths and the extra rain close to the eye), the
// server's weather frame shows the one that matches, and every frame the lists stand in front
// of the viewer, the shown ones spawn their particles and all of them move what they spawned.
//
// Templates are the set's groups by number: 1 snow, 2 rain, 3 the extra rain. What the weather
// table sets lands on these emitter fields: the rate, the second integer as the particles'
// life, the grey level as the colour, the first float as the spread of the area they fall in,
// the second as their gravity, the further float as their speed range, the extra rain's second
// field as the transform flag (0: particles stay where they fell as the viewer moves on).

#include "client/render/effects/entity_visuals.h"
#include "client/world/weather.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

// The weather's fields of an emitter definition, and back.
WeatherEmitterDefinition WeatherFieldsOf(const EntityEmitterDefinition& definition);
void ApplyWeatherFields(EntityEmitterDefinition& definition, const WeatherEmitterDefinition& fields);

class WeatherParticles
{
  public:
    // Builds the weather's lists from the weather effect set's groups; the frame last shown is
    // shown again on the new lists.
    void build(const EntityEmitterGroupTable& groups);
    // Shows what a weather frame asks for when its kind or level differs from the frame shown
    // last (always after a build). Kinds above 2 change nothing. True when it was applied.
    bool show(const WeatherFrame& frame);
    // Places the lists in front of the viewer (eye and view direction) and spawns the particles
    // of the shown ones.
    void step(float dt, std::uint32_t nowMs, const std::array<float, 3>& eye, const std::array<float, 3>& direction,
              const EftRandomSource& random);
    // Moves every list's particles (hidden lists spawn none but let theirs fall) and appends
    // their quads as effect batches.
    void emit(float dt, std::uint32_t nowMs, const ParticleCameraAxes& camera, std::vector<EftBatch>& out);

    const WeatherEffects& effects() const { return effects_; }
    // How many of the seven lists exist and are shown, and the particles alive in all of them.
    std::size_t listCount() const;
    std::size_t shownCount() const;
    std::size_t liveParticles() const;

  private:
    WeatherEffects effects_;
    std::array<std::optional<EntityVisualList>, 6> lists_;
    std::optional<EntityVisualList> extraRain_;
    std::optional<WeatherFrame> shown_;
    std::vector<ParticleQuadBatch> batches_; // reused frame to frame
};

} // namespace native
