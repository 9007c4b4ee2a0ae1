#pragma once
// Models of the nearby monsters and NPCs, built on pool threads so that reading and assembling
// model files never stalls a frame. The main thread decides when an entity needs a model,
// starts at most four jobs at once, collects finished ones without waiting, checks that each
// result still fits its entity (the entity's instance serial is the model key) and hands the
// model to the drawing side. An entity whose job failed keeps its stand-in: it stays drawable
// and the failure names the asset.

#include "client/data/cooked/definition_records.h"
#include "client/world/key_ordered_table.h"
#include "client/world/nearby_entities.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct NearbySection;
struct WorldState;

inline constexpr std::size_t kEntityModelJobLimit = 4;

// A job's own copy of what it builds from.
struct EntityModelRequest
{
    EntityKey key{};
    std::uint64_t modelKey = 0;
    std::uint16_t type = 0; // the monster definition or the NPC type
    // An NPC's table (1 to 13): the spawn's byte beside its type, which is its ordinal there.
    std::uint8_t table = 0;
};

// What the world's motion step takes from an entity's model: its template gaits or NPC rates,
// and the length of each clip slot it has (lastFrame, in frames). Made on the job's thread.
struct EntityMotionFacts
{
    std::optional<MonsterRecord> monster;
    std::optional<NpcActor> npcActor;
    std::array<std::optional<float>, 9> clipFrames{};
    std::string appearSound; // the model's extra sound reference, played when it is placed
    // The model's cue names: sounds of its attacks (0..2) and death (3), and effect files for
    // the same four events (4..7).
    std::array<std::string, 8> cueNames;
    float nameHeight = 0.0f; // the model's height, from which its name's height follows
};

struct LoadedEntityModel
{
    std::shared_ptr<const void> model; // the drawing side's model, shared with it
    std::optional<std::uint32_t> idleMotion;
    bool uploadableClips = true; // it has an idle, walk or run clip the drawing side can use
    std::shared_ptr<const EntityMotionFacts> motion;
};

// Builds one model. Sets `asset` to the file it reads before it reads it, so that a failure
// can name it; throws std::exception-derived failures.
using EntityModelLoader = std::function<LoadedEntityModel(const EntityModelRequest&, std::string& asset)>;

struct EntityModelJobResult
{
    EntityKey key{};
    std::uint64_t modelKey = 0;
    std::string asset;
    std::optional<LoadedEntityModel> loaded;
    std::string error; // empty, or the text of the failure that ended the job
};

// The job body: never throws; a failure becomes the result's error text.
EntityModelJobResult RunEntityModelJob(EntityModelRequest request, EntityModelLoader loader);

class EntityModelSink
{
  public:
    virtual ~EntityModelSink() = default;
    virtual void uploadEntityModel(const EntityKey& key, const LoadedEntityModel& model) = 0;
    virtual void removeEntityModel(const EntityKey& key) = 0;
};

// The error of a model-free NPC's record: it has no model, only its definition's facts.
inline constexpr const char* kDrawnWithoutModel = "NPC is drawn without a model";

struct EntityModelRecord
{
    std::uint64_t modelKey = 0;
    std::string asset;
    std::string error; // set: the entity is drawn with its stand-in
    bool shown = false;
    std::uint32_t motionWord = 0; // the idle motion + 256, or 0
    std::shared_ptr<const EntityMotionFacts> motion; // of the shown model, or a model-free NPC's
    // A monster's name height as last worked out, with the facts it was worked out from (held,
    // so that no later facts can take their place in memory): asked every frame, it is worked
    // out anew only when the record's facts change.
    mutable std::shared_ptr<const EntityMotionFacts> nameHeightFacts{};
    mutable float nameHeight = 0.0f;
};

// The records by entity key; walked and looked up each frame by the world's steps.
using EntityModelRecords = KeyOrderedTable<EntityKey, EntityModelRecord>;

class EntityModelJobs
{
  public:
    explicit EntityModelJobs(EntityModelLoader loader, std::size_t limit = kEntityModelJobLimit);
    // Waits for the running jobs: their inputs are their own, but their results are dropped.
    ~EntityModelJobs();
    EntityModelJobs(const EntityModelJobs&) = delete;
    EntityModelJobs& operator=(const EntityModelJobs&) = delete;

    // One frame: forget the models of entities that left or changed, collect finished jobs,
    // start new ones. Takes the state's mutex for the copy of the entity table only. Throws
    // "NPC loader returned no model or status" for a result with neither model nor error.
    void update(WorldState& state, EntityModelSink* sink, NearbySection& counters);
    // Whether the entity is drawn with its stand-in (no model of its own yet, or a failed one).
    bool drawnWithStandIn(const EntityKey& key) const;
    // The loader for the jobs started from now on.
    void setLoader(EntityModelLoader loader) { loader_ = std::move(loader); }
    std::size_t running() const { return running_.size(); }

    EntityModelRecords records;
    // "<asset>: <text>" of every failed job, in the order they were collected.
    std::vector<std::string> failures;

  private:
    struct Running
    {
        EntityKey key;
        std::uint64_t modelKey = 0;
        std::future<EntityModelJobResult> future;
    };

    EntityModelLoader loader_;
    std::size_t limit_;
    std::vector<Running> running_;
    std::vector<EntityModelRequest> inView_; // the frame's entities, reused
};

} // namespace native
