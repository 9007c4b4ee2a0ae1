/*
 * Decides when a character's movement raises dust or a splash. MotionCues::update matches a
 * frame's records to one tracker per owner, drops the trackers of owners that are gone, and steps
 * the rest in record order. The step picks one branch by form, water and motion state, and
 * compares the clock with the tracker's timers. Splashes and attached dust share the timer
 * lastCue, so one delays the other, while quick dust has its own.
 */
#include "client/world/motion_cues.h"

#include <algorithm>

namespace native
{
namespace
{

constexpr float kSplashHeight = 0.91f;
constexpr float kShallowGround = 0.9f;

// The rule of a quiet step: the cue timer follows the clock unless the character has been
// idle all along for at most ten seconds.
void FollowMotionCueClock(MotionCueTracker& t, const MotionCueRecord& c, std::uint32_t now)
{
    // Idling keeps the old cue time, so a character idle for 5000 ms can raise run dust on its
    // first running step. After any other state the timer equals now, and a full interval must
    // pass first.
    if (!(t.lastState == 0 && c.state == 0 && now - t.lastCue <= 10000u))
    {
        t.lastCue = now;
    }
}

Vec3 SplashAhead(const MotionCueRecord& c, double offset)
{
    return {c.position[0] + static_cast<float>(static_cast<double>(c.direction[0]) * offset), kSplashHeight,
            c.position[2] + static_cast<float>(static_cast<double>(c.direction[2]) * offset)};
}

} // namespace

std::int32_t NearbyMotionState(bool dead, bool jumping, bool moving, std::optional<bool> hands)
{
    return dead ? 4 : jumping ? 3 : hands.value_or(false) ? 9 : moving ? 1 : hands ? 8 : 0;
}

void EmitRunCue(MotionCueTracker& tracker, std::uint8_t faction, std::uint32_t now, MotionCueOutput& out)
{
    // The comparison is strict: exactly 1000 ms after the last cue nothing is raised yet. Unsigned
    // subtraction keeps the age right when the clock wraps.
    if (now - tracker.lastCue > 1000u)
    {
        out.dust = 2 + (faction != 0 ? 1 : 0);
        tracker.lastCue = now;
    }
    if (now - tracker.lastDust > 100u)
    {
        out.quickDust = faction != 0 ? 1 : 0;
        tracker.lastDust = now;
    }
}

MotionCueOutput StepMotionCueTracker(MotionCueTracker& t, const MotionCueRecord& c, std::uint32_t now)
{
    MotionCueOutput out;
    if (c.formActive != 0)
    {
        if (c.inWater)
        {
            if (now - t.lastCue > 500u)
            {
                t.lastCue = now;
            }
        }
        else
        {
            FollowMotionCueClock(t, c, now);
        }
        t.lastState = c.state;
        // The cue timer was just set to now on land, or is at most 500 ms old in water, so
        // EmitRunCue can give only quick dust here.
        if (c.state == 1 && (c.formFlag == 1 || c.formKind >= 3) && c.running)
        {
            EmitRunCue(t, c.faction, now, out);
        }
        return out;
    }
    // Water is tested before the motion state, so a character standing still in it splashes too.
    if (c.inWater)
    {
        if (c.wading)
        {
            const std::uint32_t interval = c.running ? 190u : 220u;
            if (now - t.lastCue > interval)
            {
                out.splash = SplashAhead(c, c.running ? 0.6 : 0.15);
                t.lastCue = now;
            }
        }
        else if (now - t.lastCue > 230u)
        {
            out.splash = Vec3{c.position[0], kSplashHeight, c.position[2]};
            t.lastCue = now;
        }
    }
    else if (c.state == 1)
    {
        // Moving on dry ground without raising dust leaves the cue timer alone, so someone who
        // walked for over a second raises dust as soon as they run on a fitting ground.
        if (c.position[1] < kShallowGround)
        {
            const std::uint32_t interval = c.running ? 145u : 300u;
            if (now - t.lastCue > interval)
            {
                out.splash = SplashAhead(c, c.running ? 0.1 : 0.01);
                t.lastCue = now;
            }
        }
        else if (c.running && c.groundKind > 2 && c.groundKind != 255)
        {
            EmitRunCue(t, c.faction, now, out);
        }
    }
    else
    {
        FollowMotionCueClock(t, c, now);
    }
    // Stored last, because FollowMotionCueClock needs the state of the step before.
    t.lastState = c.state;
    return out;
}

const std::vector<std::pair<std::uint32_t, MotionCueOutput>>&
MotionCues::update(const std::vector<MotionCueRecord>& records, std::uint32_t now)
{
    // The frame's owners, sorted in a list kept from frame to frame.
    owners_.clear();
    for (std::size_t index = 0; index < records.size(); ++index)
    {
        owners_.emplace_back(records[index].owner, index);
    }
    // Pairs sort by owner, then by index, so an owner's first record leads its group.
    std::sort(owners_.begin(), owners_.end());
    // The trackers of owners gone are dropped; both lists are in owner order.
    auto owner = owners_.begin();
    auto gone = trackers_.begin();
    // Both lists ascend, so one pass over each is enough; the owner position never moves back.
    while (gone != trackers_.end())
    {
        while (owner != owners_.end() && owner->first < gone->first)
            ++owner;
        if (owner != owners_.end() && owner->first == gone->first)
            ++gone;
        else
            gone = trackers_.erase(gone);
    }
    raised_.clear();
    raisedRecords_.clear();
    for (const MotionCueRecord& record : records)
    {
        auto found = trackers_.lower_bound(record.owner);
        if (found == trackers_.end() || found->first != record.owner)
        {
            MotionCueTracker fresh;
            // Only the cue timer starts at now. The quick dust timer stays at 0, so quick dust may
            // come on the first frame.
            fresh.lastCue = now;
            found = trackers_.insert(found, record.owner, fresh);
        }
        const MotionCueOutput out = StepMotionCueTracker(found->second, record, now);
        dustCues += out.dust ? 1 : 0;
        quickDustCues += out.quickDust ? 1 : 0;
        splashCues += out.splash ? 1 : 0;
        if (out.dust || out.quickDust || out.splash)
        {
            raised_.emplace_back(record.owner, out);
            // Index 0 sorts no later than any entry of the owner, so the search lands on its first
            // record. Owners 4, 6, 4 sort to (4,0), (4,2), (6,1), and a cue from the third record
            // gives 0. The owner was listed above, so an entry is always found.
            raisedRecords_.push_back(std::lower_bound(owners_.begin(), owners_.end(),
                                                      std::pair<std::uint32_t, std::size_t>{record.owner, 0})
                                         ->second);
        }
    }
    return raised_;
}

} // namespace native
