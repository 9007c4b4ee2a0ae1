/*
 * Finds the message number of a map's name and fills the title lines for a map that starts
 * loading, and builds the labels that add ids to names. The banner goes from map number to message
 * number through a fixed table, then to text through the message table it is given. Each call
 * resets the lines and the loading tip first, so nothing from the previous map remains.
 */
#include "client/ui/map_titles.h"

#include "client/ui/front_end_notices.h"
#include "platform/codepage.h"

#include <algorithm>

namespace native
{
namespace
{

std::u16string MapTitlesDecimal(std::uint32_t value)
{
    // std::to_string yields plain ASCII digits here, so copying each char into a UTF-16 unit is
    // exact.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Message numbers of maps 0..108, in map order.
constexpr std::uint16_t kMapTitles[109] = {
    5068, 5069, 5070, 5071, 5071, 5072, 5072, 5073, 5073,                   // 0-8
    5096, 5096, 5096, 5097, 5097, 5097, 5098, 5098, 5098,                   // 9-17
    5074, 5099, 5100, 5101, 5101, 5102, 5102, 5103, 5104, 5104,             // 18-27
    5105, 5106, 5107, 5108, 5109, 5110, 5111, 5112, 5113,                   // 28-36
    5428, 5429, 5430, 5430, 5431, 5419, 5375, 5376, 5378, 5379, 5380,       // 37-47
    5405, 5405, 5406, 5407, 5407, 5408, 5408, 5409, 5409,                   // 48-56
    5410, 5411, 5412, 5413, 5414, 5415, 5416,                               // 57-63
    5432, 5433, 5433, 5434, 5425, 5426, 5427, 5435, 5436, 5427,             // 64-73
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, // 74-86
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, // 87-99
    5437, 5437, 5417, 5417, 5417, 5417, 5417, 5417, 5417,                   // 100-108
};

} // namespace

std::uint32_t MapTitleMessageId(std::uint16_t map)
{
    // Two cases give 0: a number past the table, from 109 up, and a zero entry inside it, as for
    // maps 74 to 99.
    return map < std::size(kMapTitles) ? kMapTitles[map] : 0;
}

void ShowMapNameBanner(MapTitleLines& titles, std::uint16_t map, const MessageTable* messages)
{
    titles.shown = false;
    for (std::u16string& line : titles.lines)
    {
        line.clear();
    }
    // The option alone decides whether the title shows; a map without a name still shows, with an
    // empty first line.
    titles.shown = titles.titleOption;
    titles.loadingTip.clear();
    titles.loadingTipTime = 0;
    if (const std::uint32_t message = MapTitleMessageId(map); message != 0)
    {
        titles.lines[0] = MessageMapText(messages, message);
    }
    // Worked out anew on each call, so the flag does not stay set when the next map is not in the
    // list.
    titles.dungeon =
        std::find(titles.dungeonMaps.begin(), titles.dungeonMaps.end(), map) != titles.dungeonMaps.end();
    if (titles.dungeon)
    {
        titles.lines[1] = u"Dungeon";
    }
}

std::u16string IdLabel(std::u16string_view name, std::uint32_t id)
{
    return std::u16string(name) + u"(ID : " + MapTitlesDecimal(id) + u")";
}

std::u16string TypeLabel(std::u16string_view name, std::uint32_t type, std::uint32_t typeId)
{
    return std::u16string(name) + u"(Type : " + MapTitlesDecimal(type) + u", TypeID : " + MapTitlesDecimal(typeId) + u")";
}

std::u16string AnsiToWide(std::string_view text)
{
    // Empty text returns before the conversion is called.
    if (text.empty())
    {
        return {};
    }
    return platform::MultiByteToWideChar(platform::kCpAcp, 0, text);
}

} // namespace native
