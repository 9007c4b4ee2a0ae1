#pragma once
// Which icon sheet and which cell of it draw an item, and the overlay a socketed weapon shows.

#include <array>
#include <cstdint>
#include <string>

namespace native
{

struct ItemIconRef
{
    std::u16string primaryFile;
    std::u16string fallbackFile; // tried when the first sheet is not loaded; may be empty
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    bool showCount = false;
    bool outlineCount = false;
    bool valid = false;
};

// The sheets of a kind: "0k.dds" below 10, else "k.dds", and the fallback of a few kinds.
void KindIconFileNames(ItemIconRef& names, std::uint8_t kind);
// Sets the sheet name(s) of a type; false when the type has no icon.
bool ItemIconFileName(ItemIconRef& names, std::uint8_t type, bool secondSheet);
// The sheet and texture rectangle of an item with the given icon number.
ItemIconRef MakeItemIconRef(std::uint8_t type, std::uint32_t typeId, std::uint8_t iconNumber);
// 0 no overlay, 1-8 the overlay drawn over a socketed weapon's or armour's icon.
std::uint8_t SocketOverlayIndex(std::uint8_t type, std::uint8_t ownValue, std::uint8_t socketCount,
                                const std::array<std::uint8_t, 6>& socketValues);
// The key the loaded interface textures are found by.
std::u16string LowercaseWide(std::u16string_view text);

} // namespace native
