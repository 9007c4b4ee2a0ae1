/*
 * Steps timed actions, places a list rectangle, and makes the counter text, caption pixels and
 * interface size for drawing. The functions don't call each other and keep no state:
 * StepTimedAction changes the caller's phase, action and timer, while the others return new
 * values. ConvertCaptionPixels throws when its surface is null or too short.
 */
#include "client/render/scene_utilities.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

bool StepTimedAction(std::uint8_t& phase, std::uint32_t& actionId, float& timer, float endTime, float dt)
{
    if (phase == 0)
        return false;
    if (phase == 7)
        return true;
    timer += dt * 30.0f;
    if (endTime > timer)
        return true;
    // Reaching the end time exactly counts as the end, and overshoot is dropped: end 2 with timer
    // 2.5 restarts at 0.
    timer = 0;
    if (phase == 5)
    {
        phase = 7;
        actionId = 12;
        return true;
    }
    phase = 0;
    actionId = 0;
    return false;
}

ScreenRect ModernCharacterListRect(std::uint32_t width, std::uint32_t height)
{
    // The cast comes before the subtraction so that a low height goes negative instead of
    // wrapping: 400 gives 200 - 295 = -95.
    return {static_cast<std::int32_t>(width / 16), static_cast<std::int32_t>(height / 2) - 295, 256, 600};
}

std::u16string FormatStageCounter(std::uint32_t done, std::uint32_t total)
{
    const std::string text = std::to_string(std::min(done, total)) + "/" + std::to_string(total);
    return std::u16string(text.begin(), text.end());
}

std::vector<std::uint8_t> ConvertCaptionPixels(const std::uint8_t* surface, std::size_t surfaceBytes)
{
    // The last row needs only its 1024 used bytes, not a whole stride: 255 * 2048 + 1024 = 523264.
    if (surface == nullptr ||
        surfaceBytes <
            static_cast<std::size_t>(kCaptionSide - 1) * kCaptionSurfaceRowBytes + kCaptionSide * 4)
        throw std::runtime_error("Loading caption surface is too small");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kCaptionSide) * kCaptionSide * 4);
    for (std::uint32_t row = 0; row < kCaptionSide; ++row)
        for (std::uint32_t column = 0; column < kCaptionSide; ++column)
        {
            const std::uint8_t* in =
                surface + static_cast<std::size_t>(row) * kCaptionSurfaceRowBytes + column * 4;
            std::uint8_t* px = out.data() + (static_cast<std::size_t>(row) * kCaptionSide + column) * 4;
            px[0] = in[2];
            px[1] = in[1];
            px[2] = in[0];
            px[3] = std::max({in[0], in[1], in[2]}) != 0 ? 255 : 0;
        }
    return out;
}

InterfaceSize InterfaceSizeFor(std::uint32_t width, std::uint32_t height, float scale)
{
    // A double holds every 32-bit size exactly; a float does not above 2^24.
    const double s = scale;
    return {static_cast<std::uint32_t>(std::floor(width / s)),
            static_cast<std::uint32_t>(std::floor(height / s))};
}

} // namespace native
