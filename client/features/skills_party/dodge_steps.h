#pragma once
// Dodging by the keyboard: Q tapped twice steps left, E twice steps right, S twice steps back.
// The detector sees the keys of each frame and tells when a step begins; the displacement
// gives each frame's move while the step's motion plays. Times are 32-bit milliseconds that
// compare by difference.

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

// The keys in the detector's order.
enum DodgeKey : std::size_t
{
    kDodgeQ = 0,
    kDodgeE = 1,
    kDodgeS = 2,
    kDodgeW = 3,
};

inline constexpr std::uint32_t kDodgeBackMotion = 13;
inline constexpr std::uint32_t kDodgeLeftMotion = 14;
inline constexpr std::uint32_t kDodgeRightMotion = 15;

struct DodgeStepStart
{
    std::uint32_t stepType = 0; // the motion: 13 back, 14 left, 15 right
    std::uint8_t code = 0;      // sent with 0x0506: 3, 10 or 11
};

struct DodgeStepUpdate
{
    std::optional<DodgeStepStart> start;
    bool back = false; // S held, or a back step recognised and still active
};

struct DodgeStepDetector
{
    struct Tap
    {
        std::uint32_t last = 0;
        bool valid = false;
    };
    std::array<Tap, 3> taps{};
    std::array<bool, 3> armed{};
    bool stepActive = false;
    bool backStep = false;
    bool jumping = false;
    std::uint32_t lastSerial = 0;

    void cancel() { stepActive = false; }
    // One frame: `previous` and `current` are the keys (Q, E, S, W) of the last and this frame.
    DodgeStepUpdate update(const std::array<bool, 4>& previous, const std::array<bool, 4>& current, bool transformed,
                           std::uint32_t nowMs, std::uint32_t motionId, std::uint32_t motionSerial, bool busy,
                           bool steepSlope);
};

// The frame's move of a playing dodge motion: a side step (3 units a second) while its frame
// position is below 15, a back step (2.5 a second, away from the view) while the back flag is
// set; none otherwise.
std::optional<std::array<float, 3>> DodgeStepDisplacement(std::uint32_t motionId, float framePosition, bool back,
                                                         float playerHeading, float viewHeading, float frameSeconds);

} // namespace native
