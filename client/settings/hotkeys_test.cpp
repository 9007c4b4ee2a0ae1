/*
 * Pins how the hotkey table behaves: its default codes, how stored text replaces them, which keys
 * a slot may take, and what the key dispatcher's lookups answer. The table tests start from the
 * built-in defaults, and those that need another state change their own copy, so no test depends
 * on another. Within a test the order can matter, because a slot once changed stays changed for
 * the checks below it. The loading tests go through the real settings file functions, so they also
 * cover how missing and empty values reach the loader.
 */
#include "client/settings/hotkeys.h"

#include "client/settings/original_config.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace native
{
namespace
{

// Returns a fresh table by value, so a test may rebind or clear slots without touching what other
// tests see.
HotkeyTable Defaults()
{
    HotkeyTable table{};
    InitDefaultKeyBindings(table);
    return table;
}

TEST(Hotkeys, DefaultsAreTheOriginalBindings)
{
    const HotkeyTable table = Defaults();
    // The checked slots include the edges of the three groups: 19 ends the action keys, 20 and 29
    // bound the extra quick-slot keys, 30 and 39 the target keys. A shift in the slot layout shows
    // up here first.
    EXPECT_EQ(table[0], 0x1E);
    EXPECT_EQ(table[8], 0x11);
    EXPECT_EQ(table[19], 0x01);
    EXPECT_EQ(table[20], 0x4F);
    EXPECT_EQ(table[29], 0x52);
    EXPECT_EQ(table[30], 0x29);
    EXPECT_EQ(table[39], 0x2B);
    // A reader that finds nothing for a key must leave that slot's default in place.
    EXPECT_EQ(LoadHotkeys([](std::u16string_view) { return std::nullopt; }), table);
}

TEST(Hotkeys, StoredKeysOverrideTheDefaultsFromTheOptionSection)
{
    platform::TestTempFolder folder;
    const auto config = folder / "game.toml";
    // Each text tests one parsing rule. The last entry is written in lower case and must still be
    // found, because section and key names are compared without regard to ASCII case.
    WriteOriginalConfigValues(config, {{u"OPTION", u"KEY3", u"300"},
                                       {u"OPTION", u"KEY4", u"abc"},
                                       {u"OPTION", u"KEY5", u""},
                                       {u"OPTION", u"ADD_KEY9", u"  71x"},
                                       {u"OPTION", u"TARGET_KEY9", u"-1"},
                                       {u"option", u"key19", u"59"}});
    std::map<std::u16string, int> asked;
    const HotkeyTable table = LoadHotkeys(
        [&](std::u16string_view key)
        {
            ++asked[std::u16string(key)];
            return ReadOriginalConfigValue(config, u"OPTION", key);
        });
    // The map holds distinct names, so 40 entries mean that no two slots share a key name.
    EXPECT_EQ(asked.size(), 40u);
    EXPECT_EQ(asked.count(u"TARGET_KEY0"), 1u);
    EXPECT_EQ(table[3], 0x2C); // 300 modulo 256
    EXPECT_EQ(table[4], 0x00); // no digits: unbound
    EXPECT_EQ(table[5], 0x20); // empty: default
    // Leading blanks are skipped and reading stops at the first character that is not a digit, so
    // "  71x" gives 71.
    EXPECT_EQ(table[29], 71);
    // A negative number wraps as well: -1 modulo 256 is 255.
    EXPECT_EQ(table[39], 0xFF);
    EXPECT_EQ(table[19], 59);
}

TEST(Hotkeys, ThePickupKeyIsReadAsTheOtherKeysWithZAsItsDefault)
{
    platform::TestTempFolder folder;
    const auto config = folder / "game.toml";
    // The file is read again on each call, so the same reader sees every later write.
    const auto read = [&config](std::u16string_view key) { return ReadOriginalConfigValue(config, u"OPTION", key); };
    EXPECT_EQ(LoadPickupKey(read), 0x2C); // no settings file
    WriteOriginalConfigValues(config, {{u"OPTION", u"PICKUP_KEY", u"289"}});
    EXPECT_EQ(LoadPickupKey(read), 0x21); // 289 modulo 256: F
    // An empty text is stored as a present value, unlike a removed key, yet both must lead to the
    // default.
    WriteOriginalConfigValues(config, {{u"OPTION", u"PICKUP_KEY", u""}});
    EXPECT_EQ(LoadPickupKey(read), 0x2C);
}

TEST(Hotkeys, KeyNames)
{
    // Extended keys have their own names: 0xD3 is 0x53 plus 0x80 and reads "Delete", while plain
    // 0x53 is ".". Codes without a name give an empty text.
    const std::pair<std::uint8_t, std::u16string_view> cases[] = {
        {0x00, u""},       {0x01, u"Esc"}, {0x05, u"4,"}, {0x1A, u"LBreaket"}, {0x2B, u"\\"},
        {0x38, u"LAlat"},  {0x53, u"."},   {0x54, u""},   {0x56, u"Oem102"},   {0x9C, u"Enter"},
        {0xD3, u"Delete"}, {0xFF, u""},    {0x4A, u"-"},  {0x52, u"NumPad0"},
    };
    for (const auto& [code, name] : cases)
    {
        // The cast makes a failure print the code as a number; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(HotkeyKeyName(code), name) << int(code);
    }
}

TEST(Hotkeys, ActionKeyAssignment)
{
    const HotkeyTable table = Defaults();
    // Slots here are table indexes 0 to 19. Esc may go to slot 3 although KEY19 already holds it,
    // so it is exempt from both the conflict and the reserved answer for action keys.
    const struct
    {
        std::size_t slot;
        std::uint8_t key;
        HotkeyAssignmentCheck expected;
    } cases[] = {
        {11, 0x14, 367},                          // T is KEY10's
        {0, 0x3F, 368},                           // F5 is reserved
        {19, 0x01, std::nullopt},                 // Esc stays allowed
        {3, 0x01, std::nullopt},  {0, 0x24, 367}, // J is a target key
        {0, 0x4F, 367},                           // an extra quick-slot key
        {10, 0x14, std::nullopt},                 // its own key
        {4, 0x13, std::nullopt},                  // R is free
        {4, 0xC8, 368},                           // arrow up
        {4, 0x02, 368},                           // digit 1
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CheckHotkeyAssignment(table, c.slot, c.key), c.expected) << c.slot << " " << int(c.key);
    }
    // Some input is answered with an exception instead of a message number, so callers must be
    // ready for both.
    EXPECT_THROW(CheckHotkeyAssignment(table, 0, 0x54), std::runtime_error);
    // R is free, so only the slot, one past the action keys, can cause this exception.
    EXPECT_THROW(CheckHotkeyAssignment(table, 20, 0x13), std::runtime_error);
    // The target-key test comes before the slot check.
    EXPECT_EQ(CheckHotkeyAssignment(table, 25, 0x24), 367);
    try
    {
        // This pins only the text; the same call was already shown to throw above, so a missing
        // exception cannot go unnoticed.
        CheckHotkeyAssignment(table, 0, 0x54);
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid original hotkey assignment");
    }
}

TEST(Hotkeys, ExtraKeyAssignment)
{
    HotkeyTable table = Defaults();
    // Slots here are relative to the extra keys: 0 is table index 20 and 11 is index 31. Esc is
    // allowed on an ADD_KEY slot even while KEY19 holds it, but a target key gets the conflict
    // message.
    const struct
    {
        std::size_t slot;
        std::uint8_t key;
        HotkeyAssignmentCheck expected;
    } cases[] = {
        {0, 0x24, 367},           // ADD_KEY0 <- J, a target key
        {0, 0x50, 367},           // ADD_KEY1's key
        {0, 0x4F, std::nullopt},  // its own key
        {0, 0x11, 367},           // W, an action key
        {0, 0x01, std::nullopt},  // Esc allowed on ADD_KEY
        {0, 0x3B, 368},           // F1
        {11, 0x24, std::nullopt}, // TARGET_KEY1 <- its own J
        {10, 0x24, 367},          // TARGET_KEY0 <- TARGET_KEY1's J
        {10, 0x01, 367},          // Esc is KEY19's
        {10, 0x4F, 367},          // an extra quick-slot key
        {10, 0x13, std::nullopt}, // R is free
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CheckExtraHotkeyAssignment(table, c.slot, c.key), c.expected)
            << c.slot << " " << int(c.key);
    }
    // Moving KEY19 from Esc to R removes the conflict that gave 367 above, so the reserved check
    // behind it becomes visible.
    table[19] = 0x13;
    EXPECT_EQ(CheckExtraHotkeyAssignment(table, 10, 0x01), 368); // Esc free but reserved for target keys
    try
    {
        // Slot 20 is one past the last target key. R is now KEY19's, yet the exception is expected
        // and not 367.
        CheckExtraHotkeyAssignment(table, 20, 0x13);
        // Without this the test would pass even if the call returned normally.
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid target hotkey assignment");
    }
    try
    {
        CheckExtraHotkeyAssignment(table, 2, 0x54);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid original extra hotkey assignment");
    }
}

TEST(Hotkeys, DispatcherLookups)
{
    HotkeyTable table = Defaults();
    // The result is a toggle number, not a slot: T sits in slot 10 and gives 1.
    EXPECT_EQ(WindowToggleForKey(table, 0x14), 1);
    EXPECT_EQ(WindowToggleForKey(table, 0x25), 3);
    EXPECT_EQ(WindowToggleForKey(table, 0x18), 11);
    EXPECT_EQ(WindowToggleForKey(table, 0x19), 9);
    EXPECT_EQ(WindowToggleForKey(table, 0x31), 10);
    EXPECT_EQ(WindowToggleForKey(table, 0x13), 0);
    table[13] = 0x19; // KEY13 on P is overshadowed by toggle 9
    EXPECT_EQ(WindowToggleForKey(table, 0x19), 9);
    table[18] = 0x14; // T on KEY10 and KEY18: the earlier in toggle order wins
    EXPECT_EQ(WindowToggleForKey(table, 0x14), 1);
    // Clearing slot 10 makes it equal to key code 0. The lookup must still answer 0, or an unbound
    // toggle would react to "no key".
    table[10] = 0;
    EXPECT_EQ(WindowToggleForKey(table, 0), 0);

    EXPECT_TRUE(IsMovementKey(table, 0x1E));
    EXPECT_TRUE(IsMovementKey(table, 0x12));
    EXPECT_FALSE(IsMovementKey(table, 0x39)); // jump is KEY9, not a movement key here
    table[0] = 0;
    EXPECT_FALSE(IsMovementKey(table, 0));

    // The index counts from slot 30, so the key of slot 39 gives 9.
    EXPECT_EQ(TargetKeyIndex(table, 0x29), 0u);
    EXPECT_EQ(TargetKeyIndex(table, 0x2B), 9u);
    EXPECT_EQ(TargetKeyIndex(table, 0x13), std::nullopt);
    table[35] = 0;
    EXPECT_EQ(TargetKeyIndex(table, 0), std::nullopt);

    EXPECT_TRUE(MatchesKeyChar(table, 1, 0x11));
    // Slot 0 was cleared above, so both codes are 0 and still must not match.
    EXPECT_FALSE(MatchesKeyChar(table, 0, 0));
    // Suppression wins even over a predicate that accepts everything, and so does an unbound slot
    // in the next check.
    EXPECT_FALSE(KeyPredicateHolds(table, 1, true, [](std::uint8_t) { return true; }));
    EXPECT_FALSE(KeyPredicateHolds(table, 0, false, [](std::uint8_t) { return true; }));
    EXPECT_TRUE(KeyPredicateHolds(table, 1, false, [](std::uint8_t key) { return key == 0x11; }));
}

TEST(Hotkeys, FunctionKeysAndPartySlots)
{
    EXPECT_EQ(FunctionKeyIndex(0x3B), 0u);
    EXPECT_EQ(FunctionKeyIndex(0x42), 7u);
    EXPECT_EQ(FunctionKeyIndex(0x43), std::nullopt);
    // Each page has six slots: 0x3D is index 2, so page 2 gives 2 * 6 + 2 = 14.
    EXPECT_EQ(FunctionKeySlot(0x3D, 2), 14u);
    EXPECT_EQ(FunctionKeySlot(0x41, 0), std::nullopt); // F7 has no slot
    EXPECT_EQ(FunctionKeySlot(0x3B, -1), std::nullopt);
    // 715827882 * 6 + 3 is 4294967295, the top of 32 bits. The next key would need 4294967296 and
    // gets nothing instead of wrapping to 0.
    EXPECT_EQ(FunctionKeySlot(0x3E, 715827882), 4294967295u); // the largest slot that fits
    EXPECT_EQ(FunctionKeySlot(0x3F, 715827882), std::nullopt);
    EXPECT_TRUE(IsFunctionKey(0x44));
    EXPECT_TRUE(IsFunctionKey(0x58));
    EXPECT_FALSE(IsFunctionKey(0x45));

    // An empty list gives the default, but a list that is merely too short gives nothing.
    EXPECT_EQ(PartyKeySlotValue(3, {}, 77), 77u);
    EXPECT_EQ(PartyKeySlotValue(3, {1, 2}, 77), std::nullopt);
    EXPECT_EQ(PartyKeySlotValue(1, {1, 2}, 77), 2u);
    // The slot is checked even when the list is empty and the default would otherwise apply.
    EXPECT_THROW(PartyKeySlotValue(8, {}, 77), std::runtime_error);
}

TEST(Hotkeys, RepeatGuard)
{
    std::uint32_t last = 1000;
    EXPECT_TRUE(IsRepeatWithin300Ms(last, 1300));
    // A repeat leaves the stored time alone, so the 300 ms run from the last accepted press and a
    // held key gets through again.
    EXPECT_EQ(last, 1000u);
    EXPECT_FALSE(IsRepeatWithin300Ms(last, 1301));
    EXPECT_EQ(last, 1301u);
    // Unsigned subtraction turns 1000 - 1301 into a huge distance, so a time before the stored one
    // is not a repeat.
    EXPECT_FALSE(IsRepeatWithin300Ms(last, 1000)); // the counter wrapped
    EXPECT_EQ(last, 1000u);
    last = 0xFFFFFF00u;
    EXPECT_TRUE(IsRepeatWithin300Ms(last, 0x10)); // across the wrap, 272 ms later
}

} // namespace
} // namespace native
