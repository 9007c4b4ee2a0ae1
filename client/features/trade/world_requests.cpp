/*
 * Finds and fills literal placeholders in wide text.
 */
#include "client/features/trade/world_requests.h"

namespace native
{

std::optional<std::size_t> FindWideText(std::u16string_view text, std::u16string_view pattern, std::size_t start)
{
    // The first test guards the unsigned subtraction: start 5 in a text of 3 would wrap to a huge
    // remainder.
    if (start > text.size() || text.size() - start < pattern.size())
        return std::nullopt;
    const std::size_t found = text.find(pattern, start);
    if (found == std::u16string_view::npos)
        return std::nullopt;
    return found;
}

std::u16string ReplaceAllPlaceholdersWide(std::u16string text, std::u16string_view placeholder,
                                          std::u16string_view value)
{
    // An empty pattern is found at every position, so the loop below would never end.
    if (placeholder.empty())
        return text;
    std::optional<std::size_t> at = FindWideText(text, placeholder, 0);
    while (at)
    {
        text.replace(*at, placeholder.size(), value);
        at = FindWideText(text, placeholder, *at + value.size());
    }
    return text;
}

} // namespace native
