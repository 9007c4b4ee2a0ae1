/*
 * Turns placed objects into ladders and moves a player along them. MakeLadder reduces a placement
 * and its box to two world-space ends, and the later steps work from those: FindLadderAt names a
 * ladder and an end, LadderEntry turns that end into a starting position, and StepOnLadder
 * advances the position until it reports finished. Nothing is remembered between calls, so the
 * caller carries the position and the clip time from one frame to the next.
 */
#include "client/world/ladders.h"

#include <cmath>

namespace native
{
namespace
{

using LadderVec = std::array<float, 3>;

LadderVec LadderCross(const LadderVec& a, const LadderVec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float LadderLengthSquared(const LadderVec& a)
{
    return a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
}

LadderVec LadderUnit(const LadderVec& a)
{
    // The vector must have a length, as the division has no check; MakeLadder tests its axes
    // before it calls this.
    const float length = std::sqrt(LadderLengthSquared(a));
    return {a[0] / length, a[1] / length, a[2] / length};
}

float LadderDistance(const LadderVec& a, const LadderVec& b)
{
    return std::sqrt(LadderLengthSquared({a[0] - b[0], a[1] - b[1], a[2] - b[2]}));
}

} // namespace

std::optional<Ladder> MakeLadder(const LadderVec& origin, const LadderVec& firstAxis, const LadderVec& secondAxis,
                                 const LadderVec& a, const LadderVec& b)
{
    // The cross product vanishes for parallel axes and also for a second axis of zero length. The
    // limits are on squared lengths, so 1e-12 stands for a length of 1e-6.
    if (LadderLengthSquared(firstAxis) < 1e-12f || LadderLengthSquared(LadderCross(firstAxis, secondAxis)) < 1e-12f)
    {
        return std::nullopt;
    }
    const LadderVec z = LadderUnit(firstAxis);
    // The box's local z runs along the first axis, and y is the second axis made perpendicular to
    // it. First (1,0,0) and second (0,1,0) give x = (0,0,-1) and y = (0,1,0).
    const LadderVec x = LadderUnit(LadderCross(secondAxis, z));
    const LadderVec y = LadderCross(z, x);
    const auto world = [&](float lx, float ly, float lz)
    {
        return LadderVec{origin[0] + lx * x[0] + ly * y[0] + lz * z[0], origin[1] + lx * x[1] + ly * y[1] + lz * z[1],
                         origin[2] + lx * x[2] + ly * y[2] + lz * z[2]};
    };
    const LadderVec half{(b[0] - a[0]) / 2, (b[1] - a[1]) / 2, (b[2] - a[2]) / 2};
    const LadderVec c{a[0] + half[0], a[1] + half[1], a[2] + half[2]};
    Ladder ladder;
    // Kept unnormalized, so the offsets later taken along it scale with its length.
    ladder.axis = firstAxis;
    ladder.centre = world(c[0], c[1], c[2]);
    ladder.reach = std::fmax(std::sqrt(LadderLengthSquared(half)), 2.0f);
    // Both ends lie midway across the box in x and at the first corner's z, and differ only in y.
    // With origin (116,2,333) and corners (-0.4,0,0) and (0.4,3,0.15) they are (116,2,333) and
    // (116,5,333).
    ladder.lowerEnd = world(c[0], a[1], a[2]);
    ladder.upperEnd = world(c[0], b[1], a[2]);
    return ladder;
}

std::vector<Ladder> BuildLadders(const std::vector<WorldObjectRecord>& objects)
{
    std::vector<Ladder> ladders;
    for (const WorldObjectRecord& object : objects)
    {
        if (object.flag == 0)
        {
            continue;
        }
        const WorldObjectPlacement& p = object.placement;
        // A flagged object with unusable axes is dropped too, so an index into the result need not
        // match one into the objects.
        if (const std::optional<Ladder> ladder =
                MakeLadder({p.position.x, p.position.y, p.position.z}, {p.directionA.x, p.directionA.y, p.directionA.z},
                           {p.directionB.x, p.directionB.y, p.directionB.z}, {object.box[0], object.box[1], object.box[2]},
                           {object.box[3], object.box[4], object.box[5]}))
        {
            ladders.push_back(*ladder);
        }
    }
    return ladders;
}

std::optional<LadderAt> FindLadderAt(const std::vector<Ladder>& ladders, const LadderVec& p)
{
    for (std::size_t i = 0; i < ladders.size(); ++i)
    {
        const Ladder& ladder = ladders[i];
        if (!(LadderDistance(p, ladder.centre) <= ladder.reach + 1.0f))
        {
            continue;
        }
        // The lower end is compared with the feet, the upper end below with the position itself. A
        // player at (116.4,2.9,333.2) has its feet about 0.45 from a lower end at (116,2,333). The
        // first match wins, not the nearest.
        if (LadderDistance({p[0], p[1] - 0.9f, p[2]}, ladder.lowerEnd) <= 0.6f)
        {
            return LadderAt{i, true};
        }
        if (LadderDistance(p, ladder.upperEnd) <= 0.6f)
        {
            return LadderAt{i, false};
        }
    }
    return std::nullopt;
}

LadderEntryPlacement LadderEntry(const Ladder& ladder, bool atLowerEnd)
{
    const LadderVec& e = atLowerEnd ? ladder.lowerEnd : ladder.upperEnd;
    const LadderVec& o = atLowerEnd ? ladder.upperEnd : ladder.lowerEnd;
    const float length = LadderDistance(o, e);
    const LadderVec d = length > 0.0f ? LadderVec{(o[0] - e[0]) / length, (o[1] - e[1]) / length, (o[2] - e[2]) / length}
                                      : LadderVec{0.0f, 0.0f, 0.0f};
    LadderEntryPlacement entry;
    // The start is 0.9 along the ladder from the end entered: ends at heights 2 and 5 give 2.9 and
    // 4.1. On an upright ladder 2.9 is also the height below which StepOnLadder lets go, so
    // stepping down from there leaves at once.
    entry.position = {e[0] + 0.9f * d[0], e[1] + 0.9f * d[1], e[2] + 0.9f * d[2]};
    entry.facing = {-ladder.axis[0], -ladder.axis[1], -ladder.axis[2]};
    if (!atLowerEnd)
    {
        entry.cameraEye = LadderVec{entry.position[0] + 5.0f * ladder.axis[0], entry.position[1] + 5.0f * ladder.axis[1],
                                    entry.position[2] + 5.0f * ladder.axis[2]};
    }
    return entry;
}

LadderStep StepOnLadder(const Ladder& ladder, const LadderVec& position, bool up, bool down, bool capture,
                        std::uint8_t speedLevel, float dt)
{
    static constexpr std::array<float, 5> kClimbSpeeds{0.8f, 1.3f, 1.8f, 2.3f, 2.8f};
    LadderStep step;
    step.position = position;
    if (capture || (!up && !down))
    {
        return step;
    }
    // Set before the checks below, so a step that cannot change the position still reports
    // movement.
    step.moving = true;
    if (speedLevel >= kClimbSpeeds.size())
    {
        return step;
    }
    const LadderVec& lower = ladder.lowerEnd;
    const LadderVec& upper = ladder.upperEnd;
    const float length = LadderDistance(upper, lower);
    if (!(length > 0.0f))
    {
        return step;
    }
    // Up wins when both keys are held. Level 3 over 0.1 seconds gives 2.3 * 0.1 = 0.23 units.
    const float amount = kClimbSpeeds[speedLevel] * dt * (up ? 1.0f : -1.0f);
    for (std::size_t i = 0; i < 3; ++i)
    {
        step.position[i] += (upper[i] - lower[i]) / length * amount;
    }
    const LadderVec& axis = ladder.axis;
    // Only the height decides the exit, and the final position replaces the overshoot. With the
    // upper end at height 5, a step from 5.85 by 0.28 passes 5.9, so the player lands at 5.9 and
    // 0.6 against the axis, behind the ladder; the lower exit goes 0.6 along the axis, in front of
    // it.
    if (up && step.position[1] > upper[1] + 0.9f)
    {
        step.finished = true;
        step.position = {upper[0] - 0.6f * axis[0], upper[1] + 0.9f - 0.6f * axis[1], upper[2] - 0.6f * axis[2]};
    }
    else if (!up && step.position[1] < lower[1] + 0.9f)
    {
        step.finished = true;
        step.position = {lower[0] + 0.6f * axis[0], lower[1] + 0.9f + 0.6f * axis[1], lower[2] + 0.6f * axis[2]};
    }
    return step;
}

float StepClimbClipTime(float t, float length, bool forward, float dt)
{
    if (forward)
    {
        const float next = t + 30.0f * dt;
        // The overrun is discarded and not carried over: 9 + 3 in a clip of length 10 restarts at
        // 0, not 2. Landing exactly on the length does not wrap yet.
        return next > length ? 0.0f : next;
    }
    const float next = t - 30.0f * dt;
    return next < 0.0f ? length : next;
}

} // namespace native
