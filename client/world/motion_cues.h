#pragma once
// Dust behind running feet and splashes in shallow water: every frame each character (the own
// one and the nearby ones) gets a motion cue record, and its tracker decides on fixed timers
// whether it raises dust (attached and quick) or a splash pair. Times are unsigned 32-bit
// milliseconds whose differences wrap.

#include "client/world/entity_queries.h"
#include "client/world/key_ordered_table.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace native
{

// Motion states: 0 idle, 1 moving, 3 jumping, 4 dead, 7 seated, 8 and 9 hand effects.
struct MotionCueRecord
{
    std::uint32_t owner = 0;
    std::int32_t state = 0;
    bool running = false;
    std::uint8_t groundKind = 2;
    Vec3 position{};
    Vec3 direction{};
    bool inWater = false;
    bool wading = false;
    std::uint8_t formActive = 0;
    std::int32_t formKind = 0;
    std::uint8_t formFlag = 0;
    std::uint8_t faction = 0;
};

struct MotionCueTracker
{
    std::uint32_t lastCue = 0;
    std::uint32_t lastDust = 0;
    std::int32_t lastState = 0;
};

struct MotionCueOutput
{
    std::optional<std::int32_t> dust;      // an attached run dust of this group
    std::optional<std::int32_t> quickDust; // a one-shot dust of this group
    std::optional<Vec3> splash;            // a splash pair at this point
};

// What one character's cues raised this frame, with where it stood and faced.
struct RaisedMotionCue
{
    std::uint32_t owner = 0;
    Vec3 position{};
    Vec3 direction{};
    MotionCueOutput output;
};

// The state of a nearby character: dead 4, jumping 3, an active hand effect 9, moving 1, a
// hand-effect entry that is no longer active 8, else 0 (hands: none without an entry, else
// whether it is active).
std::int32_t NearbyMotionState(bool dead, bool jumping, bool moving, std::optional<bool> hands = std::nullopt);
MotionCueOutput StepMotionCueTracker(MotionCueTracker& tracker, const MotionCueRecord& record, std::uint32_t now);
void EmitRunCue(MotionCueTracker& tracker, std::uint8_t faction, std::uint32_t now, MotionCueOutput& out);

// The trackers by owner, and what the cues raised.
class MotionCues
{
  public:
    // Runs the records of one frame in order; the trackers of owners without a record go. The
    // list of what was raised is kept until the next update.
    const std::vector<std::pair<std::uint32_t, MotionCueOutput>>&
    update(const std::vector<MotionCueRecord>& records, std::uint32_t now);
    // For each cue of the last update's list, the index of its owner's first record in that
    // frame's records (an owner named twice takes the place of its first).
    const std::vector<std::size_t>& raisedRecords() const { return raisedRecords_; }
    // A map change: every tracker starts again.
    void reset() { trackers_.clear(); }

    std::uint64_t dustCues = 0;
    std::uint64_t quickDustCues = 0;
    std::uint64_t splashCues = 0;

  private:
    // By owner, side by side: the frame's records find theirs without a walk through the heap.
    KeyOrderedTable<std::uint32_t, MotionCueTracker> trackers_;
    // The frame's owners with the index of each record, in owner and then record order; reused.
    std::vector<std::pair<std::uint32_t, std::size_t>> owners_;
    std::vector<std::pair<std::uint32_t, MotionCueOutput>> raised_;
    std::vector<std::size_t> raisedRecords_;
};

} // namespace native
