/*
 * Works out where a companion sits on a character's shoulder and moves it through a flight and
 * back. The perch functions find shoulder joints from the skeleton's bind pose, and
 * PlaceCompanionOnPerch turns a perch into a matrix relative to its joint. StartCompanionFlight
 * takes a report while the companion is perched; StepCompanionFlight then advances the phases with
 * the owner's time step and returns an event for some of the changes. CompanionPoseOf reads the
 * resulting state without changing it, and CompanionWorldMatrix turns a position and facing into a
 * transform.
 */
#include "client/world/companion_behaviour.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace native
{
namespace
{

// Radians per degree, pi / 180.
constexpr float kCompanionDegrees = 0.017453292f;

bool CompanionFinite(const CompanionVec3& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float CompanionDistance(const CompanionVec3& a, const CompanionVec3& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

CompanionVec3 CompanionRaised(const CompanionVec3& v, float height)
{
    return {v[0], v[1] + height, v[2]};
}

CompanionVec3 BindTranslation(const Matrix4& m)
{
    // Matrices here hold their translation in row 3, so points are row vectors and the leftmost
    // factor of a product applies first.
    return {m[3][0], m[3][1], m[3][2]};
}

// bone, parent(bone), ... ending after a root; cut at a parent that is not below its child or
// when the chain would be longer than the skeleton.
std::vector<std::uint32_t> BoneChainUp(std::span<const std::int32_t> parents, std::uint32_t bone)
{
    std::vector<std::uint32_t> chain;
    // The 64-bit signed type holds both an unsigned bone index and a negative parent, which ends
    // the walk. With parents {-1, 0, 1}, bone 2 gives 2, 1, 0.
    std::int64_t current = bone;
    while (current >= 0 && static_cast<std::size_t>(current) < parents.size() && chain.size() < parents.size())
    {
        chain.push_back(static_cast<std::uint32_t>(current));
        const std::int32_t parent = parents[static_cast<std::size_t>(current)];
        if (parent >= current)
            break;
        current = parent;
    }
    return chain;
}

Matrix4 CompanionRotation(char axis, float degrees)
{
    const float c = std::cos(degrees * kCompanionDegrees);
    const float s = std::sin(degrees * kCompanionDegrees);
    Matrix4 m = kIdentityMatrix4;
    // The rows are the images of the axes: 90 degrees about y turns +x to -z and +z to +x. Any
    // letter other than y or x means a turn about z.
    if (axis == 'y')
    {
        m[0] = {c, 0, -s, 0};
        m[2] = {s, 0, c, 0};
    }
    else if (axis == 'x')
    {
        m[1] = {0, c, s, 0};
        m[2] = {0, -s, c, 0};
    }
    else
    {
        m[0] = {c, s, 0, 0};
        m[1] = {-s, c, 0, 0};
    }
    return m;
}

void ClearCompanionTrip(CompanionFlight& state)
{
    // The phase stays as the caller set it, and lastReportId is kept so that StartCompanionFlight
    // still refuses a report that has already been flown.
    state.phaseTime = 0.0f;
    state.flightTime = 0.0f;
    state.reportId = 0;
    state.targetId = 0;
    state.interrupted = 0;
}

} // namespace

ShoulderPerch ComputeShoulderPerch(std::uint32_t shoulderBone, std::uint32_t armBone, const CompanionVec3& chest,
                                   std::span<const Matrix4> bindMatrices, std::span<const PerchVertex> vertices)
{
    ShoulderPerch perch;
    // On failure ok stays 0, though joint, armPosition and side may already be filled in, so
    // callers have to test ok first.
    if (shoulderBone >= bindMatrices.size() || armBone >= bindMatrices.size())
        return perch;
    perch.joint = shoulderBone;
    perch.armPosition = BindTranslation(bindMatrices[armBone]);
    // The side is +1 where the arm's x is at or above the chest's and -1 otherwise; it later picks
    // the slot and the outward direction.
    perch.side = perch.armPosition[0] >= chest[0] ? 1.0f : -1.0f;
    float determinant = 0.0f;
    const std::optional<Matrix4> inverse = InvertMatrix(bindMatrices[shoulderBone], &determinant);
    // A nearly singular bind matrix is refused, as its inverse would hold huge values that throw
    // the companion far off the joint.
    if (!inverse || std::fabs(determinant) < 1e-8f || !CompanionFinite(perch.armPosition))
        return perch;
    perch.inverseBind = *inverse;
    float top = -std::numeric_limits<float>::infinity();
    // The perch height is the highest finite vertex that belongs to the shoulder or arm bone and
    // lies within 0.1 of the arm joint in both x and z.
    for (const PerchVertex& vertex : vertices)
        if ((vertex.bone == shoulderBone || vertex.bone == armBone) &&
            std::fabs(vertex.x - perch.armPosition[0]) < 0.1f && std::fabs(vertex.z - perch.armPosition[2]) < 0.1f &&
            std::isfinite(vertex.y))
            top = std::max(top, vertex.y);
    // The height is still minus infinity when no vertex qualified, so a point 0.05 above the arm
    // joint stands in.
    if (!std::isfinite(top))
        top = perch.armPosition[1] + 0.05f;
    // Keeps the perch from lying below the arm joint when the vertices found are all lower.
    perch.top = std::max(top, perch.armPosition[1]);
    perch.ok = 1;
    return perch;
}

std::array<ShoulderPerch, 2> ComputeShoulderPerches(std::span<const std::int32_t> parents,
                                                    std::span<const Matrix4> bindMatrices, std::uint32_t mainHandBone,
                                                    std::uint32_t offHandBone, std::span<const PerchVertex> vertices)
{
    std::array<ShoulderPerch, 2> perches{};
    const std::size_t n = parents.size();
    if (mainHandBone >= n || offHandBone >= n || bindMatrices.size() != n)
        return perches;
    const std::vector<std::uint32_t> a = BoneChainUp(parents, mainHandBone);
    const std::vector<std::uint32_t> b = BoneChainUp(parents, offHandBone);
    std::size_t e = a.size();
    // The first bone of the main hand's chain that is also in the off hand's chain is their
    // nearest common ancestor, and is taken as the chest.
    for (std::size_t i = 0; i < a.size() && e == a.size(); ++i)
        if (std::find(b.begin(), b.end(), a[i]) != b.end())
            e = i;
    // Without a common bone there is no chest. At index 0 the main hand bone is itself the common
    // bone, so no shoulder lies below it.
    if (e == a.size() || e == 0)
        return perches;
    const std::uint32_t chest = a[e];
    const CompanionVec3 chestPosition = BindTranslation(bindMatrices[chest]);
    // One step from the chest towards the hand is the shoulder, and two steps are the arm. A chain
    // with one bone below the chest uses it for both.
    const ShoulderPerch first =
        ComputeShoulderPerch(a[e - 1], e >= 2 ? a[e - 2] : a[e - 1], chestPosition, bindMatrices, vertices);
    if (first.ok == 0)
        return perches;

    // The lowest bind height each subtree reaches: arms hang down past the chest, the neck does not.
    std::vector<float> low(n, std::numeric_limits<float>::infinity());
    // Going from the highest index down finishes a bone's subtree before its value passes to the
    // parent, provided parents have lower indices than their children.
    for (std::size_t k = n; k-- > 0;)
    {
        low[k] = std::min(low[k], bindMatrices[k][3][1]);
        const std::int32_t parent = parents[k];
        if (parent >= 0 && static_cast<std::size_t>(parent) < k)
            low[static_cast<std::size_t>(parent)] = std::min(low[static_cast<std::size_t>(parent)], low[k]);
    }
    std::optional<ShoulderPerch> other;
    float best = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Candidates are other children of the chest whose subtree reaches at least 0.3 below it.
        // The negated comparison also rejects a NaN height.
        if (parents[i] != static_cast<std::int32_t>(chest) || i == first.joint || !(low[i] <= chestPosition[1] - 0.3f))
            continue;
        // The first child found serves as the arm bone; the search starts after i because children
        // follow their parents. A bone without a child is skipped.
        std::size_t j = i + 1;
        while (j < n && parents[j] != static_cast<std::int32_t>(i))
            ++j;
        if (j >= n)
            continue;
        const float d = CompanionDistance(BindTranslation(bindMatrices[j]), first.armPosition);
        const ShoulderPerch candidate = ComputeShoulderPerch(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j),
                                                             chestPosition, bindMatrices, vertices);
        // The second shoulder must be on the opposite side, and of several the one whose arm is
        // farthest from the first arm wins.
        if (candidate.ok != 0 && candidate.side != first.side && d > best)
        {
            other = candidate;
            best = d;
        }
    }
    if (!other)
    {
        // If the search by shape finds nothing, the off hand's chain is used in the same way as
        // the main hand's, still on condition that it leads to the other side.
        const auto l = static_cast<std::size_t>(std::find(b.begin(), b.end(), chest) - b.begin());
        if (l >= 1 && l < b.size())
        {
            const ShoulderPerch candidate =
                ComputeShoulderPerch(b[l - 1], l >= 2 ? b[l - 2] : b[l - 1], chestPosition, bindMatrices, vertices);
            if (candidate.ok != 0 && candidate.side != first.side)
                other = candidate;
        }
    }
    // Slot 0 holds the side with positive x and slot 1 the negative one, whichever hand led there.
    // A slot not filled keeps ok at 0.
    perches[first.side > 0 ? 0 : 1] = first;
    if (other)
        perches[other->side > 0 ? 0 : 1] = *other;
    return perches;
}

CompanionPlacement PlaceCompanionOnPerch(const CompanionTemplate& companion, const std::array<ShoulderPerch, 2>& perches,
                                         const CompanionVec3& boxMin, const CompanionVec3& boxMax)
{
    CompanionPlacement placement;
    const ShoulderPerch& perch = companion.rightShoulder != 0 ? perches[1] : perches[0];
    const float h = boxMax[1] - boxMin[1];
    // The negated comparisons also turn away NaN, and a flat box would make the scale below divide
    // by almost zero.
    if (perch.ok == 0 || !(h > 0.001f) || !std::isfinite(h) || !(companion.height > 0.0f))
        return placement;
    // Scales the model to the wanted height: a box 1.5 high and a height of 0.3 give 0.2.
    const float k = companion.height / h;
    // Mirroring on the positive side reverses roll and yaw but not pitch, as a reflection in x
    // does.
    const float sign = companion.mirror != 0 && perch.side > 0 ? -1.0f : 1.0f;
    Matrix4 m = kIdentityMatrix4;
    // Brings the middle of the box's underside to the origin first, so that scaling and turning
    // leave the feet at the perch point.
    m[3] = {-(boxMin[0] + boxMax[0]) / 2.0f, -boxMin[1], -(boxMin[2] + boxMax[2]) / 2.0f, 1.0f};
    Matrix4 scale = kIdentityMatrix4;
    scale[0][0] = scale[1][1] = scale[2][2] = k;
    m = MultiplyMatrices(m, scale);
    m = MultiplyMatrices(m, CompanionRotation('z', sign * companion.roll));
    m = MultiplyMatrices(m, CompanionRotation('x', companion.pitch));
    m = MultiplyMatrices(m, CompanionRotation('y', sign * companion.yaw));
    Matrix4 move = kIdentityMatrix4;
    // Multiplying x by the side makes a positive offset point outward on both shoulders.
    move[3] = {perch.armPosition[0] + perch.side * companion.x, perch.top + companion.y,
               perch.armPosition[2] + companion.z, 1.0f};
    // The inverse bind matrix comes last: it takes the placement from model space into the joint's
    // own space, so that it can follow the joint when that is animated.
    m = MultiplyMatrices(MultiplyMatrices(m, move), perch.inverseBind);
    for (const auto& row : m)
        for (const float value : row)
            if (!std::isfinite(value))
                return placement;
    placement.joint = perch.joint;
    placement.matrix = m;
    placement.ok = 1;
    return placement;
}

bool StartCompanionFlight(CompanionFlight& state, const CompanionFlightReport& report, const CompanionOwner& owner)
{
    // A refused report leaves the state untouched. The companion must be perched, be the one the
    // report names and be the owner's current one. Testing lastReportId as well stops a finished
    // trip from being flown again, since landing clears reportId.
    if (state.phase != kCompanionPerched || report.companion != state.companion ||
        static_cast<std::int32_t>(report.companion) != owner.companion || report.reportId == state.reportId ||
        report.reportId == state.lastReportId || owner.hidden != 0 || !CompanionFinite(owner.position))
        return false;
    state.reportId = report.reportId;
    state.lastReportId = report.reportId;
    state.targetId = report.targetId;
    state.goal = {report.x, report.y, report.z};
    state.position = owner.position;
    state.facing = owner.facing;
    state.flightTime = 0.0f;
    state.interrupted = 0;
    const CompanionAbility* ability = FindCompanionAbility(report.ability);
    // An unknown ability still flies, with mode 0 and nothing to bring back.
    state.flightMode = ability != nullptr ? ability->flightMode : 0;
    state.bringsBack = ability != nullptr && ability->bringsBack != 0 ? 1 : 0;
    state.phase = kCompanionAlert;
    state.phaseTime = 0.0f;
    return true;
}

bool MoveToward(CompanionVec3& position, const CompanionVec3& target, float step, CompanionVec3& facing)
{
    const CompanionVec3 d = {target[0] - position[0], target[1] - position[1], target[2] - position[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float horizontal = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    // For an almost vertical move the old facing stays, which avoids dividing by a length near
    // zero.
    if (horizontal > 0.01f)
        facing = {d[0] / horizontal, 0.0f, d[2] / horizontal};
    // Landing exactly on the target prevents overshoot, and the 0.001 limit lets a move that is
    // already there finish when the step is 0. Otherwise, with 5 to go and a step of 2, it covers
    // 2/5 of the way.
    if (distance <= step || distance < 0.001f)
    {
        position = target;
        return true;
    }
    for (std::size_t i = 0; i < 3; ++i)
        position[i] += d[i] * step / distance;
    return false;
}

std::uint8_t StepCompanionFlight(CompanionFlight& state, const CompanionTemplate& companion, const CompanionOwner& owner)
{
    // A long frame counts as at most 0.25, so a stall cannot skip through a whole phase in one
    // step; a non-finite step counts as 0.
    float dt = std::isfinite(owner.timeStep) ? std::clamp(owner.timeStep, 0.0f, 0.25f) : 0.0f;
    if (owner.companion == 0)
    {
        // Losing the companion resets everything but these two, so that generation numbers keep
        // counting up and the last report is still refused.
        const std::uint32_t generation = state.generation;
        const std::uint32_t lastReport = state.lastReportId;
        state = CompanionFlight{};
        state.facing = {0.0f, 0.0f, 1.0f};
        state.generation = generation;
        state.lastReportId = lastReport;
        return kCompanionNoEvent;
    }
    if (static_cast<std::int32_t>(state.companion) != owner.companion || state.phase == kCompanionPhaseNone)
    {
        // A new generation marks another companion, or the same one returning after a reset. It
        // takes its place at once and no event is raised.
        ++state.generation;
        state.companion = static_cast<std::uint16_t>(owner.companion);
        state.phase = owner.hidden != 0 ? kCompanionHidden : kCompanionPerched;
        state.phaseTime = 0.0f;
        state.flightTime = 0.0f;
        state.reportId = 0;
        state.targetId = 0;
        state.interrupted = 0;
        state.position = owner.position;
        return kCompanionNoEvent;
    }
    if (owner.hidden != 0 || !CompanionFinite(owner.position))
    {
        if (state.phase == kCompanionHidden)
            return kCompanionNoEvent;
        // The old phase is needed after it is overwritten, as hiding counts as abandoned only
        // during a trip. The range test needs the trip phases numbered together from
        // kCompanionAlert to kCompanionLanding.
        const std::uint8_t old = state.phase;
        state.phase = kCompanionHidden;
        ClearCompanionTrip(state);
        return old >= kCompanionAlert && old <= kCompanionLanding ? kCompanionAbandoned : kCompanionNoEvent;
    }
    state.phaseTime += dt;
    if (state.phase >= kCompanionAlert && state.phase <= kCompanionLanding)
    {
        state.flightTime += dt;
        // A trip ends after 15 of flight time or once the owner is more than 80 from the reported
        // point. The companion then fades in on the shoulder instead of flying back.
        if (state.flightTime > 15.0f || CompanionDistance(state.goal, owner.position) > 80.0f)
        {
            state.phase = kCompanionSettling;
            ClearCompanionTrip(state);
            return kCompanionAbandoned;
        }
        // A lost target matters only on the way out, or while performing if nothing is to be
        // brought back. When targetChecked is 0 its absence is not yet known.
        const bool outbound = state.phase == kCompanionAlert || state.phase == kCompanionFlyingOut ||
                              (state.phase == kCompanionPerforming && state.bringsBack == 0);
        if (outbound && owner.targetChecked != 0 && owner.targetPresent == 0)
        {
            state.interrupted = 1;
            state.phaseTime = 0.0f;
            state.phase = kCompanionReturning;
            return kCompanionTurnedBack;
        }
    }
    CompanionVec3 goal;
    // The goal is worked out anew each step, so modes 1 and 2 follow a moving owner: above the
    // head in one, 1.1 ahead in the other. Other modes hover over the reported point.
    if (state.flightMode == 1)
        goal = CompanionRaised(owner.position, companion.hover);
    else if (state.flightMode == 2)
        goal = {owner.position[0] + owner.facing[0] * 1.1f, owner.position[1] + companion.hover,
                owner.position[2] + owner.facing[2] * 1.1f};
    else
        goal = CompanionRaised(state.goal, companion.hover);

    switch (state.phase)
    {
    case kCompanionPhaseNone:
    case kCompanionPerched:
        state.position = owner.position;
        state.facing = owner.facing;
        return kCompanionNoEvent;
    case kCompanionAlert:
    {
        const float a = std::max(companion.alertTime, 0.0f);
        // After waiting alertTime the companion rises 0.8 over the next 0.4. With an alertTime of
        // 0.5, at 0.7 it is halfway, 0.4 up, and at 0.9 it takes off.
        const float u = std::clamp((state.phaseTime - a) / 0.4f, 0.0f, 1.0f);
        state.position = CompanionRaised(owner.position, 0.8f * u);
        if (state.phaseTime < a)
            state.facing = owner.facing;
        if (u >= 1.0f)
        {
            state.phase = kCompanionFlyingOut;
            state.phaseTime = 0.0f;
            return kCompanionTookOff;
        }
        return kCompanionNoEvent;
    }
    case kCompanionFlyingOut:
        if (MoveToward(state.position, goal, dt * companion.speed, state.facing))
        {
            state.phase = kCompanionPerforming;
            state.phaseTime = 0.0f;
            return kCompanionReachedGoal;
        }
        return kCompanionNoEvent;
    case kCompanionPerforming:
        if (state.flightMode == 1)
        {
            // Circles at a radius of 1.6, one lap taking about 2.86 (2 pi / 2.2). The facing is
            // the direction of travel along that circle.
            const float angle = state.phaseTime * 2.2f;
            state.position = {goal[0] + 1.6f * std::sin(angle), goal[1], goal[2] + 1.6f * std::cos(angle)};
            state.facing = {std::cos(angle), 0.0f, -std::sin(angle)};
        }
        else
        {
            state.position = goal;
        }
        if (state.phaseTime >= companion.performTime)
        {
            state.phase = kCompanionReturning;
            state.phaseTime = 0.0f;
        }
        return kCompanionNoEvent;
    case kCompanionReturning:
        // The way back is 1.3 times as fast and aims 0.3 above the owner, the height from which
        // landing starts its descent.
        if (MoveToward(state.position, CompanionRaised(owner.position, 0.3f), dt * companion.speed * 1.3f, state.facing))
        {
            state.phase = kCompanionLanding;
            state.phaseTime = 0.0f;
        }
        return kCompanionNoEvent;
    case kCompanionLanding:
    {
        const float u = std::min(state.phaseTime / 0.35f, 1.0f);
        state.position = CompanionRaised(owner.position, 0.3f * (1.0f - u));
        state.facing = owner.facing;
        if (u >= 1.0f)
        {
            // The flag must be read before ClearCompanionTrip zeroes it. An interrupted trip has
            // already been reported as kCompanionTurnedBack, so its landing raises no event.
            const bool interrupted = state.interrupted != 0;
            state.phase = kCompanionPerched;
            ClearCompanionTrip(state);
            return interrupted ? kCompanionNoEvent : kCompanionLanded;
        }
        return kCompanionNoEvent;
    }
    case kCompanionHidden:
        // Reached only when the owner can be seen again, since a hidden owner returns earlier.
        // Settling follows so that the companion fades in.
        state.phase = kCompanionSettling;
        ClearCompanionTrip(state);
        state.position = owner.position;
        return kCompanionNoEvent;
    case kCompanionSettling:
        state.position = owner.position;
        state.facing = owner.facing;
        // The 0.3 here equals the fade time in CompanionPoseOf, so full opacity and the perched
        // phase come together.
        if (state.phaseTime >= 0.3f)
        {
            state.phase = kCompanionPerched;
            state.phaseTime = 0.0f;
            return kCompanionSettled;
        }
        return kCompanionNoEvent;
    default:
        return kCompanionNoEvent;
    }
}

CompanionPose CompanionPoseOf(const CompanionFlight& state, const CompanionTemplate& companion)
{
    CompanionPose pose;
    pose.clip = companion.idleClip;
    pose.position = state.position;
    pose.facing = state.facing;
    switch (state.phase)
    {
    case kCompanionPhaseNone:
    case kCompanionHidden:
        break;
    case kCompanionPerched:
        pose.visible = 1;
        pose.perched = 1;
        pose.opacity = 1.0f;
        pose.perchHold = companion.perchHold;
        // The first fidget waits for one full interval, and each lasts for the first 2 of its
        // interval.
        if (companion.fidgetEvery > 0.0f && state.phaseTime >= companion.fidgetEvery)
        {
            const float c = std::fmod(state.phaseTime, companion.fidgetEvery);
            if (c < 2.0f)
            {
                if (companion.perchHold != 0)
                {
                    const auto period = static_cast<std::int64_t>(state.phaseTime / companion.fidgetEvery);
                    // Half a sine wave over those 2 turns the head out and back, alternating sides
                    // by interval. With fidgetEvery 10, time 11 gives the full turn to the
                    // negative side and 21 to the positive.
                    pose.headTurn = std::sin(c * 0.5f * 3.14159265f) * companion.lookDegrees;
                    if (period % 2 != 0)
                        pose.headTurn = -pose.headTurn;
                }
                else
                {
                    pose.clip = companion.fidgetClip;
                    pose.loop = 0;
                }
            }
        }
        break;
    case kCompanionAlert:
        pose.visible = 1;
        pose.opacity = 1.0f;
        // Still perched for as long as StepCompanionFlight holds the rise back; after that the
        // flight clip takes over.
        if (companion.alertTime > state.phaseTime)
        {
            pose.perched = 1;
            pose.clip = companion.alertClip;
            pose.loop = 0;
        }
        else
        {
            pose.clip = companion.flightClip;
        }
        break;
    case kCompanionPerforming:
        pose.visible = 1;
        pose.opacity = 1.0f;
        if (state.flightMode == 1)
        {
            pose.clip = companion.flightClip;
        }
        else
        {
            pose.clip = companion.performClip;
            pose.loop = 0;
            // The mark is the reported point itself, without the hover height added to the
            // companion's own position.
            pose.markPoint = state.goal;
            pose.hasMarkPoint = 1;
        }
        break;
    case kCompanionSettling:
        pose.visible = 1;
        pose.perched = 1;
        pose.perchHold = companion.perchHold;
        pose.opacity = std::min(1.0f, state.phaseTime / 0.3f);
        break;
    // Flying out, returning and landing all use the flight clip at full opacity.
    default:
        pose.visible = 1;
        pose.opacity = 1.0f;
        pose.clip = companion.flightClip;
        break;
    }
    return pose;
}

Matrix4 CompanionWorldMatrix(const CompanionVec3& position, const CompanionVec3& facing, float scale)
{
    const float f = std::sqrt(facing[0] * facing[0] + facing[2] * facing[2]);
    // The model's +z row points against the facing, so a facing of (0, 0, -1) gives no rotation. A
    // facing with almost no horizontal part falls back to that same orientation.
    const CompanionVec3 forward = f > 0.0001f ? CompanionVec3{-facing[0] / f, 0.0f, -facing[2] / f}
                                              : CompanionVec3{0.0f, 0.0f, 1.0f};
    CompanionVec3 right = {forward[2], 0.0f, -forward[0]};
    const float r = std::sqrt(right[0] * right[0] + right[2] * right[2]);
    if (r > 0.0f)
        right = {right[0] / r, 0.0f, right[2] / r};
    const CompanionVec3 up = {forward[1] * right[2] - forward[2] * right[1], forward[2] * right[0] - forward[0] * right[2],
                              forward[0] * right[1] - forward[1] * right[0]};
    Matrix4 m{};
    m[0] = {scale * right[0], scale * right[1], scale * right[2], 0.0f};
    m[1] = {scale * up[0], scale * up[1], scale * up[2], 0.0f};
    m[2] = {scale * forward[0], scale * forward[1], scale * forward[2], 0.0f};
    m[3] = {position[0], position[1], position[2], 1.0f};
    return m;
}

} // namespace native
