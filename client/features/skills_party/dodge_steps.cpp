/*
 * Turns key states into dodge steps and a playing dodge motion into movement. The detector keeps a
 * tap record for each dodge key between frames; a completed pair arms its key, and the same update
 * either starts that step or drops it. It must run once a frame with consecutive key states,
 * because it finds taps by comparing the two.
 */
#include "client/features/skills_party/dodge_steps.h"

#include <cmath>

namespace native
{
namespace
{

constexpr std::uint32_t kDoubleTapMs = 300;

} // namespace

DodgeStepUpdate DodgeStepDetector::update(const std::array<bool, 4>& previous, const std::array<bool, 4>& current,
                                          bool transformed, std::uint32_t nowMs, std::uint32_t motionId,
                                          std::uint32_t motionSerial, bool busy, bool steepSlope)
{
    DodgeStepUpdate out;
    if (motionSerial != lastSerial)
    {
        // Another motion took over: the step it was is over.
        lastSerial = motionSerial;
        stepActive = false;
    }
    // A tap counts when the key is let go; a second one within 300 ms arms its step.
    for (std::size_t key = kDodgeQ; key <= kDodgeS; ++key)
    {
        // Only a key that was down last frame and is up now passes. W is outside the loop and has
        // no tap record.
        if (!previous[key] || current[key])
            continue;
        Tap& tap = taps[key];
        // Unsigned subtraction survives the clock's wrap: a tap at 0xFFFFFFF0 and one at 0x10 are
        // 32 ms apart.
        const bool repeat = tap.valid && static_cast<std::uint32_t>(nowMs - tap.last) <= kDoubleTapMs;
        if (repeat && !transformed && !jumping)
        {
            armed[key] = true;
            tap.valid = false; // a third tap starts a new pair
        }
        else
        {
            // A release that completes no pair becomes the first tap of the next one.
            tap.last = nowMs;
            tap.valid = true;
        }
    }
    const auto start = [&](std::uint32_t type, std::uint8_t code)
    {
        if (motionId == type || busy)
            return false;
        out.start = DodgeStepStart{type, code};
        stepActive = true;
        return true;
    };
    const bool forward = current[kDodgeW];
    if (armed[kDodgeQ] && !steepSlope && !forward)
    {
        if (start(kDodgeLeftMotion, 10))
            backStep = false;
    }
    else if (armed[kDodgeE] && !steepSlope && !forward)
    {
        if (start(kDodgeRightMotion, 11))
            backStep = false;
    }
    // A side step that started wins over S; one that was refused still leaves S its chance.
    if (armed[kDodgeS] && !out.start)
    {
        if (start(kDodgeBackMotion, 3))
            backStep = true;
    }
    // Arming lasts one frame, so a refused step does not fire later.
    armed = {};
    out.back = current[kDodgeS] || (backStep && stepActive);
    if (!stepActive)
        backStep = false;
    return out;
}

std::optional<std::array<float, 3>> DodgeStepDisplacement(std::uint32_t motionId, float framePosition, bool back,
                                                         float playerHeading, float viewHeading, float frameSeconds)
{
    if ((motionId == kDodgeLeftMotion || motionId == kDodgeRightMotion) && framePosition < 15.0f)
    {
        const float d = (motionId == kDodgeLeftMotion ? -3.0f : 3.0f) * frameSeconds;
        return std::array<float, 3>{std::cos(playerHeading) * d, 0.0f, -std::sin(playerHeading) * d};
    }
    if (motionId == kDodgeBackMotion && back)
    {
        const float d = 2.5f * frameSeconds;
        return std::array<float, 3>{-std::sin(viewHeading) * d, 0.0f, -std::cos(viewHeading) * d};
    }
    return std::nullopt;
}

} // namespace native
