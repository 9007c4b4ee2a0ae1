#include "client/world/model_jobs.h"

#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace native
{

EntityModelJobResult RunEntityModelJob(EntityModelRequest request, EntityModelLoader loader)
{
    EntityModelJobResult result;
    result.key = request.key;
    result.modelKey = request.modelKey;
    try
    {
        result.loaded = loader(request, result.asset);
    }
    catch (const std::exception& failure)
    {
        result.loaded.reset();
        result.error = failure.what();
        if (result.error.empty())
        {
            result.error = "Entity model job failed";
        }
    }
    return result;
}

EntityModelJobs::EntityModelJobs(EntityModelLoader loader, std::size_t limit) : loader_(std::move(loader)), limit_(limit)
{
}

EntityModelJobs::~EntityModelJobs()
{
    for (Running& job : running_)
    {
        job.future.wait();
    }
}

bool EntityModelJobs::drawnWithStandIn(const EntityKey& key) const
{
    const auto found = records.find(key);
    return found == records.end() || !found->second.shown;
}

void EntityModelJobs::update(WorldState& state, EntityModelSink* sink, NearbySection& counters)
{
    // The entities in view, in key order (the table's own), in a list kept from frame to frame.
    std::vector<EntityModelRequest>& entities = inView_;
    entities.clear();
    {
        std::lock_guard lock(state.mutex);
        for (const auto& [key, entity] : state.nearbyEntities.entities)
        {
            entities.push_back(
                {key, entity.serial, entity.type, entity.kind == kEntityNpc ? entity.spawnFlags : std::uint8_t{0}});
        }
    }
    const auto inView = [&entities](const EntityKey& key) -> const EntityModelRequest*
    {
        const auto found = std::lower_bound(entities.begin(), entities.end(), key,
                                            [](const EntityModelRequest& entry, const EntityKey& k) { return entry.key < k; });
        return found != entities.end() && found->key == key ? &*found : nullptr;
    };

    // Models of entities that left, or came back as another instance: the records and the list
    // share their key order and are walked together.
    auto viewAt = entities.begin();
    for (auto it = records.begin(); it != records.end();)
    {
        while (viewAt != entities.end() && viewAt->key < it->first)
            ++viewAt;
        if (viewAt != entities.end() && viewAt->key == it->first && viewAt->modelKey == it->second.modelKey)
        {
            ++it;
            continue;
        }
        if (it->second.shown)
        {
            if (sink != nullptr)
            {
                sink->removeEntityModel(it->first);
            }
            ++counters.nearby_entity_model_removals;
        }
        it = records.erase(it);
    }

    for (auto it = running_.begin(); it != running_.end();)
    {
        if (it->future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        {
            ++it;
            continue;
        }
        EntityModelJobResult result = it->future.get();
        it = running_.erase(it);
        const EntityModelRequest* entity = inView(result.key);
        if (entity == nullptr || entity->modelKey != result.modelKey)
        {
            ++counters.nearby_entity_stale_model_loads;
            continue;
        }
        // A model-free NPC: nothing of its own to draw (it keeps its stand-in), but its
        // definition is kept for the size it is clicked by.
        std::shared_ptr<const EntityMotionFacts> modelFree;
        if (result.loaded && !result.loaded->model)
        {
            modelFree = result.loaded->motion;
            result.loaded.reset();
            result.error = kDrawnWithoutModel;
        }
        if (result.loaded && !result.loaded->uploadableClips)
        {
            result.loaded.reset();
            result.error = "Entity model lacks an uploadable idle/walk/run clip";
        }
        if (!result.loaded && result.error.empty())
        {
            throw std::runtime_error("NPC loader returned no model or status");
        }
        EntityModelRecord record;
        record.modelKey = result.modelKey;
        record.asset = result.asset;
        record.error = result.error;
        record.motion = modelFree;
        if (result.loaded)
        {
            const auto old = records.find(result.key);
            if (old != records.end() && old->second.shown)
            {
                if (sink != nullptr)
                {
                    sink->removeEntityModel(result.key);
                }
                ++counters.nearby_entity_model_removals;
            }
            try
            {
                if (sink != nullptr)
                {
                    sink->uploadEntityModel(result.key, *result.loaded);
                }
                ++counters.nearby_entity_model_uploads;
                record.shown = true;
                record.motion = result.loaded->motion;
                if (result.loaded->idleMotion)
                {
                    record.motionWord = *result.loaded->idleMotion + 256;
                }
            }
            catch (const std::exception& e)
            {
                // A model the drawing side refuses (over its budget) leaves it as it was: the
                // entity keeps its stand-in and the refusal is a failure of its own.
                record.error = e.what();
            }
        }
        if (!record.shown)
        {
            const std::string failure = (result.asset.empty() ? std::string("(no asset)") : result.asset) + ": " + record.error;
            SessionLogPrintf("world: entity model failed, drawn with its stand-in: %s", failure.c_str());
            // The newest failures are enough to tell what is missing; a long session keeps no more.
            if (failures.size() >= 64)
            {
                failures.erase(failures.begin());
            }
            failures.push_back(failure);
        }
        records[result.key] = std::move(record);
    }

    if (!loader_)
    {
        return;
    }
    // The entities and the records share their key order: the records are walked with them.
    auto recordAt = records.begin();
    for (const EntityModelRequest& request : entities)
    {
        const EntityKey& key = request.key;
        if (running_.size() >= limit_)
        {
            break;
        }
        while (recordAt != records.end() && recordAt->first < key)
        {
            ++recordAt;
        }
        bool busy = false;
        for (const Running& job : running_)
        {
            busy = busy || job.key == key;
        }
        if (busy)
        {
            continue;
        }
        // A failed model is not tried again for the same instance: it would fail again.
        if (recordAt != records.end() && recordAt->first == key &&
            recordAt->second.modelKey == request.modelKey)
        {
            continue;
        }
        running_.push_back({key, request.modelKey, std::async(std::launch::async, RunEntityModelJob, request, loader_)});
    }
}

} // namespace native
