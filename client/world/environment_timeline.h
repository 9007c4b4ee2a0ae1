#pragma once
// The environment timeline of a world: day periods with their colours, sky names and lighting
// (the cooked NENV table or the ".env" file), and the state the world renderer steps each frame
// to cross-fade from one period to the next.

#include "client/data/cooked/environment_records.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// The candidate timeline files of a world, in the order they are tried: <folder>\env\<stem>.env,
// <folder>\<stem>.env and, for a field, <folder>\env\1.env.
std::vector<std::u16string> EnvironmentTimelinePaths(std::u16string_view worldPath, bool field);

// Throws std::runtime_error.
EnvironmentTimeline ReadEnvironmentTimeline(std::span<const std::uint8_t> bytes);

// HHMM as minutes of the day; throws "Environment timeline has an invalid time <number>".
std::uint16_t ParseTimelineTime(std::uint32_t hhmm);

// 1 - (1 - channel / 255) / k per channel, clamped to 0..1; k of at most 0.01 counts as 1.
std::array<float, 3> ApplyLightIntensity(const std::array<float, 3>& colour, float k);

// Channels 0..1 as 0xRRGGBB, each rounded and kept within 1..255 (a packed 0 means no light).
std::uint32_t PackRgb24(const std::array<float, 3>& colour);

struct TimelineSelection
{
    std::uint64_t index = 0;
    bool found = false;
    bool operator==(const TimelineSelection&) const = default;
};

class EnvironmentTimelineState
{
  public:
    void update(const EnvironmentTimeline& periods, std::uint32_t minute, bool selector, float step,
                const std::array<float, 3>& defaultColourB);

    // Colour B as shown, each channel rounded.
    std::array<std::int32_t, 3> colourB() const;
    // The world light (lighting value 4) and the character light (value 5), channels 0..1.
    std::array<std::array<float, 3>, 2> lightColours() const;

    bool active() const { return active_; }
    float blend() const { return blend_; }
    const TimelineSelection& previous() const { return previous_; }
    const TimelineSelection& current() const { return current_; }

  private:
    bool active_ = false;
    TimelineSelection previous_;
    TimelineSelection current_;
    std::array<float, 3> colourBFrom_{};
    std::array<float, 3> colourBTo_{};
    std::array<float, 3> colourAFrom_{};
    std::array<float, 3> colourATo_{};
    std::array<float, 6> lightingFrom_{};
    std::array<float, 6> lightingTo_{};
    std::uint32_t transition_ = 0;
    float blend_ = 0;
};

} // namespace native
