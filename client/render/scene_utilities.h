#pragma once
// Small routines of the scene drawing: timed actions, button strip frames, rectangles,
// loading-stage counters, the loading caption's pixels and the interface size of a frame.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct ScreenRect
{
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// Phase 0: false; 7: true; otherwise the timer advances by dt x 30 and the action runs while
// the end time is above it; at the end phase 5 becomes 7 with action 12, any other phase 0.
bool StepTimedAction(std::uint8_t& phase, std::uint32_t& actionId, float& timer, float endTime, float dt);

inline std::array<float, 4> WithAlpha(std::array<float, 4> colour, float alpha)
{
    colour[3] = alpha;
    return colour;
}

inline bool SpansMiddle(float a, float b, std::uint32_t n)
{
    const float middle = static_cast<float>(n) * 0.5f;
    return a < middle && b > middle;
}

// Frame 0..3 of a four-frame button strip.
inline std::uint32_t SelectDrawMode(bool enabled, std::uint8_t hovered, bool pressed, bool forced)
{
    if (!enabled)
        return 3;
    return (pressed || forced) ? 2 : hovered;
}

template <typename Entry> bool HasUnfinishedEntry(const Entry* entry)
{
    return entry != nullptr && !entry->finished;
}

ScreenRect ModernCharacterListRect(std::uint32_t width, std::uint32_t height);

// "done/total" with done clamped to the total.
std::u16string FormatStageCounter(std::uint32_t done, std::uint32_t total);

inline constexpr std::uint32_t kCaptionSide = 256;
inline constexpr std::uint32_t kCaptionSurfaceRowBytes = 2048;

// The top-left 256 x 256 pixels of a 32-bit surface (B, G, R, x; rows of 2048 bytes) as
// R, G, B, A with A = 255 where any colour byte is set and 0 elsewhere: 262144 bytes.
std::vector<std::uint8_t> ConvertCaptionPixels(const std::uint8_t* surface, std::size_t surfaceBytes);

struct InterfaceSize
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The render size divided by the interface scale, rounded down.
InterfaceSize InterfaceSizeFor(std::uint32_t width, std::uint32_t height, float scale);

// The fade quad's alpha: the fade value, at most 1.
inline float FadeAlpha(float fade)
{
    return fade < 1.0f ? fade : 1.0f;
}

} // namespace native
