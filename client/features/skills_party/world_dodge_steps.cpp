// Dodge steps: Q tapped twice steps left, E twice steps right, S twice steps back. The frame
// plays the dodge motion itself and tells the world server (0x0506 with the step's code); while
// the motion plays its displacement replaces the keys' movement.

#include "client/features/skills_party/world_dodge_steps.h"

#include "client/foundation/session_log.h"
#include "client/world/movement_steps.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{
namespace
{

constexpr std::uint16_t kDodgeStepOpcode = 0x0506;
// The dodge motion's length and rate: 20 frames at 30 a second.
constexpr float kDodgeMotionLength = 20.0f;
constexpr float kDodgeMotionFramesPerSecond = 30.0f;

} // namespace

void WorldDodgeSteps::reset()
{
    dodgeSteps = DodgeStepDetector{};
    dodgePreviousKeys = {};
    dodgeMotion = 0;
}

std::optional<std::array<float, 3>> WorldDodgeSteps::update(const DodgeStepFrame& frame, bool enabled,
                                                            float seconds, std::int64_t nowNs,
                                                            std::uint8_t speedLevel, std::uint8_t& kind)
{
    const std::array<bool, 4>& current = frame.keysDown;
    std::array<bool, 4> previous = dodgePreviousKeys;
    // A key pressed and let go between two frames was down all the same.
    previous[kDodgeQ] = previous[kDodgeQ] || frame.releases[kDodgeQ] != 0;
    previous[kDodgeE] = previous[kDodgeE] || frame.releases[kDodgeE] != 0;
    previous[kDodgeS] = previous[kDodgeS] || frame.releases[kDodgeS] != 0;
    dodgePreviousKeys = current;
    dodgeSteps.jumping = frame.jumping;

    float framePosition = 0.0f;
    if (dodgeMotion != 0)
    {
        framePosition = static_cast<float>(nowNs - dodgeMotionStartNs) / 1e9f * kDodgeMotionFramesPerSecond;
        if (framePosition >= kDodgeMotionLength)
        {
            dodgeMotion = 0;
            ++dodgeMotionSerial;
        }
    }
    // A holding skill ends the step and lets none begin.
    const bool held = frame.held;
    if (held)
        dodgeSteps.cancel();
    if (!enabled)
        return std::nullopt;

    const std::uint32_t nowMs = static_cast<std::uint32_t>(nowNs / 1'000'000);
    const std::uint32_t motion = dodgeMotion;
    // Each release since the last frame finished a tap. This frame's edge (down before, up now)
    // counts one of them; the others (a slow frame may hold a whole tap, or both taps of a
    // double tap) are shown to the detector first, one pass each.
    std::array<std::uint32_t, 4> extraTaps{};
    std::uint32_t passes = 0;
    for (const auto index : {kDodgeQ, kDodgeE, kDodgeS})
    {
        const std::uint32_t releases = frame.releases[index];
        const std::uint32_t counted = previous[index] && !current[index] ? 1 : 0;
        extraTaps[index] = std::min<std::uint32_t>(releases > counted ? releases - counted : 0, 2);
        passes = std::max(passes, extraTaps[index]);
    }
    DodgeStepUpdate update;
    for (std::uint32_t pass = 0; pass < passes; ++pass)
    {
        std::array<bool, 4> before = current;
        std::array<bool, 4> after = current;
        for (std::size_t index = 0; index < extraTaps.size(); ++index)
            if (extraTaps[index] > pass)
            {
                before[index] = true;
                after[index] = false;
            }
        const DodgeStepUpdate tapped =
            dodgeSteps.update(before, after, frame.mounted, nowMs, motion, dodgeMotionSerial,
                              motion != 0 || update.start.has_value(), frame.slopeSliding);
        if (!update.start)
            update.start = tapped.start;
    }
    const DodgeStepUpdate edge =
        dodgeSteps.update(previous, current, frame.mounted, nowMs, motion, dodgeMotionSerial,
                          motion != 0 || update.start.has_value(), frame.slopeSliding);
    if (!update.start)
        update.start = edge.start;
    update.back = edge.back;
    if (update.start && !held)
    {
        dodgeMotion = update.start->stepType;
        dodgeMotionStartNs = nowNs;
        {
            std::lock_guard lock(frame.state.mutex);
            frame.state.outgoingPackets.push_back({kDodgeStepOpcode, {update.start->code}});
        }
        ++dodgeStepsSent;
        SessionLogPrintf("world: dodge step %u, 0x0506 code %u", update.start->stepType, update.start->code);
    }
    if (const std::optional<std::array<float, 3>> move =
            DodgeStepDisplacement(motion, framePosition, update.back, frame.ownYaw, frame.cameraYaw, seconds))
    {
        kind = motion == kDodgeBackMotion ? 1 : motion == kDodgeLeftMotion ? 2 : 3;
        return *move;
    }
    // After a back step the character keeps backing off as if S were held.
    if (update.back && !current[kDodgeS] && speedLevel != 255)
    {
        MovementKeys back;
        back.backward = true;
        const WorldStep step = WorldMovementStep(back, speedLevel, false, frame.cameraYaw, seconds);
        kind = step.kind;
        return step.move;
    }
    return std::nullopt;
}

} // namespace native
