/*
 * Turns what a GM typed into values a command can use, and values into request packets. A quoted
 * name is cut out first, with the position where further arguments start, and is then looked up by
 * scanning a table the context points to. The packet builders lay fields out low byte first and
 * hand the packet back unsent. Nothing here keeps state between calls.
 */
#include "client/features/chat/command_helpers.h"

#include "client/foundation/game_text.h"

#include <algorithm>
#include <cstring>

namespace native
{

bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes must be compared first: std::equal with three iterators reads as many bytes from b
    // as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string QuotedArgument(std::string_view text, std::size_t* end)
{
    const std::size_t open = text.find('"');
    if (open == std::string_view::npos)
    {
        if (end != nullptr)
            *end = 0;
        return {};
    }
    std::size_t closedAt = text.size();
    std::string argument;
    for (std::size_t i = open + 1; i < text.size();)
    {
        if (text[i] != '"')
        {
            argument.push_back(text[i++]);
            continue;
        }
        // The end of the text counts as a byte that is not a quote, so a quote that ends the
        // line closes: '/imake "Sword"' names Sword.
        const bool doubled = i + 1 < text.size() && text[i + 1] == '"';
        // A quote closes after any byte but a quote, or after a doubled quote; so a quote right
        // after the opening one does not close.
        const bool afterPair = i >= 2 && text[i - 1] == '"' && text[i - 2] == '"';
        // In "a""" the quotes at 2 and 3 are a pair and add one quote; the one at 4 follows that
        // pair, so it closes and the end is 5. The byte before i always exists, as i starts after
        // the opening quote.
        if (!doubled && (text[i - 1] != '"' || afterPair))
        {
            closedAt = i + 1;
            break;
        }
        argument.push_back('"');
        i += doubled ? 2 : 1;
    }
    if (end != nullptr)
        *end = closedAt;
    return argument;
}

WorldPacket BuildMonsterKillRequest(std::uint32_t monsterId)
{
    WorldPacket packet{0xFA22, {}};
    packet.appendU32(monsterId);
    return packet;
}

WorldPacket BuildGmMapMoveRequest(float x, float z, std::uint16_t map)
{
    WorldPacket packet{0xFA0A, {}};
    // The bit pattern is copied, not the value converted: 1.0f is sent as 0x3F800000, where a cast
    // would give 1.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, 4);
    packet.appendU32(bits);
    std::memcpy(&bits, &z, 4);
    packet.appendU32(bits);
    packet.payload.push_back(static_cast<std::uint8_t>(map));
    packet.payload.push_back(static_cast<std::uint8_t>(map >> 8));
    return packet;
}

GmCommandContext::ItemCode GmCommandContext::findItemCode(std::string_view name) const
{
    if (itemNames != nullptr)
    {
        for (const auto& [code, itemName] : *itemNames)
        {
            if (SameTextIgnoringAsciiCase(itemName, name))
                return {code, true};
        }
    }
    // A miss has code 0, which could also be a key, so callers must test found.
    return {};
}

std::int32_t GmCommandContext::findMonsterIndex(std::string_view name) const
{
    if (name.empty() || monsterNames == nullptr)
        return -1;
    for (std::size_t i = 0; i < monsterNames->size(); ++i)
    {
        if (SameTextIgnoringAsciiCase((*monsterNames)[i], name))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::optional<std::string> GmCommandContext::findNpcName(std::uint8_t type, std::uint16_t id) const
{
    if (npcNames == nullptr)
        return std::nullopt;
    const auto found = npcNames->find(static_cast<std::uint32_t>(type) * 65536u + id);
    return found == npcNames->end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::uint16_t GmCommandContext::findQuestId(std::string_view name) const
{
    if (questNames != nullptr)
    {
        for (const auto& [id, questName] : *questNames)
        {
            if (questName == name)
                return id;
        }
    }
    return 0xFFFF;
}

std::string FormatGmPositionLine(std::string_view prefix, std::string_view label, float x, float y, float z)
{
    // The views need not end in a zero byte, which %s requires, so both are copied into strings
    // first.
    const std::string p(prefix), l(label);
    return FormatText("%s%s : %f %f %f", p.c_str(), l.c_str(), static_cast<double>(x), static_cast<double>(y),
                      static_cast<double>(z));
}

bool EndsWithFinalConsonant(std::string_view text)
{
    if (text.size() < 2 || GameTextCharLength(static_cast<std::uint8_t>(text.front())) < 2)
        return false;
    const std::u16string last = GameTextToWide(text.substr(text.size() - 2));
    // Two single-byte characters at the end convert to two wide ones, and the answer is then no.
    if (last.size() != 1)
        return false;
    // Hangul syllables start at 0xAC00 in runs of 28, the first of each run having no final
    // consonant. U+AC00 gives 0, so false; U+D55C gives 10588 % 28 = 4, so true.
    return (static_cast<std::int32_t>(last[0]) - 0xAC00) % 28 != 0;
}

} // namespace native
