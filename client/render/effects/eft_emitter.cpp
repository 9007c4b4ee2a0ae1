#include "client/render/effects/eft_emitter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

// Mesh frames per second by speed value; values without a row do not advance the mesh.
float EmitterMeshFrameRate(std::uint8_t speedValue)
{
    static constexpr float kRates[] = {15, 18, 21, 24, 27, 30, 34, 38, 42, 45, 15, 20, 25, 30, 35, 40, 45};
    if (speedValue < std::size(kRates))
        return kRates[speedValue];
    return speedValue == 255 ? 30.0f : 0.0f;
}

std::array<float, 3> EmitterTransformPoint(const std::array<float, 3>& p, const EftMatrix& m)
{
    return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

float EmitterComponent(const CookedVec3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// A mesh time moved on by its advance: past the last frame it starts again when the mesh loops,
// else it stays on the last frame.
[[gnu::always_inline]] inline float StepEftMeshTime(float time, float advance, float frames, bool loop)
{
    const float next = advance + time;
    if (next > frames)
        return loop ? 0.0f : frames;
    return next;
}

// How far ahead of the step the particles' lines are asked for.
constexpr std::size_t kEftPrefetchAhead = 1024;

} // namespace

namespace
{

// The blocks ended stores left on this thread, for the next stores to take. Bounded in number and
// in size, so that what they keep stays small beside what the effects alive hold.
constexpr std::size_t kSpareStores = 64;
constexpr std::size_t kSpareStoreMostParticles = 256;

struct SpareStores
{
    std::vector<EftParticleStore> stores;
};

// The thread's spares, made on first use and freed as the thread ends; stores that end after that
// (objects of the thread that outlive its spares) free their blocks as they always would.
thread_local SpareStores* tSpareStores = nullptr;
thread_local bool tSpareStoresClosed = false;

struct SpareStoresOwner
{
    ~SpareStoresOwner()
    {
        SpareStores* const spares = tSpareStores;
        tSpareStores = nullptr;
        tSpareStoresClosed = true;
        delete spares;
    }
};

SpareStores* ThreadSpareStores()
{
    if (tSpareStores == nullptr && !tSpareStoresClosed)
    {
        thread_local SpareStoresOwner owner;
        tSpareStores = new SpareStores;
        tSpareStores->stores.reserve(kSpareStores);
    }
    return tSpareStores;
}

} // namespace

void EftParticleStore::takeSpare()
{
    if (particles.capacity() != 0 || courses.capacity() != 0)
        return;
    SpareStores* const spares = tSpareStores;
    if (spares == nullptr || spares->stores.empty())
        return;
    EftParticleStore& spare = spares->stores.back();
    particles.swap(spare.particles);
    courses.swap(spare.courses);
    spares->stores.pop_back();
}

void EftParticleStore::giveBack() noexcept
{
    const std::size_t capacity = particles.capacity();
    if (capacity == 0 || capacity > kSpareStoreMostParticles || courses.capacity() != capacity)
        return;
    SpareStores* const spares = ThreadSpareStores();
    if (spares == nullptr || spares->stores.size() >= kSpareStores)
        return;
    particles.clear();
    courses.clear();
    // Room for it was made with the list: this adds no block.
    EftParticleStore& spare = spares->stores.emplace_back();
    spare.particles.swap(particles);
    spare.courses.swap(courses);
}

EftMatrix MakeIdentityTransform()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

EftRandomSource MakeCrtRandomSource()
{
    return CrtRandomSource{};
}

void ValidateEftTimeStep(float dt)
{
    if (!std::isfinite(dt) || dt < 0.0f)
        throw std::invalid_argument("Invalid EFT time step");
}

float AdvanceEftMeshTime(float time, float dt, std::uint8_t speedValue, std::int32_t frameCount, bool loop)
{
    return StepEftMeshTime(time, EmitterMeshFrameRate(speedValue) * dt, static_cast<float>(frameCount), loop);
}

EftEmitter::EftEmitter(std::shared_ptr<const EftDefinition> definition, const EftRandomSource& randomSource,
                       float startDelay, std::shared_ptr<const EffectMesh> mesh)
    : definition_(std::move(definition)), mesh_(std::move(mesh)), startDelay_(startDelay)
{
    if (!definition_)
        throw std::invalid_argument("Invalid EFT definition");
    if (!randomSource)
        throw std::invalid_argument("Invalid EFT random source");
    if (const CrtRandomSource* crt = randomSource.target<CrtRandomSource>(); crt != nullptr && crt->state)
    {
        crtShared_ = crt->state;
        crtState_ = crtShared_.get();
    }
    else
    {
        random_ = randomSource;
    }
    loops_ = definition_->emitForever != 0;
    emissionLeft_ = definition_->emitDuration;
}

EftEmitter::EftEmitter(EftDefinition definition, const EftRandomSource& randomSource, float startDelay,
                       std::shared_ptr<const EffectMesh> mesh)
    : EftEmitter(std::make_shared<const EftDefinition>(std::move(definition)), randomSource, startDelay,
                 std::move(mesh))
{
}

std::int32_t EftEmitter::drawFromSource()
{
    const std::int32_t r = random_();
    if (static_cast<std::uint32_t>(r) > 32767u)
        throw std::runtime_error("EFT RNG outside CRT range");
    return r;
}

bool EftEmitter::advance(float dt)
{
    ValidateEftTimeStep(dt);
    if (startDelay_ > 0.0f)
    {
        startDelay_ -= dt;
        return true;
    }
    age_ += dt;
    bool alive = false;
    if (mesh_ && definition_->meshEnabled != 0)
    {
        meshTime_ = AdvanceEftMeshTime(meshTime_, dt, speedValue_, mesh_->duration, definition_->loop != 0);
        const auto sample = SampleEffectMesh(*mesh_, meshTime_, 1.0f);
        EftMatrix transform = MakeIdentityTransform();
        if (!sample.empty())
        {
            transform[12] = sample.back().x;
            transform[13] = sample.back().y;
            transform[14] = sample.back().z;
        }
        alive = emit(dt, transform, false);
    }
    else
    {
        alive = emit(dt, MakeIdentityTransform(), true);
    }
    if (!alive)
        return false;
    frameClock_ += dt;
    if (frameClock_ > definition_->textureFrameTime)
    {
        frameClock_ = 0.0f;
        if (textureFrame_ + 1 < definition_->textureIds.size())
            ++textureFrame_;
        else if (definition_->loop != 0)
            textureFrame_ = 0;
    }
    return true;
}

bool EftEmitter::advanceWith(float dt, const EftMatrix& transform)
{
    ValidateEftTimeStep(dt);
    age_ += dt;
    return emit(dt, transform, false);
}

namespace
{

// The draw bounds of the particles as they are now, gathered while each is at hand.
class DrawBoundsGathering
{
  public:
    explicit DrawBoundsGathering(bool orbits) : orbits_(orbits) {}

    [[gnu::always_inline]] void add(const EftParticle& p)
    {
        std::array<float, 3> c = p.position;
        if (orbits_)
            for (int axis = 0; axis < 3; ++axis)
                c[axis] += p.velocity[axis];
        // A value that is not finite makes the sum not finite (an infinity less itself too).
        finite_ = finite_ && std::isfinite(c[0] + c[1] + c[2] + p.size);
        for (int axis = 0; axis < 3; ++axis)
        {
            low_[axis] = std::min(low_[axis], c[axis]);
            high_[axis] = std::max(high_[axis], c[axis]);
        }
        size_ = std::max(size_, std::fabs(p.size));
    }
    EftDrawBounds bounds() const { return {low_, high_, size_ * 0.5f, finite_}; }

  private:
    bool orbits_;
    bool finite_ = true;
    std::array<float, 3> low_{kFar, kFar, kFar};
    std::array<float, 3> high_{-kFar, -kFar, -kFar};
    float size_ = 0.0f;
    static constexpr float kFar = std::numeric_limits<float>::max();
};

} // namespace

// What the step of each particle reads of the definition and the emitter, taken once for the
// frame: the same for every particle of the step.
struct EftEmitter::StepPlan
{
    const EftDefinition& d;
    float dt;
    std::array<float, 3> velocityStart;
    std::array<float, 3> velocityEnd;
    bool randomVelocity;
    std::int32_t motionMode;
    // The orbit's turn in motion modes 1 to 3, its cosine and sine taken once.
    double turnCos;
    double turnSin;
    // The mesh time's advance (a particle's own mesh time only; zero rate: none).
    bool ownMeshTime;
    float meshAdvance;
    float meshFrames;
    bool meshLoops;
    // The largest extent seen so far, kept here and written back after the step.
    float boundingRadius;
};

[[gnu::always_inline]] inline void EftEmitter::stepParticle(EftParticle& p, EftParticleCourse& c,
                                                            StepPlan& plan)
{
    const EftDefinition& d = plan.d;
    const float dt = plan.dt;
    if (plan.randomVelocity)
        for (int axis = 0; axis < 3; ++axis)
        {
            if (d.randomizeVelocity[axis] != 0)
                p.velocity[axis] = randomBetween(plan.velocityStart[axis], plan.velocityEnd[axis]);
        }

    if (plan.motionMode == 0)
    {
        for (int axis = 0; axis < 3; ++axis)
            p.position[axis] += p.velocity[axis] * dt;
    }
    else if (plan.motionMode >= 1 && plan.motionMode <= 3)
    {
        // Turns the pair (a, b): a' = a cos - b sin, b' = b cos + a sin.
        const auto turn = [&plan](float& a, float& b)
        {
            const double na = a * plan.turnCos - b * plan.turnSin;
            const double nb = b * plan.turnCos + a * plan.turnSin;
            a = static_cast<float>(na);
            b = static_cast<float>(nb);
        };
        if (plan.motionMode == 1)
            turn(p.velocity[0], p.velocity[2]);
        else if (plan.motionMode == 2)
            turn(p.velocity[1], p.velocity[0]);
        else
            turn(p.velocity[2], p.velocity[1]);
        for (int axis = 0; axis < 3; ++axis)
            p.velocity[axis] += randomBetween(plan.velocityStart[axis], plan.velocityEnd[axis]) * dt;
    }

    // Keys whose time equals the next key's span nothing: the step jumps to the next key.
    const auto skipZeroSpans = [&](std::uint32_t& index, auto timeOf, std::size_t count)
    {
        while (index + 1 < count && p.age >= timeOf(index) && timeOf(index + 1) == timeOf(index))
            ++index;
    };

    const auto& sizes = d.sizeKeys;
    skipZeroSpans(
        c.sizeKey, [&](std::uint64_t i) { return sizes[i].time; }, sizes.size());
    if (c.sizeKey < sizes.size() && p.age >= sizes[c.sizeKey].time)
    {
        const EffectSizeKey& key = sizes[c.sizeKey];
        if (c.sizeKey + 1 < sizes.size())
        {
            const EffectSizeKey& next = sizes[c.sizeKey + 1];
            c.sizeTarget = randomBetween(next.sizeStart, next.sizeEnd);
            c.sizeRate = (c.sizeTarget - p.size) / (next.time - key.time);
        }
        else
        {
            c.sizeTarget = p.size = randomBetween(key.sizeStart, key.sizeEnd);
            c.sizeRate = 0.0f;
        }
        ++c.sizeKey;
    }
    p.size = static_cast<float>(static_cast<double>(p.size) + static_cast<double>(c.sizeRate) * dt);
    if ((c.sizeRate > 0.0f && p.size > c.sizeTarget) || (c.sizeRate < 0.0f && p.size < c.sizeTarget))
        p.size = c.sizeTarget;

    const auto& growth = d.velocityKeys;
    skipZeroSpans(
        c.growthKey, [&](std::uint64_t i) { return growth[i].time; }, growth.size());
    if (c.growthKey < growth.size() && p.age >= growth[c.growthKey].time)
    {
        if (c.growthKey + 1 < growth.size())
        {
            const auto& key = growth[c.growthKey];
            const auto& next = growth[c.growthKey + 1];
            c.growth = key.factor;
            c.growthRate = (next.factor - key.factor) / (next.time - key.time);
        }
        ++c.growthKey;
    }
    c.growth += c.growthRate * dt;
    for (float& v : p.velocity)
        v = v * dt * c.growth + v;

    if (d.attractorEnabled != 0)
    {
        const float dx = d.attractor.x - p.position[0];
        const float dy = d.attractor.y - p.position[1];
        const float dz = d.attractor.z - p.position[2];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length > 0.0f)
        {
            p.velocity[0] += dx / length * d.attractorStrength * dt;
            p.velocity[1] += dy / length * d.attractorStrength * dt;
            p.velocity[2] += dz / length * d.attractorStrength * dt;
        }
    }
    if (d.accelerationEnabled != 0)
    {
        for (int axis = 0; axis < 3; ++axis)
            p.velocity[axis] =
                static_cast<float>(static_cast<double>(p.velocity[axis]) +
                                   static_cast<double>(EmitterComponent(d.acceleration, axis)) * dt);
    }

    const auto& colours = d.colorKeys;
    skipZeroSpans(
        c.colourKey, [&](std::uint64_t i) { return colours[i].time; }, colours.size());
    if (c.colourKey < colours.size() && p.age >= colours[c.colourKey].time)
    {
        if (c.colourKey + 1 < colours.size())
        {
            const auto& key = colours[c.colourKey];
            const auto& next = colours[c.colourKey + 1];
            const float inverse = 1.0f / (next.time - key.time);
            p.colour = {key.r, key.g, key.b, key.a};
            c.colourRate = {(next.r - key.r) * inverse, (next.g - key.g) * inverse,
                            (next.b - key.b) * inverse, (next.a - key.a) * inverse};
        }
        ++c.colourKey;
    }
    for (int channel = 0; channel < 4; ++channel)
        p.colour[channel] += c.colourRate[channel] * dt;

    if (d.spinEnabled != 0)
        p.spinAngle =
            static_cast<float>(static_cast<double>(p.spinAngle) + static_cast<double>(c.spinSpeed) * dt);

    if (plan.ownMeshTime)
        p.meshTime = StepEftMeshTime(p.meshTime, plan.meshAdvance, plan.meshFrames, plan.meshLoops);

    const float extent =
        std::max({std::fabs(p.position[0]), std::fabs(p.position[1]), std::fabs(p.position[2])});
    plan.boundingRadius = std::max(plan.boundingRadius, extent + p.size);
}

bool EftEmitter::emit(float dt, const EftMatrix& transform, bool ownMeshTime)
{
    // The quads are centred on the particle, moved by the orbit offset in motion modes 1 to 3.
    DrawBoundsGathering bounds(definition_->motionMode != 0);
    const EftDefinition& d = *definition_;
    const bool meshTimes = ownMeshTime && mesh_;
    const double turn = static_cast<double>(dt * d.angularSpeed);
    StepPlan plan{d,
                  dt,
                  {d.velocityStart.x, d.velocityStart.y, d.velocityStart.z},
                  {d.velocityEnd.x, d.velocityEnd.y, d.velocityEnd.z},
                  d.randomizeVelocity[0] != 0 || d.randomizeVelocity[1] != 0 || d.randomizeVelocity[2] != 0,
                  d.motionMode,
                  d.motionMode >= 1 && d.motionMode <= 3 ? std::cos(turn) : 1.0,
                  d.motionMode >= 1 && d.motionMode <= 3 ? std::sin(turn) : 0.0,
                  meshTimes,
                  meshTimes ? EmitterMeshFrameRate(speedValue_) * dt : 0.0f,
                  meshTimes ? static_cast<float>(mesh_->duration) : 0.0f,
                  d.loop != 0,
                  boundingRadius_};
    struct Keep
    {
        DrawBoundsGathering& bounds;
        EftDrawBounds& into;
        const float& radius;
        float& radiusInto;
        ~Keep()
        {
            into = bounds.bounds();
            radiusInto = radius;
        }
    } keep{bounds, drawBounds_, plan.boundingRadius, boundingRadius_};
    // One pass: the particles that outlived their lifetime go, the others close up behind them
    // and step in their order where they now lie, so that a particle that moves is written once.
    // The rest of a frame leaves the particles out of the cache, and the step's work on each one
    // is too long for the next one's load to start early on its own: their lines are asked for
    // ahead of the step, the first ones together, so that the misses overlap.
    const char* const bytes = reinterpret_cast<const char*>(store_.particles.data());
    const char* const courseBytes = reinterpret_cast<const char*>(store_.courses.data());
    const std::size_t byteCount = store_.particles.size() * sizeof(EftParticle);
    const std::size_t courseByteCount = store_.courses.size() * sizeof(EftParticleCourse);
    std::size_t asked = 0; // the lines below this offset have been asked for
    std::size_t coursesAsked = 0;
    for (; asked < std::min(byteCount, kEftPrefetchAhead); asked += 64)
        __builtin_prefetch(bytes + asked, 1);
    for (; coursesAsked < std::min(courseByteCount, kEftPrefetchAhead); coursesAsked += 64)
        __builtin_prefetch(courseBytes + coursesAsked, 1);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < store_.particles.size(); ++i)
    {
        for (const std::size_t upTo = std::min(byteCount, (i + 1) * sizeof(EftParticle) + kEftPrefetchAhead);
             asked < upTo; asked += 64)
            __builtin_prefetch(bytes + asked, 1);
        for (const std::size_t upTo =
                 std::min(courseByteCount, (i + 1) * sizeof(EftParticleCourse) + kEftPrefetchAhead);
             coursesAsked < upTo; coursesAsked += 64)
            __builtin_prefetch(courseBytes + coursesAsked, 1);
        const EftParticle& particle = store_.particles[i];
        const bool ages = particle.lifetime > 0.0f;
        const float age = ages ? particle.age + dt : particle.age;
        if (ages && age > particle.lifetime)
            continue;
        if (kept != i)
        {
            store_.particles[kept] = particle;
            store_.courses[kept] = store_.courses[i];
        }
        EftParticle& stepped = store_.particles[kept];
        stepped.age = age;
        stepParticle(stepped, store_.courses[kept], plan);
        ++kept;
        bounds.add(stepped);
    }
    store_.particles.resize(kept);
    store_.courses.resize(kept);

    if (!loops_ && emissionLeft_ <= 0.0f)
        return !store_.particles.empty();
    emissionLeft_ -= dt;

    std::int64_t count = 0;
    if (definition_->emitRateStart == 1.0f && definition_->emitRateEnd == 1.0f)
    {
        count = emissionLeft_ <= 0.0f ? 1 : 0;
    }
    else
    {
        const float f = randomBetween(definition_->emitRateStart, definition_->emitRateEnd) * dt;
        const double wide = f;
        if (!std::isfinite(f) || wide < -2147483648.0 || wide >= 2147483647.0)
            throw std::runtime_error("EFT emission outside supported integer range");
        std::int64_t n = static_cast<std::int32_t>(std::trunc(f));
        emissionRemainder_ += f - static_cast<float>(n);
        if (emissionRemainder_ > 1.0f)
        {
            const auto k = static_cast<std::int64_t>(emissionRemainder_);
            n += k;
            emissionRemainder_ -= static_cast<float>(k);
        }
        count = (!loops_ && emissionLeft_ <= 0.0f) ? 0 : std::min<std::int64_t>(n, 200);
    }
    const std::size_t needed =
        store_.particles.size() + static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    if (needed > store_.particles.capacity())
        store_.takeSpare();
    if (needed > store_.particles.capacity())
    {
        // Room for the crowd the rate and lifetime keep alive (within a bound), so that a new
        // emitter's list is not moved at each of its first doublings.
        const float rate = std::max(definition_->emitRateStart, definition_->emitRateEnd);
        const float life = std::max(definition_->lifetimeStart, definition_->lifetimeEnd);
        const float crowd = rate * life + 1.0f;
        const std::size_t expected = crowd > 1.0f ? static_cast<std::size_t>(std::min(crowd, 256.0f)) : 0;
        const std::size_t room = std::max({needed, expected, 2 * store_.particles.capacity()});
        store_.particles.reserve(room);
        store_.courses.reserve(room);
    }
    for (std::int64_t i = 0; i < count; ++i)
    {
        EftParticle born;
        EftParticleCourse course;
        spawnParticle(transform, born, course);
        bounds.add(store_.particles.emplace_back(born));
        store_.courses.push_back(course);
    }
    return true;
}

void EftEmitter::spawnParticle(const EftMatrix& transform, EftParticle& p, EftParticleCourse& c)
{
    const EftDefinition& d = *definition_;
    c.serial = serialCounter_;
    if (++serialCounter_ > 0x7FFFFFF8u)
        serialCounter_ = 0;
    p.lifetime = randomBetween(d.lifetimeStart, d.lifetimeEnd);
    for (int axis = 0; axis < 3; ++axis)
        p.velocity[axis] = randomBetween(EmitterComponent(d.velocityStart, axis), EmitterComponent(d.velocityEnd, axis));
    std::array<float, 3> local{};
    for (int axis = 0; axis < 3; ++axis)
    {
        const float half = EmitterComponent(d.spawnExtent, axis);
        local[axis] = randomBetween(-half, half) + EmitterComponent(d.spawnOffset, axis);
    }
    p.position = EmitterTransformPoint(local, transform);
    p.size = d.sizeKeys.empty() ? 0.3f : randomBetween(d.sizeKeys.front().sizeStart, d.sizeKeys.front().sizeEnd);
    c.spinSpeed = d.randomizeSpin != 0 ? randomBetween(0.0f, d.spin) : d.spin;

    std::int64_t low = d.angleMin;
    std::int64_t high = d.angleMax;
    if (low > high)
    {
        if (drawRaw() % 2 != 0)
            high = 360;
        else
            low = 0;
    }
    if (low != high)
        low += drawRaw() % (std::llabs(high - low) + 1);
    p.angle = static_cast<float>(low) * 0.017453292f;

    if (d.colorKeys.empty())
    {
        const float rate = static_cast<float>(1.0 / static_cast<double>(p.lifetime));
        c.colourRate = {rate, rate, rate, rate};
    }
}

} // namespace native
