/*
 * Drops parts around a spawn point at a steady rate, moves them and draws their emitters. spawn
 * picks the timing and the starting offsets and stores the effect; update then ages the stored
 * effects, adds parts through makePart, moves them and returns the places where they met the
 * ground. appendBatches turns the stored state into draw instances without changing it. An effect
 * whose time is up adds no more parts, but stays until those it has are gone.
 */
#include "client/render/effects/ground_effects.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

// The cache is held by reference and must outlive this object.
GroundEffects::GroundEffects(EffectFileCache& cache, EftRandomSource random) : cache_(cache), random_(std::move(random))
{
    // Tests the member because the parameter has already been moved from.
    if (!random_)
        throw std::invalid_argument("Ground effects require a random source");
}

std::int32_t GroundEffects::draw()
{
    const std::int32_t r = random_();
    // The unsigned cast turns a negative value into a huge one, so one comparison rejects both
    // ends; makePart relies on this for offsets that are never negative.
    if (static_cast<std::uint32_t>(r) > 32767u)
        throw std::runtime_error("EFT RNG outside CRT range");
    return r;
}

bool GroundEffects::spawn(const GroundEffectSpawn& spawn)
{
    if (spawn.effect < 0)
        return false;
    GroundEffect effect;
    effect.spawn = spawn;
    const bool meteor = spawn.effect == 87;
    effect.duration = meteor ? 2.0f : 5.0f;
    effect.rate = meteor ? 10 : 5;
    effect.height = meteor ? 20.0f : 15.0f;
    effect.sideOffset = meteor ? 10.0f : 7.5f;
    effect.timeLeft = effect.duration;
    effects_.push_back(std::move(effect));
    return true;
}

// Needs spread above zero, since it is the divisor of a remainder; update checks that before
// calling.
GroundPart GroundEffects::makePart(const GroundEffect& effect)
{
    const GroundEffectSpawn& s = effect.spawn;
    float x = s.position[0];
    float z = s.position[2];
    for (float* coordinate : {&x, &z})
    {
        // Two draws per axis, x first: an odd r1 adds the offset, an even one subtracts it. With
        // spread 3, draws 1 and 2 move x by +2.
        const std::int32_t r1 = draw();
        const std::int32_t r2 = draw();
        const float offset = static_cast<float>(r2 % s.spread);
        *coordinate = r1 % 2 != 0 ? *coordinate + offset : *coordinate - offset;
    }
    const float dx = s.direction[0], dy = s.direction[1], dz = s.direction[2];
    const float u = effect.sideOffset, h = effect.height;
    GroundPart part;
    // The velocity undoes the start offset in exactly one second, so the part passes through the
    // drawn point at the spawn's own height. With direction (0, 0, -1) and u 7.5 it starts at x -
    // 7.5 and moves +7.5 a second.
    part.position = {x + dz * u, s.position[1] + h, z - dx * u};
    part.velocity = {-dz * u, -h, dx * u};
    part.direction = {-dx, -dy, -dz};
    // Without a library or a sequence the part has no emitters, but it still falls and lands.
    if (const SharedEffectLibrary library = cache_.get(s.effect); library && !library->sequences.empty())
    {
        for (const EffectSequenceEntry& entry : library->sequences.front().entries)
        {
            // A bad index ends the list; emitters added before it are kept.
            if (entry.emitterIndex < 0 || static_cast<std::size_t>(entry.emitterIndex) >= library->emitters.size())
                break;
            const EftDefinition& definition = library->emitters[static_cast<std::size_t>(entry.emitterIndex)];
            auto mesh = EffectOfDefinition(*library, definition);
            // Must be read before mesh is moved into the emitter below.
            const bool hasMesh = mesh != nullptr;
            part.effects.push_back(MissileEffect{library, static_cast<std::uint64_t>(entry.emitterIndex),
                                                 EftEmitter(SharedEftDefinition(library, static_cast<std::size_t>(entry.emitterIndex)), random_, hasMesh ? entry.startDelay : 0.0f,
                                                            std::move(mesh)),
                                                 hasMesh});
        }
    }
    return part;
}

std::vector<GroundLanding> GroundEffects::update(float dt, const std::function<float(float x, float z)>& groundHeight)
{
    std::vector<GroundLanding> landings;
    for (auto it = effects_.begin(); it != effects_.end();)
    {
        GroundEffect& effect = *it;
        effect.timeLeft -= dt;
        if (!(effect.timeLeft > 0.0f))
        {
            effect.timeLeft = 0.0f;
            if (effect.parts.empty())
            {
                // erase invalidates the effect reference and returns the next element, so the
                // increment at the end is skipped.
                it = effects_.erase(it);
                continue;
            }
        }
        else if (effect.spawn.spread > 0)
        {
            const float wanted = static_cast<float>(effect.rate) * dt;
            std::int64_t n = static_cast<std::int64_t>(wanted);
            // Carries the part of a drop that a step leaves over: rate 5 with dt 0.07 gives 0.35 a
            // step, so the third step reaches 1.05, drops one and keeps 0.05.
            effect.fraction += wanted - static_cast<float>(n);
            if (effect.fraction > 1.0f)
            {
                const auto whole = static_cast<std::int64_t>(effect.fraction);
                n += whole;
                effect.fraction -= static_cast<float>(whole);
            }
            n = std::min<std::int64_t>(n, 50);
            for (std::int64_t i = 0; i < n; ++i)
            {
                // Made before the size check, so random numbers are used up even when 50 parts are
                // already held.
                GroundPart part = makePart(effect);
                if (effect.parts.size() < 50)
                    effect.parts.push_back(std::move(part));
            }
        }
        // The predicate runs the part's whole step, new parts included, and returns true to drop
        // it.
        std::erase_if(effect.parts,
                      [&](GroundPart& part)
                      {
                          if (part.landed)
                          {
                              part.sinceLanding += dt;
                              // A landed part stays for one more second so that its emitters
                              // without a mesh can play on.
                              if (part.sinceLanding > 1.0f)
                                  return true;
                          }
                          else
                          {
                              for (int axis = 0; axis < 3; ++axis)
                                  part.position[axis] += dt * part.velocity[axis];
                          }
                          EftMatrix translation = MakeIdentityTransform();
                          translation[12] = part.position[0];
                          translation[13] = part.position[1];
                          translation[14] = part.position[2];
                          std::erase_if(part.effects,
                                        [&](MissileEffect& e)
                                        {
                                            if (e.hasMesh)
                                            {
                                                e.emitter.advance(dt);
                                                // Mesh emitters go on the step after the landing.
                                                return part.landed;
                                            }
                                            e.emitter.advanceWith(dt, translation);
                                            return false;
                                        });
                          // With no height function nothing lands, and the parts fall until clear
                          // is called.
                          if (!part.landed && groundHeight)
                          {
                              const float y0 = groundHeight(part.position[0], part.position[2]);
                              if (y0 > part.position[1])
                              {
                                  landings.push_back({effect.spawn.effect, {part.position[0], y0 + 1.0f, part.position[2]}});
                                  // Set with the report, so each part is reported once and stops
                                  // moving.
                                  part.landed = true;
                              }
                          }
                          return false;
                      });
        ++it;
    }
    return landings;
}

void GroundEffects::appendBatches(EffectBatchList& list, const EftBillboardFrames& frames) const
{
    // Emitters without a mesh already received the part's position in update, so they share a
    // transform at the origin; those with a mesh take the part's own.
    const EftMatrix base = MakeEffectInstanceTransform({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1.0f);
    for (const GroundEffect& effect : effects_)
        for (const GroundPart& part : effect.parts)
        {
            const EftMatrix own = MakeEffectInstanceTransform(part.position, part.direction, {0, 1, 0}, 1.0f);
            for (const MissileEffect& e : part.effects)
                list.appendInstance(*e.library, e.library->emitters[e.definition], e.emitter, e.hasMesh ? own : base,
                                    frames);
        }
}

} // namespace native
