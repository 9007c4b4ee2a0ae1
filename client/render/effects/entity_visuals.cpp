/*
 * Simulates pools of particles for groups of emitters and turns the particles in use into
 * camera-facing quads for the effect renderer. stepMotions spawns into the pools, then advance or
 * advanceInto ages, moves and emits the particles through a sink that decides what becomes of each
 * quad. The transform has to be set before stepMotions, since many particles are placed through it
 * as they spawn. Spawning and advancing share liveEnd, firstFree and freeBelowLive, which bound
 * the search for a free particle and have to change together. EntityParticleLists keeps one
 * running list of emitters per owner, sorted by owner.
 */
#include "client/render/effects/entity_visuals.h"

#include "platform/codepage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace native
{
namespace
{

// Both literals round to the same float, the one nearest two pi, so the comparison and the
// subtraction in WrapParticleAngle agree.
constexpr float kParticleFullTurn = 6.2831855f;
constexpr float kParticleTurnStep = 6.2831854820251465f;

// Takes off one turn at most and leaves negative angles as they are: 7.0 becomes about 0.717.
// Callers wrap after each small advance, so the angle stays small enough for cos and sin.
float WrapParticleAngle(float angle)
{
    return angle > kParticleFullTurn ? angle - kParticleTurnStep : angle;
}

// The draws of a step from its source: the C runtime's generator is stepped in place rather
// than called through the function for each draw (the same numbers in the same order).
class ParticleDraws
{
  public:
    // Only a reference to the source is kept, so the source has to outlive this object.
    explicit ParticleDraws(const EftRandomSource& source) : source_(source)
    {
        if (const CrtRandomSource* crt = source.target<CrtRandomSource>())
            crtState_ = crt->state.get();
    }
    std::int32_t operator()() const
    {
        // Stays null when the source holds another kind of callable or its state pointer is null;
        // the draw then goes through the source itself.
        if (crtState_ != nullptr)
            return CrtRandomSource::Next(*crtState_);
        // An empty source gives 0 for each draw, so every remainder taken from it is 0 as well.
        return source_ ? source_() : 0;
    }

  private:
    const EftRandomSource& source_;
    std::uint32_t* crtState_ = nullptr;
};

std::int32_t ParticleRandom(const ParticleDraws& random)
{
    // The sources give 0..32767; a negative draw would turn every remainder below around.
    const std::int32_t value = random();
    return value < 0 ? -value : value;
}

// random mod whole(range), or 0 when the range is below one.
std::int32_t ParticleRemainder(const ParticleDraws& random, float range)
{
    // The range is cut to a whole number first: 250.7 gives results from 0 to 249. A range below
    // one also takes no draw, which matters for the sequence the later draws see.
    const auto d = static_cast<std::int32_t>(range);
    if (d < 1)
        return 0;
    return ParticleRandom(random) % d;
}

std::array<float, 3> ParticleNormalised(const std::array<float, 3>& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length gives the zero vector too, instead of
    // spreading through the division.
    if (!(length > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// p as a row vector times m, with the perspective divide.
std::array<float, 3> ParticleProject(const std::array<float, 3>& p, const EftMatrix& m)
{
    const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    const float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
    const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
    // A w of 1 needs no divide, and a w of 0 would give infinities, so both return the plain sums.
    if (w == 0.0f || w == 1.0f)
        return {x, y, z};
    return {x / w, y / w, z / w};
}

// The point on the circle the rotating shapes (6, 7, 8) spawn at.
std::array<float, 3> ParticleRotationPoint(const EntityEmitter& emitter)
{
    // The radius comes to spread / 50, so a spread of 50 gives a circle of radius 1.
    const float r = emitter.definition.spread * 100.0f / 5000.0f;
    const float c = r * std::cos(emitter.angle);
    const float s = r * std::sin(emitter.angle);
    // Shape 6 turns in the YZ plane, shape 7 in XZ and shape 8, the default here, in XY.
    switch (emitter.definition.shape)
    {
    case 6:
        return {0.0f, c, s};
    case 7:
        return {c, 0.0f, -s};
    default:
        return {c, s, 0.0f};
    }
}

// Where a local spawn point lands: kept local for emitters that transform at draw time, else
// moved into the world now.
std::array<float, 3> ParticlePlacement(const EntityEmitter& emitter, const std::array<float, 3>& local)
{
    // A local point gets the offset and the view again at each draw, so its particle follows the
    // emitter. A point placed here keeps the view of its spawn and stays behind when the emitter
    // moves on.
    if (emitter.definition.useTransform != 0)
        return local;
    const auto& o = emitter.definition.offset;
    return ParticleProject({local[0] + o[0], local[1] + o[1], local[2] + o[2]}, emitter.view);
}

// Spawns one particle; returns it, or none when the emitter spawns nothing now.
Particle* SpawnEntityParticle(EntityEmitter& emitter, std::uint32_t nowMs, const ParticleDraws& random)
{
    const EntityEmitterDefinition& d = emitter.definition;
    if (d.shape < 0 || d.shape > 9 || emitter.stopped)
        return nullptr;
    // The first free particle: below the live end, or the one at it. The search starts where
    // the last one left off, as nothing below that place has been freed since, and is not made
    // when no particle below the live end is free.
    const std::size_t liveEnd = std::min(emitter.liveEnd, emitter.particles.size());
    const auto live = emitter.particles.begin() + static_cast<std::ptrdiff_t>(liveEnd);
    auto slot = live;
    // freeBelowLive is recounted by AdvanceEntityEmitter and goes down by one for each gap filled
    // here. When it is 0 the scan is skipped and the particle at the live end is taken, if the
    // pool has one.
    if (emitter.freeBelowLive > 0)
    {
        const auto from =
            emitter.particles.begin() + static_cast<std::ptrdiff_t>(std::min(emitter.firstFree, liveEnd));
        slot = std::find_if(from, live, [](const Particle& p) { return p.free; });
        if (slot != live)
            --emitter.freeBelowLive;
    }
    // No gap and no particle past the live end means the pool is full, and the emitter is left
    // without a new particle until an advance frees one.
    if (slot == emitter.particles.end())
    {
        emitter.firstFree = emitter.particles.size();
        return nullptr;
    }
    if (slot == live)
        emitter.liveEnd = liveEnd + 1;
    // Everything up to and including this place is now in use, so the next search may start one
    // further on.
    emitter.firstFree = static_cast<std::size_t>(slot - emitter.particles.begin()) + 1;
    Particle& p = *slot;

    // Speeds are drawn in whole steps of a thirtieth: a speedRange of 3 gives a span of 300, draws
    // of 0 to 299 and speeds from 0 to about 9.97. A negative range mirrors this to negative
    // speeds, and a span of 0 takes no draw.
    const auto speedSpan = static_cast<std::int32_t>(d.speedRange * 100.0f);
    std::int32_t speedDraw = 0;
    if (speedSpan >= 1)
        speedDraw = ParticleRandom(random) % speedSpan;
    else if (speedSpan < 0)
        speedDraw = -(ParticleRandom(random) % -speedSpan);
    p.speed = static_cast<float>(speedDraw) / 30.0f;

    std::array<float, 3> local{};
    std::array<float, 3> direction{};
    const float spreadSpan = d.spread * 100.0f;
    switch (d.shape)
    {
    case 0:
    case 6:
    case 7:
    case 8:
        // Each component falls in -100 to 99 and is normalised below, so only the direction
        // counts. The local point stays at the origin; shapes 6 to 8 are moved to their circle by
        // StepEntityEmitter afterwards.
        for (float& c : direction)
            c = static_cast<float>(ParticleRandom(random) % 200 - 100);
        break;
    case 1: {
        std::array<float, 3> v{};
        // With a spread of 4 the span is 400, so each component falls in -200 to 199 before it is
        // normalised.
        for (float& c : v)
            c = static_cast<float>(ParticleRemainder(random, spreadSpan)) - d.spread * 50.0f;
        v = ParticleNormalised(v);
        // The particle starts on its own line of flight, up to 0.798 out for a spread of 4, and so
        // moves away from the centre when its speed is positive.
        const float reach = static_cast<float>(ParticleRemainder(random, spreadSpan)) / 500.0f;
        direction = v;
        local = {v[0] * reach, v[1] * reach, v[2] * reach};
        break;
    }
    case 2:
    case 3:
    case 4:
    case 9: {
        const bool wideX = d.shape == 2 || d.shape == 9;
        const bool wideY = d.shape == 3;
        const bool wideZ = d.shape == 4 || d.shape == 9;
        const std::array<bool, 3> wide{wideX, wideY, wideZ};
        // Fills a box around the origin that is ten times longer along the wide axes: a spread of
        // 4 gives -0.4 to 0.398 there and -0.04 to 0.0398 elsewhere. The direction stays zero, so
        // these particles move by gravity alone, whatever their speed.
        for (int axis = 0; axis < 3; ++axis)
            local[axis] = (static_cast<float>(ParticleRemainder(random, spreadSpan)) - d.spread * 50.0f) *
                          (wide[axis] ? 0.002f : 0.0002f);
        break;
    }
    default:
        // Only shape 5 gets here, as the range was checked on entry: its particles start at the
        // origin with no direction.
        break;
    }
    p.position = ParticlePlacement(emitter, local);

    const float jitter = d.sizeJitter * 100.0f;
    p.sizeFactor = 1.0f;
    if (jitter != 0.0f)
    {
        // A sizeJitter of 0.25 gives a jitter of 25, draws of 0 to 49 and factors from 0.75 to
        // 1.24.
        const float w = static_cast<float>(ParticleRemainder(random, 2.0f * jitter));
        p.sizeFactor = w == jitter ? 1.0f : (w - jitter) / 100.0f + 1.0f;
    }

    p.direction = ParticleNormalised(direction);
    // Asked only once the position is placed, since the height is looked up at the placed x and z.
    if (emitter.heightAt)
        p.position[1] = emitter.heightAt(p.position[0], p.position[2]);

    // A particle that starts with an alpha of 0 is freed by the next advance before it can fade
    // in, so a visible one needs a start alpha above 0. Shape 5 is the exception: its particles
    // are not freed, but at 0 they are not drawn either.
    p.alpha = d.startAlpha;
    p.colour = d.colour;
    p.spawnMs = nowMs;
    p.fading = true;
    if (emitter.mode == 3)
        p.widthFactor = 0.1f;
    p.velocity = {};
    p.free = false;
    // The first spawn fixes the base size for the emitter's life. It also opens the way for
    // advancing and drawing, which pass over an unarmed emitter, and keeps a burst from firing
    // twice.
    if (!emitter.armed)
    {
        emitter.baseSize = d.size;
        emitter.armed = true;
    }
    return &p;
}

// Replaces the whole position the spawn gave, a height from heightAt included. A null particle is
// allowed and does nothing.
void PlaceOnParticleCircle(const EntityEmitter& emitter, Particle* particle)
{
    if (particle != nullptr)
        particle->position = ParticlePlacement(emitter, ParticleRotationPoint(emitter));
}

void StepEntityEmitter(EntityEmitter& emitter, float dt, std::uint32_t nowMs, const ParticleDraws& random)
{
    const EntityEmitterDefinition& d = emitter.definition;
    // This also keeps the division by the rate below from dividing by zero.
    if (d.rate <= 0)
        return;
    // The pool is made on the first step with a positive rate, so emitters that do not spawn hold
    // no particles.
    if (emitter.particles.empty())
        emitter.particles.assign(kEntityEmitterParticles, Particle{});
    // armed is tested once before the loop, so the first spawn, which sets it, does not cut the
    // burst short. While the emitter is stopped nothing spawns and armed stays false, so the burst
    // can still go up in a later step.
    if (d.shape == 5)
    {
        // A burst: the whole pool goes up once.
        if (!emitter.armed)
            for (std::size_t i = 0; i < emitter.particles.size(); ++i)
                SpawnEntityParticle(emitter, nowMs, random);
        return;
    }
    const bool rotating = d.shape == 6 || d.shape == 7 || d.shape == 8;
    // Time is kept in whole milliseconds and the rest of each step is dropped: a dt of 0.0167 adds
    // 16. A negative dt adds nothing, as converting it to unsigned would not be defined.
    emitter.accumulatedMs += static_cast<std::uint32_t>(std::max(dt, 0.0f) * 1000.0f);
    // A rate of 30 gives 33 ms between particles; a rate above 1000 gives 0.
    const std::uint32_t interval = 1000u / static_cast<std::uint32_t>(d.rate);
    Particle* last = nullptr;
    // The comparison is strict, so a particle comes only after more than one interval is owed.
    // With 33 ms and 100 owed, three spawn (100, 67, 34) and 1 ms is carried over. Time is paid
    // off for failed spawns too, so a full pool does not build up a backlog.
    while (interval < emitter.accumulatedMs)
    {
        Particle* spawned = SpawnEntityParticle(emitter, nowMs, random);
        emitter.accumulatedMs -= interval;
        if (spawned != nullptr)
            last = spawned;
        // The angle does not move within the loop, so all particles of one step are placed at the
        // angle the step before left.
        if ((d.shape == 6 && spawned != nullptr) || d.shape == 7 || d.shape == 8)
        {
            emitter.angle = WrapParticleAngle(emitter.angle);
            PlaceOnParticleCircle(emitter, spawned);
        }
        // A full pool spawns nothing more this step, however much time is owed.
        if (spawned == nullptr && interval == 0)
        {
            // With an interval of 0 the owed time does not shrink, so this is the only way out of
            // the loop. Such a rate fills the pool in a single step.
            emitter.accumulatedMs = 0;
            break;
        }
    }
    if (rotating)
    {
        // The angle turns by angularSpeed radians per second, also in steps that spawn nothing.
        // The last particle spawned is moved to the new angle; the others of this step stay at the
        // old one.
        emitter.angle = WrapParticleAngle(emitter.angle + d.angularSpeed * dt);
        PlaceOnParticleCircle(emitter, last);
    }
}

// One corner of a particle quad: (sx, sy) the signs along the camera's right and up.
std::array<float, 3> ParticleCorner(const std::array<float, 3>& c, const ParticleCameraAxes& camera, float halfWidth,
                                    float halfHeight, float sx, float sy)
{
    return {c[0] + camera.right[0] * halfWidth * sx + camera.up[0] * halfHeight * sy,
            c[1] + camera.right[1] * halfWidth * sx + camera.up[1] * halfHeight * sy,
            c[2] + camera.right[2] * halfWidth * sx + camera.up[2] * halfHeight * sy};
}

// The quads as they are kept per emitter: four corners each.
struct QuadBatchSink
{
    std::vector<ParticleQuadBatch>& batches;
    std::size_t& batchCount;
    // Points into batches, so it holds only until the next open, which may grow the vector and
    // move its elements.
    ParticleQuadBatch* batch = nullptr;

    void open(const EntityEmitter& emitter, std::int32_t destBlend, std::size_t)
    {
        const EntityEmitterDefinition& d = emitter.definition;
        // Batches past batchCount are reused before new ones are added; clearing their vertices
        // keeps the storage. The caller therefore has to go by batchCount and not by the size of
        // the vector.
        if (batchCount == batches.size())
            batches.emplace_back();
        batch = &batches[batchCount++];
        batch->textureName = emitter.textureName;
        batch->sourceBlend = 4;
        batch->destBlend = destBlend;
        batch->colourAlpha = d.blend <= 1;
        batch->opaqueColour = d.blend >= 2;
        batch->vertices.clear();
    }
    void quad(const std::array<float, 3>& c, const ParticleCameraAxes& camera, float halfWidth, float halfHeight,
              std::uint32_t colour)
    {
        const auto corner = [&](float sx, float sy, float u, float v)
        {
            const std::array<float, 3> at = ParticleCorner(c, camera, halfWidth, halfHeight, sx, sy);
            ParticleVertex out;
            out.x = at[0];
            out.y = at[1];
            out.z = at[2];
            out.colour = colour;
            out.u = u;
            out.v = v;
            batch->vertices.push_back(out);
        };
        // Top left, top right, bottom left, bottom right. AppendParticleEftBatches cuts its
        // triangles by this order, so the two have to change together.
        corner(-1.0f, 1.0f, 0.0f, 0.0f);
        corner(1.0f, 1.0f, 1.0f, 0.0f);
        corner(-1.0f, -1.0f, 0.0f, 1.0f);
        corner(1.0f, -1.0f, 1.0f, 1.0f);
    }
    void close() {}
};

// The quads straight as effect batches that count each quad as its two triangles, as
// AppendParticleEftBatches turns the kept quads into triangles (an emitter that drew none gives
// no batch). The camera's axes and view volume are copied in once for every emitter's quads.
struct EftBatchSink
{
    // Holds a reference to the output but copies the clip volume, so the volume the camera points
    // at is read only here.
    EftBatchSink(std::vector<EftBatch>& into, const ParticleCameraAxes& camera) : out(into)
    {
        const auto length = [](const std::array<float, 3>& v)
        { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
        right = camera.right;
        up = camera.up;
        rightLength = length(camera.right);
        upLength = length(camera.up);
        clipped = camera.clip != nullptr;
        if (clipped)
            clip = *camera.clip;
    }

    std::vector<EftBatch>& out;
    std::array<float, 3> right{};
    std::array<float, 3> up{};
    // The camera axes' lengths: a corner lies within halfWidth * right + halfHeight * up of the
    // centre.
    float rightLength = 1.0f;
    float upLength = 1.0f;
    bool clipped = false;
    ParticleClipVolume clip;
    bool opened = false;
    EftQuad* next = nullptr; // where the next quad goes

    void open(const EntityEmitter& emitter, std::int32_t destBlend, std::size_t mostParticles)
    {
        EftBatch& batch = out.emplace_back(TakeEftBatch());
        batch.textureName = emitter.textureName;
        batch.sourceBlend = 4;
        batch.destBlend = destBlend;
        batch.triangleQuads = true;
        // Room for every particle that may draw, written in place and cut to the quads drawn.
        batch.quads.resize(mostParticles);
        // quad writes through this pointer without a bounds check, so mostParticles must cover
        // every quad that may come before close. The callers pass the live end, capped at the pool
        // size. The batch's quads must not be resized in between either.
        next = batch.quads.data();
        opened = true;
    }
    void quad(const std::array<float, 3>& c, const ParticleCameraAxes&, float halfWidth, float halfHeight,
              std::uint32_t colour)
    {
        // The sphere's radius is the sum of the two half extents, which is at least the distance
        // to any corner: half sizes 1 and 2 on unit axes give 3, where the corners lie about 2.24
        // away. The test may keep a quad that is out of view but drops none by too small a radius.
        // The absolute values are there because the size factors can be negative.
        if (clipped && SphereOutsideClipVolume(
                           clip, c, std::fabs(halfWidth) * rightLength + std::fabs(halfHeight) * upLength))
            return;
        // The corners of ParticleCorner with its two products taken once for the four: adding a
        // product of sign -1 is subtracting the product, so each corner is the same sum.
        const float acrossX = right[0] * halfWidth;
        const float acrossY = right[1] * halfWidth;
        const float acrossZ = right[2] * halfWidth;
        const float upX = up[0] * halfHeight;
        const float upY = up[1] * halfHeight;
        const float upZ = up[2] * halfHeight;
        const float leftX = c[0] - acrossX, leftY = c[1] - acrossY, leftZ = c[2] - acrossZ;
        const float rightX = c[0] + acrossX, rightY = c[1] + acrossY, rightZ = c[2] + acrossZ;
        EftVertex* corners = next->corners.data();
        // The same corner order and texture coordinates as QuadBatchSink, so both paths give the
        // same picture.
        corners[0] = EftVertex{leftX + upX, leftY + upY, leftZ + upZ, colour, 0.0f, 0.0f};
        corners[1] = EftVertex{rightX + upX, rightY + upY, rightZ + upZ, colour, 1.0f, 0.0f};
        corners[2] = EftVertex{leftX - upX, leftY - upY, leftZ - upZ, colour, 0.0f, 1.0f};
        corners[3] = EftVertex{rightX - upX, rightY - upY, rightZ - upZ, colour, 1.0f, 1.0f};
        ++next;
    }
    void close()
    {
        if (!opened)
            return;
        EftQuadList& quads = out.back().quads;
        // next stands just past the last quad written, so its distance from the start is the
        // number of quads that passed the view test.
        quads.resize(static_cast<std::size_t>(next - quads.data()));
        // Taking the empty batch back also lets advanceInto tell from the size of the output that
        // the emitter drew nothing.
        if (quads.empty())
            out.pop_back();
        opened = false;
    }
};

// The box of an emitter's quad spheres as the view test takes them, gathered in place of the
// quads (EftBatchSink's with a view volume).
struct ClipBoxSink
{
    // Filled from EftBatchSink's lengths, so the box is built from the same radii as the quads'
    // own view test.
    float rightLength = 1.0f;
    float upLength = 1.0f;
    ClipBox box;
    bool any = false;

    void open(const EntityEmitter&, std::int32_t, std::size_t) {}
    void quad(const std::array<float, 3>& c, const ParticleCameraAxes&, float halfWidth, float halfHeight,
              std::uint32_t)
    {
        any = true;
        box.add(c, std::fabs(halfWidth) * rightLength + std::fabs(halfHeight) * upLength);
    }
    void close() {}
};

// What each particle's quad reads of its emitter, taken once for the emitter's particles (the
// step writes the same out in place).
struct EntityQuadSource
{
    explicit EntityQuadSource(const EntityEmitter& emitter)
        : transformed(emitter.definition.useTransform != 0), colourAlpha(emitter.definition.blend <= 1),
          offset(emitter.definition.offset), view(emitter.view), baseSize(emitter.baseSize)
    {
    }

    template <typename Sink>
    [[gnu::always_inline]] void quad(const Particle& p, const ParticleCameraAxes& camera, Sink& sink) const
    {
        // velocity holds the displacement gathered since the spawn, not a rate; position stays at
        // the spawn point.
        std::array<float, 3> at{p.velocity[0] + p.position[0], p.velocity[1] + p.position[1],
                                p.velocity[2] + p.position[2]};
        if (transformed)
            at = ParticleProject({at[0] + offset[0], at[1] + offset[1], at[2] + offset[2]}, view);
        // The first colour component goes to bits 16 to 23 and alpha to the top byte: {255, 128,
        // 0} at alpha 0.5 gives 0x7FFF8000. Blends 2 and 3 take opaque white instead, so neither
        // the colour nor the fade shows in their quads.
        const std::uint32_t rgb = static_cast<std::uint32_t>(p.colour[0]) << 16 |
                                  static_cast<std::uint32_t>(p.colour[1]) << 8 | p.colour[2];
        const float alpha = std::clamp(p.alpha, 0.0f, 1.0f);
        const std::uint32_t colour =
            colourAlpha ? static_cast<std::uint32_t>(alpha * 255.0f) << 24 | rgb : 0xFFFFFFFFu;
        // Only the height takes sizeFactor, so the size jitter changes a quad's proportions as
        // well as its area.
        sink.quad(at, camera, baseSize * p.widthFactor, baseSize * p.sizeFactor, colour);
    }

    bool transformed;
    bool colourAlpha;
    std::array<float, 3> offset;
    EftMatrix view;
    float baseSize;
};

bool EntityEmitterDrawn(const EntityEmitter& emitter)
{
    // An emitter that fails this is still stepped and aged, so its pool goes on turning over; it
    // just opens no batch.
    const EntityEmitterDefinition& d = emitter.definition;
    return d.blend >= 0 && d.blend <= 3 && !emitter.textureName.empty();
}

std::int32_t EntityEmitterDestBlend(const EntityEmitter& emitter)
{
    return emitter.definition.blend == 0 || emitter.definition.blend == 3 ? 1 : 5;
}

// The quads of the particles as the last step left them, without a step.
template <typename Sink>
void DrawEntityEmitter(const EntityEmitter& emitter, const ParticleCameraAxes& camera, Sink& sink)
{
    if (!emitter.armed || !EntityEmitterDrawn(emitter))
        return;
    const std::size_t end = std::min(emitter.liveEnd, emitter.particles.size());
    sink.open(emitter, EntityEmitterDestBlend(emitter), end);
    const EntityQuadSource source(emitter);
    for (std::size_t i = 0; i < end; ++i)
    {
        const Particle& p = emitter.particles[i];
        // The same test as in AdvanceEntityEmitter, so a draw after the step gives the very quads
        // whose box the step gathered.
        if (p.free || !(p.alpha > 0.0f))
            continue;
        source.quad(p, camera, sink);
    }
    sink.close();
}

// Ages, moves and emits in one pass over the pool, and rebuilds the bookkeeping that
// SpawnEntityParticle searches by. The sink sees open, then the quads, then close, or nothing at
// all for an emitter that is not drawn.
template <typename Sink>
void AdvanceEntityEmitter(EntityEmitter& emitter, float dt, std::uint32_t nowMs, const ParticleCameraAxes& camera,
                          Sink& sink)
{
    if (!emitter.armed)
        return;
    const EntityEmitterDefinition& d = emitter.definition;
    const bool drawn = EntityEmitterDrawn(emitter);
    const bool colourAlpha = d.blend <= 1;
    if (drawn)
        sink.open(emitter, EntityEmitterDestBlend(emitter),
                  std::min(emitter.liveEnd, emitter.particles.size()));
    // Only particles below the live end can be in use; the end comes down to the last one
    // still in use after the step.
    std::size_t liveEnd = 0;
    std::size_t inUse = 0;
    std::size_t firstFree = emitter.firstFree;
    const std::size_t end = std::min(emitter.liveEnd, emitter.particles.size());
    // What every particle reads of the emitter, taken once: the particles' writes leave it as it is.
    const bool burst = d.shape == 5;
    // A negative duration counts as 0 rather than turning into a huge unsigned lifetime.
    const auto lifetimeMs = static_cast<std::uint32_t>(std::max(d.duration, 0));
    // Added to the displacement in each step without building up, so gravity is a steady drift
    // along y: 10 at a dt of 0.02 moves a particle by 0.02.
    const float fall = d.gravity * dt * 0.1f;
    const bool transformed = d.useTransform != 0;
    const std::array<float, 3> offset = d.offset;
    const EftMatrix view = emitter.view;
    const float baseSize = emitter.baseSize;
    Particle* const particles = emitter.particles.data();
    for (std::size_t i = 0; i < end; ++i)
    {
        Particle& p = particles[i];
        if (p.free)
            continue;
        // The particles of a burst do not age: they keep their start alpha and their place in the
        // pool.
        if (!burst)
        {
            // Unsigned subtraction keeps the age right when the clock wraps: spawned at 0xFFFFFFF0
            // and seen at 0x10 is 32 ms.
            const bool within = lifetimeMs >= nowMs - p.spawnMs;
            if (p.fading)
            {
                // Alpha rises by 3 per second up to 1 during the lifetime and falls by 2 per
                // second after it, so a full fade takes half a second. A particle is freed one
                // step after its alpha reaches zero; until then it holds its place without being
                // drawn.
                if (!(p.alpha > 0.0f))
                    p.free = true;
                else if (within)
                    p.alpha = std::min(p.alpha + 3.0f * dt, 1.0f);
                else
                    p.alpha -= 2.0f * dt;
            }
            else if (!within)
            {
                p.free = true;
            }
        }
        if (!p.free)
        {
            liveEnd = i + 1;
            ++inUse;
        }
        else
        {
            // Lowering the mark makes sure the next spawn does not start its search above this
            // gap.
            firstFree = std::min(firstFree, i);
        }
        if (p.free || !(p.alpha > 0.0f))
            continue;
        // Movement comes after the fade, so a particle whose alpha has just run out stays where it
        // was.
        const float step = p.speed * dt * 0.3f;
        p.velocity[0] += p.direction[0] * step;
        p.velocity[1] += p.direction[1] * step + fall;
        p.velocity[2] += p.direction[2] * step;
        // As EntityQuadSource::quad takes it (written out here, where it keeps the step's code).
        std::array<float, 3> at{p.velocity[0] + p.position[0], p.velocity[1] + p.position[1],
                                p.velocity[2] + p.position[2]};
        if (transformed)
            at = ParticleProject({at[0] + offset[0], at[1] + offset[1], at[2] + offset[2]}, view);
        if (!drawn)
            continue;
        const std::uint32_t rgb = static_cast<std::uint32_t>(p.colour[0]) << 16 |
                                  static_cast<std::uint32_t>(p.colour[1]) << 8 | p.colour[2];
        const float alpha = std::clamp(p.alpha, 0.0f, 1.0f);
        const std::uint32_t colour =
            colourAlpha ? static_cast<std::uint32_t>(alpha * 255.0f) << 24 | rgb : 0xFFFFFFFFu;
        sink.quad(at, camera, baseSize * p.widthFactor, baseSize * p.sizeFactor, colour);
    }
    if (drawn)
        sink.close();
    // With places 0, 2 and 3 in use the live end is 4 and three are in use, which leaves one gap.
    // firstFree may end up above the new live end; the spawn caps it.
    emitter.liveEnd = liveEnd;
    emitter.firstFree = firstFree;
    emitter.freeBelowLive = liveEnd - inUse;
}

} // namespace

void EntityVisualList::setTransforms(const EftMatrix& transform)
{
    // The view no longer comes from a remembered place, so the next placeAt has to compute its
    // transform even for the same arguments.
    placed_.reset();
    for (EntityEmitter& emitter : emitters)
        emitter.view = transform;
}

void EntityVisualList::placeAt(const std::array<float, 3>& position, const std::array<float, 3>& direction,
                               const std::array<float, 3>& up)
{
    // Compares bits, not values: 0.0 and -0.0 count as different and only cost a rebuild, while a
    // NaN with the same bits counts as equal and does not force one in every call.
    const auto same = [](const std::array<float, 3>& a, const std::array<float, 3>& b)
    { return std::memcmp(a.data(), b.data(), sizeof a) == 0; };
    if (placed_ && same(placed_->position, position) && same(placed_->direction, direction) &&
        same(placed_->up, up))
        return;
    setTransforms(MakeEffectInstanceTransform(position, direction, up, 1.0f));
    // Has to come after setTransforms, which clears the remembered place.
    placed_ = Place{position, direction, up};
}

void EntityVisualList::stepMotions(float dt, std::uint32_t nowMs, const EftRandomSource& random)
{
    // One source serves the emitters in turn, so their order in the list decides which draws each
    // one gets.
    const ParticleDraws draws(random);
    for (EntityEmitter& emitter : emitters)
        StepEntityEmitter(emitter, dt, nowMs, draws);
}

void EntityVisualList::advance(float dt, std::uint32_t nowMs, const ParticleCameraAxes& camera,
                               std::vector<ParticleQuadBatch>& batches, std::size_t& batchCount)
{
    // New batches go in from the caller's batchCount on, and the count is moved up in place.
    QuadBatchSink sink{batches, batchCount};
    for (EntityEmitter& emitter : emitters)
        AdvanceEntityEmitter(emitter, dt, nowMs, camera, sink);
}

void EntityVisualList::advanceInto(float dt, std::uint32_t nowMs, const ParticleCameraAxes& camera,
                                   std::vector<EftBatch>& out)
{
    EftBatchSink sink(out, camera);
    for (EntityEmitter& emitter : emitters)
    {
        // outOfView is what the last call found. Either way the particles are stepped exactly once
        // per call; only the building of the quads is put off.
        if (sink.clipped && emitter.outOfView)
        {
            // Most emitters out of view stay so: their quads' box alone is gathered, and the
            // quads are built (each tested as ever) only when it reaches the view.
            ClipBoxSink box{sink.rightLength, sink.upLength, {}, false};
            AdvanceEntityEmitter(emitter, dt, nowMs, camera, box);
            if (box.any && BoxAgainstClipVolume(sink.clip, box.box) != ClipVolumeSide::Outside)
            {
                emitter.outOfView = false;
                // The step has already been taken above, so this only draws. If the box reaches
                // the view but no single quad does, no batch is added, and the next call takes the
                // full path and marks the emitter again.
                DrawEntityEmitter(emitter, camera, sink);
            }
            continue;
        }
        const std::size_t batches = out.size();
        AdvanceEntityEmitter(emitter, dt, nowMs, camera, sink);
        // Adding no batch counts as out of view, also for an emitter with no visible particle or
        // no texture. Without a clip volume the mark is cleared, so the full path is used.
        emitter.outOfView = sink.clipped && out.size() == batches;
    }
}

std::optional<EntityVisualList> BuildEntityVisualList(const EntityEmitterGroupTable& groups, std::size_t group)
{
    // A group number past the table and a group without emitters both give no list, so a list that
    // is returned has at least one emitter.
    if (group >= groups.size() || groups[group].emitters.empty())
        return std::nullopt;
    EntityVisualList list;
    list.emitters.reserve(groups[group].emitters.size());
    for (const EntityEmitterDefinition& definition : groups[group].emitters)
    {
        EntityEmitter emitter;
        emitter.definition = definition;
        // An emitter without a texture keeps an empty name, which EntityEmitterDrawn takes as not
        // to be drawn.
        if (!definition.texture.empty())
            emitter.textureName = platform::WideCharToMultiByte(platform::kCpAcp, 0, definition.texture);
        list.emitters.push_back(std::move(emitter));
    }
    return list;
}

std::optional<std::uint32_t> AuraGroupNumber(std::uint8_t grade, std::uint8_t level)
{
    if (level <= 4 || grade >= 16)
        return std::nullopt;
    // Each grade takes six numbers in a row, for levels 5 to 10, and higher levels count as 10.
    // Grade 1 gives 1 to 6, grade 2 starts at 7, and grade 15 at level 10 gives 90. Grade 0 comes
    // to 10 at most and so has no group.
    const std::uint32_t n = grade * 6u + std::min<std::uint32_t>(level, 10);
    if (n <= 10)
        return std::nullopt;
    return n - 10;
}

EntityEmitterGroupTable EntityEmitterGroupsFromSet(const EffectGroupSet& set)
{
    // One group per slot, absent ones included, so that a group's index stays the slot's index. An
    // absent slot leaves a group without emitters, for which BuildEntityVisualList returns no
    // list.
    EntityEmitterGroupTable groups(set.slots.size());
    for (std::size_t i = 0; i < set.slots.size(); ++i)
    {
        const EffectGroupSlot& slot = set.slots[i];
        groups[i].set = slot.present;
        if (!slot.present)
            continue;
        for (const EffectGroupEmitter& e : slot.emitters)
        {
            // The set keeps every member as the file's 32 bits; size and gravity are floats.
            EntityEmitterDefinition d;
            d.rate = e.kind;
            d.speedRange = e.floatA;
            d.blend = e.intA;
            d.shape = e.intB;
            d.duration = e.intC;
            d.startAlpha = e.floatB;
            d.texture = e.texture;
            d.colour = e.color;
            d.offset = {e.origin.x, e.origin.y, e.origin.z};
            d.spread = e.floatC;
            // The bits are reinterpreted, not converted: 0x3F800000 becomes 1.0, not 1065353216.0.
            d.size = std::bit_cast<float>(e.intD);
            d.useTransform = e.flag;
            d.angularSpeed = e.floatD;
            d.sizeJitter = e.floatE;
            d.reserved = std::bit_cast<std::uint32_t>(e.floatF);
            d.gravity = std::bit_cast<float>(e.intE);
            groups[i].emitters.push_back(std::move(d));
        }
    }
    return groups;
}

// Makes the owner's list, or leaves it running if it already shows this group. False means that
// the group gives no list, and that any list the owner had is gone.
bool EntityParticleLists::keep(std::uint32_t owner, const EntityEmitterGroupTable& groups, std::size_t group)
{
    bool fresh = false;
    return listFor(owner, groups, group, fresh) != nullptr;
}

namespace
{

// The order of EntityParticleLists' slots, for its searches.
constexpr auto kOwnerBelow = [](const auto& slot, std::uint32_t owner) { return slot.owner < owner; };

} // namespace

// Relies on lists_ being sorted by owner with each owner in it once; listFor inserts at the place
// found here to keep it so.
std::vector<EntityParticleLists::Slot>::iterator EntityParticleLists::lowerBound(std::uint32_t owner)
{
    return std::lower_bound(lists_.begin(), lists_.end(), owner, kOwnerBelow);
}

void EntityParticleLists::copyFrom(const EntityParticleLists& other)
{
    // Each entry is copied into an allocation of its own, so the two objects share no particles.
    // The copy is finished before lists_ is replaced, which also makes copying from itself work.
    std::vector<Slot> lists;
    lists.reserve(other.lists_.size());
    for (const Slot& slot : other.lists_)
        lists.push_back(Slot{slot.owner, std::make_unique<Entry>(*slot.entry)});
    lists_ = std::move(lists);
    // Past the end, so the next lookup falls back to the binary search.
    next_ = lists_.size();
}

EntityVisualList* EntityParticleLists::listFor(std::uint32_t owner, const EntityEmitterGroupTable& groups,
                                               std::size_t group, bool& fresh)
{
    // next_ is the place after the last one returned. A caller that asks for owners in ascending
    // order finds each one there without a search; a wrong guess only costs the search.
    auto found = next_ < lists_.size() && lists_[next_].owner == owner
                     ? lists_.begin() + static_cast<std::ptrdiff_t>(next_)
                     : lowerBound(owner);
    const bool present = found != lists_.end() && found->owner == owner;
    // Tells whether the owner had no list before, so it stays false when a list is merely replaced
    // for another group, and is true even when nothing can be built.
    fresh = !present;
    if (present && found->entry->group == group)
    {
        next_ = static_cast<std::size_t>(found - lists_.begin()) + 1;
        return &found->entry->list;
    }
    std::optional<EntityVisualList> list = BuildEntityVisualList(groups, group);
    if (!list)
    {
        // The new group gives no list, so the old one must not go on running. The cursor moves to
        // the owner that followed it.
        if (present)
            next_ = static_cast<std::size_t>(lists_.erase(found) - lists_.begin());
        return nullptr;
    }
    // Replacing the entry in place drops the old particles but keeps its address. As entries lie
    // on the heap, a returned pointer also survives other owners being added or removed.
    if (present)
        *found->entry = Entry{group, std::move(*list)};
    else
        found = lists_.insert(found, Slot{owner, std::make_unique<Entry>(Entry{group, std::move(*list)})});
    next_ = static_cast<std::size_t>(found - lists_.begin()) + 1;
    return &found->entry->list;
}

void EntityParticleLists::retain(const std::function<bool(std::uint32_t owner)>& kept)
{
    std::erase_if(lists_, [&kept](const Slot& slot) { return !kept(slot.owner); });
    // Removal shifts the places, so the cursor goes back to the start for the next pass over the
    // owners.
    next_ = 0;
}

void EntityParticleLists::step(std::uint32_t owner, const EftMatrix& transform, float dt, std::uint32_t nowMs,
                               const EftRandomSource& random)
{
    const auto found = lowerBound(owner);
    if (found == lists_.end() || found->owner != owner)
        return;
    // The transform goes in first because particles spawned by stepMotions are placed through it.
    found->entry->list.setTransforms(transform);
    found->entry->list.stepMotions(dt, nowMs, random);
}

void EntityParticleLists::emit(float dt, std::uint32_t nowMs, const ParticleCameraAxes& camera,
                               std::vector<EftBatch>& out)
{
    // The lists lie apart on the heap and the rest of the frame has left them out of the cache:
    // the list two ahead is asked for, and the emitters of the next one (its list is in by now).
    const std::size_t count = lists_.size();
    // Goes in owner order, so the batches come out in the same order each time for the same
    // owners. Nothing spawns here: step has to run before this for new particles to show in the
    // same frame.
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i + 2 < count)
            __builtin_prefetch(lists_[i + 2].entry.get());
        if (i + 1 < count)
            lists_[i + 1].entry->list.prefetch();
        lists_[i].entry->list.advanceInto(dt, nowMs, camera, out);
    }
}

const EntityVisualList* EntityParticleLists::find(std::uint32_t owner) const
{
    // A plain search that leaves next_ alone, so a lookup does not disturb a running pass.
    const auto found = std::lower_bound(lists_.begin(), lists_.end(), owner, kOwnerBelow);
    return found == lists_.end() || found->owner != owner ? nullptr : &found->entry->list;
}

void AppendParticleEftBatches(const std::vector<ParticleQuadBatch>& batches, std::size_t batchCount,
                              std::vector<EftBatch>& out)
{
    // Stops at batchCount because the batches past it are left over from earlier use and still
    // hold old vertices.
    for (std::size_t i = 0; i < batchCount && i < batches.size(); ++i)
    {
        const ParticleQuadBatch& batch = batches[i];
        // Less than one whole quad gives no triangles, so no batch is added for it.
        if (batch.vertices.size() < 4)
            continue;
        EftBatch eft = TakeEftBatch();
        eft.textureName = batch.textureName;
        eft.sourceBlend = batch.sourceBlend;
        eft.destBlend = batch.destBlend;
        // Triangles (0, 1, 2) and (2, 1, 3) of each quad, written in place.
        const std::size_t quads = batch.vertices.size() / 4;
        // Two triangles of three vertices per quad, without an index list: 8 vertices in become 12
        // out. The exact size matters, as the loop writes through a bare pointer.
        eft.vertices.resize(quads * 6);
        EftVertex* to = eft.vertices.data();
        const ParticleVertex* in = batch.vertices.data();
        for (std::size_t q = 0; q < quads; ++q, in += 4)
            for (const int corner : {0, 1, 2, 2, 1, 3})
            {
                const ParticleVertex& v = in[corner];
                *to++ = EftVertex{v.x, v.y, v.z, v.colour, v.u, v.v};
            }
        out.push_back(std::move(eft));
    }
}

} // namespace native
