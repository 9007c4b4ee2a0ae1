#pragma once
// One particle emitter of an effect file: it waits for its start delay, emits particles at a
// rate drawn from its definition, moves, spins, scales and colours them along the definition's
// key lists and says when it has ended. Every random number comes from one injected source, so
// a seed and a sequence of time steps reproduce the same effect.

#include "client/data/cooked/effect_asset_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace native
{

// A row-major 4 x 4 matrix in the row-vector convention: the fourth row is the translation.
using EftMatrix = std::array<float, 16>;

EftMatrix MakeIdentityTransform();

// Returns 0..32767 like the C runtime's rand. Copies of the world's source share one state.
using EftRandomSource = std::function<std::int32_t()>;

// The C runtime's linear congruential generator, state starting at 1 (41, 18467, 6334, ...).
struct CrtRandomSource
{
    std::shared_ptr<std::uint32_t> state = std::make_shared<std::uint32_t>(1u);

    static std::int32_t Next(std::uint32_t& state)
    {
        state = state * 214013u + 2531011u;
        return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
    }
    std::int32_t operator()() const { return Next(*state); }
};
EftRandomSource MakeCrtRandomSource();

// The definition as the emitter reads it; the effect files' records keep the original order.
using EftDefinition = EmitterDefinition;

// A mesh vertex at one moment of the mesh's animation (SampleEffectMesh, beside the mesh record).
using EffectMeshSample = EffectMeshFrameVertex;

// What the drawing reads of a particle, with its lifetime and age: one cache line, so that the
// quads of an emitter touch one line a particle and the step finds the ones that end in it alone.
struct alignas(64) EftParticle
{
    std::array<float, 3> position{};
    std::array<float, 3> velocity{}; // the orbit offset in motion modes 1 to 3
    std::array<float, 4> colour{};
    float size = 0.0f;
    float spinAngle = 0.0f;
    float angle = 0.0f;
    float meshTime = 0.0f;
    float lifetime = 0.0f; // 0 or less: never ends
    float age = 0.0f;
};
static_assert(sizeof(EftParticle) == 64);

// What only the step of a particle reads: its rates toward the next keys and where it stands in
// the definition's key lists. Kept beside the particles, one for each, in the same order.
struct EftParticleCourse
{
    float growth = 0.0f;
    float spinSpeed = 0.0f;
    float growthRate = 0.0f;
    float sizeTarget = 0.0f;
    float sizeRate = 0.0f;
    std::array<float, 4> colourRate{};
    std::uint32_t serial = 0;
    std::uint32_t colourKey = 0;
    std::uint32_t growthKey = 0;
    std::uint32_t sizeKey = 0;
};

// Where an emitter's quads stand as its last step left them: the box of their centres in the
// emitter's space and the largest half size. Not bounded when a value was not finite.
struct EftDrawBounds
{
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    float halfSize = 0.0f;
    bool bounded = false;
};

// An emitter's particles and their courses, side by side. Their blocks outlive the emitter: an
// emitter that ends gives its (emptied) blocks to the next one of the same thread, as effects
// come and go every frame and most of them hold a few particles, so that allocating and freeing
// the blocks would cost more than stepping what they hold.
struct EftParticleStore
{
    std::vector<EftParticle> particles;
    std::vector<EftParticleCourse> courses;

    EftParticleStore() = default;
    EftParticleStore(const EftParticleStore&) = default;
    EftParticleStore(EftParticleStore&&) noexcept = default;
    EftParticleStore& operator=(const EftParticleStore&) = default;
    EftParticleStore& operator=(EftParticleStore&& other) noexcept
    {
        if (this != &other)
        {
            giveBack();
            particles = std::move(other.particles);
            courses = std::move(other.courses);
            other.particles.clear();
            other.courses.clear();
        }
        return *this;
    }
    ~EftParticleStore() { giveBack(); }

    // Takes the blocks of an ended store when this one has none and one is kept.
    void takeSpare();

  private:
    void giveBack() noexcept;
};

void ValidateEftTimeStep(float dt);
float AdvanceEftMeshTime(float time, float dt, std::uint8_t speedValue, std::int32_t frameCount, bool loop);

class EftEmitter
{
  public:
    // The definition is shared, read-only, with every emitter of the same loaded effect file
    // (SharedEftDefinition), so stepping many emitters reads one compact copy.
    // The C runtime's generator is kept by its shared state alone; another source is copied.
    EftEmitter(std::shared_ptr<const EftDefinition> definition, const EftRandomSource& randomSource,
               float startDelay, std::shared_ptr<const EffectMesh> mesh);
    // An emitter of its own definition (a changed copy of a file's).
    EftEmitter(EftDefinition definition, const EftRandomSource& randomSource, float startDelay,
               std::shared_ptr<const EffectMesh> mesh);

    // One frame in the emitter's own space; false once it has ended.
    bool advance(float dt);
    // One frame whose new particles are born through transform (world space): no start delay,
    // no mesh path, no texture frames.
    bool advanceWith(float dt, const EftMatrix& transform);

    // Asks for the first lines of what the next advance reads (the particles, the definition),
    // so that a walk over many emitters has the next one's arrive while it steps this one.
    void prefetch() const
    {
        const char* const particles = reinterpret_cast<const char*>(store_.particles.data());
        const std::size_t bytes = std::min<std::size_t>(store_.particles.size() * sizeof(EftParticle), 512);
        for (std::size_t at = 0; at < bytes; at += 64)
            __builtin_prefetch(particles + at, 1);
        const char* const courses = reinterpret_cast<const char*>(store_.courses.data());
        const std::size_t courseBytes =
            std::min<std::size_t>(store_.courses.size() * sizeof(EftParticleCourse), 512);
        for (std::size_t at = 0; at < courseBytes; at += 64)
            __builtin_prefetch(courses + at, 1);
        const char* const definition = reinterpret_cast<const char*>(definition_.get());
        for (std::size_t at = 0; at < sizeof(EftDefinition); at += 64)
            __builtin_prefetch(definition + at);
    }

    const EftDefinition& definition() const { return *definition_; }
    const std::vector<EftParticle>& particles() const { return store_.particles; }
    // The step's side of each particle, particles()[i]'s at i.
    const std::vector<EftParticleCourse>& courses() const { return store_.courses; }
    const std::shared_ptr<const EffectMesh>& mesh() const { return mesh_; }
    std::uint64_t textureFrame() const { return textureFrame_; }
    float boundingRadius() const { return boundingRadius_; }
    const EftDrawBounds& drawBounds() const { return drawBounds_; }
    float age() const { return age_; }
    bool loops() const { return loops_; }
    // Stops this emitter's endless emission; the shared definition stays as it is.
    void clearLoop() { loops_ = false; }
    // No more emission: the particles alive drain.
    void endEmission() { emissionLeft_ = 0.0f; }
    std::uint8_t speedValue() const { return speedValue_; }
    void setSpeedValue(std::uint8_t value) { speedValue_ = value; }

    // The random value between two bounds, drawn from this emitter's source.
    float randomBetween(float low, float high)
    {
        if (low == high)
            return low;
        const double f = static_cast<float>(static_cast<double>(drawRaw()) / 32767.0);
        const float span = high - low;
        return static_cast<float>(static_cast<double>(std::fabs(span)) * f + static_cast<double>(low));
    }
    void setSerialCounter(std::uint32_t value) { serialCounter_ = value; }

  private:
    struct StepPlan;
    void spawnParticle(const EftMatrix& transform, EftParticle& p, EftParticleCourse& c);
    void stepParticle(EftParticle& particle, EftParticleCourse& course, StepPlan& plan);
    bool emit(float dt, const EftMatrix& transform, bool ownMeshTime);
    std::int32_t drawRaw()
    {
        if (crtState_ != nullptr)
            return CrtRandomSource::Next(*crtState_);
        return drawFromSource();
    }
    std::int32_t drawFromSource();

    std::uint8_t speedValue_ = 5;
    float age_ = 0.0f;
    std::shared_ptr<const EftDefinition> definition_;
    // A source other than the C runtime's generator (empty for that one).
    EftRandomSource random_;
    // The C runtime generator's shared state, stepped here without a call through a function for
    // each of a particle's draws, and kept without a copy of the function (which would be made
    // on the heap, and moved with every emitter that closes up in a list).
    std::shared_ptr<std::uint32_t> crtShared_;
    std::uint32_t* crtState_ = nullptr;
    bool loops_ = false;
    std::shared_ptr<const EffectMesh> mesh_;
    EftParticleStore store_;
    float emissionLeft_ = 0.0f;
    float emissionRemainder_ = 0.0f;
    float startDelay_ = 0.0f;
    float meshTime_ = 0.0f;
    float frameClock_ = 0.0f;
    std::uint64_t textureFrame_ = 0;
    float boundingRadius_ = 0.0f;
    EftDrawBounds drawBounds_;
    std::uint32_t serialCounter_ = 0;
};

} // namespace native
