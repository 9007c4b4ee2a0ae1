/*
 * Carries projectiles from launch to impact and hands their effects and models on for drawing.
 * launch() queues a Missile with its emitters, and update() steps it through
 * MissileFlight::advance, whose result code decides whether the impact callback runs and whether
 * the missile is erased. appendBatches() and appendModels() then read the state that update()
 * left. These steps share one clock field, which counts launch frames until arrival and is then
 * reset to count seconds, so its meaning depends on the arrived flag.
 */
#include "client/render/effects/missile_system.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// Launch frames per second for a speed class. Class 5 has no case of its own and takes the default
// of 30, as does a value outside 0..9.
float MissileClockRate(std::int32_t speedClass)
{
    switch (speedClass)
    {
    case 0:
        return 15;
    case 1:
        return 18;
    case 2:
        return 21;
    case 3:
        return 24;
    case 4:
        return 27;
    case 6:
        return 34;
    case 7:
        return 38;
    case 8:
        return 42;
    case 9:
        return 45;
    default:
        return 30;
    }
}

// The translation sits in elements 12 to 14, the last row of a matrix stored row by row. There is
// no rotation, so emitters stepped with it follow the missile's position but not its heading.
EftMatrix MissileTranslation(const MissileVec3& p)
{
    EftMatrix m = MakeIdentityTransform();
    m[12] = p[0];
    m[13] = p[1];
    m[14] = p[2];
    return m;
}

} // namespace

// Counted in launch frames, not seconds: at the 30 frames per second of class 5, kinds 0 and 4
// wait 1 s, kind 1 waits 0.5 s and the rest 0.4 s.
float LaunchDelay(std::int32_t kind)
{
    switch (kind)
    {
    case 0:
    case 4:
        return 30;
    case 1:
        return 15;
    default:
        return 12;
    }
}

// Shared by advance() and by update(), which predicts with it whether the coming step reaches the
// launch delay; both must use the same formula. A dt of 0.1 at class 9 adds 4.5 frames.
float AdvanceLaunchClock(float clock, float dt, std::int32_t speedClass)
{
    return clock + dt * MissileClockRate(speedClass);
}

// Kinds 0 and 1 vanish on arrival. The others stay visible, and need the arrived test for it
// because update() sets their clock back to 0 at the impact, below the launch delay.
bool IsMissileVisible(std::int32_t kind, float clock, bool arrived)
{
    const bool launched = clock >= LaunchDelay(kind);
    if (kind == 0 || kind == 1)
        return launched && !arrived;
    return launched || arrived;
}

// Mirrors the vertical part when x is not 0 and z is positive: (1, 2, 3) gives (1, -2, 3), while
// (0, 2, 3) stays as it is. The result goes into the drawn transform; the flight's own direction
// is untouched.
MissileVec3 MissileFacing(const MissileVec3& direction)
{
    if (direction[0] != 0.0f && direction[2] > 0.0f)
        return {direction[0], -direction[1], direction[2]};
    return direction;
}

EftMatrix MissileModelTransform(const MissileFlight& flight)
{
    return MakeEffectInstanceTransform(flight.position, MissileFacing(flight.direction), flight.up, 1.0f);
}

// Two quarter turns, about z and then about y, are multiplied in front of the flight's transform,
// so they turn the model in its own space before it is aimed and placed.
EftMatrix ThrownModelTransform(const MissileFlight& flight)
{
    const float c = std::cos(1.5707964f);
    const float s = std::sin(1.5707964f);
    const EftMatrix a = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const EftMatrix b = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    return MultiplyMatrices(MultiplyMatrices(a, b), MissileModelTransform(flight));
}

MissileVec3 MissileAimPoint(const MissileVec3& position, bool lift)
{
    return {position[0], lift ? position[1] + 0.9f : position[1], position[2]};
}

// Variant 1 takes the third name of its kind whatever the random value is. Variant 0 chooses by
// parity: 4 gives the first name, 3 or -3 the second. Other kinds and variants have no sound.
std::optional<std::string> ProjectileHitSoundName(std::int32_t kind, std::int32_t variant, std::int32_t random)
{
    static constexpr const char* kNames[2][3] = {
        {"ch_hit_bow001.wav", "ch_hit_bow002.wav", "ch_hit_bow003.wav"},
        {"ch_hit_javelin001.wav", "ch_hit_javelin002.wav", "ch_hit_javelin003.wav"}};
    if (kind < 0 || kind > 1 || variant < 0 || variant > 1)
        return std::nullopt;
    if (variant == 1)
        return std::string(kNames[kind][2]);
    return std::string(kNames[kind][random % 2 == 0 ? 0 : 1]);
}

// One step of the flight. The call in which the clock reaches the launch delay already moves the
// missile by its full dt.
int MissileFlight::advance(float dt, std::int32_t speedClass, std::optional<MissileVec3> target)
{
    // After arrival the clock runs in seconds, whatever the speed class, and the missile finishes
    // once it exceeds 5.
    if (arrived)
    {
        clock += dt;
        return clock > 5.0f ? 3 : 2;
    }
    clock = AdvanceLaunchClock(clock, dt, speedClass);
    if (clock < LaunchDelay(kind))
        return 0;
    // A missile due to fly but without a target ends here, so update() erases it without reporting
    // an impact.
    if (!target)
        return 3;
    const MissileVec3 d = {(*target)[0] - position[0], (*target)[1] - position[1], (*target)[2] - position[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A startDistance of 0 means not yet measured. The speed set here would cover the first
    // distance in 0.2 s and is not adapted later: a target 10 away gives 50 per second, even if it
    // then retreats to 20.
    if (startDistance == 0.0f)
    {
        startDistance = distance;
        speed = 5.0f * distance;
    }
    const float step = dt * speed;
    // A missile already on its target has no direction; the zero vector avoids a division by 0.
    const MissileVec3 n = distance > 0.0f ? MissileVec3{d[0] / distance, d[1] / distance, d[2] / distance}
                                          : MissileVec3{0.0f, 0.0f, 0.0f};
    const MissileVec3 move = {n[0] * step, n[1] * step, n[2] * step};
    const float moveLength = std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]);
    // A step that would come within 0.005 of the target, or pass it, lands exactly on it. Written
    // as a negation, the test also counts a distance that is not a number as arrival, so such a
    // missile cannot fly on for ever.
    if (!(distance - 0.005f > moveLength))
    {
        position = *target;
        return 1;
    }
    for (int i = 0; i < 3; ++i)
        position[i] += move[i];
    // The heading changes only when all three components are non-zero. A level flight, with y at
    // 0, therefore keeps its earlier direction.
    if (n[0] != 0.0f && n[1] != 0.0f && n[2] != 0.0f)
        direction = n;
    return 0;
}

// The cache is held by reference and must outlive the system.
MissileSystem::MissileSystem(EffectFileCache& cache, EftRandomSource random) : cache_(cache), random_(std::move(random))
{
    if (!random_)
        throw std::invalid_argument("Missile system requires a random source");
}

// Returns true on each path: a missile whose effect library is absent or empty is still queued and
// flies without emitters.
bool MissileSystem::launch(const MissileLaunch& launch)
{
    Missile missile;
    missile.launch = launch;
    missile.flight.kind = launch.kind;
    missile.flight.position = {launch.start[0], launch.start[1] + 0.7f, launch.start[2]};
    // Emitters belong to kinds 2 to 4. For kind 1 the same effect field is passed on by
    // appendModels() as the model number.
    if (launch.kind >= 2 && launch.kind <= 4 && launch.effect >= 0)
    {
        if (const SharedEffectLibrary library = cache_.get(launch.effect); library && !library->sequences.empty())
        {
            // A group past the end uses the last sequence: group 5 of 3 sequences becomes index 2.
            // The check for an empty list above keeps size() - 1 from wrapping.
            const EffectSequence& group =
                library->sequences[std::min<std::size_t>(launch.group, library->sequences.size() - 1)];
            for (const EffectSequenceEntry& entry : group.entries)
            {
                // A bad emitter index ends the walk; the emitters collected before it are kept.
                if (entry.emitterIndex < 0 || static_cast<std::size_t>(entry.emitterIndex) >= library->emitters.size())
                    break;
                const EftDefinition& definition = library->emitters[static_cast<std::size_t>(entry.emitterIndex)];
                auto mesh = EffectOfDefinition(*library, definition);
                // Must be read before the mesh is moved into the emitter below, which leaves the
                // pointer null.
                const bool hasMesh = mesh != nullptr;
                missile.effects.push_back(MissileEffect{library, static_cast<std::uint64_t>(entry.emitterIndex),
                                                        EftEmitter(SharedEftDefinition(library, static_cast<std::size_t>(entry.emitterIndex)), random_, hasMesh ? entry.startDelay : 0.0f,
                                                                   std::move(mesh)),
                                                        hasMesh});
            }
        }
    }
    missiles_.push_back(std::move(missile));
    return true;
}

// Steps and erases in one pass over the vector. The callbacks run inside that pass, so they must
// not call launch() or clear() on this system.
void MissileSystem::update(float dt, const MissileCallbacks& callbacks)
{
    std::erase_if(
        missiles_,
        [&](Missile& missile)
        {
            MissileFlight& flight = missile.flight;
            const std::int32_t speedClass = callbacks.speedClass ? callbacks.speedClass(missile.launch.attacker) : 5;
            std::optional<MissileVec3> target;
            // The target is asked for only when this step will reach the launch delay. Before
            // that, advance() returns 0 without looking at it, so an empty target does no harm.
            if (!flight.arrived && AdvanceLaunchClock(flight.clock, dt, speedClass) >= LaunchDelay(flight.kind) &&
                callbacks.targetPosition)
                target = callbacks.targetPosition(missile);
            const int result = flight.advance(dt, speedClass, target);
            if (result == 1)
            {
                // The callback runs for kinds 0 and 1 too, but its answer cannot keep them: they
                // go at the impact.
                const bool linger = callbacks.impact ? callbacks.impact(missile, flight.position) : false;
                if (!linger || flight.kind == 0 || flight.kind == 1)
                    return true;
                // From here the clock means seconds, so it has to restart at 0 or the launch
                // frames would count towards the 5 seconds of lingering.
                flight.arrived = true;
                flight.clock = 0.0f;
            }
            else if (result == 3)
            {
                return true;
            }
            // Emitters stand still until the release, so their effects begin with the flight and
            // not with the launch() call.
            if (IsMissileVisible(flight.kind, flight.clock, flight.arrived))
            {
                const EftMatrix translation = MissileTranslation(flight.position);
                std::erase_if(missile.effects,
                              [&](MissileEffect& effect)
                              {
                                  // Effects with a mesh do not fade: they go on arrival, or
                                  // earlier when their emitter ends.
                                  if (effect.hasMesh)
                                      return !effect.emitter.advance(dt) || flight.arrived;
                                  if (flight.arrived)
                                  {
                                      effect.emitter.clearLoop();
                                      effect.emitter.endEmission();
                                      const EftDefinition& d = effect.emitter.definition();
                                      // Definitions whose emission rate stays at 1 are dropped on
                                      // arrival; other emitters run on until advanceWith() reports
                                      // their end.
                                      if (d.emitRateStart == 1.0f && d.emitRateEnd == 1.0f)
                                          return true;
                                  }
                                  // The missile's position enters here, while the emitter steps,
                                  // which is why appendBatches() draws these effects from a
                                  // transform at the origin.
                                  return !effect.emitter.advanceWith(dt, translation);
                              });
            }
            return false;
        });
}

void MissileSystem::appendBatches(EffectBatchList& list, const EftBillboardFrames& frames) const
{
    const EftMatrix base = MakeEffectInstanceTransform({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1.0f);
    for (const Missile& missile : missiles_)
    {
        if (!IsMissileVisible(missile.flight.kind, missile.flight.clock, missile.flight.arrived))
            continue;
        const EftMatrix own = MissileModelTransform(missile.flight);
        for (const MissileEffect& effect : missile.effects)
            list.appendInstance(*effect.library, effect.library->emitters[effect.definition], effect.emitter,
                                effect.hasMesh ? own : base, frames);
    }
}

// Kind 0 carries -1 as its model number, kind 1 the launch's effect value; kinds 2 and up add no
// model.
void MissileSystem::appendModels(std::vector<MissileModel>& models) const
{
    for (const Missile& missile : missiles_)
    {
        if (!IsMissileVisible(missile.flight.kind, missile.flight.clock, missile.flight.arrived))
            continue;
        if (missile.flight.kind == 0)
            models.push_back({0, -1, MissileModelTransform(missile.flight)});
        else if (missile.flight.kind == 1)
            models.push_back({1, missile.launch.effect, ThrownModelTransform(missile.flight)});
    }
}

// Missiles still waiting for their release count as well. Without an attacker, one from anybody
// matches.
bool MissileSystem::containsActive(std::uint8_t targetFlag, std::uint32_t target,
                                   std::optional<std::uint32_t> attacker) const
{
    return std::any_of(missiles_.begin(), missiles_.end(),
                       [&](const Missile& m)
                       {
                           return !m.flight.arrived && m.launch.kind != 2 && m.launch.kind != 3 &&
                                  m.launch.targetFlag == targetFlag && m.launch.target == target &&
                                  (!attacker || m.launch.attacker == *attacker);
                       });
}

} // namespace native
