/*
 * Checks how slot and faction frames become roster entries, and how those entries become player
 * summaries. A helper builds payloads whose fields have distinct values, so a wrong offset shows
 * up as a wrong value. The cases cover both list widths, records too short to hold a name, flags
 * that stay raised, the resets and the slots a summary must refuse.
 */
#include "client/net/character_roster.h"
#include "client/net/player_status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

// A 0x0101 payload of the given length with recognisable fields and the name where lists
// of the given width put it.
std::vector<std::uint8_t> SlotPayload(std::size_t length, std::size_t width, std::uint8_t slot,
                                      std::uint32_t id, const char* name, std::uint8_t pending = 0,
                                      std::uint8_t rename = 0)
{
    std::vector<std::uint8_t> p(length, 0);
    // Writes past the chosen length are dropped, so a short payload is simply cut off, as a
    // truncated record would be.
    auto put = [&](std::size_t at, std::uint8_t v)
    {
        if (at < p.size())
            p[at] = v;
    };
    put(0, slot);
    for (int i = 0; i < 4; ++i)
        put(1 + i, static_cast<std::uint8_t>(id >> (8 * i)));
    put(9, 12); // level
    // Gives the creation bytes 1, 2, 3, 4, 5, 3, 7. The plain count would put 6 in the class byte,
    // which is above the highest valid class, 5.
    for (std::size_t i = 0; i < 7; ++i)
        put(11 + i, static_cast<std::uint8_t>(i == 5 ? 3 : i + 1)); // class 3
    put(18, 0x34);
    put(19, 0x12);
    put(20, 7); // first of the nine values
    put(38, 0xA1);
    put(38 + width, 0xB2);
    for (std::size_t i = 0; i < std::strlen(name); ++i)
        put(38 + 2 * width + i, static_cast<std::uint8_t>(name[i]));
    // The flags follow the 19 name bytes at 38 + 2 * width. For width 8 they sit at 73 and 74, so
    // 75 bytes is the shortest record holding both; for width 17 they sit at 91 and 92, which
    // needs 93.
    put(57 + 2 * width, pending);
    put(58 + 2 * width, rename);
    return p;
}

TEST(CharacterRoster, SlotRecordsOfEachListWidth)
{
    struct Case
    {
        std::size_t length;
        std::size_t width;
        std::string name;
    };
    // 75 and 92 are the two ends of the range read with 8-byte lists, and 93 is the first length
    // past it. 60 lies below the range and is read with 17-byte lists.
    const Case cases[] = {{75, 8, "Short"}, {92, 8, "Short"}, {93, 17, "Longer"}, {60, 17, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        CharacterSlot slot = ParseCharacterSlot(SlotPayload(c.length, c.width, 2, 0x01020304, "Short", 1, 1));
        EXPECT_EQ(slot.slotIndex, 2);
        EXPECT_EQ(slot.characterId, 0x01020304u);
        EXPECT_EQ(slot.level, 12);
        EXPECT_EQ(slot.classId(), 3);
        EXPECT_EQ(slot.family(), 1);
        EXPECT_EQ(slot.mapId, 0x1234);
        EXPECT_EQ(slot.values[0], 7);
        EXPECT_EQ(slot.firstList[0], 0xA1);
        EXPECT_EQ(slot.secondList[0], 0xB2);
        // A 60-byte record carries no name and no flags: the name lies beyond it.
        EXPECT_EQ(slot.name(), c.length == 60 ? "" : "Short");
        EXPECT_EQ(slot.pendingDeletion(), c.length != 60);
        EXPECT_EQ(slot.renameAllowed(), c.length != 60);
    }
    // A 93-byte record read with 17-byte lists puts the name at 72.
    std::vector<std::uint8_t> wide = SlotPayload(93, 17, 0, 9, "Wide");
    EXPECT_EQ(wide[72], 'W');
    EXPECT_EQ(ParseCharacterSlot(wide).name(), "Wide");
}

TEST(CharacterRoster, ApplyingSlotAndFactionFrames)
{
    CharacterRoster roster;
    // Index 5 is one past the last slot. The frame must be refused before anything is written,
    // including the received marks.
    EXPECT_FALSE(roster.apply({kOpcodeCharacterSlot, SlotPayload(93, 17, 5, 77, "Beyond")}));
    for (const CharacterSlot& slot : roster.slots)
        EXPECT_FALSE(slot.occupied());
    EXPECT_FALSE(roster.slotReceived[4]);

    EXPECT_TRUE(roster.apply({kOpcodeCharacterSlot, SlotPayload(93, 17, 1, 77, "Marked", 1, 1)}));
    EXPECT_TRUE(roster.slotReceived[1]);
    EXPECT_EQ(roster.slots[1].name(), "Marked");

    // An empty record marks the slot as received but keeps what it held.
    CharacterRoster emptied = roster;
    // Cleared on the copy, so that the mark checked below can only come from the empty record.
    emptied.slotReceived = {};
    EXPECT_FALSE(emptied.apply({kOpcodeCharacterSlot, {1, 0, 0, 0, 0}}));
    EXPECT_TRUE(emptied.slotReceived[1]);
    EXPECT_EQ(emptied.slots[1].characterId, 77u);

    // Raised flags survive a re-sent record that has them clear.
    EXPECT_TRUE(roster.apply({kOpcodeCharacterSlot, SlotPayload(93, 17, 1, 77, "Again", 0, 0)}));
    EXPECT_EQ(roster.slots[1].name(), "Again");
    EXPECT_TRUE(roster.slots[1].pendingDeletion());
    EXPECT_TRUE(roster.slots[1].renameAllowed());

    EXPECT_TRUE(roster.apply({kOpcodeFaction, {1, 3}}));
    EXPECT_EQ(roster.faction, 1);
    EXPECT_EQ(roster.maxCreationMode, 3);
    // No admission takes place in this test, so the single faction frame accounts for the whole
    // count.
    EXPECT_EQ(roster.completionCount, 1u);
    EXPECT_FALSE(roster.apply({0x0102, {0}}));
}

TEST(CharacterRoster, LiveCharactersResetsAndEdits)
{
    CharacterRoster roster;
    // An occupied slot that is pending deletion does not count as live.
    roster.apply({kOpcodeCharacterSlot, SlotPayload(93, 17, 0, 5, "Gone", 1, 0)});
    EXPECT_FALSE(roster.hasLiveCharacter());
    roster.apply({kOpcodeCharacterSlot, SlotPayload(93, 17, 3, 6, "Here", 0, 1)});
    EXPECT_TRUE(roster.hasLiveCharacter());

    roster.setName(3, "ABCDEFGHIJKLMNOPQRST"); // 20 bytes: the roster keeps 19
    EXPECT_EQ(roster.slots[3].name(), "ABCDEFGHIJKLMNOPQRS");
    // The payload had raised this flag; setName takes it away.
    EXPECT_FALSE(roster.slots[3].renameAllowed());
    roster.setPendingDeletion(3, 1);
    EXPECT_TRUE(roster.slots[3].pendingDeletion());
    // An index past the roster is ignored and must not write out of bounds.
    roster.setName(7, "ignored");

    // Both are set by hand to show that the return reset keeps the faction but puts the count back
    // to 1.
    roster.faction = 0;
    roster.completionCount = 2;
    roster.resetForReturn();
    EXPECT_EQ(roster.completionCount, 1u);
    EXPECT_EQ(roster.faction, 0);
    EXPECT_FALSE(roster.slots[3].occupied());
    EXPECT_FALSE(roster.slotReceived[3]);
}

TEST(CharacterSummary, BuiltFromValidSlotsOnly)
{
    CharacterSlot slot = ParseCharacterSlot(SlotPayload(93, 17, 0, 42, "Valid"));
    CharacterSummary summary = BuildSlotSummary(slot);
    EXPECT_EQ(summary.level, 12);
    EXPECT_EQ(summary.classId, 3);
    EXPECT_EQ(summary.mode, 2);
    EXPECT_EQ(summary.values[0], 7u);
    // A summary built from a slot has placeholder 0, while a default one has 1, which is how the
    // two can be told apart.
    EXPECT_EQ(summary.placeholder, 0);
    EXPECT_EQ(CharacterSummary{}.placeholder, 1);

    CharacterSlot noLevel = slot;
    noLevel.level = 0;
    CharacterSlot badClass = slot;
    badClass.creation[5] = 6;
    // Each entry breaks one condition: no character id, level zero, and class 6. The session tests
    // the same three before it builds a summary.
    for (const CharacterSlot& bad : {CharacterSlot{}, noLevel, badClass})
    {
        try
        {
            BuildSlotSummary(bad);
            // Records a failure without throwing, so the remaining bad slots are still tried.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Player status requires an occupied valid roster character");
        }
    }
    // The summary is valid here, so the zero character id alone must cause the throw.
    EXPECT_THROW(BuildPlayerStatus(0, summary), std::runtime_error);
    EXPECT_EQ(BuildPlayerStatus(42, summary).characterId, 42u);
}

} // namespace
} // namespace native
