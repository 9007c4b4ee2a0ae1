/*
 * Turns an item's type, id and icon number into a texture sheet name and a cell rectangle in 0..1
 * coordinates. MakeItemIconRef picks the column count and the zero-based cell, then has
 * ItemIconFileName name the sheet; that one handles the types with sheets of their own and leaves
 * the rest to the numbered sheets of their kind. A result counts only when its valid flag is set.
 * The socket overlay is worked out separately and shares no state with the icon.
 */
#include "client/features/items/item_icons.h"

#include "client/features/items/item_kinds.h"
#include "platform/codepage.h"

#include <algorithm>

namespace native
{
namespace
{

// Widens char by char without decoding, so it suits ASCII names only.
std::u16string IconSheetName(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string NumberedIconSheet(const char* prefix, unsigned number)
{
    return IconSheetName(prefix + std::to_string(number) + ".dds");
}

bool SixteenColumnIconSheet(std::uint8_t c)
{
    return c == 25 || c == 38 || (c >= 41 && c <= 44) || (c >= 78 && c <= 80) || c == 94 || (c >= 100 && c <= 103) ||
           c == 120 || c == 121 || (c >= 150 && c <= 152);
}

} // namespace

void KindIconFileNames(ItemIconRef& names, std::uint8_t kind)
{
    names.primaryFile = NumberedIconSheet(kind < 10 ? "0" : "", kind);
    switch (kind)
    {
    case 25: names.fallbackFile = u"icon_somo.dds"; break;
    case 27: names.fallbackFile = u"icon_quest.dds"; break;
    case 28: names.fallbackFile = u"icon_quest2.dds"; break;
    case 30: names.fallbackFile = u"icon_rapis.dds"; break;
    default: names.fallbackFile.clear(); break;
    }
}

bool ItemIconFileName(ItemIconRef& names, std::uint8_t type, bool secondSheet)
{
    const auto single = [&](std::u16string name)
    {
        names.primaryFile = std::move(name);
        names.fallbackFile.clear();
        return true;
    };
    // These types must be caught before the kind lookup, which folds 78 to 80 into kind 25 and 101
    // to 103 into kind 100. Type 42 is its own kind and would fail the limit of 41 below.
    switch (type)
    {
    case 42: KindIconFileNames(names, 25); return true;
    case 78: case 79: case 80: return single(u"icon_somo1.dds");
    case 95: return single(u"icon_rapis.dds");
    case 99: KindIconFileNames(names, 28); return true;
    case 100: case 101: return single(u"icon_somo2.dds");
    case 102: case 103: return single(u"icon_somo3.dds");
    case 120: return single(u"icon_pet.dds");
    case 121: return single(u"icon_wing.dds");
    case 150: case 151: case 152: return single(u"icon_DualLayer.dds");
    default: break;
    }
    const std::uint8_t kind = ItemKindOfType(type);
    if (kind == 0 || kind > 41)
    {
        return false;
    }
    if (!secondSheet)
    {
        KindIconFileNames(names, kind);
        return true;
    }
    // The second sheet puts a 1 before the two-digit kind: kind 5 gives "105.dds", kind 12 gives
    // "112.dds".
    return single(NumberedIconSheet(kind < 10 ? "10" : "1", kind));
}

ItemIconRef MakeItemIconRef(std::uint8_t type, std::uint32_t typeId, std::uint8_t iconNumber)
{
    ItemIconRef ref;
    if (type == 255)
    {
        ref.primaryFile = u"backpack.tga";
        ref.right = 1.0f;
        ref.bottom = 1.0f;
        ref.valid = true;
        return ref;
    }
    std::uint8_t c = type;
    // Icon numbers count from 1, cells from 0; number 0 becomes -1 and is handled at the column
    // step.
    std::int64_t e = static_cast<std::int64_t>(iconNumber) - 1;
    // Type 200 takes its cell from the type id, already zero-based: id 1005 becomes cell 5 on the
    // sheet of type 102.
    if (type == 200)
    {
        c = typeId < 1000 ? 100 : 102;
        e = typeId < 1000 ? typeId : static_cast<std::int64_t>(typeId) - 1000;
    }
    bool second = false;
    std::int64_t columns = 4;
    if (ItemKindOfType(c) == 30)
    {
        columns = 8;
    }
    else if (SixteenColumnIconSheet(c))
    {
        columns = 16;
    }
    else if (c == 27 || c == 28 || c == 29 || c == 95 || c == 99)
    {
        columns = 8;
        // Types 28 and 29 draw from the sheets of 27; only type 99 is sent to those of 28.
        c = c == 99 ? 28 : c == 95 ? 95 : 27;
        if (e >= 100)
        {
            e -= 100;
            second = true;
        }
    }
    else if (e >= 100)
    {
        e -= 100;
        second = true;
    }
    if (!ItemIconFileName(ref, c, second))
    {
        return ref;
    }
    std::int64_t row = 0;
    if (e >= columns)
    {
        row = e / columns;
        e %= columns;
    }
    // A cell of -1 (icon number 0) lands in the last column of row 0, for example column 3 of 4.
    const std::int64_t column = e < 0 ? columns + e : e;
    const float width = 1.0f / static_cast<float>(columns);
    ref.left = static_cast<float>(column) * width;
    ref.right = ref.left + width;
    ref.top = static_cast<float>(row) / 16.0f;
    ref.bottom = ref.top + 1.0f / 16.0f;
    // This tests the type after the remapping above, so type 200 shows an outlined count for ids
    // below 1000 and none from 1000 on.
    ref.showCount = c == 25 || c == 27 || c == 28 || c == 29 || c == 95 || c == 100 || ItemKindOfType(c) == 30;
    ref.outlineCount = c == 100;
    ref.valid = true;
    return ref;
}

std::uint8_t SocketOverlayIndex(std::uint8_t type, std::uint8_t ownValue, std::uint8_t socketCount,
                                const std::array<std::uint8_t, 6>& socketValues)
{
    const std::uint8_t kind = ItemKindOfType(type);
    if (!((kind >= 1 && kind <= 15) || kind == 17 || kind == 32))
    {
        return 0;
    }
    if (socketCount == 0)
    {
        return ownValue;
    }
    // Empty sockets are skipped. Two different values cancel the overlay, and sockets that are all
    // empty give 0 too, not the item's own value.
    std::uint8_t found = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(socketCount, 6); ++i)
    {
        const std::uint8_t value = socketValues[i];
        if (value == 0)
        {
            continue;
        }
        if (found != 0 && found != value)
        {
            return 0;
        }
        found = value;
    }
    return found;
}

std::u16string LowercaseWide(std::u16string_view text)
{
    return platform::CharLowerBuff(text);
}

} // namespace native
