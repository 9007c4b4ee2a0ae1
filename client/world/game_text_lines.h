#pragma once
// Breaks game text into lines that fit a box of fixed width. Boxes of game text (the player
// market and NPC dialog windows) break at any character, never inside one; the caller's
// measure gives the drawn width of a piece of text in its own font.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

using GameTextMeasure = std::function<std::int32_t(std::string_view)>;

// The lines in order. A first character wider than the box on its own ends the wrapping
// with one empty line: the rest of the text cannot be placed.
std::vector<std::string> WrapGameTextLines(std::string_view text, std::int32_t maxWidth,
                                           const GameTextMeasure& measure);

} // namespace native
