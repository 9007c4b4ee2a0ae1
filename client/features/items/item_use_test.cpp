/*
 * Checks the item-use rules, the worn-item checks, the item tooltips and the item information
 * window. The pure functions are called directly with hand-built item records, reply payloads and
 * tick counts. The rest runs an ItemWindows over RecordingItemHost: a test fills the host's world
 * under its mutex, queues server packets there, calls useItem, equipItem or updateItemUse with a
 * chosen tick, and then reads what the host recorded or what waits in outgoingPackets. Time is
 * passed in as a number, so no check waits for a real clock. Item keys are the type in the high
 * byte and the id in the low byte throughout, so 0x1901 is type 25, id 1.
 */
#include "client/features/items/bag_window.h"
#include "client/features/items/character_state_item.h"
#include "client/features/items/item_use.h"
#include "client/net/player_status.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{
namespace
{

// The values a test may want in an item record. Each one defaults to zero, so a designated
// initializer names just the fields that matter to its case and the record keeps zero bytes for
// the others.
struct UseItemSpec
{
    std::uint8_t useKind = 0;
    std::uint8_t group = 0;
    std::uint16_t level = 0;
    std::uint16_t hp = 0;
    std::uint8_t grade = 0;
    std::uint8_t castSeconds = 0;
    std::uint16_t refill = 0;
    std::uint16_t maxDurability = 0;
    std::uint8_t category = 0;
    std::uint8_t subCategory = 0;
};

// Builds a definition whose raw record holds the given values at the offsets the item code reads.
// Tests that need more, such as class flags, a price or a set number, write those bytes into the
// result themselves.
ItemDefinition UseItem(const UseItemSpec& s)
{
    ItemDefinition item;
    item.nameText = "Draught";
    // The record gets its full length before anything is written, because indexing a vector does
    // not grow it. The 134 bytes cover each offset written here and the ones tests set later, up
    // to the effect variant at 121.
    item.rawRecord.assign(134, 0);
    // Writes the low byte first: a refill of 500 is 0x01F4, so byte 122 gets 0xF4 and byte 123
    // gets 0x01.
    const auto u16 = [&](std::size_t at, std::uint16_t v)
    {
        item.rawRecord[at] = static_cast<std::uint8_t>(v);
        item.rawRecord[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    u16(4, s.level);
    item.rawRecord[18] = s.grade;
    u16(40, s.maxDurability);
    u16(50, s.hp);
    item.rawRecord[kItemUseKindOffset] = s.useKind;
    item.rawRecord[kItemCooldownGroupOffset] = s.group;
    item.rawRecord[kItemCastSecondsOffset] = s.castSeconds;
    item.rawRecord[kItemCategoryOffset] = s.category;
    item.rawRecord[kItemSubCategoryOffset] = s.subCategory;
    u16(kItemRefillOffset, s.refill);
    return item;
}

// Lays out the nine payload bytes in the order ParseItemUseReply reads them: the character id in
// four bytes, low byte first, then bag, slot, type, type id and the count left. Bag 0 makes the
// reply a refusal.
WorldPacket ItemUseReplyFrame(std::uint32_t id, std::uint8_t bag, std::uint8_t slot, std::uint8_t type,
                              std::uint8_t typeId, std::uint8_t count)
{
    return {kItemUseOpcode, {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                             static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24), bag, slot,
                             type, typeId, count}};
}

// The player's own character. Replies and state packets with another id stand for other
// characters, so tests pick ids such as 9, 78, 500 or 501 for those.
constexpr std::uint32_t kOwn = 77;

// Each refused case differs from a sendable one in a single condition, so the outcome can be
// pinned on that condition.
TEST(ItemUse, RefusalsComeInTheirOrder)
{
    const ItemDefinition potion = UseItem({.useKind = 0, .group = 11, .level = 10, .hp = 50});
    const ItemDefinition plain = UseItem({.useKind = 2});
    ItemUseState cooling;
    // Group 11 stands at index 10, since groups 1 to 19 are kept at 0 to 18. Any time left there
    // holds back a potion of that group.
    cooling.groupRemaining[10] = 500;
    const AuthoritativeInventory bags;
    struct Case
    {
        const ItemDefinition* item;
        ItemUseState state;
        ItemUseContext context;
        int outcome;
    };
    // The level limit is inclusive on the passing side: the potion asks for level 10, so 20 passes
    // and 9 is refused. A missing definition gives no outcome at all, which is different from a
    // refusal.
    const Case cases[] = {
        {nullptr, {}, {.level = 20}, kItemUseNothing},
        {&potion, {}, {.level = 20}, kItemUseSend},
        {&potion, cooling, {.level = 20}, kItemUseRefused},
        {&potion, {}, {.level = 9}, kItemUseRefused},
        // A potion restores a value, so a running action does not hold it back; a plain item waits.
        {&potion, {}, {.locked = true, .level = 20}, kItemUseSend},
        {&plain, {}, {.locked = true, .level = 20}, kItemUseRefused},
    };
    for (const Case& c : cases)
    {
        const ItemUseDecision decision = ResolveItemUse(c.item, c.state, bags, c.context);
        EXPECT_EQ(decision.outcome, c.outcome);
        // All these refusals look the same to the player: one line, message 227 on channel 31. The
        // size is asserted first because the checks after it index the vector.
        if (decision.outcome == kItemUseRefused)
        {
            ASSERT_EQ(decision.messages.size(), 1u);
            EXPECT_EQ(decision.messages[0].messageId, 227u);
            EXPECT_EQ(decision.messages[0].channel, 31u);
        }
    }
}

TEST(ItemUse, KindsThatOpenWindowsOrCheckTheBags)
{
    // The bags start empty, which the kind 33 check further down depends on; the other kinds here
    // are decided by the context or by the kind alone.
    AuthoritativeInventory bags;
    const ItemDefinition scroll = UseItem({.useKind = 35});
    EXPECT_EQ(ResolveItemUse(&scroll, {}, bags, {.npcBusy = true}).messages.at(0).messageId, 806u);
    EXPECT_EQ(ResolveItemUse(&scroll, {}, bags, {}).outcome, kItemUseSend);
    // With the cue at 1 the scroll opens the message window instead of sending a request, but not
    // on each map: map 5 opens it, map 150 refuses with 227. Without the cue, as in the line
    // above, the same scroll goes to the server.
    EXPECT_EQ(ResolveItemUse(&scroll, {}, bags, {.windowCue = 1, .mapId = 5}).outcome, kItemUseNpcMessageWindow);
    EXPECT_EQ(ResolveItemUse(&scroll, {}, bags, {.windowCue = 1, .mapId = 150}).messages.at(0).messageId, 227u);
    const ItemDefinition synthesis = UseItem({.useKind = 99});
    const ItemDefinition dye = UseItem({.useKind = 110});
    EXPECT_EQ(ResolveItemUse(&synthesis, {}, bags, {}).outcome, kItemUseSynthesisWindow);
    EXPECT_EQ(ResolveItemUse(&dye, {}, bags, {}).outcome, kItemUseDyeWindow);
    const ItemDefinition arena = UseItem({.useKind = 100});
    // The map number alone decides these two: specialMap is false in both, yet map 3 refuses and
    // map 25 sends.
    EXPECT_EQ(ResolveItemUse(&arena, {}, bags, {.mapId = 3}).outcome, kItemUseRefused);
    EXPECT_EQ(ResolveItemUse(&arena, {}, bags, {.mapId = 25}).outcome, kItemUseSend);
    // Kind 33 waits for bags 3 to 5 to be empty.
    const ItemDefinition bagReset = UseItem({.useKind = 33});
    EXPECT_EQ(ResolveItemUse(&bagReset, {}, bags, {}).outcome, kItemUseSend);
    // One occupied cell in bag 4 is enough to stop the use that went through with empty bags just
    // before.
    bags.at(4, 7).occupied = true;
    bags.at(4, 7).type = 25;
    EXPECT_EQ(ResolveItemUse(&bagReset, {}, bags, {}).messages.at(0).messageId, 5171u);
    // The marked category shows message 488 in place of 227 when the server refuses.
    const ItemDefinition marked = UseItem({.category = 100, .subCategory = 178});
    // The decision only raises the flag. The caller keeps it until the answer comes and hands it
    // to ApplyItemUseReply as lastUseMarked, which then picks the refusal line.
    EXPECT_TRUE(ResolveItemUse(&marked, {}, bags, {}).marked);
}

TEST(ItemUse, PartySummonNamesTheMembersThatDoNotFit)
{
    const ItemDefinition summon = UseItem({.useKind = 31});
    // The player's own entry is in the list on purpose. At level 25 on map 30 it would fit, as the
    // entry added later does, so a refusal here shows that the own id is passed over.
    ItemUseContext context{.mapId = 30, .ownId = kOwn, .inParty = true};
    context.members = {{1, "Low", 19, 30}, {2, "High", 31, 30}, {kOwn, "Me", 25, 30}};
    ItemUseDecision decision = ResolveItemUse(&summon, {}, {}, context);
    EXPECT_EQ(decision.outcome, kItemUseRefused);
    // Levels 19 and 31 both fall outside what map 30 takes, and each of the two members gets a
    // line. The order follows the member list, so Low comes first.
    ASSERT_EQ(decision.messages.size(), 2u);
    EXPECT_EQ(decision.messages[0].name, "Low");
    EXPECT_EQ(decision.messages[1].messageId, 805u);
    context.members.push_back({3, "Fits", 25, 30});
    decision = ResolveItemUse(&summon, {}, {}, context);
    EXPECT_EQ(decision.outcome, kItemUseSend);
    ASSERT_EQ(decision.messages.size(), 3u);
    EXPECT_EQ(decision.messages.back().messageId, 804u);
    // A default context is not in a party, so there is nobody to call and the use is refused.
    EXPECT_EQ(ResolveItemUse(&summon, {}, {}, {}).outcome, kItemUseRefused);
}

TEST(ItemUse, AnAcceptedReplyCountsAndCoolsTheGroupUntilTwoSecondsPass)
{
    // The key must match what the reply carries: type 25 is 0x19 and id 1 gives 0x1901. With an hp
    // value of 50 the item counts as a potion, and group 11 gives it the cooldown checked below.
    ItemDefinitionMap definitions{{0x1901, UseItem({.useKind = 0, .group = 11, .hp = 50})}};
    AuthoritativeInventory bags;
    bags.initialized = true;
    bags.at(1, 0) = {};
    bags.at(1, 0).type = 25;
    bags.at(1, 0).typeId = 1;
    bags.at(1, 0).count = 5;
    bags.at(1, 0).occupied = true;
    ItemUseState state;
    bool marked = false;
    const std::uint32_t start = 0xFFFFFF00u; // the tick count wraps during the cooldown
    // The reply carries the count that is left, not the number used, so the cell goes from 5 to 4
    // because the reply says 4.
    ItemUseResult result = ApplyItemUseReply(bags, state, marked, ParseItemUseReply(ItemUseReplyFrame(kOwn, 1, 0, 25, 1, 4)),
                                             kOwn, false, definitions, start);
    EXPECT_TRUE(result.own);
    EXPECT_FALSE(result.refusalSound);
    EXPECT_EQ(bags.at(1, 0).count, 4);
    // Bit 16 is set on top of type and id, 0x10000 | 0x1901. It tells the caller that the messages
    // need the item's name filled in.
    EXPECT_EQ(result.itemCode, 0x11901u);
    ASSERT_EQ(result.messages.size(), 1u);
    // In field order: message 100 on channel 19, value 50 from the record, stat index 0 for the
    // stat's name, the item's name wanted, and no character name.
    EXPECT_EQ(result.messages[0], (ItemUseMessage{100, 19, 50u, std::uint8_t{0}, true, {}}));
    // Bag 1, slot 0 is cell 1 x 24 + 0 = 24. The whole cooldown shows as soon as the reply is
    // applied, before any tick has run.
    EXPECT_EQ(BuildItemCooldownView(bags, state, definitions)[24], (ItemCooldownCell{2000, 2000}));

    const ItemDefinition& potion = definitions.at(0x1901);
    // The tick count has passed zero here: 0xFFFFFF00 + 1999 wraps to 1743. The unsigned
    // difference to the start is still 1999, so 1 ms of the 2000 is left and the potion is still
    // refused.
    TickItemCooldowns(state, start + 1999);
    EXPECT_EQ(ResolveItemUse(&potion, state, bags, {}).outcome, kItemUseRefused);
    EXPECT_EQ(BuildItemCooldownView(bags, state, definitions)[24].remaining, 1u);
    // The cooldown is over at exactly 2000 ms, not one tick later. The cell then reads zero for
    // the total as well as for the time left, so nothing is drawn over the item.
    TickItemCooldowns(state, start + 2000);
    EXPECT_EQ(ResolveItemUse(&potion, state, bags, {}).outcome, kItemUseSend);
    EXPECT_EQ(BuildItemCooldownView(bags, state, definitions)[24], ItemCooldownCell{});

    // Count 0 empties the cell.
    ApplyItemUseReply(bags, state, marked, ParseItemUseReply(ItemUseReplyFrame(kOwn, 1, 0, 25, 1, 0)), kOwn, false,
                      definitions, start);
    EXPECT_FALSE(bags.at(1, 0).occupied);
}

TEST(ItemUse, RefusedAndForeignRepliesLeaveTheBags)
{
    // The group and the hp value are there so that a reply applied by mistake would show up, as a
    // running cooldown or as a chat line.
    ItemDefinitionMap definitions{{0x1901, UseItem({.group = 11, .hp = 50})}};
    AuthoritativeInventory bags;
    bags.at(1, 0).occupied = true;
    bags.at(1, 0).count = 5;
    ItemUseState state;
    for (const bool markedUse : {false, true})
    {
        // The flag is passed by reference and cleared by the call, so each round works on its own
        // copy of the loop value.
        bool marked = markedUse;
        // Bag 0 in the reply is the refusal. It plays the refusal sound and gives one line, 488 if
        // the use was marked and 227 if it was not. The count of 3 it carries is not used.
        const ItemUseResult refused = ApplyItemUseReply(
            bags, state, marked, ParseItemUseReply(ItemUseReplyFrame(kOwn, 0, 0, 25, 1, 3)), kOwn, false, definitions, 10);
        EXPECT_FALSE(marked);
        EXPECT_TRUE(refused.refusalSound);
        ASSERT_EQ(refused.messages.size(), 1u);
        EXPECT_EQ(refused.messages[0].messageId, markedUse ? 488u : 227u);
        EXPECT_EQ(refused.messages[0].channel, 31u);
    }
    bool marked = true;
    // A reply for character 9 names an existing cell and a count of 1, yet the cell keeps 5, no
    // group starts to cool and no line appears. The mark is cleared all the same.
    const ItemUseResult foreign = ApplyItemUseReply(
        bags, state, marked, ParseItemUseReply(ItemUseReplyFrame(9, 1, 0, 25, 1, 1)), kOwn, false, definitions, 10);
    EXPECT_FALSE(foreign.own);
    EXPECT_TRUE(foreign.messages.empty());
    EXPECT_FALSE(marked);
    EXPECT_EQ(bags.at(1, 0).count, 5);
    EXPECT_EQ(state.groupRemaining[10], 0u);
    // A cut reply reads as zeros: no character, nothing changes.
    EXPECT_EQ(ParseItemUseReply({kItemUseOpcode, {1, 2}}).characterId, 0x0201u);
    // The bytes that did arrive still count: 1 and 2 read as the low half of the id, 0x0201. The
    // fields beyond the end of the payload, such as the bag, are zero.
    EXPECT_EQ(ParseItemUseReply({kItemUseOpcode, {1, 2}}).bag, 0u);
}

TEST(ItemUse, RefillStopsAtTheWeaponsMaximumWithItsStones)
{
    // Three records take part: the refill of 500 (type 25, id 2), the weapon with a maximum of
    // 1000 (type 1, id 1) and a stone that carries 100 (type 30, id 3).
    ItemDefinitionMap definitions{{0x1902, UseItem({.useKind = 25, .refill = 500})},
                                  {0x0101, UseItem({.maxDurability = 1000})},
                                  {0x1E03, UseItem({.maxDurability = 100})}};
    AuthoritativeInventory bags;
    // The weapon is the one in group 0, slot 5. The reply does not name it; it names the cell of
    // the refill item. The reference points into the bags, so the checks below see what the reply
    // changed.
    InventoryItem& weapon = bags.at(0, 5);
    weapon.occupied = true;
    weapon.type = 1;
    weapon.typeId = 1;
    weapon.durability = 900;
    // A gem entry holds the stone's id, so 3 leads to the record 0x1E03. That stone raises the
    // weapon's maximum from 1000 to 1100, and the zero entries add nothing.
    weapon.gems = {3, 0, 0, 0, 0, 0};
    ItemUseState state;
    bool marked = false;
    // 900 + 500 would be 1400, so the refill stops at 1100, the maximum with the stone.
    ApplyItemUseReply(bags, state, marked, {kOwn, 1, 2, 25, 2, 1}, kOwn, false, definitions, 0);
    EXPECT_EQ(weapon.durability, 1100);
    weapon.durability = 100;
    // Starting from 100 there is room for all of it: 100 + 500 = 600. The stone lifts the limit
    // but does not add to the refill itself.
    ApplyItemUseReply(bags, state, marked, {kOwn, 1, 2, 25, 2, 1}, kOwn, false, definitions, 0);
    EXPECT_EQ(weapon.durability, 600);
}

TEST(ItemUse, CastRunsDownAndEndsOnce)
{
    ItemUseState state;
    // The cast starts at tick 100 with 3000 ms to run, so it is due at 3100. At 2000, 1900 ms have
    // passed and 1100 are left.
    state.castActive = true;
    state.castRemaining = 3000;
    state.castStamp = 100;
    EXPECT_FALSE(TickItemCast(state, 2000));
    EXPECT_EQ(state.castRemaining, 1100u);
    // True is returned for the tick that ends the cast and for no later one, because castActive is
    // cleared with it. A caller can therefore act on the end without remembering that it did.
    EXPECT_TRUE(TickItemCast(state, 3100));
    EXPECT_FALSE(state.castActive);
    EXPECT_FALSE(TickItemCast(state, 4000));
}

TEST(CharacterStateItem, ChecksAndCastLengths)
{
    // The length comes from the record's cast seconds when they are set, and otherwise from the
    // grade: grade 2 takes 5000 ms, grade 3 takes 3000. Seven cast seconds give 7000 even at grade
    // 3, and a missing definition gives 5000.
    const ItemDefinition lowGrade = UseItem({.grade = 2});
    const ItemDefinition highGrade = UseItem({.grade = 3});
    const ItemDefinition timed = UseItem({.grade = 3, .castSeconds = 7});
    EXPECT_EQ(CastDuration(nullptr), 5000u);
    EXPECT_EQ(CastDuration(&lowGrade), 5000u);
    EXPECT_EQ(CastDuration(&highGrade), 3000u);
    EXPECT_EQ(CastDuration(&timed), 7000u);
    ItemUseState cooling;
    // Any time left on the state cooldown counts, however short; it is kept apart from the
    // nineteen cooldown groups.
    cooling.stateRemaining = 10;
    struct Case
    {
        // The flags in the cases below follow this order: special, changed, locked, fromBag. The
        // expected check lists allowed, refused, message id and cast length.
        const ItemDefinition* item;
        ItemUseState state;
        bool special, changed, locked, fromBag;
        CharacterStateCheck expected;
    };
    // The second and third rows differ in the changed flag alone: a running cooldown refuses the
    // item with 442 until the state is changed, and then the same item is allowed. A missing
    // definition is neither allowed nor refused. In the last row the item is not used from a bag,
    // so its 7 cast seconds are passed over and the cast takes 3000.
    const Case cases[] = {
        {&timed, {}, true, false, false, true, {false, true, 441, 0}},
        {&timed, cooling, false, false, false, true, {false, true, 442, 0}},
        {&timed, cooling, false, true, false, true, {true, false, 0, 7000}},
        {nullptr, {}, false, false, false, true, {false, false, 0, 0}},
        {&timed, {}, false, false, true, true, {false, true, 227, 0}},
        {&timed, {}, false, false, false, false, {true, false, 0, 3000}},
    };
    for (const Case& c : cases)
    {
        const CharacterStateCheck check = CheckCharacterStateItemUse(c.item, c.state, c.special, c.changed, c.locked, c.fromBag);
        EXPECT_EQ(check.allowed, c.expected.allowed);
        EXPECT_EQ(check.refused, c.expected.refused);
        EXPECT_EQ(check.messageId, c.expected.messageId);
        EXPECT_EQ(check.castMs, c.expected.castMs);
    }
}

TEST(CharacterStateItem, SavedPlacesByRecordAndByList)
{
    SavedPlaces places{};
    // Builds one saved-place record of 16 bytes: result, slot, map with the low byte first, then
    // the position values.
    const auto record = [](std::uint8_t result, std::uint8_t slot, std::uint16_t map)
    {
        std::vector<std::uint8_t> p{result, slot, static_cast<std::uint8_t>(map), static_cast<std::uint8_t>(map >> 8)};
        p.resize(16, 0);
        p[4] = 9; // the first position value
        return WorldPacket{0x0220, p};
    };
    // None of these may be stored: slots 0 and 5 lie outside the four places, and results 1 and 2
    // are not the 0 of the record that is stored below.
    for (const WorldPacket& ignored : {record(0, 0, 3), record(0, 5, 3), record(1, 2, 3), record(2, 2, 3)})
        StoreSavedPlace(places, ReadSavedPlace(ignored));
    EXPECT_EQ(places, SavedPlaces{});
    StoreSavedPlace(places, ReadSavedPlace(record(0, 3, 700)));
    // Slots are counted from 1, so slot 3 goes to index 2. Map 700 is 0x02BC and needs both of its
    // bytes.
    EXPECT_EQ(places[2], (SavedPlace{3, 700, {9, 0, 0}}));

    // Two entries replace all four places; a count beyond the payload reads no more.
    std::vector<std::uint8_t> list{5};
    // An entry takes 15 bytes: the slot, the map in two and three positions in four each. The
    // leading count says 5 while two entries follow, so the reader has to stop at the end of the
    // payload.
    for (const std::uint8_t slot : {1, 4})
    {
        const std::vector<std::uint8_t> entry{slot, 12, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
        list.insert(list.end(), entry.begin(), entry.end());
    }
    StoreSavedPlaces(places, ReadSavedPlaces({0x0225, list}));
    EXPECT_EQ(places[0], (SavedPlace{1, 12, {1, 2, 3}}));
    // Places the list does not name are cleared. Index 2 still held map 700 from the single record
    // above and must be empty now.
    EXPECT_EQ(places[1], SavedPlace{});
    EXPECT_EQ(places[2], SavedPlace{});
    EXPECT_EQ(places[3].slot, 4);
    // The destination is the fifth byte, after the four of the character id. A payload cut to one
    // byte still gives the id 7 from what is there.
    EXPECT_EQ(ReadCastEnd({0x0222, {7, 0, 0, 0, 254}}).destination, 254);
    EXPECT_EQ(ReadCastEnd({0x0222, {7}}).characterId, 7u);
}

// Stands in for the application behind ItemWindows. It owns the world and the item definitions,
// answers the questions the windows ask from plain fields a test can set, and records each chat
// line, sound and opened window for the test to read.
class RecordingItemHost final : public ItemWindowHost
{
  public:
    // The character starts at level 1, which is why the level 30 helm added here (type 16, id 1)
    // is refused in the equip tests. The inventory is marked initialized and known from the start.
    RecordingItemHost()
    {
        PlayerStatus status;
        status.characterId = kOwn;
        status.level = 1;
        AuthoritativeInventory inventory;
        inventory.initialized = inventory.known = true;
        world_ = MakeWorldState(kOwn, status, inventory);
        ItemDefinition helm = UseItem({.level = 30});
        helm.nameText = "Iron Helm";
        items_[0x1001] = helm;
    }
    WorldState* world() override { return world_.get(); }
    // Hands out the live map, so a definition added after the ItemWindows was built can still be
    // found through it.
    const ItemDefinitionMap* itemDefinitions() override { return &items_; }
    // An empty table is reported as no table, so tests that add no set run as if no set data had
    // been loaded.
    const SetItemTable* setItems() override { return sets.empty() ? nullptr : &sets; }
    // Empty for each number, so the texts the tooltip tests look for hold no wording from the
    // message table.
    std::string messageText(std::uint32_t) override { return {}; }
    // One unit of width for each byte of text, which makes line breaks depend on the text length
    // and not on a font.
    std::int32_t textWidth(const std::string& text) override { return static_cast<std::int32_t>(text.size()); }
    void chatMessage(int channel, std::uint32_t number) override { lines.push_back({channel, number, {}}); }
    void chatText(int, const std::string&) override {}
    void chatSubstituted(int channel, std::uint32_t number,
                         const std::vector<std::pair<std::string, std::string>>& substitutions) override
    {
        // Keeps the text of the first substitution and drops the others. A line without
        // substitutions is recorded like a plain one, with an empty name.
        lines.push_back({channel, number, substitutions.empty() ? std::string() : substitutions[0].second});
    }
    void uiSound(std::int32_t slot) override { sounds.push_back(slot); }
    std::pair<std::uint8_t, std::uint8_t> characterRaceAndSex() override { return {0, 0}; }
    bool leftControlHeld() override { return false; }
    void openNpcMessageWindow() override { ++messageWindows; }
    void openSynthesisWindow(InventoryAddress address) override { synthesisWindows.push_back(address); }
    bool characterActionHeld() override { return actionHeld; }
    bool mapHasOwnImageSize() override { return ownImageSize; }
    // Replaces a definition that already has this key, so a test can also override the helm from
    // the constructor.
    void addItem(std::uint16_t key, const ItemDefinition& definition) { items_[key] = definition; }

    struct Line
    {
        int channel;
        std::uint32_t number;
        std::string item;
        bool operator==(const Line&) const = default;
    };
    // Lines and sounds pile up over a host's whole life. A test with several cases takes a new
    // host for each or clears the lines in between.
    std::vector<Line> lines;
    std::vector<std::int32_t> sounds;
    SetItemTable sets;
    int messageWindows = 0;
    std::vector<InventoryAddress> synthesisWindows;
    // What the windows are told about a running action and about the map's board picture; both are
    // off until a test sets them.
    bool actionHeld = false;
    bool ownImageSize = false;

  private:
    std::shared_ptr<WorldState> world_;
    ItemDefinitionMap items_;
};

// A helmet above the character's level: the level line with the refusal sound, then its name.
TEST(EquipSwap, ALevelRefusalNamesTheItemAfterItsReason)
{
    RecordingItemHost host;
    ItemWindows items(host);
    {
        // The block gives the world mutex back before equipItem runs, so the window code is free
        // to take it.
        std::lock_guard lock(host.world()->mutex);
        InventoryItem& helm = host.world()->inventory.at(1, 0);
        helm.occupied = true;
        helm.type = 16;
        helm.typeId = 1;
        helm.count = 1;
    }
    items.equipItem(MakeInventoryAddress(1, 0), std::nullopt);
    // The order matters to the reader of the chat: the reason, 311, comes first and the item it is
    // about, 229 with the name, follows. The item asks for level 30 and the character has 1.
    EXPECT_EQ(host.lines, (std::vector<RecordingItemHost::Line>{{31, 311, {}}, {31, 229, "Iron Helm"}}));
    // The sound plays once for the whole refusal, not once for each line.
    EXPECT_EQ(host.sounds, std::vector<std::int32_t>{6});
    std::lock_guard lock(host.world()->mutex);
    EXPECT_TRUE(host.world()->outgoingPackets.empty());
}

// An item of a higher mode is worn once the character's own mode reaches it.
TEST(EquipSwap, TheCharactersModeDecidesItemsOfAHigherMode)
{
    // The same robe and the same character in both rounds; the mode byte is the only difference,
    // so it alone turns the refusal into a request.
    for (const std::uint8_t mode : {0, 1})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        RecordingItemHost host;
        ItemDefinition robe = UseItem({.level = 1});
        robe.nameText = "Mode Robe";
        // Bytes 7 to 12 are the class flags. The end of the range, 13, is not written by the fill;
        // it is the minimum mode, set on its own next.
        std::fill(robe.rawRecord.begin() + 7, robe.rawRecord.begin() + 13, std::uint8_t{1}); // every class
        robe.rawRecord[13] = 1; // its minimum mode
        host.addItem(0x1003, robe);
        ItemWindows items(host);
        {
            std::lock_guard lock(host.world()->mutex);
            // The mode is read from the identity field of the own status.
            host.world()->ownStatus.identity = mode;
            InventoryItem& item = host.world()->inventory.at(1, 0);
            item.occupied = true;
            item.type = 16;
            item.typeId = 3;
            item.count = 1;
        }
        items.equipItem(MakeInventoryAddress(1, 0), std::nullopt);
        const std::vector<RecordingItemHost::Line> refused{{31, 247, {}}, {31, 229, "Mode Robe"}};
        EXPECT_EQ(host.lines, mode == 0 ? refused : std::vector<RecordingItemHost::Line>{});
        std::lock_guard lock(host.world()->mutex);
        // Mode 0 is below the robe's 1 and nothing is sent; mode 1 meets it and one request goes
        // out.
        EXPECT_EQ(host.world()->outgoingPackets.size(), mode == 0 ? 0u : 1u);
    }
}

// The tooltip judges an item by the same character as the use checks: the mode byte, the
// status's per-step weapon values, and a game master's item-number switch.
TEST(ItemTooltipFacts, TheTooltipReadsTheCharactersModeItsWeaponValuesAndTheNumberSwitch)
{
    RecordingItemHost host;
    ItemDefinition robe = UseItem({.level = 1});
    std::fill(robe.rawRecord.begin() + 7, robe.rawRecord.begin() + 13, std::uint8_t{1}); // every class
    robe.rawRecord[13] = 1;                                                              // its minimum mode
    // Both prices fit in one byte, so the bytes above them can stay zero.
    robe.rawRecord[70] = 200;                                                            // its price
    robe.rawRecord[74] = 250; // and its price from afar
    host.addItem(0x1003, robe);
    ItemDefinition sword = UseItem({.level = 10});
    std::fill(sword.rawRecord.begin() + 7, sword.rawRecord.begin() + 13, std::uint8_t{1});
    sword.rawRecord[42] = 100; // its attack
    host.addItem(0x2D01, sword);
    // Writes the world's inventory without locking, so the caller has to hold the world mutex. An
    // empty craft code leaves the item's code as it is; a longer one is copied from the first
    // character on.
    const auto place =
        [&](std::uint8_t slot, std::uint8_t type, std::uint8_t id, const std::string& craftCode)
    {
        InventoryItem& item = host.world()->inventory.at(1, slot);
        item.occupied = true;
        item.type = type;
        item.typeId = id;
        item.count = 1;
        std::copy(craftCode.begin(), craftCode.end(), item.craftCode.begin());
    };
    {
        std::lock_guard lock(host.world()->mutex);
        host.world()->inventory.initialized = host.world()->inventory.known = true;
        // Level 20 covers both items, so the mode is the one thing left that can mark the robe as
        // refused.
        host.world()->ownStatus.level = 20;
        place(0, 16, 3, "");
        place(1, 45, 1, "00000000000000000005"); // enhanced to step 5
    }
    ItemWindows items(host);
    // Asks for a new tooltip at each call, so a change made to the world or to a switch shows in
    // the next check. Only the text runs are kept, each with its parameter.
    const auto texts = [&](std::uint8_t slot)
    {
        std::vector<std::pair<std::string, std::int32_t>> out;
        for (const TooltipElement& e :
             items.quickSlotTooltip(MakeInventoryAddress(1, slot), 500, 300).item.elements)
            if (e.kind == static_cast<std::int32_t>(TooltipElementKind::TextRun))
                out.emplace_back(e.text, e.textParameter);
        return out;
    };
    // A text run with the parameter -1 marks a requirement the character does not meet. One such
    // run is enough.
    const auto refused = [&]
    {
        const auto lines = texts(0);
        return std::any_of(lines.begin(), lines.end(), [](const auto& line) { return line.second == -1; });
    };
    const auto shows = [&](std::uint8_t slot, const std::string& text)
    {
        const auto lines = texts(slot);
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.first == text; });
    };

    EXPECT_TRUE(refused()); // mode 0 below the robe's mode 1
    // Without the value table step 5 adds only trunc(30 x 0.05); with 20 for step 5 it adds
    // trunc((5000 + 1500) x 20 x 0.0001 + 1.5) = 14.
    EXPECT_TRUE(shows(1, " 101 - 101"));
    EXPECT_FALSE(shows(0, "Category: 16, Number: 3"));
    {
        std::lock_guard lock(host.world()->mutex);
        // The mode now reaches the robe's minimum, and the value for step 5 goes in at index 5 of
        // the table together with the flag that the table is present.
        host.world()->ownStatus.identity = 1;
        host.world()->ownStatus.valueTable[5] = 20;
        host.world()->ownStatus.valueTablePresent = true;
    }
    EXPECT_FALSE(refused());
    // The sum in full: 6500 x 20 x 0.0001 is 13, plus 1.5 is 14.5, cut to 14. Added to the
    // record's attack of 100 it gives 114, where it was 101 without the table.
    EXPECT_TRUE(shows(1, " 114 - 114"));
    items.setItemNumberView(false, true); // the switch alone shows nothing
    EXPECT_FALSE(shows(0, "Category: 16, Number: 3"));
    // The second argument was already true in the call before, so it is the first one that brings
    // the line out here.
    items.setItemNumberView(true, true);
    EXPECT_TRUE(shows(0, "Category: 16, Number: 3"));
    // An item service used from afar prices the item at its remote price.
    EXPECT_TRUE(shows(0, " : 200"));
    items.setRemoteServicePrices(true);
    EXPECT_TRUE(shows(0, " : 250"));
    // The remote price takes the place of the normal one; the two are not shown together.
    EXPECT_FALSE(shows(0, " : 200"));
}

// A set item's panel counts the pieces the character wears and names them in the set's blue.
TEST(ItemTooltipFacts, TheSetPanelCountsThePiecesWorn)
{
    RecordingItemHost host;
    ItemDefinition helm = UseItem({.level = 1});
    helm.nameText = "Iron Helm";
    // The set number in byte 80 ties an item to the set with the same setId below.
    helm.rawRecord[80] = 7; // set 7
    host.addItem(0x1001, helm);
    // Copied after the set number was written, so the boots belong to set 7 too.
    ItemDefinition boots = helm;
    boots.nameText = "Iron Boots";
    host.addItem(0x1501, boots);
    SetItem set;
    set.setId = 7;
    set.name = "Iron Set";
    // A member is named by type and id, so {16, 1} is the helm 0x1001 and {21, 1} the boots
    // 0x1501.
    set.members[0] = {16, 1};
    set.members[1] = {21, 1};
    host.sets.push_back(set);
    // Takes the world mutex itself, so it must not be called with the mutex already held.
    const auto put = [&](std::uint8_t group, std::uint8_t slot, std::uint8_t type)
    {
        std::lock_guard lock(host.world()->mutex);
        InventoryItem& item = host.world()->inventory.at(group, slot);
        item.occupied = true;
        item.type = type;
        item.typeId = 1;
        item.count = 1;
    };
    put(1, 0, 21); // the boots in the bag
    put(0, 0, 16); // the helm worn
    ItemWindows items(host);
    std::vector<std::pair<std::string, std::uint32_t>> texts;
    for (const TooltipElement& e : items.quickSlotTooltip(MakeInventoryAddress(1, 0), 500, 300).item.elements)
        if (e.kind == static_cast<std::int32_t>(TooltipElementKind::TextRun))
            texts.emplace_back(e.text, e.colour);
    // Gives the colour of the first run with exactly this text, or nothing if the text is not
    // shown. A missing line therefore fails the comparisons below instead of passing with some
    // default colour.
    const auto colourOf = [&](const std::string& text) -> std::optional<std::uint32_t>
    {
        for (const auto& [shown, colour] : texts)
            if (shown == text)
                return colour;
        return std::nullopt;
    };
    // The tooltip is that of the boots, but they lie in the bag and do not count. Only the worn
    // helm does, which makes 1 of 2.
    EXPECT_TRUE(colourOf("Iron Set (1 / 2)"));
    // A worn piece is listed in blue and a piece that is not worn in grey, so the list also tells
    // the player what is still to be put on.
    EXPECT_EQ(colourOf("- Iron Helm"), 0xFF6699FFu);
    EXPECT_EQ(colourOf("- Iron Boots"), 0xFF646464u);
}

// An equipped item dropped on a bag cell: the item it would put on is checked first; only an
// allowed swap reaches the server, and a refusal says why in the chat.
TEST(EquipSwap, AnEquippedItemDroppedOnABagCellIsCheckedBeforeItMoves)
{
    struct Cell
    {
        std::uint8_t group, slot, type, typeId;
    };
    // One drop of a worn item on bag cell 1/3: what lies there, whether a shield is worn, the
    // lines expected in the chat and whether the swap goes out.
    struct Case
    {
        const char* name;
        Cell source;
        std::optional<Cell> target; // the bag cell's item; none for an empty cell
        std::optional<std::uint8_t> shield;
        std::vector<RecordingItemHost::Line> lines;
        bool moved;
    };
    // The slots are asked for by item type, so the cases follow the slot table and do not repeat
    // its numbers.
    const std::uint8_t helmSlot = EquipSlotOfItemType(16);
    const std::uint8_t weaponSlot = EquipSlotOfItemType(46);
    // Only types 16/1 and 16/2 have definitions; the weapon, shield and slot 17 cases are decided
    // by type and slot. The level refusal uses 16/1, the level 30 helm of the host. Two cases are
    // refused without a line: an item for another slot, and a type that does not belong in slot
    // 17. Types 151 and 152 may change places there.
    const std::vector<Case> cases = {
        {"empty cell", {0, helmSlot, 16, 2}, std::nullopt, std::nullopt, {}, true},
        {"same slot, allowed", {0, helmSlot, 16, 2}, Cell{1, 3, 16, 2}, std::nullopt, {}, true},
        {"same slot, level refusal",
         {0, helmSlot, 16, 2},
         Cell{1, 3, 16, 1},
         std::nullopt,
         {{31, 311, {}}, {31, 229, "Iron Helm"}},
         false},
        {"another slot's item", {0, helmSlot, 16, 2}, Cell{1, 3, 25, 1}, std::nullopt, {}, false},
        {"two-handed beside a shield",
         {0, weaponSlot, 46, 2},
         Cell{1, 3, 46, 2},
         std::uint8_t{69},
         {{31, 228, {}}},
         false},
        {"slot 17 onto another type", {0, 17, 151, 2}, Cell{1, 3, 16, 2}, std::nullopt, {}, false},
        {"slot 17 onto its own types", {0, 17, 151, 2}, Cell{1, 3, 152, 2}, std::nullopt, {}, true},
        {"slot 17 onto an empty cell", {0, 17, 151, 2}, std::nullopt, std::nullopt, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new host for each case, so the lines and the outgoing packets belong to this case
        // alone.
        RecordingItemHost host;
        ItemDefinition helm = UseItem({.level = 1});
        std::fill(helm.rawRecord.begin() + 7, helm.rawRecord.begin() + 13, std::uint8_t{1}); // every class
        host.addItem(0x1002, helm);
        ItemWindows items(host);
        // The same cell that the target items in the cases are put in. With no target it stays
        // empty, and the drop just takes the worn item off.
        std::uint8_t targetGroup = 1, targetSlot = 3;
        {
            std::lock_guard lock(host.world()->mutex);
            const auto put = [&](const Cell& cell)
            {
                InventoryItem& item = host.world()->inventory.at(cell.group, cell.slot);
                item.occupied = true;
                item.type = cell.type;
                item.typeId = cell.typeId;
                item.count = 1;
            };
            put(c.source);
            if (c.target)
                put(*c.target);
            if (c.shield)
                put({0, kShieldSlot, *c.shield, 1});
        }
        items.equipSwap(MakeInventoryAddress(c.source.group, c.source.slot), targetGroup, targetSlot);
        EXPECT_EQ(host.lines, c.lines);
        std::lock_guard lock(host.world()->mutex);
        // A swap that is allowed sends one request. A refused one sends none, whether or not it
        // says why.
        EXPECT_EQ(host.world()->outgoingPackets.size(), c.moved ? 1u : 0u);
    }
}

// The store skill's effect arms the cue, a scroll then opens the store without an NPC, and the
// effect's end takes the cue back, saying whether the store was open through it.
TEST(ItemUse, TheStoreSkillsEffectArmsTheCueThatOpensTheStore)
{
    // Two skill levels that differ in their first ability type. It alone decides whether a skill
    // has anything to do with the cue.
    SkillLevel storeSkill;
    storeSkill.abilityTypes[0] = kPortableStoreAbility;
    SkillLevel other;
    other.abilityTypes[0] = 46;
    struct Case
    {
        std::uint8_t flag;
        std::uint16_t effectKind;
        bool restrictedCounts;
    };
    // The restricted form of both calls accepts the skill only with byte0 and effectKind at zero,
    // so each of the other two rows breaks one of these conditions. Without the restriction the
    // skill arms the cue in all three.
    for (const Case c : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 6, false}})
    {
        storeSkill.byte0 = c.flag;
        storeSkill.effectKind = c.effectKind;
        std::uint8_t cue = 0;
        ArmCharacterStateCue(cue, storeSkill, true);
        EXPECT_EQ(cue, c.restrictedCounts ? 1 : 0);
        ArmCharacterStateCue(cue, storeSkill, false);
        EXPECT_EQ(cue, 1);
        // The cue has three values: 0 for none, 1 for armed, 2 for a store that was opened through
        // it. Taking it from 2 returns true and leaves 0; when the restriction does not let the
        // skill through, the 2 stays.
        cue = 2;
        EXPECT_EQ(ConsumeCharacterStateCue(cue, storeSkill, true), c.restrictedCounts);
        EXPECT_EQ(cue, c.restrictedCounts ? 0 : 2);
    }
    std::uint8_t cue = 2;
    // A skill with another ability leaves the cue alone even without the restriction.
    EXPECT_FALSE(ConsumeCharacterStateCue(cue, other, false));
    EXPECT_EQ(cue, 2);

    RecordingItemHost host;
    ItemWindows items(host);
    host.addItem(0x5001, UseItem({.useKind = 35}));
    {
        InventoryItem& scroll = host.world()->inventory.at(1, 0);
        scroll.type = 80;
        scroll.typeId = 1;
        scroll.count = 1;
        scroll.occupied = true;
    }
    EXPECT_FALSE(items.followStoreSkillEffects({&other}));
    EXPECT_EQ(items.itemUse().npcWindowCue, 0);
    // The store skill may stand anywhere among the running effects. It still has effectKind 6 from
    // the last round above, so following the effects arms the cue without the restriction.
    items.followStoreSkillEffects({&other, &storeSkill});
    EXPECT_EQ(items.itemUse().npcWindowCue, 1);
    // With the cue armed the scroll opens the window on the spot and the cue moves on to 2, which
    // is what lets the end of the effect report an open store.
    items.useItem(MakeInventoryAddress(1, 0));
    EXPECT_EQ(host.messageWindows, 1);
    EXPECT_EQ(items.itemUse().npcWindowCue, 2);
    // As long as the store skill is among the effects, nothing is taken back. Once it is missing
    // the call returns true, since the store was open through the cue, and the cue returns to 0.
    // With the cue gone, the next call has nothing to report.
    EXPECT_FALSE(items.followStoreSkillEffects({&storeSkill}));
    EXPECT_TRUE(items.followStoreSkillEffects({&other}));
    EXPECT_EQ(items.itemUse().npcWindowCue, 0);
    EXPECT_FALSE(items.followStoreSkillEffects({}));
    // A skill reset or a purge takes the cue of the store skill (restricted or not) and says
    // whether the store was open through it.
    storeSkill.byte0 = 0;
    // Both fields go back to zero because the restricted consume further down would otherwise pass
    // over this skill and return false.
    storeSkill.effectKind = 0;
    items.followStoreSkillEffects({&storeSkill});
    items.useItem(MakeInventoryAddress(1, 0));
    // Another skill's reset does not touch the cue. The store skill's does and reports the open
    // store once; the second call finds the cue at 0 and returns false.
    EXPECT_FALSE(items.consumeStoreSkillCue(other, false));
    EXPECT_TRUE(items.consumeStoreSkillCue(storeSkill, true));
    EXPECT_EQ(items.itemUse().npcWindowCue, 0);
    EXPECT_FALSE(items.consumeStoreSkillCue(storeSkill, false));
}

// A Rizudiv Adaduv used from the bags opens its synthesis window on its own cell and sends nothing.
TEST(ItemUse, ARizudivAdaduvUsedFromTheBagsOpensItsSynthesisWindow)
{
    RecordingItemHost host;
    ItemWindows items(host);
    host.addItem(0x5002, UseItem({.useKind = 99}));
    {
        InventoryItem& square = host.world()->inventory.at(2, 7);
        square.type = 80;
        square.typeId = 2;
        square.count = 1;
        square.occupied = true;
    }
    items.useItem(MakeInventoryAddress(2, 7));
    // The window is given the address of the very cell that was used, bag 2, slot 7.
    EXPECT_EQ(host.synthesisWindows, std::vector<InventoryAddress>{MakeInventoryAddress(2, 7)});
    std::lock_guard lock(host.world()->mutex);
    EXPECT_TRUE(host.world()->outgoingPackets.empty());
}

// An action that holds the input stops a plain item but not a potion, and an item for maps with
// a board picture of their own size goes out there only.
TEST(ItemUse, TheBagsAskTheHeldActionAndTheMapsBoardBeforeSending)
{
    RecordingItemHost host;
    host.addItem(0x5001, UseItem({.useKind = 2}));
    host.addItem(0x5003, UseItem({.useKind = 0, .hp = 40}));
    host.addItem(0x5004, UseItem({.useKind = 100}));
    // Each cell gets an item whose id equals its slot, so a slot number in the cases also names
    // the definition: 1 is the plain item, 3 the potion and 4 the item bound to certain maps.
    for (std::uint8_t slot = 1; slot <= 4; ++slot)
    {
        InventoryItem& square = host.world()->inventory.at(1, slot);
        square.type = 80;
        square.typeId = slot;
        square.count = 1;
        square.occupied = slot != 2;
    }
    // Counts what went out and empties the queue, so each case starts from zero.
    const auto sent = [&]
    {
        std::lock_guard lock(host.world()->mutex);
        const std::size_t count = host.world()->outgoingPackets.size();
        host.world()->outgoingPackets.clear();
        return count;
    };
    struct Case
    {
        std::uint8_t slot;
        bool held;
        bool ownImageSize;
        std::size_t sent;
    };
    // Slot 1 appears with and without a held action, slot 4 with and without the map's own picture
    // size. Slot 3, the potion with hp 40, is sent although an action is held.
    const Case cases[] = {{1, true, false, 0},
                          {3, true, false, 1},
                          {1, false, false, 1},
                          {4, false, false, 0},
                          {4, false, true, 1}};
    for (const Case& c : cases)
    {
        host.actionHeld = c.held;
        host.ownImageSize = c.ownImageSize;
        host.lines.clear();
        // A fresh window each time: a sent request would hold the next use until it is answered.
        ItemWindows items(host);
        items.useItem(MakeInventoryAddress(1, c.slot));
        EXPECT_EQ(sent(), c.sent) << "slot " << int(c.slot);
        if (c.sent == 0)
        {
            // A use that is not sent says so with exactly one line, the general refusal 227.
            EXPECT_EQ(host.lines, (std::vector<RecordingItemHost::Line>{{31, 227, {}}}))
                << "slot " << int(c.slot);
        }
    }
}

// A cast starting on the own character plays the cast motion; one on another character does not.
TEST(ItemUse, ACastOnTheOwnCharacterPlaysTheCastMotion)
{
    RecordingItemHost host;
    ItemWindows items(host);
    // Queues a cast start for the given character and takes the world mutex for it. The packet is
    // handled at the next updateItemUse, not here.
    const auto castOn = [&](std::uint32_t character)
    {
        std::lock_guard lock(host.world()->mutex);
        host.world()->characterStatePackets.push_back(
            {0x0217, {static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(character >> 8), 0, 0}});
    };
    castOn(kOwn + 1);
    items.updateItemUse(1000);
    // Read after the other character's cast has been handled, so the step of one checked below
    // belongs to the own cast alone.
    std::uint64_t revision = 0;
    {
        std::lock_guard lock(host.world()->mutex);
        revision = host.world()->ownCombat.motion.revision;
    }
    castOn(kOwn);
    items.updateItemUse(1100);
    std::lock_guard lock(host.world()->mutex);
    EXPECT_EQ(host.world()->ownCombat.motion.revision, revision + 1);
    EXPECT_EQ(host.world()->ownCombat.motion.motionId, kCharacterStateCastMotion);
    EXPECT_TRUE(items.itemUse().state.castActive);
}

// A cast's end lets its held motion go without asking for it again, whether the server ends it
// (0x0222) or its time runs out; a newer motion is left alone. Another character's record is
// marked changed by the end of its cast.
TEST(ItemUse, ACastsEndLetsItsMotionGoAndMarksTheCharacter)
{
    // The payload is the character id, low byte first, and one more byte. Ids above 255 need the
    // second byte: 500 is sent as 0xF4, 0x01.
    const auto packet = [](std::uint16_t opcode, std::uint32_t character)
    {
        return WorldPacket{
            opcode,
            {static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(character >> 8), 0, 0, 1}};
    };
    struct Case
    {
        const char* name;
        bool serverEnds;
        bool newerMotion;
    };
    // In the third case another motion has replaced the cast motion before the cast ends, so the
    // end must not stop it.
    for (const Case& c : {Case{"ended by the server", true, false}, Case{"ran out", false, false},
                          Case{"a blow came after it", true, true}})
    {
        RecordingItemHost host;
        ItemWindows items(host);
        WorldState& world = *host.world();
        {
            std::lock_guard lock(world.mutex);
            world.characterStatePackets.push_back(packet(0x0217, kOwn));
        }
        items.updateItemUse(1000);
        std::uint64_t revision = 0;
        {
            std::lock_guard lock(world.mutex);
            // The motion has to be running before its end can be seen; a timer at zero here would
            // make the check below pass for nothing.
            ASSERT_GT(world.ownCombat.motion.timer, 0.0f) << c.name;
            if (c.newerMotion)
            {
                // Plays the part of a blow: a new motion id, a new revision and half a second on
                // the timer.
                world.ownCombat.motion.motionId = 3;
                ++world.ownCombat.motion.revision;
                MotionTimer::set(world.ownCombat.motion, 0.5f, false);
            }
            revision = world.ownCombat.motion.revision;
            if (c.serverEnds)
                world.characterStatePackets.push_back(packet(0x0222, kOwn));
        }
        // When the server sends no end, the tick jumps from 1000 to 6000, the 5000 ms a cast takes
        // without a definition.
        items.updateItemUse(c.serverEnds ? 1100 : 1000 + CastDuration(nullptr));
        std::lock_guard lock(world.mutex);
        EXPECT_FALSE(items.itemUse().state.castActive) << c.name;
        // The revision is what asks for a motion to be played. It stays the same while the timer
        // drops to zero, so the motion ends and is not started again. The newer motion keeps its
        // 0.5.
        EXPECT_EQ(world.ownCombat.motion.revision, revision) << c.name;
        EXPECT_EQ(world.ownCombat.motion.timer, c.newerMotion ? 0.5f : 0.0f) << c.name;
    }

    RecordingItemHost host;
    ItemWindows items(host);
    WorldState& world = *host.world();
    {
        std::lock_guard lock(world.mutex);
        // The character's own revision and the shared one start at different numbers, so the
        // result tells them apart: the end of the cast gives the character 10, the step after the
        // shared 9, and not 5.
        world.nearbyCharacters.characters[500].revision = 4;
        world.nearbyCharacters.revision = 9;
        world.characterStatePackets.push_back(packet(0x0222, 500));
        world.characterStatePackets.push_back(packet(0x0222, 501)); // out of view: nothing to mark
    }
    items.updateItemUse(1000);
    std::lock_guard lock(world.mutex);
    EXPECT_EQ(world.nearbyCharacters.characters.at(500).revision, 10u);
    // The lookup must not create an entry for a character that is not in view.
    EXPECT_FALSE(world.nearbyCharacters.characters.contains(501));
}

// An appearance change and a damage transfer show their effect on the own character or one in
// view; one on a character out of view shows nothing.
TEST(ItemUse, AppearanceChangesAndDamageTransfersShowTheirEffects)
{
    RecordingItemHost host;
    ItemWindows items(host);
    {
        std::lock_guard lock(host.world()->mutex);
        // Indexing the map creates the entry, and that is what puts character 500 in view.
        // Character 501 gets none.
        host.world()->nearbyCharacters.characters[500];
        for (const std::uint16_t opcode : {0x0226, 0x021C})
            for (const std::uint32_t character : {kOwn, 500u, 501u})
                host.world()->characterStatePackets.push_back(
                    {opcode, {static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(character >> 8), 0, 0, 1, 2, 3, 4}});
    }
    items.updateItemUse(1000);
    std::lock_guard lock(host.world()->mutex);
    std::vector<std::pair<std::uint32_t, std::int32_t>> shown;
    for (const EntityEffectEvent& event : host.world()->effectEvents)
        shown.emplace_back(event.owner, event.effect);
    // Six packets went in and four effects come out, in the order of the queue: both opcodes skip
    // 501.
    EXPECT_EQ(shown, (std::vector<std::pair<std::uint32_t, std::int32_t>>{
                         {kOwn, kAppearanceChangeEffect}, {500, kAppearanceChangeEffect},
                         {kOwn, kDamageTransferEffect}, {500, kDamageTransferEffect}}));
}

// An item of use kind 46 shows its effect (by its variant) on the character whose use is
// answered, with line 835 naming it: another character in view, the own one when the use went
// through; not on a refusal or on a character out of view.
TEST(ItemUse, UseKind46ShowsItsEffectOnTheCharacter)
{
    RecordingItemHost host;
    ItemWindows items(host);
    ItemDefinition firework = UseItem({.useKind = kItemUseEffectKind});
    // Variant 3 selects effect 212 from the range 211 to 213 that variants 2 to 4 stand for.
    firework.rawRecord[kItemEffectVariantOffset] = 3;
    host.addItem(0x2E01, firework);
    {
        std::lock_guard lock(host.world()->mutex);
        host.world()->ownName = "Aria";
        host.world()->nearbyCharacters.characters[500].name = "Brin";
        // In order: a character in view, one out of view, the own refused use (bag 0) and the own
        // accepted use. The own bag cell 1/3 is empty, so the item is known from the type and id
        // in the reply.
        for (const WorldPacket& frame : {ItemUseReplyFrame(500, 1, 0, 0x2E, 1, 2), ItemUseReplyFrame(501, 1, 0, 0x2E, 1, 2),
                                         ItemUseReplyFrame(kOwn, 0, 0, 0x2E, 1, 0), ItemUseReplyFrame(kOwn, 1, 3, 0x2E, 1, 0)})
            host.world()->itemUseReplies.push_back(frame);
    }
    items.updateItemUse(1000);
    std::vector<std::pair<std::uint32_t, std::int32_t>> shown;
    {
        std::lock_guard lock(host.world()->mutex);
        for (const EntityEffectEvent& event : host.world()->effectEvents)
            shown.emplace_back(event.owner, event.effect);
    }
    // The own character appears once although two replies named it, so the refused one showed no
    // effect.
    EXPECT_EQ(shown, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{500, 212}, {kOwn, 212}}));
    std::vector<std::string> named;
    // The refusal adds chat lines of its own, so the lines are picked out by message and channel
    // before the names are compared.
    for (const RecordingItemHost::Line& line : host.lines)
        if (line.number == kItemUseEffectMessage && line.channel == kItemUseEffectChannel)
            named.push_back(line.item);
    EXPECT_EQ(named, (std::vector<std::string>{"Brin", "Aria"}));
}

// A changed state (0x051D) ends with 0x0524: the state is left and its end cue waits for the
// application, taken once.
TEST(ItemUse, EndOfTheChangedStateAsksForItsCue)
{
    RecordingItemHost host;
    ItemWindows items(host);
    {
        std::lock_guard lock(host.world()->mutex);
        host.world()->characterStatePackets.push_back(
            {0x051D, {static_cast<std::uint8_t>(kOwn), static_cast<std::uint8_t>(kOwn >> 8), 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}});
    }
    items.updateItemUse(1000);
    EXPECT_TRUE(items.itemUse().stateChanged);
    // Entering the changed state leaves no cue; the cue belongs to its end.
    EXPECT_EQ(items.takeStateEndCues(), 0u);
    {
        std::lock_guard lock(host.world()->mutex);
        host.world()->characterStatePackets.push_back(
            {0x0524, {static_cast<std::uint8_t>(kOwn), static_cast<std::uint8_t>(kOwn >> 8), 0, 0, 0, 0, 0}});
    }
    items.updateItemUse(1100);
    EXPECT_FALSE(items.itemUse().stateChanged);
    // Taking the cues also clears them, so the second call returns 0 and the cue is not played
    // twice.
    EXPECT_EQ(items.takeStateEndCues(), 1u);
    EXPECT_EQ(items.takeStateEndCues(), 0u);
}

// The answer to the own use (0x0216): refused (5245), turned on (5243) or turned off (5244),
// which also plays the end cue of the changed state.
TEST(ItemUse, TheUseAnswerNamesItsResultAndATurnOffEndsTheState)
{
    struct Case
    {
        std::uint8_t done, on;
        std::uint32_t message;
        int channel;
        std::uint32_t cues;
    };
    // The second byte separates on from off once the first says the use was done. A refusal goes
    // to channel 31, the two results to channel 22.
    for (const Case& c : {Case{0, 0, 5245, 31, 0}, Case{1, 1, 5243, 22, 0}, Case{1, 0, 5244, 22, 1}})
    {
        RecordingItemHost host;
        ItemWindows items(host);
        {
            std::lock_guard lock(host.world()->mutex);
            host.world()->characterStatePackets.push_back({0x0216, {c.done, c.on}});
        }
        items.updateItemUse(1000);
        ASSERT_FALSE(host.lines.empty()) << int(c.done) << int(c.on);
        EXPECT_EQ(host.lines.back().number, c.message);
        EXPECT_EQ(host.lines.back().channel, c.channel);
        // The turn-off leaves one end cue even though no 0x051D came before it here, so the cue
        // does not depend on the state having been seen to start.
        EXPECT_EQ(items.takeStateEndCues(), c.cues) << int(c.done) << int(c.on);
    }
}

// The item information window moves by whole rows: a short wheel step (a fine-grained wheel)
// still scrolls one row, never part of one.
TEST(ItemInformation, TheWheelScrollsWholeRowsHoweverShortItsStep)
{
    RecordingItemHost host;
    ItemDefinition book = UseItem({.level = 1});
    book.nameText = "Long Book";
    // Thirty words of 190 letters, at one unit of width a letter, give the window more rows than
    // it takes to scroll.
    for (int i = 0; i < 30; ++i)
        book.descriptionText += std::string(190, 'x') + " ";
    host.addItem(0x1003, book);
    {
        std::lock_guard lock(host.world()->mutex);
        InventoryItem& item = host.world()->inventory.at(1, 0);
        item.occupied = true;
        item.type = 16;
        item.typeId = 3;
        item.count = 1;
    }
    ItemWindows items(host);
    items.openItemInfo(MakeInventoryAddress(1, 0));
    // A reference to the window's own state, so the scroll values read below are the current ones
    // after each wheel step.
    const ItemInfoWindowState& info = items.infoWindow();
    ASSERT_TRUE(info.open);
    ASSERT_GT(info.rowCount, 17);
    // The point lies 20 inside the window's corner, since the wheel applies to the window under
    // it. A step of -30 still moves one full row down.
    EXPECT_TRUE(items.infoWheel(info.x + 20, info.y + 20, -30));
    EXPECT_EQ(info.scroll, 1.0f);
    // -240 moves two rows, 120 to a row, from 1 to 3. The short step back up then takes one row
    // off again and leaves 2.
    EXPECT_TRUE(items.infoWheel(info.x + 20, info.y + 20, -240));
    EXPECT_EQ(info.scroll, 3.0f);
    EXPECT_TRUE(items.infoWheel(info.x + 20, info.y + 20, 30));
    EXPECT_EQ(info.scroll, 2.0f);
}

} // namespace
} // namespace native
