/*
 * Checks the combat text rules through the public functions alone. The tests build events with
 * PlayerHit or MakeCombatTextEvent, feed them to a local store, advance time by hand with
 * AgeCombatTexts, and then look at the entries or the draw list. No clock or renderer is involved,
 * so ages are exact inputs. Many tests pass skill 0 to keep hits from merging, since otherwise
 * equal hits would collapse into one entry and never fill lanes or slots.
 */
#include "client/world/combat_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace native
{
namespace
{

// A plain hit with a fixed source, so two calls with the same target and skill can merge. Kind 0
// and sub kind 0 are always accepted, which makes the dereference valid.
CombatTextEvent PlayerHit(std::uint32_t target, std::uint32_t amount, std::uint32_t skill = 5)
{
    CombatTextContext context;
    context.sourceKind = 1;
    context.sourceId = 77;
    context.skillId = skill;
    CombatTextEvent e = *MakeCombatTextEvent(amount, 0, 0, context);
    e.targetId = target;
    e.targetKind = 1;
    return e;
}

std::string DrawnText(const CombatTextDrawItem& item)
{
    return std::string(item.text.data(), item.textLength);
}

TEST(CombatText, HitsOfOneSkillMergeThenAPauseStartsANewTextInAnotherLane)
{
    CombatTextStore store;
    const CombatTextSettings settings;
    // Only 0.1 s passes between hits, inside the 0.35 s window, and each merge starts the window
    // again.
    for (int i = 0; i < 3; ++i)
    {
        AddCombatText(store, PlayerHit(7000, 1200), settings);
        AgeCombatTexts(store, 0.1f);
    }
    ASSERT_EQ(1u, store.used);
    EXPECT_EQ(3u, store.entries[0].count);
    EXPECT_EQ(3600u, store.entries[0].event.amount);
    std::vector<CombatTextDrawItem> list;
    BuildCombatTextDrawList(store, list, settings);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("3,600 x3", DrawnText(list[0]));

    // The text has now gone 0.5 s without a merge, past the window, but its age is 0.7 s of 1.0 s.
    // It is therefore still alive and occupies lane 0 when the next hit arrives.
    AgeCombatTexts(store, 0.4f);
    AddCombatText(store, PlayerHit(7000, 5), settings);
    ASSERT_EQ(2u, store.used);
    EXPECT_EQ(1u, store.entries[1].count);
    EXPECT_NE(store.entries[0].lane, store.entries[1].lane);

    // Without grouping, or without a skill, every hit is its own text.
    CombatTextStore apart;
    CombatTextSettings noGrouping;
    noGrouping.grouping = false;
    AddCombatText(apart, PlayerHit(7000, 1), noGrouping);
    AddCombatText(apart, PlayerHit(7000, 1), noGrouping);
    // Grouping is on again here, so only the missing skill keeps these two apart.
    AddCombatText(apart, PlayerHit(7000, 1, 0), settings);
    AddCombatText(apart, PlayerHit(7000, 1, 0), settings);
    EXPECT_EQ(4u, apart.used);
    // Four lanes fill in order before any is shared.
    EXPECT_EQ(0, apart.entries[0].lane);
    EXPECT_EQ(1, apart.entries[1].lane);
    EXPECT_EQ(2, apart.entries[2].lane);
    EXPECT_EQ(3, apart.entries[3].lane);
}

TEST(CombatText, AFullTargetDropsWeakTextsAndReplacesItsWeakestForAStrongerOne)
{
    CombatTextSettings settings;
    // Lets plain hits of others through the filter. A filtered hit would return early and never
    // count as dropped.
    settings.others = 2;
    CombatTextStore store;
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        AddCombatText(store, PlayerHit(7000, 10 + i, 0), settings); // priority 6
        // Gives the six texts different ages, which makes entry 0 the oldest and so the weakest of
        // equal priority.
        AgeCombatTexts(store, 0.01f);
    }
    CombatTextEvent other = PlayerHit(7000, 99, 0);
    // Neither by nor on the player, so its priority is 1. That is below the six at 6, and the text
    // is dropped.
    other.sourceKind = 0;
    AddCombatText(store, other, settings);
    EXPECT_EQ(6u, store.used);
    EXPECT_EQ(1u, store.dropped);

    CombatTextEvent critical = PlayerHit(7000, 500, 0);
    // Priority 8 beats the 6 of the stored hits, so this one replaces instead of being dropped.
    critical.critical = 1;
    AddCombatText(store, critical, settings);
    EXPECT_EQ(6u, store.used);
    EXPECT_EQ(500u, store.entries[0].event.amount); // the oldest of the six equals went

    // Six incoming critical hits outrank a critical hit by the player.
    CombatTextStore own;
    // Priority 9 each, and skill 0 keeps them as six separate entries.
    for (int i = 0; i < 6; ++i)
    {
        CombatTextEvent in = PlayerHit(1, 3, 0);
        in.sourceKind = 0;
        in.targetKind = 0;
        in.incoming = 1;
        in.critical = 1;
        AddCombatText(own, in, settings);
    }
    CombatTextEvent mine = critical;
    // Id and kind must both match the six stored texts; otherwise the hit would belong to another
    // target and simply take a free slot.
    mine.targetId = 1;
    mine.targetKind = 0;
    AddCombatText(own, mine, settings);
    EXPECT_EQ(1u, own.dropped);

    // A full store takes the new text of another target in place of its weakest entry.
    CombatTextStore full;
    // Four texts for each of 16 targets fill all 64 slots while staying below the limit of six per
    // target.
    for (std::uint32_t i = 0; i < kCombatTextCapacity; ++i)
        AddCombatText(full, PlayerHit(100 + i / 4, 1, 0), settings);
    EXPECT_EQ(kCombatTextCapacity, full.used);
    // Same priority as every stored text, so it gets in only because an equal priority may
    // replace.
    AddCombatText(full, PlayerHit(999, 2, 0), settings);
    EXPECT_EQ(kCombatTextCapacity, full.used);
    EXPECT_EQ(0u, full.dropped);
}

TEST(CombatText, MissesShowNoDigitsAndNeverMergeCountsStopAt999)
{
    CombatTextStore store;
    const CombatTextSettings settings;
    CombatTextContext context;
    context.sourceKind = 1;
    context.sourceId = 77;
    context.skillId = 5;
    // Source and skill are set and no time passes, so only the miss category keeps these two from
    // merging.
    for (int i = 0; i < 2; ++i)
    {
        CombatTextEvent miss = *MakeCombatTextEvent(0, 2, 0, context);
        miss.targetId = 7000;
        AddCombatText(store, miss, settings);
    }
    EXPECT_EQ(2u, store.used);
    std::vector<CombatTextDrawItem> list;
    BuildCombatTextDrawList(store, list, settings);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(1, list[0].isMiss);
    EXPECT_EQ(0, list[0].textLength);
    // A fresh text is opaque, so the alpha byte FF stands before the miss colour.
    EXPECT_EQ(0xFFB8BEC8u, list[0].colour);

    CombatTextStore many;
    // No time passes between the hits, so all 1200 merge. The entry counts them all; only the
    // drawn count stops at 999, while the amount shows the full sum.
    for (int i = 0; i < 1200; ++i)
        AddCombatText(many, PlayerHit(7000, 1), settings);
    ASSERT_EQ(1u, many.used);
    BuildCombatTextDrawList(many, list, settings);
    EXPECT_EQ("1,200 x999", DrawnText(list[0]));
}

TEST(CombatText, AgeingExpiresPacksAndIgnoresBadFrameTimes)
{
    CombatTextStore store;
    const CombatTextSettings settings;
    AddCombatText(store, PlayerHit(1, 1, 0), settings); // lives 1.0 s
    CombatTextEvent critical = PlayerHit(2, 2, 0);
    critical.critical = 1; // lives 1.3 s
    AddCombatText(store, critical, settings);
    // None of these may move or expire a text, so both stay and the age remains exactly 0.
    for (const float bad : {-0.5f, std::numeric_limits<float>::infinity(), std::nanf("")})
    {
        AgeCombatTexts(store, bad);
        EXPECT_EQ(2u, store.used);
        EXPECT_EQ(0.0f, store.entries[0].age);
    }
    // The plain hit reaches its lifetime exactly, which already expires it. The critical hit then
    // moves from index 1 to index 0.
    AgeCombatTexts(store, 1.0f);
    ASSERT_EQ(1u, store.used);
    EXPECT_EQ(2u, store.entries[0].event.targetId);
    EXPECT_FLOAT_EQ(1.0f, store.entries[0].age);

    // Answers only for target 2, the one still alive, and returns a position different from the
    // event's default of zero.
    FollowCombatTextTargets(store, [](std::uint32_t id, std::uint8_t) -> std::optional<std::array<float, 3>>
                            { return id == 2 ? std::optional<std::array<float, 3>>({{4, 5, 6}}) : std::nullopt; });
    EXPECT_EQ(4.0f, store.entries[0].event.x);
    EXPECT_EQ(6.0f, store.entries[0].event.z);
    ClearCombatTextStore(store);
    EXPECT_EQ(0u, store.used);
}

TEST(CombatText, SettingsDecideWhichHitsShow)
{
    // Each case changes the default settings and a plain hit by the player that would otherwise
    // show. The lambdas capture nothing, so they convert to plain function pointers.
    struct Case
    {
        const char* name;
        void (*change)(CombatTextSettings&);
        void (*event)(CombatTextEvent&);
        bool shown;
    };
    // The cases on others also pin the default: a plain hit of others is hidden and a critical one
    // shown, which is what others = 1 does.
    const Case cases[] = {
        {"plain hit by the player", [](CombatTextSettings&) {}, [](CombatTextEvent&) {}, true},
        {"off", [](CombatTextSettings& s) { s.enabled = false; }, [](CombatTextEvent&) {}, false},
        {"dealt off", [](CombatTextSettings& s) { s.damageDealt = false; }, [](CombatTextEvent&) {}, false},
        {"others plain", [](CombatTextSettings&) {}, [](CombatTextEvent& e) { e.sourceKind = 0; }, false},
        {"others critical", [](CombatTextSettings&) {}, [](CombatTextEvent& e) { e.sourceKind = 0, e.critical = 1; }, true},
        {"others all", [](CombatTextSettings& s) { s.others = 2; }, [](CombatTextEvent& e) { e.sourceKind = 0; }, true},
        {"others none", [](CombatTextSettings& s) { s.others = 0; },
         [](CombatTextEvent& e) { e.sourceKind = 0, e.critical = 1; }, false},
        {"taken off", [](CombatTextSettings& s) { s.damageTaken = false; },
         [](CombatTextEvent& e) { e.sourceKind = 0, e.incoming = 1; }, false},
        {"taken", [](CombatTextSettings&) {}, [](CombatTextEvent& e) { e.sourceKind = 0, e.incoming = 1; }, true},
        {"healing off", [](CombatTextSettings& s) { s.healing = false; }, [](CombatTextEvent& e) { e.category = 1; }, false},
        {"misses off", [](CombatTextSettings& s) { s.misses = false; }, [](CombatTextEvent& e) { e.category = 2; }, false},
        {"periodic off", [](CombatTextSettings& s) { s.periodic = false; }, [](CombatTextEvent& e) { e.periodic = 1; }, false},
    };
    for (const Case& c : cases)
    {
        CombatTextSettings settings;
        c.change(settings);
        CombatTextEvent e = PlayerHit(7000, 10);
        // Applied after PlayerHit, so a case can override the source kind or category that the
        // helper set.
        c.event(e);
        CombatTextStore store;
        AddCombatText(store, e, settings);
        EXPECT_EQ(c.shown ? 1u : 0u, store.used) << c.name;
    }
}

TEST(CombatText, EventsFromHitKinds)
{
    CombatTextContext context;
    // The first values past the accepted ranges: sub kinds end at 5 and kinds at 3.
    EXPECT_FALSE(MakeCombatTextEvent(1, 0, 6, context));
    EXPECT_FALSE(MakeCombatTextEvent(1, 4, 0, context));
    EXPECT_EQ(0, MakeCombatTextEvent(1, 0, 0, context)->category);
    EXPECT_EQ(1, MakeCombatTextEvent(1, 1, 0, context)->critical);
    EXPECT_EQ(2, MakeCombatTextEvent(1, 3, 0, context)->category);
    EXPECT_EQ(1, MakeCombatTextEvent(1, 0, 3, context)->category);
    context.variant = 7;
    EXPECT_EQ(2, MakeCombatTextEvent(1, 0, 5, context)->variant); // 5 mod 3
    // The variant is still 7 here, so it would have to come from sub kind 1, which the strict flag
    // refuses.
    context.strictVariant = 1;
    EXPECT_FALSE(MakeCombatTextEvent(1, 0, 1, context));
    // Clears the variant 7 and the strict flag as well, because highlighting needs variant 0.
    context = {};
    context.highlighted = 1;
    EXPECT_EQ(1, MakeCombatTextEvent(1, 0, 0, context)->highlighted);
    EXPECT_EQ(0, MakeCombatTextEvent(1, 0, 3, context)->highlighted); // healing is never highlighted
}

TEST(CombatText, NumbersAndSettingsChecks)
{
    EXPECT_EQ("0", FormatCombatNumber(0, false, 1, false));
    EXPECT_EQ("999", FormatCombatNumber(999, false, 1, false));
    EXPECT_EQ("+12,345 x3", FormatCombatNumber(12345, true, 3, false));
    EXPECT_EQ("4,294,967,295!", FormatCombatNumber(0xFFFFFFFFu, false, 1, true));
    // A count of 0 adds no suffix, just like a count of 1.
    EXPECT_EQ("1,000,000", FormatCombatNumber(1000000, false, 0, false));

    CombatTextSettings odd;
    // None of these four values is allowed. Others at 9 falls back to 1 rather than being clamped
    // to 2, the highest value used here.
    odd.scale = 95;
    odd.offscreenIndicators = 7;
    odd.others = 9;
    odd.emphasis = 3;
    const CombatTextSettings fixed = SanitizeCombatTextSettings(odd);
    EXPECT_EQ(100, fixed.scale);
    EXPECT_EQ(2, fixed.offscreenIndicators);
    EXPECT_EQ(1, fixed.others);
    EXPECT_EQ(1, fixed.emphasis);
    EXPECT_EQ(0, CombatTextScaleIndex(80));
    EXPECT_EQ(5, CombatTextScaleIndex(150));
    EXPECT_EQ(2, CombatTextScaleIndex(95));
}

TEST(CombatText, DrawItemsRiseFadeAndPopCriticalHits)
{
    CombatTextSettings settings;
    // Makes the base scale 1.5, so that the checks below cover the product of setting and pop.
    settings.scale = 150;
    CombatTextStore store;
    CombatTextEvent critical = PlayerHit(7000, 42, 0);
    critical.critical = 1;
    critical.y = 10.0f;
    critical.height = 2.0f;
    AddCombatText(store, critical, settings);
    std::vector<CombatTextDrawItem> list;
    BuildCombatTextDrawList(store, list, settings);
    ASSERT_EQ(1u, list.size());
    // The anchor is the position plus the height: 10 + 2.
    EXPECT_EQ(12.0f, list[0].y);
    EXPECT_EQ(0xFFFF1818u, list[0].colour);
    EXPECT_EQ(1, list[0].emphasised);
    // Age 0 with the default emphasis of 1 gives a pop of 0.4 + 1.25 = 1.65.
    EXPECT_FLOAT_EQ(1.5f * 1.65f, list[0].scale); // the pop at its start
    EXPECT_FLOAT_EQ(0.0f, list[0].offsetY);

    AgeCombatTexts(store, 1.3f * 0.81f); // t = 0.81: half faded
    BuildCombatTextDrawList(store, list, settings);
    EXPECT_NEAR(128.0, static_cast<double>(list[0].colour >> 24), 1.0);
    // At about 1.05 s the 0.14 s pop is long over, which leaves the steady 1.25 of critical hits.
    EXPECT_FLOAT_EQ(1.5f * 1.25f, list[0].scale);
    // With 0.19 of the life left, the rise is (1 - 0.0361) * 1.9, about 1.83; it is negative
    // because it goes up, and lane 0 adds no raise.
    EXPECT_NEAR(-(1.0f - 0.19f * 0.19f) * 1.9f, list[0].offsetY, 1e-4f);
}

} // namespace
} // namespace native
