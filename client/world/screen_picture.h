#pragma once
// A picture of a screen the character screen may open (the creation screens, the faction choice,
// the options window), decoded when that screen first shows: its file below interface\, the
// sprite size it is drawn at, and whether the options window's loader reads it.

#include <cstdint>
#include <string>

namespace native
{

struct DeferredScreenPicture
{
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool options = false;
};

} // namespace native
