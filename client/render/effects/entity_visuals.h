#pragma once
// The particle emitters that hang over monsters, NPCs and world objects. A world scene carries
// groups of emitter definitions; an entity names one group and gets its own list of emitters
// built from it. Each frame the list takes the entity's transform, spawns particles at each
// emitter's rate, moves and fades the live ones and turns them into camera-facing quads, one
// batch per emitter, that the effect drawing renders. Plain data and arithmetic: no GPU here.

#include "client/data/cooked/effect_asset_records.h"
#include "client/render/effects/eft_emitter.h"
#include "client/render/effects/eft_geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace native
{

// One emitter of a scene's emitter group, as the scene stores it.
struct EntityEmitterDefinition
{
    std::int32_t rate = 0; // particles a second; 0 or less: inactive
    float speedRange = 0.0f;
    std::int32_t blend = 0; // 0..3
    std::int32_t shape = 0; // 0..9
    std::int32_t duration = 0; // milliseconds
    float startAlpha = 0.0f;
    std::u16string texture;
    std::array<std::uint8_t, 3> colour{}; // red, green, blue
    std::array<float, 3> offset{};
    float spread = 0.0f;
    float size = 0.0f;
    std::uint32_t useTransform = 0;
    float angularSpeed = 0.0f;
    float sizeJitter = 0.0f;
    std::uint32_t reserved = 0;
    float gravity = 0.0f;
};

struct EntityEmitterGroup
{
    bool set = false;
    std::vector<EntityEmitterDefinition> emitters;
};

using EntityEmitterGroupTable = std::vector<EntityEmitterGroup>;

// One cache line: the step walks every particle of a pool each frame. What every particle of an
// emitter shares (its lifetime, its gravity, its size) is read from the emitter's definition.
struct alignas(64) Particle
{
    std::array<float, 3> position{};
    std::uint32_t spawnMs = 0;
    bool free = true;
    float speed = 0.0f;
    std::array<float, 3> direction{};
    float alpha = 0.0f;
    bool fading = true;
    std::array<std::uint8_t, 3> colour{};
    std::array<float, 3> velocity{}; // the accumulated travel since the spawn
    float sizeFactor = 1.0f;
    float widthFactor = 1.0f;
};
static_assert(sizeof(Particle) == 64);

inline constexpr std::size_t kEntityEmitterParticles = 2000;

struct EntityEmitter
{
    EntityEmitterDefinition definition;
    std::string textureName; // the texture in the ANSI code page
    EftMatrix view{};
    std::vector<Particle> particles;
    std::size_t liveEnd = 0; // every particle from here on is free
    std::size_t firstFree = 0; // every particle below this one is in use
    std::size_t freeBelowLive = 0; // how many particles below the live end are free
    std::uint32_t accumulatedMs = 0;
    float angle = 0.0f;
    bool stopped = false;
    std::uint8_t mode = 1; // 3: thin streaks
    std::function<float(float x, float z)> heightAt; // none: particles keep their own height
    float baseSize = 0.0f;
    bool armed = false; // set by the first spawn; only armed emitters draw
    // Its quads all lay outside the last frame's view volume: the next step with a view volume
    // gathers the box of its quads first and builds them only when the box reaches the view.
    bool outOfView = false;
};

// One vertex of a particle quad.
struct ParticleVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t colour = 0; // ARGB
    float unused0 = 0.0f;
    float unused1 = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// The quads of one emitter in one frame; four vertices a particle, corners in the order
// (-right +up), (+right +up), (-right -up), (+right -up).
struct ParticleQuadBatch
{
    std::string textureName;
    std::int32_t sourceBlend = 0;
    std::int32_t destBlend = 0;
    bool colourAlpha = false; // the particles' fade goes into the vertex colour
    bool opaqueColour = false; // the vertex colour is white; the texture alone shapes it
    std::vector<ParticleVertex> vertices;
};

struct ParticleCameraAxes
{
    std::array<float, 3> right{1.0f, 0.0f, 0.0f};
    std::array<float, 3> up{0.0f, 1.0f, 0.0f};
    // Set: the quads wholly outside it are not built (their particles step all the same). Only
    // for a frame whose effects give no light, as every quad counts toward a batch's light.
    const ParticleClipVolume* clip = nullptr;
};

class EntityVisualList
{
  public:
    std::vector<EntityEmitter> emitters;

    // The entity's 4x4 transform (row vectors) into every emitter.
    void setTransforms(const EftMatrix& transform);
    // The transform MakeEffectInstanceTransform makes of the place at scale 1 into every emitter,
    // made again only when the place differs bit for bit from the last one given.
    void placeAt(const std::array<float, 3>& position, const std::array<float, 3>& direction,
                 const std::array<float, 3>& up);
    // Spawns the particles that are due.
    void stepMotions(float dt, std::uint32_t nowMs, const EftRandomSource& random);
    // Moves and fades the live particles and appends one batch per drawing emitter to batches,
    // from batches[batchCount] on (earlier batches of the frame are kept; later ones reused).
    void advance(float dt, std::uint32_t nowMs, const ParticleCameraAxes& camera,
                 std::vector<ParticleQuadBatch>& batches, std::size_t& batchCount);
    // The same step, its quads appended straight to out as the effect batches
    // AppendParticleEftBatches makes of advance's batches.
    void advanceInto(float dt, std::uint32_t nowMs, const ParticleCameraAxes& camera, std::vector<EftBatch>& out);
    // Asks for the emitters' records and their first particles, so that a walk over many lists
    // has the next one's arrive while it steps this one.
    void prefetch() const
    {
        for (const EntityEmitter& emitter : emitters)
        {
            const char* const record = reinterpret_cast<const char*>(&emitter);
            for (std::size_t at = 0; at < sizeof(EntityEmitter); at += 64)
                __builtin_prefetch(record + at);
            if (emitter.liveEnd > 0)
                __builtin_prefetch(emitter.particles.data(), 1);
        }
    }

  private:
    struct Place
    {
        std::array<float, 3> position{};
        std::array<float, 3> direction{};
        std::array<float, 3> up{};
    };
    std::optional<Place> placed_;
};

// The list of a group, or none when the number lies outside the table or the group is empty.
std::optional<EntityVisualList> BuildEntityVisualList(const EntityEmitterGroupTable& groups, std::size_t group);

// The group of a character's aura by the grade and level of its equipment, when it has one.
std::optional<std::uint32_t> AuraGroupNumber(std::uint8_t grade, std::uint8_t level);

// The groups of an effect-group set, slot by slot, each emitter's fields taken bit for bit.
EntityEmitterGroupTable EntityEmitterGroupsFromSet(const EffectGroupSet& set);

// The particle lists of the world's entities by owner, each built from its group number and
// kept while the owner keeps that group.
class EntityParticleLists
{
  public:
    EntityParticleLists() = default;
    // A copy holds lists of its own; a copy or a moved list starts its search afresh.
    EntityParticleLists(const EntityParticleLists& other) { copyFrom(other); }
    EntityParticleLists(EntityParticleLists&& other) noexcept : lists_(std::move(other.lists_))
    {
        other.lists_.clear();
        other.next_ = 0;
    }
    EntityParticleLists& operator=(const EntityParticleLists& other)
    {
        if (this != &other)
            copyFrom(other);
        return *this;
    }
    EntityParticleLists& operator=(EntityParticleLists&& other) noexcept
    {
        lists_ = std::move(other.lists_);
        next_ = 0;
        other.lists_.clear();
        other.next_ = 0;
        return *this;
    }

    // Makes sure the owner has the list of the group (another group rebuilds it); false, and no
    // list, when the group gives none.
    bool keep(std::uint32_t owner, const EntityEmitterGroupTable& groups, std::size_t group);
    // The same in one look-up: the owner's list of the group, or null (and no list) when the
    // group gives none; fresh says whether the owner had no list before. A list stays where it
    // is while its owner keeps it.
    EntityVisualList* listFor(std::uint32_t owner, const EntityEmitterGroupTable& groups, std::size_t group,
                              bool& fresh);
    // Owners for which keep says false lose their lists.
    void retain(const std::function<bool(std::uint32_t owner)>& kept);
    // The owner's transform for this frame, and the particles due.
    void step(std::uint32_t owner, const EftMatrix& transform, float dt, std::uint32_t nowMs,
              const EftRandomSource& random);
    // Moves every list's particles and appends their quads as effect batches, owners in
    // ascending order.
    void emit(float dt, std::uint32_t nowMs, const ParticleCameraAxes& camera, std::vector<EftBatch>& out);

    std::size_t size() const { return lists_.size(); }
    const EntityVisualList* find(std::uint32_t owner) const;

  private:
    struct Entry
    {
        std::size_t group = 0;
        EntityVisualList list;
    };
    // Sorted by owner: the frame's walks go down one array. Each list is held on its own, so
    // that it stays where it is while others come and go.
    struct Slot
    {
        std::uint32_t owner = 0;
        std::unique_ptr<Entry> entry;
    };
    std::vector<Slot>::iterator lowerBound(std::uint32_t owner);
    void copyFrom(const EntityParticleLists& other);

    std::vector<Slot> lists_;
    // The slot after the one listFor last gave: owners asked in ascending order find theirs
    // here without a search.
    std::size_t next_ = 0;
};

// The frame's particle batches as effect batches (each quad two triangles) for the effect drawing.
void AppendParticleEftBatches(const std::vector<ParticleQuadBatch>& batches, std::size_t batchCount,
                              std::vector<EftBatch>& out);

} // namespace native
