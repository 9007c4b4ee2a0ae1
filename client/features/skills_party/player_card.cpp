/*
 * Keeps the player card as plain data that free functions change, with the clock, input and world
 * passed in by the caller. A card goes from asked for (subject and text rows set elsewhere), to
 * ready when an answer is taken over, to open at the pointer in that same step. Mouse functions
 * work in card-relative coordinates by subtracting the card's corner, and the grab offset stored
 * on a press is what later drags subtract. Each way of closing ends in the same reset, so a new
 * subject has to be set after it, not before.
 */
#include "client/features/skills_party/player_card.h"

#include "client/features/skills_party/union_window_geometry.h"

#include <algorithm>
#include <cstring>

namespace native
{

InventoryItem PlayerCardItemRecord(const PlayerCardItem& item)
{
    InventoryItem record;
    record.type = item.typeCode;
    record.typeId = item.index;
    record.count = 1;
    record.durability = item.value;
    record.gems = item.options;
    // A text longer than 20 bytes is cut, and a shorter one leaves the remaining bytes as a fresh
    // record has them.
    std::memcpy(record.craftCode.data(), item.text.data(), std::min<std::size_t>(item.text.size(), 20));
    record.occupied = true;
    return record;
}

void ClosePlayerCard(PlayerCard& card)
{
    // The items and the place are left as they were; nothing shows them while the card is closed,
    // and the next answer clears the items before filling them.
    card.dataReady = false;
    card.open = false;
    card.subjectId = 0;
    card.textRows.clear();
    card.pressed = false;
    card.dragging = false;
}

bool StepPlayerCard(PlayerCard& card, std::optional<std::vector<PlayerCardItem>> answer, std::int32_t cursorX,
                    std::int32_t cursorY, const std::optional<std::array<float, 3>>& ownPosition,
                    const std::optional<std::array<float, 3>>& subjectPosition)
{
    if (answer)
    {
        card.items.clear();
        for (const PlayerCardItem& item : *answer)
            if (item.slot <= 16)
                card.items.push_back({item.slot, PlayerCardItemRecord(item)});
        card.dataReady = true;
    }
    // Runs in the same call that took the answer and returns before the distance rule, which is
    // first tested on the next step. An answer for a card already open changes its items without
    // moving it.
    if (card.dataReady && !card.open)
    {
        card.open = true;
        card.x = cursorX - 20;
        card.y = cursorY - 170;
        card.pressed = false;
        card.dragging = false;
        return false;
    }
    const auto cardPosition = [](const std::optional<std::array<float, 3>>& at) -> std::optional<CardPosition>
    {
        if (!at)
            return std::nullopt;
        return CardPosition{(*at)[0], (*at)[1], (*at)[2], 1};
    };
    if ((card.open || !card.textRows.empty()) && card.subjectId != 0 &&
        PositionsApart(cardPosition(ownPosition), cardPosition(subjectPosition)))
    {
        ClosePlayerCard(card);
        return true;
    }
    return false;
}

std::vector<std::u16string> PlayerCardTextRows(const PlayerCardTextFacts& facts)
{
    std::vector<std::u16string> rows;
    if (!facts.name.empty())
        rows.push_back(facts.name);
    if (!facts.guild.empty())
        rows.push_back(u"Guild: " + facts.guild);
    if (facts.modeShown)
        rows.push_back(!facts.ultimate            ? u"Mode: Basic"
                       : facts.ascension.empty() ? u"Mode: Ultimate"
                                                 : u"Mode: Ultimate, " + facts.ascension);
    const auto named = [](const std::u16string& name) { return name.empty() ? std::u16string(u"Default") : name; };
    rows.push_back(u"Title: " + named(facts.title));
    rows.push_back(u"Aura: " + named(facts.aura));
    rows.push_back(u"Skill skin: " + named(facts.skillSkin));
    return rows;
}

bool PressPlayerCard(PlayerCard& card, std::int32_t x, std::int32_t y)
{
    if (!card.open || !CardAreaHit(x - card.x, y - card.y))
        return false;
    card.pressed = CardCloseHit(x - card.x, y - card.y);
    card.dragging = true;
    card.grabX = x - card.x;
    card.grabY = y - card.y;
    return true;
}

bool ReleasePlayerCard(PlayerCard& card, std::int32_t x, std::int32_t y, bool& closed)
{
    closed = false;
    if (!card.open)
        return false;
    // Read before the flags are cleared, since a plain drag that ends off the button still counts
    // as handled.
    const bool handled = card.pressed || card.dragging;
    const bool onButton = card.pressed && CardCloseHit(x - card.x, y - card.y);
    card.pressed = false;
    card.dragging = false;
    if (onButton)
    {
        ClosePlayerCard(card);
        closed = true;
    }
    return handled;
}

void DragPlayerCard(PlayerCard& card, std::int32_t x, std::int32_t y, std::int32_t clientWidth,
                    std::int32_t clientHeight)
{
    if (!card.open || !card.dragging)
        return;
    std::int32_t left = x - card.grabX, top = y - card.grabY;
    if (left + kPlayerCardWidth > clientWidth)
        left = clientWidth - kPlayerCardWidth;
    if (top + kPlayerCardHeight > clientHeight)
        top = clientHeight - kPlayerCardHeight;
    // The lower bound comes last, so it wins in a client area smaller than the card: at width 200
    // the left edge becomes 200 - 256 = -56, then 0. At width 1024 a left edge of 900 becomes 768.
    card.x = std::max(left, 0);
    card.y = std::max(top, 0);
}

bool ClosePlayerCardByKey(PlayerCard& card)
{
    // Tests the answer, not the open flag, so a card that is ready but not yet shown can be closed
    // too.
    if (!card.dataReady)
        return false;
    ClosePlayerCard(card);
    return true;
}

std::int32_t PlayerCardCloseState(const PlayerCard& card, std::int32_t cursorX, std::int32_t cursorY)
{
    // A held button stays pressed even when the cursor has slid off it.
    if (card.pressed)
        return 2;
    return CardCloseHit(cursorX - card.x, cursorY - card.y) ? 1 : 0;
}

const PlayerCardEntry* PlayerCardItemAt(const PlayerCard& card, std::int32_t cursorX, std::int32_t cursorY)
{
    for (const PlayerCardEntry& entry : card.items)
        if (CardSlotHit(entry.slot, cursorX - card.x, cursorY - card.y))
            return &entry;
    return nullptr;
}

} // namespace native
