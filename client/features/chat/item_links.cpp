/*
 * Converts items to link codes, reads the codes back out of chat text and finds link names again
 * in drawn rows. EncodeItemLink and ReadLinkCode must agree on ten fields separated by dots, of
 * which only the last may be empty. ParseItemLinks changes the text it is given, so
 * SplitLinkSegments has just the bracketed names to go by and compares them with the remembered
 * tokens.
 */
#include "client/features/chat/item_links.h"

#include "client/features/items/item_kinds.h"

#include <algorithm>

namespace native
{
namespace
{

// True for an empty text as well. That lets an empty craft field pass, and it is why
// ReadLinkNumber tests for empty itself.
bool LinkAllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field of 1 to 5 decimal digits whose value is at most the limit.
bool ReadLinkNumber(std::string_view field, std::uint32_t limit, std::uint32_t& value)
{
    // Five digits give at most 99999, so the sum below cannot overflow. Leading zeros are
    // accepted: "00012" reads as 12.
    if (field.empty() || field.size() > 5 || !LinkAllDigits(field))
    {
        return false;
    }
    value = 0;
    for (char c : field)
    {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value <= limit;
}

// The ten fields between the braces, or nothing when the code is not a valid link.
bool ReadLinkCode(std::string_view code, ItemLink& link)
{
    std::vector<std::string_view> fields;
    // A dot at the end still adds one empty field after it, so "3.12.0.0.0.0.0.0.0." counts as ten
    // fields with an empty craft text.
    for (std::size_t start = 0;;)
    {
        const std::size_t dot = code.find('.', start);
        fields.push_back(code.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
        {
            break;
        }
        start = dot + 1;
    }
    if (fields.size() != 10)
    {
        return false;
    }
    std::uint32_t value = 0;
    // Type 0 is refused here although EncodeItemLink would write it, so the code of such an item
    // stays in the text.
    if (!ReadLinkNumber(fields[0], 255, value) || value == 0)
    {
        return false;
    }
    link.type = static_cast<std::uint8_t>(value);
    if (!ReadLinkNumber(fields[1], 255, value))
    {
        return false;
    }
    link.typeId = static_cast<std::uint8_t>(value);
    if (!ReadLinkNumber(fields[2], 65535, value))
    {
        return false;
    }
    link.quality = static_cast<std::uint16_t>(value);
    for (std::size_t i = 0; i < 6; ++i)
    {
        if (!ReadLinkNumber(fields[3 + i], 255, value))
        {
            return false;
        }
        link.gems[i] = static_cast<std::uint8_t>(value);
    }
    // The craft field stays text because 20 digits can exceed a 64-bit number, and its leading
    // zeros are kept.
    if (fields[9].size() > 20 || !LinkAllDigits(fields[9]))
    {
        return false;
    }
    link.craft = std::string(fields[9]);
    return true;
}

} // namespace

ItemLinkItem ItemLinkItemFromData(const ItemLinkData& data)
{
    ItemLinkItem item;
    item.type = data[0];
    item.typeId = data[1];
    item.quality = static_cast<std::uint16_t>(data[4] | data[5] << 8);
    std::copy_n(data.begin() + 6, item.gems.size(), item.gems.begin());
    std::copy_n(data.begin() + 12, item.craft.size(), item.craft.begin());
    return item;
}

ItemLinkData ItemLinkDataOf(const ItemLinkItem& item)
{
    // Starts from zeros because bytes 2, 3 and 32 to 47 have no field in ItemLinkItem. Going from
    // data to item and back therefore clears them.
    ItemLinkData data{};
    data[0] = item.type;
    data[1] = item.typeId;
    data[4] = static_cast<std::uint8_t>(item.quality);
    data[5] = static_cast<std::uint8_t>(item.quality >> 8);
    std::copy(item.gems.begin(), item.gems.end(), data.begin() + 6);
    std::copy(item.craft.begin(), item.craft.end(), data.begin() + 12);
    return data;
}

std::string EncodeItemLink(const ItemLinkItem& item)
{
    std::string code = "{";
    code.append(std::to_string(item.type));
    code.push_back('.');
    code.append(std::to_string(item.typeId));
    code.push_back('.');
    code.append(std::to_string(item.quality));
    for (std::uint8_t gem : item.gems)
    {
        code.push_back('.');
        code.append(std::to_string(gem));
    }
    const std::string_view craft(item.craft.data(),
                                 std::find(item.craft.begin(), item.craft.end(), '\0') - item.craft.begin());
    code.push_back('.');
    // The dot is already written, so leaving out a craft text with other characters still gives
    // ten fields.
    if (LinkAllDigits(craft))
    {
        code.append(craft);
    }
    code.push_back('}');
    return code;
}

std::vector<ItemLink> ParseItemLinks(std::string& text)
{
    std::vector<ItemLink> links;
    for (std::size_t b = text.find("]{"); b != std::string::npos; b = text.find("]{", b + 1))
    {
        const std::size_t open = text.rfind('[', b);
        const std::size_t close = text.find('}', b + 2);
        if (open == std::string::npos || close == std::string::npos)
        {
            continue;
        }
        ItemLink link;
        if (!ReadLinkCode(std::string_view(text).substr(b + 2, close - b - 2), link))
        {
            continue;
        }
        // The name must be copied before the erase. For "[Sword]{3.12.0.0.0.0.0.0.0.}" b is 6 and
        // close is 27, so 21 characters from index 7 go, both braces included, and the search
        // resumes right after the bracket.
        link.displayText = text.substr(open, b + 1 - open);
        links.push_back(std::move(link));
        text.erase(b + 1, close - b);
    }
    return links;
}

std::vector<LinkSegment> SplitLinkSegments(std::u16string_view row, const std::vector<LinkToken>& tokens)
{
    std::vector<LinkSegment> segments;
    std::size_t position = 0;
    auto plainUpTo = [&](std::size_t end)
    {
        if (end > position)
        {
            segments.push_back({std::u16string(row.substr(position, end - position)), 0, false});
        }
    };
    // The end of a link that wrapping cut off the row before.
    const std::size_t firstClose = row.find(u']');
    // A closing bracket with no opening one before it may end a wrapped name. "ord] now" gives the
    // tail "ord]", which matches the longer "[Sword]"; the first token that fits wins.
    if (firstClose != std::u16string_view::npos && row.substr(0, firstClose).find(u'[') == std::u16string_view::npos)
    {
        const std::u16string_view tail = row.substr(0, firstClose + 1);
        for (const LinkToken& token : tokens)
        {
            if (token.text.size() > tail.size() && std::u16string_view(token.text).ends_with(tail))
            {
                segments.push_back({std::u16string(tail), token.value, true});
                position = firstClose + 1;
                break;
            }
        }
    }
    for (std::size_t at = row.find(u'[', position); at != std::u16string_view::npos; at = row.find(u'[', at + 1))
    {
        const std::u16string_view rest = row.substr(at);
        for (const LinkToken& token : tokens)
        {
            // An empty token would match at every bracket without moving forward, and the loop
            // would never end.
            if (token.text.empty())
            {
                continue;
            }
            const bool whole = rest.starts_with(token.text);
            // Only a name that runs into the end of the row counts as partial, as in "buy my [Sw".
            // It uses up the row, hence the early return below.
            const bool partial = !whole && rest.size() < token.text.size() && std::u16string_view(token.text).starts_with(rest);
            if (!whole && !partial)
            {
                continue;
            }
            plainUpTo(at);
            const std::u16string_view linked = whole ? rest.substr(0, token.text.size()) : rest;
            segments.push_back({std::u16string(linked), token.value, true});
            position = at + linked.size();
            if (partial)
            {
                return segments;
            }
            // The loop searches from at + 1, so stepping back one makes it resume exactly at
            // position.
            at = position - 1;
            break;
        }
    }
    plainUpTo(row.size());
    return segments;
}

std::uint32_t ItemLinkColour(std::uint8_t nameColourIndex)
{
    return ItemNameColor(nameColourIndex);
}

} // namespace native
