/*
 * Keeps the mounts on show in step with the mount state of the own character and the nearby ones.
 * Each sync takes the queued changes, works out who should be mounted, removes instances that no
 * longer fit, and creates the missing ones. A model not yet built is loaded in the background, one
 * at a time, and its rider waits for a later sync. Models, reaches and failures are kept per race
 * and entry, so riders with the same pair share them. Mounting and leaving also queue cues, which
 * takeCues hands out.
 */
#include "client/world/mount_roster.h"

#include "client/foundation/session_log.h"
#include "client/world/back_weapons.h"
#include "client/world/model_pose_bounds.h"
#include "client/world/taken_queue.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>

namespace native
{

namespace
{

// The race byte of a nearby player: the first byte of its character appearance.
constexpr std::size_t kNearbyRaceByte = 3;

struct WantedMount
{
    MountSpec spec;
    std::uint8_t race = 0;
};

} // namespace

std::uint16_t MountModelKey(std::uint8_t race, std::uint8_t entry)
{
    // Race fills the high byte and entry the low one, so no two pairs share a key: race 1 with
    // entry 5 gives 261.
    return static_cast<std::uint16_t>(race << 8 | entry);
}

std::optional<float> MountReachOf(const EntityModel& model)
{
    // Measured as the mount stands: its idle clip at the clip's start.
    const PartPoseBounds bounds = SampleModelPartPose(model, kEntityIdleClip, 0.0f);
    if (!bounds.valid)
        return std::nullopt;
    return ExtentRadius(bounds.minZ, bounds.maxZ);
}

MountRoster::MountRoster(MountModelBuilder builder, MountItemLookup items)
    : builder_(std::move(builder)), items_(std::move(items))
{
}

MountRoster::~MountRoster()
{
    // The load runs the builder on another thread, so destruction waits until that thread is done
    // with whatever the builder refers to.
    waitForLoad();
}

void MountRoster::setOwnCharacter(std::uint32_t id, bool present, std::uint8_t race)
{
    ownId_ = id;
    ownPresent_ = present;
    ownRace_ = race;
}

void MountRoster::applyStateChange(WorldState& state, const MountStateChange& change, bool own)
{
    const int kind = StateChangeClass(change.code);
    if (kind == 1)
    {
        leaveMount(state, change.characterId, own);
        return;
    }
    if (kind == 0)
        return;
    const std::optional<MountSpec> spec = MountSpecForCode(change.code, change.itemType, change.itemIndex, items_);
    if (!spec)
        return;
    if (own)
    {
        // Stored even while the own character is absent: sync shows the mount once it is present,
        // and only the cue is dropped.
        ownSpec_ = *spec;
        ownMounted_ = spec->family != 0;
        if (!ownPresent_)
            return;
    }
    else
    {
        // The mutex is not recursive, so callers must not hold it when they call this or
        // leaveMount.
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto found = state.nearbyCharacters.characters.find(change.characterId);
        if (found == state.nearbyCharacters.characters.end())
            return;
        // Kept before the appearance is known, since sync needs the race from it and passes the
        // player over until then.
        found->second.mount = *spec;
        if (!found->second.appearanceKnown)
            return;
    }
    cues_.push_back({change.characterId, own});
}

void MountRoster::leaveMount(WorldState& state, std::uint32_t characterId, bool own)
{
    bool cleared = false;
    if (own)
    {
        // A family of 0 means no mount. Only a mount that was really there raises a cue, so a
        // repeated leave stays silent.
        cleared = ownSpec_.family != 0;
        ownSpec_.family = 0;
        ownMounted_ = false;
    }
    else
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto found = state.nearbyCharacters.characters.find(characterId);
        if (found != state.nearbyCharacters.characters.end() && found->second.mount.family != 0)
        {
            found->second.mount.family = 0;
            cleared = true;
        }
    }
    if (cleared)
        cues_.push_back({characterId, own});
}

void MountRoster::takeFinishedLoad()
{
    // A wait of zero seconds only polls, so the frame never stalls on a load. The valid test must
    // come first, as waiting on a future without a state is undefined.
    if (!load_.valid() || load_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // Taking the result leaves the future invalid, which is what lets sync start the next load.
    LoadResult result = load_.get();
    if (result.model)
    {
        models_[result.key] = result.model;
        // A model without a valid box is still shown; it just has no reach.
        if (const std::optional<float> reach = MountReachOf(*result.model))
            reach_[result.key] = *reach;
    }
    else
    {
        failed_.insert(result.key);
        SessionLogPrintf("world: mount model %u not loaded: %s", static_cast<unsigned>(result.key),
                         result.error.c_str());
    }
}

void MountRoster::waitForLoad() const
{
    if (load_.valid())
        load_.wait();
}

void MountRoster::sync(WorldState& state, MountInstanceSink& renderer)
{
    // The optional lets the queue be taken under the lock and outlive it. The changes are applied
    // after the lock is released because applyStateChange takes the same mutex.
    std::optional<TakenQueue<std::deque<MountStateChange>>> taken;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        taken.emplace(takenChanges_, state.mountChanges);
    }
    const std::deque<MountStateChange>& changes = taken->entries();
    // An own id of 0 means none is set, so every change then goes to the nearby characters.
    for (const MountStateChange& change : changes)
        applyStateChange(state, change, ownId_ != 0 && change.characterId == ownId_);

    std::map<std::uint32_t, WantedMount> wanted;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        for (const auto& [id, player] : state.nearbyCharacters.characters)
            if (player.appearanceKnown && player.mount.family != 0)
                wanted[id] = {player.mount, player.appearance[kNearbyRaceByte]};
    }
    // Written after the nearby players, so the own mount wins if the same id is among them.
    if (ownSpec_.family != 0 && ownPresent_ && ownId_ != 0)
        wanted[ownId_] = {ownSpec_, ownRace_};

    std::set<std::uint32_t> kept;
    for (const MountInstance& instance : renderer.mountInstances())
    {
        const auto found = wanted.find(instance.characterId);
        // A changed spec counts as a mismatch: the old instance is removed here and the new one is
        // created below.
        if (found != wanted.end() && found->second.spec == instance.spec)
            kept.insert(instance.characterId);
        else
            renderer.removeMount(instance.characterId);
    }

    // Done before the loop below, so a model that has just finished can be shown in this same
    // frame and the next load can start.
    takeFinishedLoad();

    for (const auto& [id, mount] : wanted)
    {
        if (kept.contains(id))
            continue;
        const std::uint16_t key = MountModelKey(mount.race, mount.spec.entry);
        // A failed key is not tried again, which spares a new load and log entry on every frame.
        if (failed_.contains(key))
            continue;
        const auto model = models_.find(key);
        if (model == models_.end())
        {
            if (load_.valid())
                continue; // one load at a time: a later frame starts this one
            ++loadsStarted_;
            // The task captures copies of the builder and the key's parts, so it touches no member
            // of the roster from its thread.
            load_ = std::async(std::launch::async,
                               [builder = builder_, key, race = mount.race, entry = mount.spec.entry]
                               {
                                   SharedModelBuild built = ShareModelBuild([&] { return builder(race, entry); });
                                   return LoadResult{key, std::move(built.model), std::move(built.error)};
                               });
            continue;
        }
        try
        {
            renderer.createMount(id, model->second, mount.spec, mount.race,
                                 FindMountModel(modelTable_, mount.spec.family, mount.spec.entry, mount.spec.variant));
        }
        catch (const std::exception& failure)
        {
            // This drops the key for every rider who needs it, though the model itself did load.
            failed_.insert(key);
            SessionLogPrintf("world: mount model %u not shown: %s", static_cast<unsigned>(key), failure.what());
        }
    }
}

std::vector<TransformationCue> MountRoster::takeCues()
{
    std::vector<TransformationCue> out;
    // The swap empties the queue, so each cue is handed out once.
    out.swap(cues_);
    return out;
}

std::optional<float> MountRoster::ownReach() const
{
    if (!ownMounted_)
        return std::nullopt;
    // Nothing is found while the model is still loading, after it failed, or when its box was not
    // valid.
    const auto found = reach_.find(MountModelKey(ownRace_, ownSpec_.entry));
    return found != reach_.end() ? std::optional<float>(found->second) : std::nullopt;
}

} // namespace native
