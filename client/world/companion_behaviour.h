#pragma once
// Where a shoulder companion is and what it does: the two shoulder perches of a character's
// skeleton, the matrix that sets a companion model on a perch, the flight that takes it from
// the shoulder to a reported goal and back, and its pose for the frame. The drawing code owns one
// CompanionFlight per drawn owner and feeds it the owner each frame. Nothing here throws.

#include "client/foundation/matrix_math.h"
#include "client/world/character_assembly.h"
#include "client/world/companion_messages.h"
#include "client/world/companion_templates.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace native
{

struct PerchVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t bone = 0;
};

enum CompanionPhase : std::uint8_t
{
    kCompanionPhaseNone = 0,
    kCompanionPerched = 1,
    kCompanionAlert = 2,
    kCompanionFlyingOut = 3,
    kCompanionPerforming = 4,
    kCompanionReturning = 5,
    kCompanionLanding = 6,
    kCompanionHidden = 7,
    kCompanionSettling = 8,
};

// Events of a flight step; every code above 1 goes to the companion controller.
enum CompanionEvent : std::uint8_t
{
    kCompanionNoEvent = 0,
    kCompanionTookOff = 1,
    kCompanionReachedGoal = 2,
    kCompanionTurnedBack = 3,
    kCompanionLanded = 4,
    kCompanionAbandoned = 5,
    kCompanionSettled = 6,
};

using CompanionVec3 = std::array<float, 3>;

struct CompanionFlight
{
    std::uint8_t phase = 0;
    std::uint16_t companion = 0;
    std::uint32_t generation = 0;
    std::uint32_t reportId = 0;
    std::uint32_t lastReportId = 0;
    std::uint32_t targetId = 0;
    CompanionVec3 goal{};
    CompanionVec3 position{};
    CompanionVec3 facing{};
    float phaseTime = 0.0f;
    float flightTime = 0.0f;
    std::uint8_t interrupted = 0;
    std::uint8_t flightMode = 0;
    std::uint8_t bringsBack = 0;
};

struct CompanionOwner
{
    std::int16_t companion = 0;
    std::uint8_t hidden = 0;
    CompanionVec3 position{}; // the perch point in world space
    CompanionVec3 facing{};
    std::uint8_t targetPresent = 0;
    std::uint8_t targetChecked = 0;
    float timeStep = 0.0f;
};

struct CompanionPose
{
    std::uint8_t visible = 0;
    std::uint8_t perched = 0;
    float opacity = 0.0f;
    std::uint32_t clip = 0;
    std::uint8_t loop = 1;
    CompanionVec3 position{};
    CompanionVec3 facing{};
    CompanionVec3 markPoint{};
    std::uint8_t hasMarkPoint = 0;
    std::uint8_t perchHold = 0;
    float headTurn = 0.0f; // degrees about the vertical axis
};

struct CompanionPlacement
{
    std::uint32_t joint = 0;
    Matrix4 matrix{};
    std::uint8_t ok = 0;
};

// The +x perch first, then the -x one.
std::array<ShoulderPerch, 2> ComputeShoulderPerches(std::span<const std::int32_t> parents,
                                                    std::span<const Matrix4> bindMatrices, std::uint32_t mainHandBone,
                                                    std::uint32_t offHandBone, std::span<const PerchVertex> vertices);
ShoulderPerch ComputeShoulderPerch(std::uint32_t shoulderBone, std::uint32_t armBone, const CompanionVec3& chest,
                                   std::span<const Matrix4> bindMatrices, std::span<const PerchVertex> vertices);
CompanionPlacement PlaceCompanionOnPerch(const CompanionTemplate& companion, const std::array<ShoulderPerch, 2>& perches,
                                         const CompanionVec3& boxMin, const CompanionVec3& boxMax);

bool StartCompanionFlight(CompanionFlight& state, const CompanionFlightReport& report, const CompanionOwner& owner);
std::uint8_t StepCompanionFlight(CompanionFlight& state, const CompanionTemplate& companion, const CompanionOwner& owner);
CompanionPose CompanionPoseOf(const CompanionFlight& state, const CompanionTemplate& companion);
Matrix4 CompanionWorldMatrix(const CompanionVec3& position, const CompanionVec3& facing, float scale);
bool MoveToward(CompanionVec3& position, const CompanionVec3& target, float step, CompanionVec3& facing);

} // namespace native
