// The nearby monsters' and NPCs' model jobs: at most four at once, results that no longer fit
// their entity dropped, failures that name their asset and leave the stand-in, and models
// removed when their entity leaves.

#include "client/foundation/run_report.h"
#include "client/world/entity_model_loading.h"
#include "client/world/model_jobs.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace native
{
namespace
{

// Records the keys that EntityModelJobs::update uploads and removes, in call order. A refused
// upload throws before its key is stored, so uploads holds accepted models only. The lists need no
// lock, because update calls the sink on its own thread and not from the jobs.
class RecordingSink final : public EntityModelSink
{
  public:
    void uploadEntityModel(const EntityKey& key, const LoadedEntityModel&) override
    {
        if (!refusal.empty())
            throw std::runtime_error(refusal);
        uploads.push_back(key);
    }
    void removeEntityModel(const EntityKey& key) override { removals.push_back(key); }
    std::vector<EntityKey> uploads, removals;
    std::string refusal; // set: every upload is refused with it
};

// One test's world state, sink, counters and jobs, wired together so that a test only adds
// entities and runs frames.
struct Jobs
{
    explicit Jobs(EntityModelLoader loader)
        : state(MakeWorldState(5, PlayerStatus{}, AuthoritativeInventory{})), jobs(std::move(loader))
    {
    }
    void add(std::int32_t kind, std::uint32_t id, std::uint64_t serial, std::uint16_t type = 0)
    {
        // The same mutex that update holds while it copies the entity table.
        std::lock_guard lock(state->mutex);
        // Creates the entry or reuses the one already there, so adding the same kind and id with
        // another serial replaces the instance in place.
        NearbyEntity& e = state->nearbyEntities.entities[{kind, id}];
        e.kind = kind;
        e.id = id;
        e.serial = serial;
        e.type = type;
    }
    // Frames until nothing runs; the jobs are quick, the loop only waits for the pool.
    void settle()
    {
        // The first call starts the jobs; without it running() would be 0 and the loop would end
        // at once. Each later call collects finished jobs and fills the freed slots. The 20000
        // rounds of 200 microseconds allow at least four seconds, after which the assertion fails
        // instead of the test hanging.
        jobs.update(*state, &sink, counters);
        for (int i = 0; i < 20000 && jobs.running() != 0; ++i)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            jobs.update(*state, &sink, counters);
        }
        ASSERT_EQ(jobs.running(), 0u);
    }

    std::shared_ptr<WorldState> state;
    RecordingSink sink;
    NearbySection counters;
    // Declared last and so destroyed first: its destructor waits for the running jobs while the
    // other members still exist.
    EntityModelJobs jobs;
};

LoadedEntityModel Model()
{
    LoadedEntityModel loaded;
    // update only checks that the pointer is set, so any object will do as the model.
    loaded.model = std::make_shared<int>(1);
    loaded.idleMotion = 3;
    return loaded;
}

TEST(ModelJobs, AtMostFourRunAndAFifthWaitsForOneToFinish)
{
    // The gate holds each job inside the loader until set_value, so the first four are sure to be
    // still running when they are counted.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> started{0};
    Jobs j([&](const EntityModelRequest&, std::string& asset) {
        asset = "monster.nif";
        ++started;
        gate.wait();
        return Model();
    });
    for (std::uint32_t id = 1; id <= 6; ++id)
    {
        j.add(kEntityMonster, id, id);
    }
    j.jobs.update(*j.state, &j.sink, j.counters);
    // With four jobs running, a second frame must not start the fifth.
    j.jobs.update(*j.state, &j.sink, j.counters);
    // This must not be a fatal assertion: leaving the test here would destroy j, whose destructor
    // waits for jobs still blocked at the gate.
    EXPECT_EQ(j.jobs.running(), 4u);
    release.set_value();
    j.settle();
    j.settle();
    // Exactly six: the second settle gives the finished entities another frame, and their records
    // keep them from being built again.
    EXPECT_EQ(started.load(), 6);
    EXPECT_EQ(j.sink.uploads.size(), 6u);
    EXPECT_EQ(j.counters.nearby_entity_model_uploads, 6u);
    // The idle motion 3 from Model() plus 256.
    EXPECT_EQ(j.jobs.records[EntityKey(kEntityMonster, 1)].motionWord, 259u);
    EXPECT_FALSE(j.jobs.drawnWithStandIn({kEntityMonster, 1}));

    // An entity that leaves takes its model with it.
    {
        // The block gives the lock back before settle, whose update takes the same mutex.
        std::lock_guard lock(j.state->mutex);
        j.state->nearbyEntities.entities.erase({kEntityMonster, 2});
    }
    j.settle();
    EXPECT_EQ(j.sink.removals, (std::vector<EntityKey>{{kEntityMonster, 2}}));
    EXPECT_EQ(j.counters.nearby_entity_model_removals, 1u);
}

TEST(ModelJobs, AResultForAnInstanceThatChangedIsStaleAndANewJobFollows)
{
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> calls{0};
    Jobs j([&](const EntityModelRequest& request, std::string&) {
        // Only the first job waits, so that its entity can change while it runs; the job that
        // follows passes straight through.
        if (++calls == 1)
        {
            gate.wait();
        }
        EXPECT_EQ(request.type, 9);
        return Model();
    });
    j.add(kEntityNpc, 40, 1, 9);
    // Starts a job whose request holds a copy of serial 1, which the change below does not touch.
    j.jobs.update(*j.state, &j.sink, j.counters);
    j.add(kEntityNpc, 40, 2, 9); // the NPC came back as another instance
    release.set_value();
    // The first result carries model key 1 while the entity now has 2, so it is counted as stale
    // and leaves no record. The same frame then finds no record for the entity and starts the job
    // for serial 2, which makes two calls.
    j.settle();
    j.settle();
    EXPECT_EQ(j.counters.nearby_entity_stale_model_loads, 1u);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(j.jobs.records[EntityKey(kEntityNpc, 40)].modelKey, 2u);
}

TEST(ModelJobs, AFailedJobNamesItsAssetAndLeavesTheStandInWithoutRetrying)
{
    std::atomic<int> calls{0};
    Jobs j([&](const EntityModelRequest& request, std::string& asset) {
        ++calls;
        // Set before the throw, because the failure text takes the asset's name from here.
        asset = "monster\\type" + std::to_string(request.type) + ".nif";
        if (request.type == 2)
        {
            throw std::runtime_error("Game data entry missing");
        }
        LoadedEntityModel loaded = Model();
        // Type 3 loads without an error but has no usable clip, so update turns it into a failure
        // before the sink is called.
        loaded.uploadableClips = request.type != 3;
        return loaded;
    });
    j.add(kEntityMonster, 1, 1, 2);
    j.add(kEntityMonster, 2, 2, 3);
    j.settle();
    // Gives a retry the chance to show up. The failed records hold the same model keys as their
    // entities, so the count stays at two.
    j.settle();
    EXPECT_EQ(calls.load(), 2);
    EXPECT_TRUE(j.sink.uploads.empty());
    EXPECT_TRUE(j.jobs.drawnWithStandIn({kEntityMonster, 1}));
    EXPECT_EQ(j.jobs.records[EntityKey(kEntityMonster, 1)].error, "Game data entry missing");
    EXPECT_EQ(j.jobs.records[EntityKey(kEntityMonster, 2)].error, "Entity model lacks an uploadable idle/walk/run clip");
    std::vector<std::string> failures = j.jobs.failures;
    // The two jobs may finish in either order, so the failures are sorted before they are
    // compared.
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures, (std::vector<std::string>{"monster\\type2.nif: Game data entry missing",
                                                  "monster\\type3.nif: Entity model lacks an uploadable idle/walk/run clip"}));
}

TEST(ModelJobs, AModelTheDrawingSideRefusesKeepsTheStandInAndIsNotTriedAgain)
{
    std::atomic<int> calls{0};
    Jobs j([&](const EntityModelRequest&, std::string& asset) {
        ++calls;
        asset = "Monster\\Monster.MON";
        return Model();
    });
    // Set before the entity is added, so that its first upload is refused. The loader itself
    // succeeds; update catches the sink's exception and keeps its text as the record's error.
    j.sink.refusal = "Dynamic world resident budget exceeded (64 MiB/model, 256 MiB total)";
    j.add(kEntityMonster, 1, 1);
    j.settle();
    j.settle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(j.jobs.drawnWithStandIn({kEntityMonster, 1}));
    // The counter is raised only after the sink's upload returns, so a refusal leaves it at 0.
    EXPECT_EQ(j.counters.nearby_entity_model_uploads, 0u);
    EXPECT_EQ(j.jobs.records[EntityKey(kEntityMonster, 1)].error, j.sink.refusal);
    EXPECT_EQ(j.jobs.failures, std::vector<std::string>{"Monster\\Monster.MON: " + j.sink.refusal});
}

TEST(ModelJobs, WithoutALoaderNothingStartsAndEveryEntityKeepsItsStandIn)
{
    // A null loader gives an empty function, and update returns before its starting step.
    Jobs j(nullptr);
    j.add(kEntityMonster, 1, 1);
    j.settle();
    // This only looks the key up, so it leaves the records empty for the next check.
    EXPECT_TRUE(j.jobs.drawnWithStandIn({kEntityMonster, 1}));
    EXPECT_TRUE(j.jobs.records.empty());
}

// A model-free NPC loads its definition alone: nothing is uploaded and it keeps its stand-in,
// but its record keeps the definition that gives the strip it is clicked by.
TEST(ModelJobs, AModelFreeNpcKeepsItsDefinitionWithoutAnUpload)
{
    Jobs j([&](const EntityModelRequest&, std::string& asset) {
        asset = "Npc\\Npc.MON";
        EntityMotionFacts facts;
        facts.npcActor = NpcActor{3, 7, 0, 55, 0, 0, {}};
        // The model pointer stays null while the motion facts are set, which is how update
        // recognises an NPC without a model. It keeps the facts in the record and never reaches
        // the upload.
        LoadedEntityModel loaded;
        loaded.motion = std::make_shared<const EntityMotionFacts>(facts);
        return loaded;
    });
    j.add(kEntityNpc, 4, 4);
    j.settle();
    EXPECT_TRUE(j.sink.uploads.empty());
    EXPECT_TRUE(j.jobs.drawnWithStandIn({kEntityNpc, 4}));
    const EntityModelRecord& record = j.jobs.records[EntityKey(kEntityNpc, 4)];
    EXPECT_FALSE(record.shown);
    EXPECT_EQ(record.error, kDrawnWithoutModel);
    ASSERT_TRUE(record.motion && record.motion->npcActor);
    EXPECT_EQ(record.motion->npcActor->modelNumber, 55u);
    // The size is worked out from the kept facts alone, so the NPC can be picked although nothing
    // was uploaded for it.
    const std::optional<EntityPickSize> size = EntityPickSizeOf(*record.motion);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->halfWidth, 1.0f);
    EXPECT_EQ(size->height, 3.5f);
}

} // namespace
} // namespace native
