#pragma once
// The world's mounts kept in step with the server. Transformation state changes set what each
// character rides (the own character's here, the others' in the nearby-character store) and
// raise the transformation cue; once a frame the renderer's mount instances are made equal to
// the mounts ridden, the models they need loaded in the background one at a time. A model key
// (race << 8 | entry) whose load or upload failed is never tried again in this run.

#include "client/world/entity_model_loading.h"
#include "client/world/mount_rules.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace native
{

struct WorldState;

// A mount the renderer holds for a character.
struct MountInstance
{
    std::uint32_t characterId = 0;
    MountSpec spec;
};

// What the renderer does with mounts. createMount throws when the model cannot go up.
class MountInstanceSink
{
  public:
    virtual ~MountInstanceSink() = default;
    virtual std::vector<MountInstance> mountInstances() = 0;
    virtual void removeMount(std::uint32_t characterId) = 0;
    // `choice`: what the mount model table gives the mount (kept with it unchanged).
    virtual void createMount(std::uint32_t characterId, std::shared_ptr<const EntityModel> model,
                             const MountSpec& spec, std::uint8_t race,
                             const std::optional<MountModelChoice>& choice) = 0;
};

// The transformation cue of a character: its sound and effect play where it stands.
struct TransformationCue
{
    std::uint32_t characterId = 0;
    bool own = false;
};

// Builds the mount model of a race's vehicle catalog record; runs on a pool thread.
using MountModelBuilder = std::function<EntityModelBuild(std::uint8_t race, std::uint8_t entry)>;

inline constexpr const char* kTransformationCueSound = "ef_dmg_transf01.wav";
inline constexpr std::int32_t kTransformationCueEffect = 124;

std::uint16_t MountModelKey(std::uint8_t race, std::uint8_t entry);
// 0.7 x the larger of the z extent's ends, within 0.2..4, of the model posed by its idle clip at
// time 0; none when that pose has no height.
std::optional<float> MountReachOf(const EntityModel& model);

class MountRoster
{
  public:
    MountRoster(MountModelBuilder builder, MountItemLookup items);
    ~MountRoster();
    MountRoster(const MountRoster&) = delete;
    MountRoster& operator=(const MountRoster&) = delete;

    // The mount model table of the entered world's items; replaces the earlier one.
    void useModelTable(MountModelTable table) { modelTable_ = std::move(table); }
    const MountModelTable& modelTable() const { return modelTable_; }

    // The own character: its id (0 until known), whether it is in the world and its race.
    void setOwnCharacter(std::uint32_t id, bool present, std::uint8_t race);

    // A state change: code 0 leaves a mount (the cue only when one was left), a code that
    // names a mount sets it (with the cue), the others change nothing. Takes the state's
    // mutex for other characters.
    void applyStateChange(WorldState& state, const MountStateChange& change, bool own);
    // Leaves the mount of a character; the cue plays when one was left.
    void leaveMount(WorldState& state, std::uint32_t characterId, bool own);

    // Once a frame: applies the queued changes, removes instances nobody rides (or rides
    // otherwise), takes a finished load and creates the instances whose models are there.
    void sync(WorldState& state, MountInstanceSink& renderer);

    const MountSpec& ownMount() const { return ownSpec_; }
    bool ownMounted() const { return ownMounted_; }
    // The body reach of the own mount's model once it is loaded; none on foot.
    std::optional<float> ownReach() const;
    std::vector<TransformationCue> takeCues();
    const std::map<std::uint16_t, float>& reach() const { return reach_; }
    const std::set<std::uint16_t>& failedKeys() const { return failed_; }
    std::size_t loadsStarted() const { return loadsStarted_; }
    bool loading() const { return load_.valid(); }
    // Blocks until a running load has finished (tests and shutdown only; the frame never waits).
    void waitForLoad() const;

  private:
    struct LoadResult
    {
        std::uint16_t key = 0;
        std::shared_ptr<const EntityModel> model;
        std::string error;
    };
    void takeFinishedLoad();

    MountModelBuilder builder_;
    MountItemLookup items_;
    MountModelTable modelTable_;
    std::uint32_t ownId_ = 0;
    bool ownPresent_ = false;
    std::uint8_t ownRace_ = 0;
    MountSpec ownSpec_;
    bool ownMounted_ = false;
    std::map<std::uint16_t, std::shared_ptr<const EntityModel>> models_;
    std::set<std::uint16_t> failed_;
    std::map<std::uint16_t, float> reach_;
    std::future<LoadResult> load_;
    std::size_t loadsStarted_ = 0;
    std::vector<TransformationCue> cues_;
    std::deque<MountStateChange> takenChanges_; // the room sync takes the state's changes into
};

} // namespace native
