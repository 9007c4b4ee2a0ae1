#pragma once
// Small text services of the front end: the message number of each map's name, the title
// lines the loading screen shows while a map loads, the staff labels that add internal numbers
// to names for accounts with the staff flag, and the ANSI-code-page widening the snapshot uses.

#include "client/data/cooked/cooked_messages.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// 0 for a map without a name.
std::uint32_t MapTitleMessageId(std::uint16_t map);

struct MapTitleLines
{
    bool shown = false;
    std::array<std::u16string, 4> lines;
    bool dungeon = false;
    // Nothing fills it yet, so no map counts as a dungeon.
    std::vector<std::uint16_t> dungeonMaps;
    // The game option that allows the title.
    bool titleOption = true;
    std::u16string loadingTip;
    std::uint64_t loadingTipTime = 0;
};

// Sets the lines for the map that starts loading; the name comes from the login content's
// message table.
void ShowMapNameBanner(MapTitleLines& titles, std::uint16_t map, const MessageTable* messages);

std::u16string IdLabel(std::u16string_view name, std::uint32_t id);
std::u16string TypeLabel(std::u16string_view name, std::uint32_t type, std::uint32_t typeId);

// Text in the process's ANSI code page, widened.
std::u16string AnsiToWide(std::string_view text);

} // namespace native
