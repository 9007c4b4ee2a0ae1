#pragma once
// The cape customisation window's record for one frame: its buttons' states, the fee line, the
// cape in its slot, the three layers (front pattern, back pattern, emblem) with their tints, the
// selection mark and the window's own notice box.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct CapeLayerView
{
    bool shown = false;
    std::int32_t index = -1;     // the picture of its list
    std::uint32_t colour = 0;    // ARGB tint
};

// A text of the window, relative to its origin.
struct CapeTextView
{
    std::u16string text;
    std::int32_t x = 0, y = 0;
    std::uint32_t colour = 0xFFFFFFFF;
    bool rightAligned = false;
};

struct CapeCustomizationView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    // 0 normal, 1 hover, 2 pressed, 3 disabled.
    std::int32_t combineState = 0, deleteState = 0;
    std::array<std::int32_t, 6> arrowStates{}; // "<" and ">" of the front pattern, back pattern, emblem
    std::int32_t closeState = 0;
    std::vector<CapeTextView> texts; // the fee line among them
    bool capeShown = false;
    std::uint8_t capeItemType = 0, capeItemId = 0;
    std::uint8_t race = 0, sex = 0;
    std::array<CapeLayerView, 3> layers{};
    bool markShown = false;
    std::int32_t markX = 0, markY = 0;
    std::u16string capeName; // while the pointer is on the cape's icon
    // The notice box (253 x 215 at its own origin) with its OK button and wrapped lines.
    bool noticeShown = false;
    std::int32_t noticeX = 0, noticeY = 0;
    std::int32_t noticeOkState = 0;
    std::vector<std::u16string> noticeLines;
};

} // namespace native
