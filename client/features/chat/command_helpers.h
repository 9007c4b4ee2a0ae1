#pragma once
// Helpers the player and GM commands share beyond the word readers of chat_commands.h: the GM
// commands' quoted argument, bounded formatting, a few fixed requests and the name lookups of
// what the GM commands are given. Texts are game text.

#include "client/data/cooked/cooked_messages.h"
#include "client/data/cooked/definition_records.h"
#include "client/features/items/item_tooltip.h" // FormatText: printf-style into at most 1023 bytes
#include "client/net/frames.h"

#include <cstdint>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct GmMonsterRecord;

// ASCII letters compared without their case, every other byte as it is.
bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b);

// What the monster table says of one monster kind.
struct GmMonsterKind
{
    std::uint16_t level = 0;
    std::uint32_t hitPoints = 0;
};

// The text inside the first pair of double quotes, a doubled quote standing for one; end is the
// position after the closing quote (the text's length when none closes, 0 without a quote).
std::string QuotedArgument(std::string_view text, std::size_t* end = nullptr);

// {0xFA22, u32 id}: the server kills that monster.
WorldPacket BuildMonsterKillRequest(std::uint32_t monsterId);
// {0xFA0A, f32 x, f32 z, u16 map}: the GM's move by the map board.
WorldPacket BuildGmMapMoveRequest(float x, float z, std::uint16_t map);

// What a GM command is given besides its typed text. A map or list that is absent makes every
// lookup in it fail.
struct GmCommandContext
{
    std::uint8_t authority = 255;
    std::string ownName;
    const MessageTable* messages = nullptr;
    std::uint16_t worldMap = 0;
    std::string rememberedText; // the character whose chat is watched; empty for none
    const std::map<std::uint16_t, std::string>* itemNames = nullptr;
    const std::vector<std::string>* monsterNames = nullptr;
    const std::vector<GmMonsterKind>* monsterTable = nullptr; // indexed as monsterNames
    const ItemDefinitionMap* itemTable = nullptr;             // the records behind itemNames
    std::uint32_t buildVersion = 0;
    std::optional<std::string> ownNameIfKnown;
    std::function<GmMonsterRecord(std::uint32_t)> nearbyMonster;
    const std::map<std::uint16_t, std::string>* questNames = nullptr;
    const std::map<std::uint32_t, std::string>* npcNames = nullptr;
    std::int32_t unionRole = 0;
    std::optional<std::uint32_t> targetMonsterId;
    std::optional<std::uint16_t> targetMonsterIndex;
    std::function<bool(std::string_view)> endsWithFinalConsonant;
    // Moves a named effect by value along the axis the mode byte names; nothing for an unknown
    // name. Empty in the game: no effect answers to a name there.
    std::function<std::optional<std::array<float, 3>>(std::string_view name, float value, char mode)> effectMover;

    struct ItemCode
    {
        std::uint16_t code = 0;
        bool found = false;
    };
    // The first item key, in key order, whose name equals the text (ASCII case ignored).
    ItemCode findItemCode(std::string_view name) const;
    // The first monster with that name (ASCII case ignored); -1 for none or an empty text.
    std::int32_t findMonsterIndex(std::string_view name) const;
    std::optional<std::string> findNpcName(std::uint8_t type, std::uint16_t id) const;
    // The first quest key, in key order, whose name equals the text byte for byte; 0xFFFF for none.
    std::uint16_t findQuestId(std::string_view name) const;
};

// "<prefix><label> : x y z" with six decimals each, as the GM commands print positions.
std::string FormatGmPositionLine(std::string_view prefix, std::string_view label, float x, float y, float z);

// Whether a text of two or more bytes starting with a double-byte character ends in a Hangul
// syllable with a final consonant (the Korean particle's form depends on it). The lead byte is
// tested in the game code page, in which the text is written.
bool EndsWithFinalConsonant(std::string_view text);

} // namespace native
