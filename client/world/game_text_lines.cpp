/*
 * Wraps greedily: each line grows by one whole character at a time, measured again from its start,
 * until the next would pass maxWidth and begins the following line.
 */
#include "client/world/game_text_lines.h"

#include "client/foundation/game_text.h"

#include <algorithm>

namespace native
{

std::vector<std::string> WrapGameTextLines(std::string_view text, std::int32_t maxWidth,
                                           const GameTextMeasure& measure)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = start;
        while (end < text.size())
        {
            // At least 1 keeps the scan moving; the clamp below takes a cut-off last character as
            // it is.
            std::size_t length = std::max<std::size_t>(1, GameTextCharLength(static_cast<std::uint8_t>(text[end])));
            length = std::min(length, text.size() - end);
            if (measure(text.substr(start, end + length - start)) > maxWidth)
                break;
            end += length;
        }
        lines.emplace_back(text.substr(start, end - start));
        if (end == start)
            break; // a character wider than the box: nothing more fits
        start = end;
    }
    return lines;
}

} // namespace native
