// The generated stand-ins for the program's cursor and icon artwork.

#include "client/app/client_platform.h"

#include "client/app/main_window.h"
#include "client/app/world_frame.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace native
{
namespace
{

// A 32 x 32 arrow filled with one colour (white by default) and outlined in black, its tip at the
// hot spot (0, 0).
platform::CursorImage GeneratedArrow(std::array<std::uint8_t, 3> fill = {0xFF, 0xFF, 0xFF})
{
    constexpr int kSize = 32;
    platform::CursorImage image{kSize, kSize, 0, 0, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
    auto put = [&](int x, int y, std::uint8_t value)
    {
        std::uint8_t* pixel = &image.rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
        for (int c = 0; c < 3; ++c)
            pixel[c] = value == 0 ? 0 : fill[static_cast<std::size_t>(c)];
        pixel[3] = 0xFF;
    };
    for (int y = 0; y < 20; ++y)
    {
        const int width = std::min(y, 12) + 1; // the triangle widens to the wings
        for (int x = 0; x < width; ++x)
        {
            const bool edge = x == 0 || x == width - 1 || y == 19;
            put(x, y, edge ? 0x00 : 0xFF);
        }
    }
    return image;
}

// A 32 x 32 solid square with a one-pixel dark border.
platform::CursorImage GeneratedIcon()
{
    constexpr int kSize = 32;
    platform::CursorImage image{kSize, kSize, 0, 0, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const bool edge = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
            std::uint8_t* pixel = &image.rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
            pixel[0] = edge ? 0x20 : 0x30;
            pixel[1] = edge ? 0x20 : 0x60;
            pixel[2] = edge ? 0x20 : 0xA0;
            pixel[3] = 0xFF;
        }
    }
    return image;
}

} // namespace

void RegisterClientWindowResources()
{
    platform::RegisterCursorResource(kClientCursorResource, GeneratedArrow());
    // The world's cursors: over a monster (red), over a ground drop (amber), over an NPC (gold).
    platform::RegisterCursorResource(kWorldCursorMonster, GeneratedArrow({0xE0, 0x40, 0x30}));
    platform::RegisterCursorResource(kWorldCursorDrop, GeneratedArrow({0xF0, 0xA0, 0x30}));
    platform::RegisterCursorResource(kWorldCursorNpc, GeneratedArrow({0xF0, 0xD8, 0x60}));
    platform::RegisterIconResource(kClientIconResource, GeneratedIcon());
}

} // namespace native
