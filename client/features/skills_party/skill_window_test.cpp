#include "client/features/skills_party/skill_window.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/skill_tooltip.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Skills 1-12 active (target kind 1), except 5, a passive; skill 20 a cancellable effect (kind
// 88); skill 21 a harmful one (target kind 3); skill 22 a plain beneficial effect (kind 46).
SkillTables SkillWindowTables()
{
    SkillTables tables;
    tables.playerSkills.resize(22);
    for (std::uint16_t id = 1; id <= 22; ++id)
    {
        SkillDefinition& d = tables.playerSkills[id - 1];
        d.skillId = id;
        for (std::size_t l = 0; l < d.levels.size(); ++l)
        {
            SkillLevel& level = d.levels[l];
            level.skillId = id;
            level.level = static_cast<std::uint8_t>(l + 1);
            level.name = "Skill " + std::to_string(id);
            level.word1 = static_cast<std::uint16_t>(id + 100); // the icon
            level.hitType = id == 5 ? 0 : 1;
            // Listed on the first tab for every class; only the levels after the first have a
            // requirement, so a skill not learned is not listed.
            level.byte0 = 1;
            level.byte20 = 1;
            level.jobFlags.fill(1);
            level.word7 = l == 0 ? 0 : 1;
        }
    }
    for (SkillLevel& l : tables.playerSkills[19].levels)
        l.effectKind = 88;
    for (SkillLevel& l : tables.playerSkills[20].levels)
        l.hitType = 3;
    for (SkillLevel& l : tables.playerSkills[21].levels)
        l.effectKind = 46;
    return tables;
}

constexpr std::int32_t kViewport = 1024;

TEST(SkillWindowTest, CooldownTextRoundsUpToWholeSeconds)
{
    const std::vector<std::pair<std::uint32_t, std::u16string>> cases{
        {0, u""}, {1, u"00:01"}, {1000, u"00:01"}, {61001, u"01:02"}, {600000, u"10:00"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(SkillCooldownText(ms), text) << ms;
}

TEST(SkillWindowTest, ListsLearnedSkillsByIdAndScrollsWithinTheEntries)
{
    SkillTables tables = SkillWindowTables();
    tables.playerSkills[0].levels[2].word7 = 20; // skill 1's next level asks for level 20
    SkillState skills;
    skills.tables = &tables;
    for (std::uint16_t id = 12; id >= 1; --id)
        skills.learned.push_back({static_cast<std::uint8_t>(id), id, 2, 10000, id == 3 ? 61001u : 0u});
    skills.learned.push_back({40, 99, 1, 0, 0}); // no record: not listed

    SkillWindowState state;
    state.open = true;
    state.characterLevel = 5;
    const auto [ox, oy] = SkillSheetPosition(kViewport);
    const auto messages = [](std::uint32_t id)
    {
        return id == 480    ? std::string("Skill points")
               : id == 5249 ? std::string("Requires")
                            : std::string("Level");
    };
    SkillWindowView view =
        BuildSkillWindowView(state, skills, 7, ox + 20, oy + 103 + 50 * 2 + 5, kViewport, messages);
    EXPECT_EQ(view.entryCount, 12u);
    ASSERT_EQ(view.rows.size(), 9u);
    EXPECT_EQ(view.rows[0].skillId, 1);
    EXPECT_EQ(view.rows[0].icon, 101);
    EXPECT_EQ(view.rows[0].shownLevel, 2);
    EXPECT_EQ(view.rows[2].cooldownText, u"01:02");
    EXPECT_TRUE(view.rows[0].active);
    EXPECT_FALSE(view.rows[4].active) << "a passive is not dragged";
    EXPECT_EQ(view.hoverRow, 2);
    EXPECT_EQ(view.pointsText, u"  7 Skill points");
    EXPECT_EQ(view.pointsWord, u"Skill points");
    // The next level's requirement and cost, from the message table's words.
    EXPECT_EQ(view.rows[0].requirementText, u"Requires : Level 20");
    EXPECT_TRUE(view.rows[0].levelShort);
    EXPECT_EQ(view.rows[1].requirementText, u"Requires : Level  1");
    EXPECT_FALSE(view.rows[1].levelShort);
    EXPECT_EQ(view.rows[1].costText,
              u"Skill points  " + std::u16string(1, static_cast<char16_t>(u'0' + view.rows[1].pointCost)));
    EXPECT_EQ(view.rows[1].pointsShort, view.rows[1].pointCost > 7);

    // The wheel scrolls 0..3 and stops at either end; outside the window it is not taken.
    const std::int32_t inX = ox + 100, inY = oy + 300;
    EXPECT_TRUE(SkillWindowWheel(state, view.entryCount, 120, inX, inY, kViewport));
    EXPECT_EQ(state.scroll, 0u);
    for (int i = 0; i < 5; ++i)
        SkillWindowWheel(state, view.entryCount, -120, inX, inY, kViewport);
    EXPECT_EQ(state.scroll, 3u);
    EXPECT_FALSE(SkillWindowWheel(state, view.entryCount, 120, ox - 5, inY, kViewport));
    view = BuildSkillWindowView(state, skills, 7, 0, 0, kViewport);
    EXPECT_EQ(view.rows.front().skillId, 4);
    EXPECT_EQ(view.rows.back().skillId, 12);
    EXPECT_EQ(view.hoverRow, -1);
}

TEST(SkillWindowTest, CloseButtonClosesOnlyWhenReleasedOnIt)
{
    const SkillState skills;
    std::optional<SkillLearnChoice> learn;
    std::optional<SkillDragEnd> dragEnd;
    const auto [ox, oy] = SkillSheetPosition(kViewport);
    SkillWindowState state;
    EXPECT_FALSE(SkillWindowMouseDown(state, skills, 0, ox + 430, oy + 20, kViewport)) << "closed: not taken";
    state.open = true;
    EXPECT_TRUE(SkillWindowMouseDown(state, skills, 0, ox + 430, oy + 20, kViewport));
    EXPECT_TRUE(SkillWindowMouseUp(state, skills, 0, ox + 300, oy + 300, kViewport, learn, dragEnd));
    EXPECT_TRUE(state.open) << "released away from the button";
    EXPECT_TRUE(SkillWindowMouseDown(state, skills, 0, ox + 430, oy + 20, kViewport));
    EXPECT_TRUE(SkillWindowMouseUp(state, skills, 0, ox + 440, oy + 30, kViewport, learn, dragEnd));
    EXPECT_FALSE(state.open);
    state.open = true;
    EXPECT_FALSE(SkillWindowMouseDown(state, skills, 0, ox - 1, oy + 20, kViewport)) << "left of the window";
}

TEST(SkillWindowTest, AMovedWindowIsDrawnAndPressedWhereItWasMoved)
{
    const SkillState skills;
    std::optional<SkillLearnChoice> learn;
    std::optional<SkillDragEnd> dragEnd;
    const auto [homeX, homeY] = SkillSheetPosition(kViewport);
    SkillWindowState state;
    state.open = true;
    state.origin = std::array<std::int32_t, 2>{40, 60};
    const SkillWindowView view = BuildSkillWindowView(state, skills, 0, 0, 0, kViewport);
    EXPECT_EQ(view.x, 40);
    EXPECT_EQ(view.y, 60);
    // Its own place is empty now; the close button sits at the moved window's corner.
    EXPECT_FALSE(SkillWindowMouseDown(state, skills, 0, homeX + 430, homeY + 20, kViewport));
    EXPECT_TRUE(SkillWindowMouseDown(state, skills, 0, 40 + 430, 60 + 20, kViewport));
    EXPECT_TRUE(SkillWindowMouseUp(state, skills, 0, 40 + 440, 60 + 30, kViewport, learn, dragEnd));
    EXPECT_FALSE(state.open);
}

// Skill 1 at level 2 (next level costs 3 points), skill 2 at level 15 (no next level).
TEST(SkillWindowTest, LearnButtonAsksTheNextLevelOnlyWhenReleasedOnItsRow)
{
    SkillTables tables = SkillWindowTables();
    for (SkillLevel& level : tables.playerSkills[0].levels)
        level.byte19 = 3; // the point cost
    SkillState skills;
    skills.tables = &tables;
    skills.learned = {{1, 1, 2, 0, 0}, {2, 2, 15, 0, 0}};
    const auto [ox, oy] = SkillSheetPosition(kViewport);
    const std::int32_t learnX = ox + 390, row0 = oy + 115, row1 = oy + 165;
    SkillWindowState state;
    state.open = true;
    std::optional<SkillLearnChoice> learn;
    std::optional<SkillDragEnd> dragEnd;

    const SkillWindowView view = BuildSkillWindowView(state, skills, 3, 0, 0, kViewport);
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_TRUE(view.rows[0].canLearn);
    EXPECT_EQ(view.rows[0].nextLevel, 3);
    EXPECT_EQ(view.rows[0].pointCost, 3);
    EXPECT_FALSE(view.rows[1].canLearn) << "the last level";
    EXPECT_FALSE(BuildSkillWindowView(state, skills, 2, 0, 0, kViewport).rows[0].canLearn) << "points short";

    // Released on another row: nothing; on the same row: the next level.
    EXPECT_TRUE(SkillWindowMouseDown(state, skills, 3, learnX, row0, kViewport));
    EXPECT_TRUE(SkillWindowMouseUp(state, skills, 3, learnX, row1, kViewport, learn, dragEnd));
    EXPECT_FALSE(learn);
    EXPECT_TRUE(SkillWindowMouseDown(state, skills, 3, learnX, row0, kViewport));
    EXPECT_TRUE(SkillWindowMouseUp(state, skills, 3, learnX, row0, kViewport, learn, dragEnd));
    ASSERT_TRUE(learn);
    EXPECT_EQ(learn->skillId, 1);
    EXPECT_EQ(learn->level, 3);

    // While a learn is on its way, or with too few points, the button asks nothing.
    skills.pendingLearn = {1, 3, true};
    SkillWindowMouseDown(state, skills, 3, learnX, row0, kViewport);
    SkillWindowMouseUp(state, skills, 3, learnX, row0, kViewport, learn, dragEnd);
    EXPECT_FALSE(learn);
    skills.pendingLearn.pending = false;
    SkillWindowMouseDown(state, skills, 2, learnX, row0, kViewport);
    SkillWindowMouseUp(state, skills, 2, learnX, row0, kViewport, learn, dragEnd);
    EXPECT_FALSE(learn);
}

// Row 0 skill 1 (active, learnable), row 1 skill 5 (a passive at its last level).
TEST(SkillWindowTest, TheSheetIsGrippedWhereverNoControlTakesThePress)
{
    SkillTables tables = SkillWindowTables();
    SkillState skills;
    skills.tables = &tables;
    skills.learned = {{1, 1, 2, 0, 0}, {2, 5, 15, 0, 0}};
    const auto [ox, oy] = SkillSheetPosition(kViewport);
    SkillWindowState state;
    state.open = true;
    struct Case
    {
        std::int32_t x, y;
        bool grips;
        const char* what;
    };
    const std::vector<Case> cases{
        {20, 20, true, "the strip above the tabs"},
        {430, 20, false, "the close button"},
        {30, 60, false, "a tab"},
        {30, 110, false, "an active skill's icon (it starts a drag)"},
        {30, 160, true, "a passive's icon"},
        {150, 110, true, "a row's name"},
        {390, 115, false, "a learn button that can learn"},
        {390, 165, true, "a learn button that cannot"},
        {200, 550, true, "below the rows"},
        {460, 100, false, "right of the sheet"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkillWindowGrips(state, skills, 10, ox + c.x, oy + c.y, kViewport), c.grips) << c.what;
    state.open = false;
    EXPECT_FALSE(SkillWindowGrips(state, skills, 10, ox + 150, oy + 110, kViewport)) << "closed";
}

ActiveSkillEffect SkillWindowEffect(std::uint16_t skill, std::uint32_t duration, std::uint32_t remaining)
{
    ActiveSkillEffect effect;
    effect.skillId = skill;
    effect.level = 1;
    effect.duration = duration;
    effect.remaining = remaining;
    return effect;
}

// With the confirmation setting a chosen level waits for the player's yes, and only while no
// other box is up; a no or a second answer learns nothing.
TEST(SkillWindowTest, LearnPromptHoldsTheLevelUntilTheAnswer)
{
    SkillWindowState state;
    const SkillLearnChoice choice{7, 3};
    EXPECT_EQ(OfferSkillLearn(state, choice, false, 0), SkillLearnStep::send);
    EXPECT_FALSE(state.promptAsked);
    EXPECT_EQ(OfferSkillLearn(state, choice, true, 17), SkillLearnStep::none);
    EXPECT_FALSE(state.promptAsked);
    EXPECT_EQ(OfferSkillLearn(state, choice, true, 0), SkillLearnStep::ask);
    const std::optional<SkillLearnChoice> yes = AnswerSkillLearnPrompt(state, true);
    ASSERT_TRUE(yes);
    EXPECT_EQ(yes->skillId, 7);
    EXPECT_EQ(yes->level, 3);
    EXPECT_FALSE(AnswerSkillLearnPrompt(state, true)) << "answered once";
    OfferSkillLearn(state, choice, true, 0);
    EXPECT_FALSE(AnswerSkillLearnPrompt(state, false));
    EXPECT_FALSE(state.promptAsked);
}

// A bar or revolver cell holding a learned skill shows that skill's tooltip at its learned
// level; an unlearned skill, an empty cell or a pressed cell shows none; locked bars show none
// while the revolver still does.
TEST(SkillWindowTest, QuickSlotCellShowsItsLearnedSkillsTooltip)
{
    const SkillTables tables = SkillWindowTables();
    SkillState skills;
    skills.tables = &tables;
    skills.learned = {{1, 3, 2, 0, 0}};
    QuickSlotTable table;
    table.setCell(0, 0, kQuickSlotSkill, 3);
    table.setCell(0, 1, kQuickSlotSkill, 4);
    // The revolver's next cell (shown third, at 21 + 80, 13 from its corner) holds the skill.
    table.setRevolver(0, 1, kQuickSlotSkill, 3);
    QuickBarPlaces places;
    places[0] = {true, 100, 600, false};
    QuickBarsPointer pointer;
    const RevolverPanel revolver; // collapsed at 646, 77
    QuickSlotTooltipPanels panels{table, pointer, places, false, &revolver, false};
    const MessageSource messages = [](std::uint32_t) { return std::string(); };
    const auto tipAt = [&](std::int32_t x, std::int32_t y)
    { return QuickSlotTooltip(panels, skills, x, y, kViewport, 768, messages); };
    const SkillTooltipView tip = tipAt(100 + 46, 626);
    ASSERT_TRUE(tip.shown);
    EXPECT_EQ(tip.skillId, 3);
    EXPECT_EQ(tip.level, 2);
    EXPECT_FALSE(tipAt(100 + 86, 626).shown);
    EXPECT_FALSE(tipAt(100 + 126, 626).shown);
    EXPECT_TRUE(tipAt(646 + 101 + 32, 77 + 13).shown) << "the cell's far edge is inside";
    EXPECT_FALSE(tipAt(646 + 61 + 16, 77 + 20).shown) << "the current cell is empty";
    pointer.pressed = true;
    EXPECT_FALSE(tipAt(100 + 46, 626).shown);
    EXPECT_TRUE(tipAt(646 + 110, 77 + 20).shown);
    pointer.pressed = false;
    panels.barsLocked = true;
    EXPECT_FALSE(tipAt(100 + 46, 626).shown);
    EXPECT_TRUE(tipAt(646 + 110, 77 + 20).shown);
    panels.revolverPressed = true;
    EXPECT_FALSE(tipAt(646 + 110, 77 + 20).shown);
}

// The target bar's effect tooltip is the skill tooltip in the tip-box frame: the frame takes the
// tooltip's corner and size, each line becomes a text at its own place in its colour.
TEST(SkillWindowTest, EffectTooltipKeepsTheLinesPlacesInItsFrame)
{
    const SkillTables tables = SkillWindowTables();
    const MessageSource messages = [](std::uint32_t) { return std::string(); };
    const SkillTooltipView tip =
        SkillTooltipLines(FindSkillDefinition(tables, 3, 2), 5, 0, 300, 200, kViewport, 768, messages);
    ASSERT_TRUE(tip.shown);
    ASSERT_FALSE(tip.lines.empty());
    const FramedPieceList framed = SkillTooltipPieces(tip);
    EXPECT_TRUE(framed.shown);
    const std::array<std::int32_t, 4> frame{tip.x, tip.y, tip.width, tip.height};
    const std::array<std::int32_t, 4> drawn{framed.x, framed.y, framed.width, framed.height};
    EXPECT_EQ(frame, drawn);
    ASSERT_EQ(tip.lines.size(), framed.pieces.size());
    for (std::size_t i = 0; i < tip.lines.size(); ++i)
    {
        EXPECT_EQ(tip.lines[i].text, framed.pieces[i].text);
        EXPECT_EQ(tip.lines[i].x, framed.pieces[i].x);
        EXPECT_EQ(tip.lines[i].y, framed.pieces[i].y);
        EXPECT_EQ(tip.lines[i].colour, framed.pieces[i].colour);
    }
    EXPECT_FALSE(SkillTooltipPieces(SkillTooltipLines(nullptr, 5, 0, 300, 200, kViewport, 768, messages)).shown);
}

TEST(SkillWindowTest, EffectBarPlacesGroupsInRowsOfTenAndFlagsFlashAndBlink)
{
    const SkillTables tables = SkillWindowTables();
    SkillState skills;
    skills.tables = &tables;
    const auto [ox, oy] = EffectBarOrigin(kViewport);

    EffectBarView empty = BuildEffectBarView(skills, 5000, 0, EffectBarOrigin(kViewport));
    EXPECT_TRUE(empty.icons.empty());
    EXPECT_EQ(empty.width, 365);
    EXPECT_EQ(empty.height, 42);
    EXPECT_FALSE(EffectBarCancelKey(skills, 5000, ox + 5, oy + 5, EffectBarOrigin(kViewport)));

    for (std::uint32_t key = 1; key <= 11; ++key)
        skills.activeEffects[key] = SkillWindowEffect(22, 60000, 40000);
    skills.activeEffects[3].remaining = 25000;              // blinks: 60 s long, 25 s left
    skills.activeEffects[4] = SkillWindowEffect(22, 20000, 15000); // not longer than 30 s
    skills.activeEffects[5].frozen = 1;                      // not shown
    skills.activeEffects[12] = SkillWindowEffect(99, 1000, 1000); // no record
    skills.activeEffects[20] = SkillWindowEffect(21, 9000, 9000);
    skills.activeEffects[21] = SkillWindowEffect(21, 9000, 9000);
    skills.newEffectMarks[20] = 4700;
    skills.newEffectMarks[21] = 1000;
    const EffectBarView bar = BuildEffectBarView(skills, 5000, 0, EffectBarOrigin(kViewport));
    ASSERT_EQ(bar.icons.size(), 12u);
    EXPECT_EQ(bar.icons[0].x, ox);
    EXPECT_EQ(bar.icons[1].x, ox - 37);
    EXPECT_EQ(bar.icons[9].x, ox - 9 * 37) << "the tenth beneficial icon";
    EXPECT_EQ(bar.icons[9].y, oy);
    EXPECT_TRUE(bar.icons[2].blink);
    EXPECT_FALSE(bar.icons[3].blink);
    EXPECT_FALSE(bar.icons[0].blink);
    const EffectBarIcon& firstHarmful = bar.icons[10];
    EXPECT_TRUE(firstHarmful.harmful);
    EXPECT_EQ(firstHarmful.y, oy + 100);
    EXPECT_EQ(firstHarmful.flash, 300);
    EXPECT_EQ(bar.icons[11].flash, 1200);
    EXPECT_EQ(bar.height, 142);
    EXPECT_FLOAT_EQ(bar.pulse, 1.0f);
    // The fixed effects' flash: clear on the second, brightest (alpha 127) half-way through it.
    EXPECT_EQ(bar.flashColour, 0x00FFFFFFu);
    EXPECT_EQ(BuildEffectBarView(skills, 5000, 2500, EffectBarOrigin(kViewport)).flashColour, 0x7FFFFFFFu);
    EXPECT_EQ(EffectFlashColour(1250), 0x3FFFFFFFu);
    EXPECT_EQ(EffectFlashColour(1750), 0x3FFFFFFFu);
}

TEST(SkillWindowTest, EleventhBeneficialIconStartsTheSecondRow)
{
    const SkillTables tables = SkillWindowTables();
    SkillState skills;
    skills.tables = &tables;
    for (std::uint32_t key = 1; key <= 11; ++key)
        skills.activeEffects[key] = SkillWindowEffect(22, 60000, 40000);
    const auto [ox, oy] = EffectBarOrigin(kViewport);
    const EffectBarView bar = BuildEffectBarView(skills, 0, 0, EffectBarOrigin(kViewport));
    ASSERT_EQ(bar.icons.size(), 11u);
    EXPECT_EQ(bar.icons[10].x, ox);
    EXPECT_EQ(bar.icons[10].y, oy + 42);
    EXPECT_EQ(bar.height, 84);
}

TEST(SkillWindowTest, RightClickCancelsOnlyCancellableBeneficialEffects)
{
    const SkillTables tables = SkillWindowTables();
    SkillState skills;
    skills.tables = &tables;
    skills.activeEffects[7] = SkillWindowEffect(20, 60000, 40000); // kind 88, first icon
    skills.activeEffects[8] = SkillWindowEffect(22, 60000, 40000); // kind 46, second icon
    skills.activeEffects[9] = SkillWindowEffect(21, 60000, 40000); // harmful
    const auto [ox, oy] = EffectBarOrigin(kViewport);
    EXPECT_EQ(EffectBarCancelKey(skills, 0, ox + 32, oy + 32, EffectBarOrigin(kViewport)), 7u) << "edges count";
    EXPECT_FALSE(EffectBarCancelKey(skills, 0, ox - 37 + 5, oy + 5, EffectBarOrigin(kViewport)));
    EXPECT_FALSE(EffectBarCancelKey(skills, 0, ox + 5, oy + 105, EffectBarOrigin(kViewport)));
    EXPECT_FALSE(EffectBarCancelKey(skills, 0, ox + 50, oy + 5, EffectBarOrigin(kViewport)));
}

// The pointer on an effect icon shows that effect's skill level with its time left; a later
// icon holding the point wins; off the icons nothing.
TEST(SkillWindowTest, EffectIconShowsItsSkillsTooltip)
{
    const SkillTables tables = SkillWindowTables();
    SkillState skills;
    skills.tables = &tables;
    skills.activeEffects[7] = SkillWindowEffect(20, 60000, 40000);
    skills.activeEffects[8] = SkillWindowEffect(22, 60000, 40000);
    const MessageSource messages = [](std::uint32_t) { return std::string(); };
    const auto [ox, oy] = EffectBarOrigin(kViewport);
    const SkillTooltipView first = EffectBarTooltip(skills, 0, ox + 5, oy + 5, EffectBarOrigin(kViewport), kViewport, 768, messages);
    ASSERT_TRUE(first.shown);
    EXPECT_EQ(first.skillId, 20);
    const SkillTooltipView timed = SkillTooltipLines(FindSkillDefinition(tables, 20, first.level), 5, 40, ox + 5,
                                                     oy + 5, kViewport, 768, messages);
    ASSERT_EQ(first.lines.size(), timed.lines.size()) << "the 40 s left";
    for (std::size_t i = 0; i < first.lines.size(); ++i)
        EXPECT_EQ(first.lines[i].text, timed.lines[i].text);
    EXPECT_EQ(EffectBarTooltip(skills, 0, ox - 37 + 5, oy + 5, EffectBarOrigin(kViewport), kViewport, 768, messages).skillId, 22);
    EXPECT_FALSE(EffectBarTooltip(skills, 0, ox + 50, oy + 5, EffectBarOrigin(kViewport), kViewport, 768, messages).shown);
}

// The condition a harmful effect names, by effect kind, damage over time and abilities.
TEST(SkillWindowTest, ConditionIndexFollowsEffectKindDamageAndAbilities)
{
    struct Case
    {
        std::uint16_t kind;
        std::array<std::uint16_t, 3> overTime;
        std::vector<std::pair<std::uint8_t, std::uint16_t>> abilities;
        std::int32_t index;
    };
    const std::vector<Case> cases{
        {61, {5, 0, 0}, {}, 4},
        {61, {5, 3, 0}, {}, 5},
        {1061, {5, 3, 7}, {}, 6}, // the table value is read modulo 1000
        {101, {0, 0, 0}, {}, -1},
        {62, {}, {{16, 5}, {4, 2}}, 3},    // the last lowered stat decides
        {62, {}, {{4, 2}, {17, 5}}, 2},
        {62, {}, {{33, 5}, {17, 0}}, -1}, // blocked actions and empty values do not count
        {67, {}, {{32, 1}, {34, 1}}, 10},
        {67, {}, {{34, 1}, {33, 1}}, 1},
        {67, {}, {{16, 1}}, -1},
        {63, {}, {}, 7},
        {76, {}, {}, 7},
        {64, {}, {}, 9},
        {65, {}, {}, 0},
        {66, {}, {}, 8},
        {68, {}, {}, 3},
        {90, {}, {}, 4},
        {88, {}, {}, -1},
    };
    for (const Case& c : cases)
    {
        SkillLevel skill;
        skill.effectKind = c.kind;
        skill.word53 = c.overTime[0];
        skill.word60 = c.overTime[1];
        skill.word66 = c.overTime[2];
        for (std::size_t i = 0; i < c.abilities.size(); ++i)
        {
            skill.abilityTypes[i] = c.abilities[i].first;
            skill.abilityValues[i] = c.abilities[i].second;
        }
        EXPECT_EQ(EffectConditionIndex(skill), c.index) << c.kind;
    }
    ASSERT_TRUE(EffectConditionOf(10));
    EXPECT_EQ(EffectConditionOf(10)->text, "Silenced - cannot use skills");
    EXPECT_EQ(EffectConditionOf(0)->colour, 0xFFC9A6FFu);
    EXPECT_FALSE(EffectConditionOf(11));
    EXPECT_FALSE(EffectConditionOf(-1));
}

// A harmful effect's tooltip carries its condition as the second line; the lines below move
// down and the block grows by one line.
TEST(SkillWindowTest, HarmfulEffectTooltipInsertsItsConditionLine)
{
    SkillTables tables = SkillWindowTables();
    for (SkillLevel& l : tables.playerSkills[20].levels)
        l.effectKind = 64; // stunned
    SkillState skills;
    skills.tables = &tables;
    skills.activeEffects[9] = SkillWindowEffect(21, 60000, 40000);
    const MessageSource messages = [](std::uint32_t) { return std::string(); };
    const auto [ox, oy] = EffectBarOrigin(kViewport);
    const EffectBarView bar = BuildEffectBarView(skills, 0, 0, EffectBarOrigin(kViewport));
    ASSERT_EQ(bar.icons.size(), 1u);
    EXPECT_TRUE(bar.icons[0].fixed) << "aimed at enemies";
    EXPECT_EQ(bar.icons[0].condition, 9);

    const SkillTooltipView plain = SkillTooltipLines(FindSkillDefinition(tables, 21, 1), 5, 40, ox + 5, oy + 105,
                                                     kViewport, 768, messages);
    const SkillTooltipView tip =
        EffectBarTooltip(skills, 0, ox + 5, oy + 105, EffectBarOrigin(kViewport), kViewport, 768, messages);
    ASSERT_GE(plain.lines.size(), 2u);
    ASSERT_EQ(tip.lines.size(), plain.lines.size() + 1);
    EXPECT_EQ(tip.height, plain.height + 15);
    EXPECT_EQ(tip.lines[0].text, plain.lines[0].text);
    EXPECT_EQ(tip.lines[1].text, u"Stunned - cannot act");
    EXPECT_EQ(tip.lines[1].colour, 0xFF3A5FCAu);
    EXPECT_EQ(tip.lines[1].x, plain.lines[0].x);
    EXPECT_EQ(tip.lines[1].y, plain.lines[0].y + 15);
    for (std::size_t i = 1; i < plain.lines.size(); ++i)
        EXPECT_EQ(tip.lines[i + 1].y, plain.lines[i].y + 15);
}

// A press on an icon moves the bar; the icons follow the bar's new origin.
TEST(SkillWindowTest, EffectBarMovesFromAnIconAndIconsFollowTheOrigin)
{
    const SkillTables tables = SkillWindowTables();
    SkillState skills;
    skills.tables = &tables;
    const std::array<std::int32_t, 2> moved{400, 300};
    EXPECT_FALSE(EffectBarPressMoves(skills, 0, moved[0] + 5, moved[1] + 5, moved)) << "no icon";
    EXPECT_EQ(EffectBarHeight(skills), 42);
    skills.activeEffects[7] = SkillWindowEffect(20, 60000, 40000);
    skills.activeEffects[9] = SkillWindowEffect(21, 60000, 40000);
    EXPECT_EQ(EffectBarHeight(skills), 142);
    const EffectBarView bar = BuildEffectBarView(skills, 0, 0, moved);
    ASSERT_EQ(bar.icons.size(), 2u);
    EXPECT_EQ(bar.icons[0].x, 400);
    EXPECT_EQ(bar.icons[1].y, 400);
    EXPECT_TRUE(EffectBarPressMoves(skills, 0, 405, 305, moved));
    EXPECT_TRUE(EffectBarPressMoves(skills, 0, 405, 405, moved)) << "a harmful icon";
    EXPECT_FALSE(EffectBarPressMoves(skills, 0, 405 - 37, 305, moved)) << "between icons";
    EXPECT_FALSE(EffectBarPressMoves(skills, 0, 405, 305, EffectBarOrigin(kViewport)));
}

TEST(SkillWindowTest, CastBarShowsTheRemainingCastTime)
{
    const SkillTables tables = SkillWindowTables();
    SkillState skills;
    skills.tables = &tables;
    EXPECT_FALSE(BuildEffectBarView(skills, 0, 0, EffectBarOrigin(kViewport)).castShown);
    // Without a skill cast an item's use shows its own length and time left.
    const EffectBarView item =
        BuildEffectBarView(skills, 0, 0, EffectBarOrigin(kViewport), ItemCastTimes{3000, 1200});
    EXPECT_TRUE(item.castShown);
    EXPECT_EQ(item.castDuration, 3000u);
    EXPECT_EQ(item.castRemaining, 1200u);
    skills.casting = true;
    skills.castSkill = 2;
    skills.castStart = 0xFFFFFF00u; // the clock wraps during the cast
    skills.castDuration = 1000;
    EffectBarView bar = BuildEffectBarView(skills, 0x100, 0, EffectBarOrigin(kViewport));
    EXPECT_TRUE(bar.castShown);
    EXPECT_EQ(bar.castRemaining, 488u);
    EXPECT_EQ(bar.castName, u"Skill 2");
    EXPECT_EQ(BuildEffectBarView(skills, 0x100, 0, EffectBarOrigin(kViewport), ItemCastTimes{3000, 1200})
                  .castDuration,
              1000u)
        << "the skill's cast comes first";
    bar = BuildEffectBarView(skills, 0x1000, 0, EffectBarOrigin(kViewport));
    EXPECT_EQ(bar.castRemaining, 0u);
}

// The glint runs 486 pixels a second while a cast runs, stands still between casts and starts
// again before the fill once it has crossed it.
TEST(SkillWindowTest, CastBarGlintSweepsWhileCasting)
{
    SkillState skills;
    skills.updateTimers(1000);
    EXPECT_EQ(skills.castSweep, kCastSweepStart) << "the first step has no time behind it";
    skills.updateTimers(1500);
    EXPECT_EQ(skills.castSweep, kCastSweepStart) << "no cast, no sweep";
    skills.casting = true;
    skills.castStart = 1500;
    skills.castDuration = 5000;
    skills.updateTimers(2000);
    EXPECT_FLOAT_EQ(skills.castSweep, -128.0f + 243.0f);
    EXPECT_FLOAT_EQ(BuildEffectBarView(skills, 2000, 0, EffectBarOrigin(kViewport)).castSweep, 115.0f);
    skills.updateTimers(2100);
    EXPECT_EQ(skills.castSweep, kCastSweepStart) << "past the fill's 162 it starts again";
    EXPECT_FLOAT_EQ(AdvanceCastSweep(100.0f, 0.1f), 148.6f);
}

// Skill 1 active, skill 5 passive, both learned at level 2.
TEST(SkillWindowTest, IconPressUsesOnAQuickClickAndDropsOtherwise)
{
    const SkillTables tables = SkillWindowTables();
    SkillState skills;
    skills.tables = &tables;
    skills.learned = {{1, 1, 2, 0, 0}, {5, 5, 2, 0, 0}};
    const auto [ox, oy] = SkillSheetPosition(kViewport);
    const std::int32_t iconX = ox + 40, row0 = oy + 115, row1 = oy + 165;
    SkillWindowState state;
    state.open = true;
    std::optional<SkillLearnChoice> learn;
    std::optional<SkillDragEnd> dragEnd;

    struct Case
    {
        std::int32_t dx;
        float seconds;
        bool use;
    };
    for (const Case c : {Case{20, 0.1f, true}, Case{40, 0.1f, false}, Case{0, 0.6f, false}})
    {
        ASSERT_TRUE(SkillWindowMouseDown(state, skills, 0, iconX, row0, kViewport));
        ASSERT_TRUE(state.dragging);
        CountDownSkillDrag(state, c.seconds);
        EXPECT_EQ(BuildSkillWindowView(state, skills, 0, iconX, row0, kViewport).dragging, c.seconds > 0.5f)
            << "the icon follows the pointer once the click time ran out";
        EXPECT_TRUE(SkillWindowMouseUp(state, skills, 0, iconX + c.dx, row0 + c.dx, kViewport, learn, dragEnd));
        ASSERT_TRUE(dragEnd);
        EXPECT_EQ(dragEnd->skillId, 1);
        EXPECT_EQ(dragEnd->use, c.use) << c.dx << " " << c.seconds;
        EXPECT_EQ(dragEnd->x, iconX + c.dx);
        EXPECT_FALSE(state.dragging);
    }
    EXPECT_TRUE(SkillWindowMouseDown(state, skills, 0, iconX, row1, kViewport));
    EXPECT_FALSE(state.dragging) << "a passive skill is not dragged";
    EXPECT_TRUE(SkillWindowMouseUp(state, skills, 0, iconX, row1, kViewport, learn, dragEnd));
    EXPECT_FALSE(dragEnd);

    // A tab press switches the tab and scrolls to the top.
    state.scroll = 2;
    EXPECT_TRUE(SkillWindowMouseDown(state, skills, 0, ox + 16 + 88 * 2 + 10, oy + 60, kViewport));
    EXPECT_EQ(state.tab, 2);
    EXPECT_EQ(state.scroll, 0u);
    // The fourth tab stays locked in the character's first mode: the press asks for the notice
    // and the tab does not change; in another mode it opens.
    state.mode = 0;
    EXPECT_TRUE(SkillWindowMouseDown(state, skills, 0, ox + 16 + 88 * 3 + 10, oy + 60, kViewport));
    EXPECT_TRUE(state.lockedTabPressed);
    EXPECT_EQ(state.tab, 2);
    state.lockedTabPressed = false;
    state.mode = 1;
    EXPECT_TRUE(SkillWindowMouseDown(state, skills, 0, ox + 16 + 88 * 3 + 10, oy + 60, kViewport));
    EXPECT_FALSE(state.lockedTabPressed);
    EXPECT_EQ(state.tab, 3);
}

// Each tab lists its own skills: learned ones and those the character may learn, ordered by
// the first level's requirement; one whose level is too high counts for the scroll but takes
// no row; another class's skill is not listed.
TEST(SkillWindowTest, TabsListTheirSkillsForTheCharacter)
{
    SkillTables tables = SkillWindowTables();
    const auto place = [&](std::uint16_t id, std::uint8_t tab, std::uint16_t required)
    {
        for (SkillLevel& level : tables.playerSkills[id - 1].levels)
        {
            level.byte20 = tab;
            level.word7 = static_cast<std::uint16_t>(required + level.level - 1);
            level.byte19 = 2;
        }
    };
    place(3, 2, 5);  // learned
    place(4, 2, 3);  // not learned, learnable at level 5
    place(6, 2, 9);  // not learned, level too low: hidden
    place(7, 2, 1);  // not learned, another class only
    for (SkillLevel& level : tables.playerSkills[6].levels)
        level.jobFlags = {1, 0, 0, 0, 0, 0};
    SkillState skills;
    skills.tables = &tables;
    skills.learned = {{3, 3, 1, 0, 0}, {1, 1, 1, 0, 0}};
    SkillWindowState state;
    state.open = true;
    state.tab = 1;
    state.job = 2;
    state.characterLevel = 5;
    const std::vector<SkillRowView> entries = SkillWindowEntries(skills, 2, state);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].skillId, 4);
    EXPECT_FALSE(entries[0].learned);
    EXPECT_TRUE(entries[0].canLearn);
    EXPECT_EQ(entries[0].nextLevel, 1);
    EXPECT_EQ(entries[1].skillId, 3);
    EXPECT_TRUE(entries[1].learned);
    EXPECT_FALSE(entries[1].canLearn); // its level 2 needs character level 6
    EXPECT_EQ(entries[2].skillId, 6);
    EXPECT_TRUE(entries[2].hidden);
    const SkillWindowView view = BuildSkillWindowView(state, skills, 2, 0, 0, kViewport);
    EXPECT_EQ(view.entryCount, 3u);
    ASSERT_EQ(view.rows.size(), 2u);
    // The first tab keeps skill 1 only of the learned ones.
    state.tab = 0;
    const std::vector<SkillRowView> first = SkillWindowEntries(skills, 1, state);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].skillId, 1);
}

// Skill 1 learned at level 2 (level 3 needs level 30), skill 2 at level 15.
TEST(SkillWindowTest, TooltipFollowsTheRowAndAreaUnderThePointer)
{
    SkillTables tables = SkillWindowTables();
    for (SkillLevel& level : tables.playerSkills[0].levels)
    {
        // The first level keeps no requirement: the rows stay in id order.
        level.word7 = static_cast<std::uint16_t>(level.level == 1 ? 0 : level.level * 10);
        level.description = "Strikes the foe hard.";
    }
    SkillState skills;
    skills.tables = &tables;
    skills.learned = {{1, 1, 2, 0, 0}, {2, 2, 15, 0, 0}};
    const auto [ox, oy] = SkillSheetPosition(kViewport);
    SkillWindowState state;
    state.open = true;
    const MessageSource messages = [](std::uint32_t id) { return "m" + std::to_string(id); };
    const auto tip = [&, sheetX = ox, sheetY = oy](std::int32_t x, std::int32_t y)
    { return SkillWindowTooltip(state, skills, 0, sheetX + x, sheetY + y, kViewport, 768, messages); };

    struct Case
    {
        std::int32_t x, y;
        bool shown;
        std::uint16_t skill;
        std::uint8_t level;
    };
    const Case cases[] = {
        {40, 115, true, 1, 2},  // icon: the learned level
        {100, 115, true, 1, 3}, // name: the next level, which has a required level
        {40, 165, true, 2, 15}, // the last level on its icon
        {100, 165, false, 0, 0}, // ... but not on its name
        {340, 115, false, 0, 0}, // beside the name area
    };
    for (const Case& c : cases)
    {
        const SkillTooltipView view = tip(c.x, c.y);
        EXPECT_EQ(view.shown, c.shown) << c.x << "," << c.y;
        EXPECT_EQ(view.skillId, c.skill) << c.x << "," << c.y;
        EXPECT_EQ(view.level, c.level) << c.x << "," << c.y;
    }
    const SkillTooltipView view = tip(40, 115);
    ASSERT_GE(view.lines.size(), 2u);
    EXPECT_EQ(view.lines.front().text, u"Skill 1");
    EXPECT_EQ(view.lines.front().colour, 0xFFFFFF00u);
    EXPECT_EQ(view.lines.back().text, u"Strikes the foe hard.");
    EXPECT_EQ(view.width, 200);
    state.dragging = true;
    EXPECT_FALSE(tip(40, 115).shown) << "none while a skill is dragged";
}

} // namespace
} // namespace native
