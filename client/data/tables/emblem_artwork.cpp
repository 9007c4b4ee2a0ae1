/*
 * Reads emblem name lists and derives texture paths, colours and patch vertices. ReadEmblemList
 * accepts a tagged cooked form or a plain binary form, and ComposeEmblemSet joins three such lists
 * into one EmblemSet, marking it invalid if one is absent, unreadable or empty. EmblemTexturePath
 * then looks up a name in that set by list kind and an index counted from 1. The colour and vertex
 * functions are independent of the set and depend only on their arguments and constant tables.
 */
#include "client/data/tables/emblem_artwork.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_emblems_zones.h"
#include "client/data/tables/original_table_bytes.h"
#include "platform/codepage.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Size in bytes of one name record in the plain binary form, where records follow the count
// without gaps.
constexpr std::size_t kEmblemNameRecord = 260;

// The top byte of an entry is zero; PaletteColor fills it in.
constexpr std::array<std::uint32_t, 36> kPalette = {
    0xC80000, 0x7A0004, 0xD34900, 0xFF8E09, 0xFF9074, 0x280000, 0xFBE806, 0xBEC900, 0x787800,
    0xA8A149, 0xF3E7AB, 0x282800, 0x00C800, 0x83EE90, 0x337130, 0x007A00, 0x002900, 0x002B2E,
    0x0100CF, 0x2778C7, 0x24CBC3, 0x007878, 0x000072, 0x020028, 0xBE03D8, 0xFDC4BD, 0xC27DBE,
    0x780177, 0x777CB6, 0x2C0028, 0x000000, 0x787878, 0xC8C8C8, 0xD6D6D4, 0x27287A, 0xFFFFFF,
};

// Takes one list into the set; false when it makes the set invalid.
bool TakeList(const std::optional<std::vector<std::uint8_t>>& source, std::int32_t& count,
              std::vector<std::string>& names)
{
    // With no source, count and names keep what they held before the call.
    if (!source)
    {
        return false;
    }
    const std::optional<EmblemList> list = ReadEmblemList(*source);
    if (!list)
    {
        return false;
    }
    // The count is stored even when it is zero or negative; in that case the names are cleared as
    // well and the set becomes invalid.
    count = list->count;
    if (list->count <= 0)
    {
        names.clear();
        return false;
    }
    names = list->names;
    return true;
}

} // namespace

std::optional<EmblemList> ReadEmblemList(std::span<const std::uint8_t> bytes)
{
    // The tag is tested first, because the plain form has no marker and its first bytes would be
    // read as a count.
    if (CookedBlob::hasTag(bytes, "NEMB"))
    {
        return ReadCookedEmblemList(bytes);
    }
    // The count needs four bytes, so shorter input is no list at all.
    if (bytes.size() <= 3)
    {
        return std::nullopt;
    }
    OriginalTableBytes in(bytes, "Truncated emblem list");
    EmblemList list;
    list.count = in.i32();
    if (list.count > 0)
    {
        // Limits the loop to whole records that are present. With a count of 5 and 600 bytes left,
        // 600 / 260 gives 2 names and the last 80 bytes are ignored, while list.count stays 5.
        const std::size_t records =
            std::min<std::size_t>(static_cast<std::size_t>(list.count), in.remaining() / kEmblemNameRecord);
        for (std::size_t i = 0; i < records; ++i)
        {
            list.names.push_back(TextBeforeZero(in.take(kEmblemNameRecord)));
        }
    }
    return list;
}

EmblemSet ComposeEmblemSet(const std::optional<std::vector<std::uint8_t>>& listSource,
                           const std::optional<std::vector<std::uint8_t>>& backSource,
                           const std::optional<std::vector<std::uint8_t>>& frontSource)
{
    EmblemSet set;
    set.valid = true;
    // The &= operator does not short-circuit, so the later lists are still read after an earlier
    // one fails. Back and front share frontBackCount: the front list is read last, so its count
    // stands whenever it can be read.
    set.valid &= TakeList(listSource, set.listCount, set.listNames);
    set.valid &= TakeList(backSource, set.frontBackCount, set.backNames);
    set.valid &= TakeList(frontSource, set.frontBackCount, set.frontNames);
    return set;
}

std::optional<std::filesystem::path> EmblemTexturePath(const EmblemSet& set, std::uint8_t kind,
                                                       std::uint8_t index)
{
    const std::vector<std::string>* names = nullptr;
    std::int32_t count = 0;
    switch (kind)
    {
    case kEmblemBackList:
        names = &set.backNames;
        count = set.frontBackCount;
        break;
    case kEmblemFrontList:
        names = &set.frontNames;
        count = set.frontBackCount;
        break;
    case kEmblemSymbolList:
        names = &set.listNames;
        count = set.listCount;
        break;
    default:
        return std::nullopt;
    }
    // Index 0 means no texture and index 1 is names[0]. Both limits are needed, since a truncated
    // list can hold fewer names than its count says.
    if (index == 0 || static_cast<std::int32_t>(index - 1) >= count ||
        std::size_t{index} - 1 >= names->size())
    {
        return std::nullopt;
    }
    const std::string& name = (*names)[index - 1u];
    std::u16string wide;
    // An empty result signals a failed conversion, so an empty name must skip the call or it would
    // throw. Its path then ends at the folder.
    if (!name.empty())
    {
        wide = platform::MultiByteToWideChar(platform::kCpAcp, platform::kMbErrInvalidChars, name);
        if (wide.empty())
        {
            throw std::runtime_error("Cannot convert the emblem texture name");
        }
    }
    return std::filesystem::path("cloak") / "emblem" /
           (kind == kEmblemSymbolList ? "emblemtex" : "backgroundtex") / std::filesystem::path(wide);
}

std::uint32_t PaletteColor(std::uint8_t index)
{
    // Sets the top byte to 0xFF and clamps the index: 0 gives 0xFFC80000, and 35 or more gives
    // 0xFFFFFFFF.
    return 0xFF000000u | kPalette[std::min<std::size_t>(index, kPalette.size() - 1)];
}

bool ColorIsSet(std::uint8_t first, std::uint8_t second, std::uint8_t third)
{
    return first != 0 || second != 0 || third != 0;
}

// Reorders the points into a 3 by 3 grid, row by row. In the input, points 0 to 3 are the corners,
// 4 to 7 the edge middles and 8 the centre.
std::array<EmblemVertex, 9> BuildEmblemPatchVertices(const std::array<EmblemPatchPoint, 9>& points,
                                                     std::uint32_t colour)
{
    // Grid position -> input point: top row, middle row, bottom row.
    constexpr std::array<std::size_t, 9> kPointOf = {0, 6, 1, 4, 8, 5, 2, 7, 3};
    std::array<EmblemVertex, 9> vertices{};
    // The column i % 3 and the row i / 3 give texture coordinates of 0, 0.5 or 1. For i = 5 that
    // is column 2 and row 1, so 1.0 and 0.5.
    for (std::size_t i = 0; i < vertices.size(); ++i)
    {
        const EmblemPatchPoint& point = points[kPointOf[i]];
        vertices[i] = {point.x,
                       point.y,
                       point.z,
                       colour,
                       0.5f * static_cast<float>(i % 3),
                       0.5f * static_cast<float>(i / 3)};
    }
    return vertices;
}

} // namespace native
