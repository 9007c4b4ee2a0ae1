/*
 * Checks the key action functions against the default bindings and small hand-made inputs.
 * Settings come from a map behind a lambda, and the keyboard is a lambda that answers for a key
 * code, so no file or device is involved. The movement tests change the binding table and the key
 * states as they go, so their later expectations depend on the earlier steps.
 */
#include "client/features/options/key_actions.h"

#include <gtest/gtest.h>

#include <map>

namespace native
{
namespace
{

HotkeyTable Defaults()
{
    HotkeyTable table{};
    InitDefaultKeyBindings(table);
    return table;
}

TEST(KeyActionsTest, InputOptionsReadTheKeyGroupsAndTheSkillWindowLock)
{
    struct Case
    {
        // Keyed by section and key joined with a slash; a missing entry plays a key that is absent
        // from the settings.
        std::map<std::u16string, std::u16string> values;
        std::size_t position;
        std::uint8_t code;
        bool lock;
    };
    // An absent or empty key keeps the default 0x0F at position 3, while the unreadable number
    // "abc" gives 0, as "0" does. ADD_KEY4 lands at 20 + 4 = 24 and TARGET_KEY9 at 30 + 9 = 39,
    // where 300 is cut to its low byte, 44. The lock compares case, so "false" still locks.
    const Case cases[] = {
        {{}, 3, 0x0F, false},
        {{{u"OPTION/KEY3", u"0"}, {u"VIDEO/SKILLWNDLOCK", u"FALSE"}}, 3, 0, false},
        {{{u"OPTION/KEY3", u"abc"}, {u"VIDEO/SKILLWNDLOCK", u"false"}}, 3, 0, true},
        {{{u"OPTION/KEY3", u""}, {u"VIDEO/SKILLWNDLOCK", u"0"}}, 3, 0x0F, true},
        {{{u"OPTION/ADD_KEY4", u"30"}, {u"VIDEO/SKILLWNDLOCK", u"TRUE"}}, 24, 30, true},
        {{{u"OPTION/TARGET_KEY9", u"300"}, {u"VIDEO/SKILLWNDLOCK", u""}}, 39, 300 & 0xFF, false},
    };
    for (const Case& c : cases)
    {
        const InputOptions options = LoadInputOptions(
            [&](std::u16string_view section, std::u16string_view key) -> std::optional<std::u16string>
            {
                const auto it = c.values.find(std::u16string(section) + u"/" + std::u16string(key));
                if (it == c.values.end())
                    return std::nullopt;
                return it->second;
            });
        EXPECT_EQ(options.table[c.position], c.code) << c.position;
        EXPECT_EQ(options.skillWindowLock, c.lock) << c.position;
    }
}

TEST(KeyActionsTest, MovementRowsGiveTheFixedIndices)
{
    HotkeyTable table = Defaults();
    // W is bound twice (walking and the auto-run state), Space jumps, Tab is no movement.
    const MovementRows w = MovementRowsForKey(table, 0x11);
    ASSERT_EQ(w.count, 2u);
    EXPECT_EQ(w.indices[0], 87);
    EXPECT_EQ(w.indices[1], 135);
    const MovementRows space = MovementRowsForKey(table, 0x39);
    ASSERT_EQ(space.count, 1u);
    EXPECT_EQ(space.indices[0], kJumpKeyIndex);
    EXPECT_FALSE(MovementRowsForKey(table, 0x0F).any());
    // Rebinding forward to the up arrow keeps index 87; an unbound position never matches 0.
    table[1] = 0xC8;
    // With position 6 at 0, a plain table search for code 0 would find it; the last check proves
    // that it does not.
    table[6] = 0;
    EXPECT_EQ(MovementRowsForKey(table, 0xC8).indices[0], 87);
    EXPECT_FALSE(MovementRowsForKey(table, 0).any());
}

TEST(KeyActionsTest, UnheldMovementKeysAreReleased)
{
    HotkeyTable table = Defaults();
    std::array<std::uint8_t, 256> states{};
    // Indices 87 and 135 both hang on code 0x11, so one held key keeps both set. Index 0x25
    // belongs to no row and must survive each release.
    states[87] = states[135] = states[65] = states[0x25] = 1;
    // W still held, A let go while the window was away; the arrow key is no movement row.
    auto cleared = ReleaseUnheldMovementKeys(table, states, false, [](std::uint8_t code) { return code == 0x11; });
    EXPECT_EQ(cleared, (std::vector<std::uint8_t>{65}));
    EXPECT_EQ(states[87], 1);
    EXPECT_EQ(states[0x25], 1);
    // Alt-tab away (blocked): everything held goes.
    cleared = ReleaseUnheldMovementKeys(table, states, true, [](std::uint8_t) { return true; });
    EXPECT_EQ(cleared, (std::vector<std::uint8_t>{87, 135}));
    // An unbound position's state is dropped even while some key is down.
    states[83] = 1;
    table[6] = 0;
    cleared = ReleaseUnheldMovementKeys(table, states, false, [](std::uint8_t) { return true; });
    EXPECT_EQ(cleared, (std::vector<std::uint8_t>{83}));
}

TEST(KeyActionsTest, EscapeTakesThePlayerMenuThenTheNpcDialogThenTheTopWindowThenTheTarget)
{
    struct Case
    {
        bool playerMenu, npcDialog;
        std::optional<std::uint16_t> top;
        bool target;
        EscapeChoice choice;
        bool clearsTarget;
    };
    // Each row drops the condition that won the row before, so the next one in rank shows through.
    const Case cases[] = {
        {true, true, 4, true, EscapeChoice::ClosePlayerMenu, false},
        {false, true, 4, true, EscapeChoice::CloseNpcDialog, false},
        {false, false, 4, true, EscapeChoice::CloseWindow, true},
        {false, false, std::nullopt, true, EscapeChoice::ClearTarget, true},
        {false, false, std::nullopt, false, EscapeChoice::OpenOptions, true},
    };
    for (const Case& c : cases)
    {
        const EscapeDecision d = EscapeKeyAction(c.playerMenu, c.npcDialog, c.top, c.target);
        EXPECT_EQ(d.choice, c.choice);
        EXPECT_EQ(d.clearsTarget(), c.clearsTarget);
        if (d.choice == EscapeChoice::CloseWindow)
        {
            EXPECT_EQ(d.window, 4);
        }
    }
}

} // namespace
} // namespace native
