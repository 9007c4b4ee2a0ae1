#pragma once
// Items put into chat lines. On the wire an item link is the item's name in square brackets
// followed at once by a code in braces with the item's data, '[Name]{1.23.65535.0.0.0.0.0.0.123}'.
// The sender appends the code; the receiving chat cuts the codes out, keeps '[Name]' visible and
// remembers the data; the rows drawn find the remembered names again to colour them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// The fields of the game's item record that a link carries.
struct ItemLinkItem
{
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    std::uint16_t quality = 0;
    std::array<std::uint8_t, 6> gems{};
    std::array<char, 20> craft{}; // NUL-terminated unless all 20 bytes are used
};

struct ItemLink
{
    std::string displayText; // the name with its square brackets
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    std::uint16_t quality = 0;
    std::array<std::uint8_t, 6> gems{};
    std::string craft; // at most 20 decimal digits
};

// What the chat view knows of a remembered link: its name in brackets and its drawing colour.
struct LinkToken
{
    std::u16string text;
    int value = 0;
    bool operator==(const LinkToken&) const = default;
};

struct LinkSegment
{
    std::u16string text;
    int value = 0;
    bool isLink = false;
};

// "{type.typeId.quality.g1.g2.g3.g4.g5.g6.craft}"; the craft text only when it is all digits.
std::string EncodeItemLink(const ItemLinkItem& item);
// Cuts every valid link code out of the text and returns the links in text order; an invalid
// code stays in the text as typed.
std::vector<ItemLink> ParseItemLinks(std::string& text);
// A drawn row cut into plain pieces and link pieces; a link split by wrapping matches at the end
// of one row and at the start of the next.
std::vector<LinkSegment> SplitLinkSegments(std::u16string_view row, const std::vector<LinkToken>& tokens);
// The 48 bytes a link keeps of the game's item record (type, type id, quality at 4, gems at 6,
// craft text at 12) and back.
using ItemLinkData = std::array<std::uint8_t, 48>;
ItemLinkItem ItemLinkItemFromData(const ItemLinkData& data);
ItemLinkData ItemLinkDataOf(const ItemLinkItem& item);
// The colour a link is drawn in: the item name colour of the index.
std::uint32_t ItemLinkColour(std::uint8_t nameColourIndex);

} // namespace native
