/*
 * Checks the fade, text, colour and icon computations against worked values at their limits, then
 * the snapshot build that draws on them. The snapshot tests take one shared source state, change a
 * few members and often build into the same UiFrameSnapshot again, so a value left over from the
 * previous frame shows up as a failure. A build moves rows out of its sources, so most further
 * builds start from fresh ones. The game code page and the local time source live outside the
 * tests' own objects, and the tests that change them set them back.
 */
#include "client/ui/frame_texts.h"
#include "client/ui/ui_snapshot_build.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

// Without the profile flag alpha is 0.5 at 0.175 s and full at 1.5 s. By 3.0 s it is back at 0 and
// done is set.
TEST(StartupSplashFade, FadesInAndOutForEachProfile)
{
    const StartupSplash at3 = StartupSplashFade(false, 3.0);
    EXPECT_FALSE(at3.phase);
    EXPECT_TRUE(at3.done);
    EXPECT_FLOAT_EQ(0.0f, at3.alpha);
    EXPECT_FLOAT_EQ(0.5f, StartupSplashFade(false, 0.175).alpha);
    EXPECT_FLOAT_EQ(1.0f, StartupSplashFade(false, 1.5).alpha);

    // With the flag, phase still holds at exactly 4.0 s and has ended at 4.001 s, where alpha is 0
    // but done is not yet set. Done is set by 5.001 s while alpha is 1 again at 5.5 s, so done
    // does not mean that the fade has reached 0.
    const StartupSplash ostrel = StartupSplashFade(true, 4.001);
    EXPECT_FALSE(ostrel.phase);
    EXPECT_FALSE(ostrel.done);
    EXPECT_FLOAT_EQ(0.0f, ostrel.alpha);
    EXPECT_TRUE(StartupSplashFade(true, 4.0).phase);
    EXPECT_TRUE(StartupSplashFade(true, 5.001).done);
    EXPECT_FLOAT_EQ(1.0f, StartupSplashFade(true, 5.5).alpha);

    // NaN and infinity need a test of their own: neither is below zero, so a plain check for a
    // negative time would let both through.
    for (const double bad : {-0.1, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(
            {
                try
                {
                    StartupSplashFade(false, bad);
                }
                catch (const std::runtime_error& e)
                {
                    // EXPECT_THROW looks at the type alone, so the message is compared here and
                    // the exception is thrown on to it.
                    EXPECT_STREQ("Invalid startup elapsed time", e.what());
                    throw;
                }
            },
            std::runtime_error);
    // One second gives 0.2. Ten seconds at that pace would give 2.0, so the value is held at 0.8.
    EXPECT_FLOAT_EQ(0.8f, FrontEndDim(10.0));
    EXPECT_FLOAT_EQ(0.2f, FrontEndDim(1.0));
}

TEST(TargetTexts, PercentRangeAndLevelColour)
{
    // 1 of 1000 is 0.1 percent and is raised to 1, while 0 stays 0. 2000 of 1000 is held at 100,
    // and 499 of 1000 is 49.9, cut to 49 rather than rounded.
    EXPECT_EQ(u"1%", TargetHpPercentText(1, 1000));
    EXPECT_EQ(u"0%", TargetHpPercentText(0, 1000));
    EXPECT_EQ(u"100%", TargetHpPercentText(2000, 1000));
    EXPECT_EQ(u"49%", TargetHpPercentText(499, 1000));
    EXPECT_EQ(u"", TargetHpPercentText(10, 0));
    // The offsets 3 and 4 give a distance of 5. It is outside a range of 4.5 but inside one of
    // 5.0, so the limit itself counts as within range.
    EXPECT_EQ(u"5.0 / 4.5", RangeText(3, 4, 4.5f));
    EXPECT_FALSE(IsWithinRange(3, 4, 4.5f));
    EXPECT_TRUE(IsWithinRange(3, 4, 5.0f));

    // The colour follows monster level minus player level: 10 is grey, 8 magenta, 6 red, 4 orange,
    // 2 yellow, 0 and -1 green, -3 blue, -5 cyan and -6 white. The last case has a monster level
    // of 0x10005 and is green like 5 against 5, so only the low 16 bits take part.
    const struct
    {
        std::uint32_t monster;
        std::int32_t player;
        std::uint32_t colour;
    } cases[] = {{10, 0, 0xFF808080}, {9, 1, 0xFFFF00FF}, {7, 1, 0xFFFF0000}, {5, 1, 0xFFFF8000},
                 {3, 1, 0xFFFFFF00}, {5, 5, 0xFF00FF00}, {4, 5, 0xFF00FF00}, {3, 6, 0xFF0000FF},
                 {1, 6, 0xFF00FFFF}, {1, 7, 0xFFFFFFFF}, {0x10005, 5, 0xFF00FF00}};
    for (const auto& c : cases)
        EXPECT_EQ(c.colour, MonsterLevelColour(c.monster, c.player)) << c.monster << " vs " << c.player;
    EXPECT_THROW(MonsterLevelColour(1, -1), std::runtime_error);
}

TEST(TargetEffectIcons, FadeWindowBurstAndOrder)
{
    // 20 s: fades over its last 5 s (window capped); 10 s: over its last 3 s.
    std::vector<SourceEffectEntry> effects{{7, 1, 1, 345, 0, 20000, 0, 0, true}, {7, 2, 1, 0, 0, 10000, 0, 0}};
    // At 15000 ms the long effect has exactly its 5000 ms window left, so its fade is still 1.
    auto icons = BuildTargetEffectIcons(effects, 7, 15000);
    ASSERT_EQ(1u, icons.size()); // the 10 s effect has ended
    EXPECT_FLOAT_EQ(1.0f, icons[0].fade);
    // The icon drawn is the skill's icon number, not its id, and a harmful effect stays marked.
    EXPECT_EQ(345, icons[0].icon);
    EXPECT_TRUE(icons[0].harmful);
    // 2500 ms are left of the 5000 ms window, hence 0.5.
    icons = BuildTargetEffectIcons(effects, 7, 17500);
    EXPECT_FLOAT_EQ(0.5f, icons[0].fade);
    // The short effect has 1500 of its 3000 ms window left, hence 0.5. It comes first although it
    // was given second.
    icons = BuildTargetEffectIcons(effects, 7, 8500);
    ASSERT_EQ(2u, icons.size());
    EXPECT_EQ(2, icons[0].skillId); // ends first
    EXPECT_FLOAT_EQ(0.5f, icons[0].fade);

    // A burst that ends before the effect: shrinks out over 600 ms after its end + 500 ms.
    effects = {{7, 3, 1, 0, 0, 60000, 1000, 1000}}; // burst end at 1000 + 1000 + 500 + 500 = 3000
    // 300 ms of the 600 have passed since 3000, so half the fade is left.
    icons = BuildTargetEffectIcons(effects, 7, 3300);
    ASSERT_EQ(1u, icons.size());
    EXPECT_TRUE(icons[0].burst);
    EXPECT_FLOAT_EQ(0.5f, icons[0].fade);
    EXPECT_FLOAT_EQ(1.3f, icons[0].scale);
    // The 600 ms are over at 3600, so the icon is gone although the effect itself would run until
    // 60000.
    EXPECT_TRUE(BuildTargetEffectIcons(effects, 7, 3600).empty());

    // Nine effects show eight, other keys none.
    effects.clear();
    // Ids go in from 100 down to 92. Finding 92 in front shows that the order is settled before
    // the list is cut to eight: keeping the first eight given and sorting them afterwards would
    // put 93 in front.
    for (std::uint16_t i = 0; i < 9; ++i)
        effects.push_back({9, std::uint16_t(100 - i), 1, 0, 0, 10000, 0, 0});
    icons = BuildTargetEffectIcons(effects, 9, 0);
    ASSERT_EQ(8u, icons.size());
    EXPECT_EQ(92, icons[0].skillId); // equal times: by skill id
    EXPECT_TRUE(BuildTargetEffectIcons(effects, 8, 0).empty());
}

TEST(LoadingNotice, SplitsTheBuiltInNoticeAndRotatesAtMostEveryTwoSeconds)
{
    // The CR before an LF is dropped but a lone CR stays in its line, the empty line is kept, and
    // nothing after character 26 is read.
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"", u"b\rc"}), SplitNoticeLines("a\r\n\r\nb\rc\x1Aignored"));
    // The length is passed explicitly because a view built from the bare literal would stop before
    // the NUL.
    EXPECT_EQ((std::vector<std::u16string>{u"xy"}), SplitNoticeLines(std::string_view("x\ty\0", 4)));
    // A NUL ends the line's text; the next line starts after its LF.
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"c"}), SplitNoticeLines(std::string_view("a\0b\nc", 5)));
    EXPECT_TRUE(SplitNoticeLines("").empty());
    // The tab and the LF are taken out, and the z after the NUL is lost.
    EXPECT_EQ(std::string("ab"), CleanTipLine(std::string_view("a\tb\n\0z", 6)));

    // A line without an LF is cut every 255 bytes; in UTF-8 a character is never split.
    const std::uint32_t codePage = GameCodePage();
    // In a single-byte code page bytes and characters are the same count, so 600 bytes give lines
    // of 255, 255 and 90.
    SetGameCodePage(1252);
    std::vector<std::u16string> cut = SplitNoticeLines(std::string(600, 'x'));
    ASSERT_EQ(3u, cut.size());
    EXPECT_EQ(std::u16string(255, u'x'), cut[0]);
    EXPECT_EQ(std::u16string(90, u'x'), cut[2]);
    SetGameCodePage(65001);
    // 254 bytes, then a two-byte character that the 255-byte cut would halve.
    cut = SplitNoticeLines(std::string(254, 'x') + "\xC3\xA9" + "y");
    // Set back before the checks below, since a failing ASSERT leaves the test at once and later
    // tests would then run in UTF-8.
    SetGameCodePage(codePage);
    ASSERT_EQ(2u, cut.size());
    EXPECT_EQ(std::u16string(254, u'x'), cut[0]);
    EXPECT_EQ(u"\u00E9y", cut[1]);

    LoadingNotice notice;
    notice.reset(1000, 3);
    ASSERT_EQ(24u, notice.lines().size());
    EXPECT_EQ(u"Welcome to the test server.", notice.line());
    // Addresses are compared because the text does not identify a line: random 3 here and random 0
    // in the last test both give this text.
    const std::u16string* before = &notice.line();
    notice.advance(3000, 5); // exactly 2000 ms: no change
    EXPECT_EQ(before, &notice.line());
    notice.advance(3001, 5);
    EXPECT_EQ(&notice.lines()[5], &notice.line());
}

TEST(LoadingCaptions, StageCaptionsAndTipTiming)
{
    LoadingTextState state;
    state.captionsOn = true;
    state.stageCaption = u"Own";
    // Stages 1, 3 and 4 have fixed captions that win over the state's own; stage 7 has none and
    // falls back to it.
    EXPECT_EQ(u"World", BuildLoadingStageTexts(state, 1, 0.1, 0, 0).stageCaption);
    EXPECT_EQ(u"Assets", BuildLoadingStageTexts(state, 3, 0.1, 0, 0).stageCaption);
    EXPECT_EQ(u"Finalizing", BuildLoadingStageTexts(state, 4, 0.1, 0, 0).stageCaption);
    EXPECT_EQ(u"Own", BuildLoadingStageTexts(state, 7, 0.1, 0, 0).stageCaption);
    EXPECT_TRUE(BuildLoadingStageTexts(state, 1, 0.59, 0, 0).tip.empty());
    // The tip is first chosen here, at tick 1000, so the 6000 ms run from that tick: 7000 keeps it
    // and 7001 replaces it.
    const std::u16string first = BuildLoadingStageTexts(state, 1, 0.6, 1000, 0).tip;
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, BuildLoadingStageTexts(state, 1, 5.0, 7000, 1).tip); // 6000 ms: kept
    EXPECT_NE(first, BuildLoadingStageTexts(state, 1, 5.0, 7001, 1).tip);
    state.captionsOn = false;
    EXPECT_FALSE(BuildLoadingStageTexts(state, 1, 9.0, 90000, 2).active);
}

// A test application's state as the frame build sees it.
UiSnapshotSources WorldSources()
{
    UiSnapshotSources in;
    in.displaySettings.frameLimit = 90;
    in.interfaceScale = 1.25f;
    in.inWorld = true;
    in.worldPresent = true;
    in.mapId = 3;
    in.mapName = u"Ardel";
    in.playerPosition = {0, 0, 0};
    // Lies over the second target effect icon, which the hover checks rely on.
    in.mousePosition = {280, 70};
    in.serverTimeOffset = 0;
    in.skillClockMs = 1000;
    UiTargetSource target;
    target.kind = 1;
    target.id = 42;
    // Against a player at the origin x and z give a distance of 5. The height of 9 must not count,
    // or the range text would change.
    target.position = {3, 9, 4};
    target.name = u"Wolf";
    target.maxHp = 1000;
    target.hp = 1;
    target.range = 4.5f;
    in.target = target;
    in.partyMarkerSetting = 2;
    in.partyMarkers.push_back({1, 7, {1, 2, 3}, u"Ally"});
    in.entityNameRows.push_back({5, true, u"Hello"});
    in.groundDropRows.push_back({{1, 0, 1}, true, true, 0xFFFFD700, u"Gold"});
    in.floatingTexts.push_back({{0, 2, 0}, 0, -1, 1, 0xFFFFFFFF, false, false, "123"});
    return in;
}

TEST(BuildUiFrameSnapshot, WorldFrameHoldsTheTargetTextsRowsAndMarkers)
{
    // Skill 11 is given first but ends later, so skill 12 has to come out as the first icon.
    std::vector<SourceEffectEntry> effects{{42, 11, 2, 0, 0, 60000, 0, 0}, {42, 12, 1, 0, 0, 30000, 0, 0}};
    UiSnapshotSources in = WorldSources();
    in.effects = effects;
    // The text carries the last digit of the skill id and the level, so "skill 1/2" proves that
    // the tooltip was asked for skill 11 at level 2.
    in.skillTooltip = [](std::uint16_t id, std::uint8_t level)
    {
        FramedPieceList v;
        v.shown = true;
        v.pieces.push_back({u"skill " + std::u16string(1, char16_t(u'0' + id % 10)) + u"/" +
                                std::u16string(1, char16_t(u'0' + level)),
                            0, 0, 0xFFFFFFFF});
        return v;
    };
    UiFrameSnapshot s;
    s.targetHpText = u"stale";
    BuildUiFrameSnapshot(in, s);

    EXPECT_EQ(90, s.displaySettings.frameLimit);
    EXPECT_FLOAT_EQ(1.25f, s.interfaceScale);
    EXPECT_TRUE(s.inWorld);
    EXPECT_EQ(u"Ardel", s.mapName);
    EXPECT_TRUE(s.targetSelected);
    EXPECT_EQ(u"Wolf", s.targetName);
    EXPECT_EQ(u"1%", s.targetHpText);
    EXPECT_EQ(u"5.0 / 4.5", s.skillRangeText);
    EXPECT_TRUE(s.skillOutOfRange);
    ASSERT_EQ(2u, s.targetEffects.size());
    EXPECT_EQ(12, s.targetEffects[0].skillId);
    // The second icon spans x 256 + 4 + 18 .. +16 at y 62 .. 78: the mouse is over it.
    EXPECT_FALSE(s.targetEffects[0].hovered);
    EXPECT_TRUE(s.targetEffects[1].hovered);
    ASSERT_EQ(1u, s.targetEffectTooltip.pieces.size());
    EXPECT_EQ(u"skill 1/2", s.targetEffectTooltip.pieces[0].text);
    EXPECT_EQ(0xFF808080u, s.monsterLevelColour(20, 1));
    // One marker comes from the sources and the second is the target itself.
    ASSERT_EQ(2u, s.partyMarkers.size());
    EXPECT_EQ(0, s.partyMarkers[1].kind); // the target joins with setting 2
    EXPECT_EQ(u"Wolf", s.partyMarkers[1].name);
    EXPECT_EQ(u"Hello", s.entityNameRows.at(0).text);
    EXPECT_TRUE(in.entityNameRows.empty()); // moved in
    EXPECT_EQ(u"Gold", s.groundDropRows.at(0).text);
    EXPECT_EQ("123", s.floatingTexts.at(0).text);
    EXPECT_GE(s.minutesOfDay, 0); // converted
    EXPECT_FALSE(s.clockText.empty());
    EXPECT_EQ(-1, s.focusedLoginField);
    // The own name is white, and blue for a staff account.
    EXPECT_EQ(0xFFFFFFFFu, s.ownNameColour);
    // The rows of the first sources were moved out by the build above, so this build needs new
    // ones.
    UiSnapshotSources staff = WorldSources();
    staff.privilegedAccount = true;
    BuildUiFrameSnapshot(staff, s);
    EXPECT_EQ(0xFF0000FFu, s.ownNameColour);
}

// A fixed time ten minutes before midnight on 31 December, so that a small offset crosses the
// hour, day, month and year together.
platform::LocalTime LastMinutesOfTheYear()
{
    platform::LocalTime time;
    time.year = 2026;
    time.month = 12;
    time.day = 31;
    time.hour = 23;
    time.minute = 50;
    return time;
}

TEST(BuildUiFrameSnapshot, TheServerClockIsThePlatformsLocalTimeMovedByTheServersOffset)
{
    platform::SetLocalTimeSourceForTesting(&LastMinutesOfTheYear);
    UiSnapshotSources in = WorldSources();
    // The offset is in seconds: 23:50 plus 20 minutes is 00:10 on 1 January, which is minute 10 of
    // the day.
    in.serverTimeOffset = 20 * 60;
    UiFrameSnapshot s;
    BuildUiFrameSnapshot(in, s);
    EXPECT_EQ(u"01.01 00:10", s.clockText);
    EXPECT_EQ(10, s.minutesOfDay);
    // The next frame's text follows the minute, and goes back with it.
    in = WorldSources();
    // Building into the same snapshot with 21 and then again 20 minutes would expose a clock text
    // kept from an earlier frame.
    in.serverTimeOffset = 21 * 60;
    BuildUiFrameSnapshot(in, s);
    EXPECT_EQ(u"01.01 00:11", s.clockText);
    in = WorldSources();
    in.serverTimeOffset = 20 * 60;
    BuildUiFrameSnapshot(in, s);
    platform::SetLocalTimeSourceForTesting(nullptr);
    EXPECT_EQ(u"01.01 00:10", s.clockText);

    // Without a known offset there is no clock.
    in = WorldSources();
    // An absent offset is not the same as 0: with 0 the clock is shown, without a value the
    // minutes are -1 and the text is empty.
    in.serverTimeOffset.reset();
    UiFrameSnapshot none;
    BuildUiFrameSnapshot(in, none);
    EXPECT_EQ(-1, none.minutesOfDay);
    EXPECT_TRUE(none.clockText.empty());
}

TEST(ResetUiFrameSnapshot, EveryValueGoesBackToItsDefaultWhileTextsAndListsKeepTheirRoom)
{
    UiFrameSnapshot s;
    s.inWorld = true;
    // The text must outgrow the string's built-in buffer, or its capacity would say nothing about
    // memory that was kept.
    s.targetHpText = u"a target's health text longer than the short string's own room";
    s.targetEffects.resize(8);
    s.entityNameplates.resize(40);
    s.loginFields.password = u"secret";
    s.nearbyPlayers[7].name = u"Aria";
    s.nearbyPlayers[7].hidden = true;
    const std::size_t textRoom = s.targetHpText.capacity();
    const std::size_t effectRoom = s.targetEffects.capacity();
    const std::size_t plateRoom = s.entityNameplates.capacity();

    // Move-assigning a fresh snapshot could give the same values but drop the allocated room,
    // which the capacity checks tell apart.
    ResetUiFrameSnapshot(s);

    EXPECT_FALSE(s.inWorld);
    EXPECT_TRUE(s.targetHpText.empty());
    EXPECT_TRUE(s.targetEffects.empty());
    EXPECT_TRUE(s.entityNameplates.empty());
    EXPECT_TRUE(s.loginFields.password.empty());
    EXPECT_GE(s.targetHpText.capacity(), textRoom);
    EXPECT_GE(s.targetEffects.capacity(), effectRoom);
    EXPECT_GE(s.entityNameplates.capacity(), plateRoom);
    // The nearby players keep their ids, each at its defaults.
    ASSERT_EQ(1u, s.nearbyPlayers.size());
    EXPECT_TRUE(s.nearbyPlayers.at(7).name.empty());
    EXPECT_FALSE(s.nearbyPlayers.at(7).hidden);
}

TEST(BuildUiFrameSnapshot, RefusalsAndSmartHudLevels)
{
    UiSnapshotSources in = WorldSources();
    // The refusal is 1000 ms old by the skill clock of the shared sources, so its text takes the
    // place of the range.
    in.refusalCode = 9;
    in.refusalTime = 0; // 1000 ms ago
    UiFrameSnapshot s;
    BuildUiFrameSnapshot(in, s);
    EXPECT_EQ(u"On cooldown", s.skillRangeText);

    in = WorldSources();
    in.refusalCode = 9;
    in.skillClockMs = 5000; // 5000 ms ago: the range shows
    in.refusalTime = 0;
    BuildUiFrameSnapshot(in, s);
    EXPECT_EQ(u"5.0 / 4.5", s.skillRangeText);

    in = WorldSources();
    // The target at 5.0 is inside this range of 6.0. Level 1 still shows the range text for it,
    // level 2 leaves it out.
    in.target->range = 6.0f;
    in.smartHudLevel = 1;
    BuildUiFrameSnapshot(in, s);
    EXPECT_EQ(u"5.0 / 6.0", s.skillRangeText);
    in = WorldSources();
    in.target->range = 6.0f;
    in.smartHudLevel = 2;
    BuildUiFrameSnapshot(in, s);
    EXPECT_TRUE(s.skillRangeText.empty());
    EXPECT_FALSE(s.skillOutOfRange);

    in = WorldSources();
    // Without a target the snapshot must lose the texts of the frames before, and only the marker
    // given by the sources is left.
    in.target.reset();
    BuildUiFrameSnapshot(in, s);
    EXPECT_FALSE(s.targetSelected);
    EXPECT_TRUE(s.targetHpText.empty());
    EXPECT_TRUE(s.skillRangeText.empty());
    EXPECT_TRUE(s.targetEffects.empty());
    ASSERT_EQ(1u, s.partyMarkers.size());
}

TEST(BuildUiFrameSnapshot, SplashFillsOnlyItsOwnMembers)
{
    UiSnapshotSources in = WorldSources();
    in.splashRunning = true;
    in.splashSeconds = 1.0;
    // The dialog, the login name and the world state are set on purpose: while the splash runs
    // none of them may reach the snapshot.
    in.dialogKind = 6;
    in.loginId = u"someone";
    UiFrameSnapshot s;
    BuildUiFrameSnapshot(in, s);
    EXPECT_TRUE(s.splashVisible);
    EXPECT_FLOAT_EQ(1.0f, s.splashAlpha);
    EXPECT_FLOAT_EQ(s.splashAlpha, s.splashTextAlpha);
    EXPECT_FLOAT_EQ(0.0f, s.screenDim);
    EXPECT_FLOAT_EQ(1.25f, s.interfaceScale);
    EXPECT_FALSE(s.inWorld);
    EXPECT_EQ(0, s.dialogKind);
    EXPECT_TRUE(s.loginIdText.empty());
    EXPECT_FALSE(s.targetSelected);

    in.splashSeconds = -1.0;
    // A mark to show that a build that throws still leaves the snapshot reset and not half filled.
    s.mapName = u"kept?";
    EXPECT_THROW(BuildUiFrameSnapshot(in, s), std::runtime_error);
    EXPECT_TRUE(s.mapName.empty()); // reset after the failed build
}

TEST(BuildUiFrameSnapshot, LoginFieldsLoadingNoticeAndDialog)
{
    UiSnapshotSources in;
    // Longer than the login field shows: 40 characters come out as 32, and the 30 of the dialog
    // input below as 20.
    in.loginId = std::u16string(40, u'a');
    in.password = u"secret";
    in.clientWidth = 800;
    in.clientHeight = 600;
    in.focusedLoginField = 1;
    in.selectionStart = 1;
    in.selectionEnd = 3;
    in.dialogKind = 20;
    in.dialogInput = std::u16string(30, u'n');
    UiFrameSnapshot s;
    BuildUiFrameSnapshot(in, s);
    EXPECT_EQ(32u, s.loginIdText.size());
    // The length is passed on even when the password text itself is held back.
    EXPECT_EQ(6u, s.passwordLength);
    EXPECT_TRUE(s.passwordText.empty()); // never without Show Password
    EXPECT_FALSE(s.showPasswordOffered);
    EXPECT_EQ(1, s.focusedLoginField);
    EXPECT_EQ(3, s.selectionEnd);
    EXPECT_EQ(20u, s.dialogInput.size());
    EXPECT_FALSE(s.inWorld);
    EXPECT_TRUE(s.groundDropRows.empty());

    in.ostrelArtwork = true;
    in.showPasswordTicked = true;
    BuildUiFrameSnapshot(in, s);
    EXPECT_EQ(u"secret", s.passwordText);
    EXPECT_EQ(u"Show Password", s.showPasswordLabel);
    EXPECT_EQ((UiRect32{398, 420, 33, 33}), s.showPasswordBox);
    // The label position comes from the box: 398 - 400 + 114 is 112 across and 420 - 600 + 300 is
    // 120 down, where 400 and 300 are half of the 800 by 600 client area.
    EXPECT_EQ(398 - 400 + 114, s.showPasswordLabelX);
    EXPECT_EQ(420 - 600 + 300, s.showPasswordLabelY);

    LoadingNotice notice;
    notice.reset(0, 0);
    LoadingTextState texts;
    texts.captionsOn = true;
    in.loadingActive = true;
    in.loadingStage = 2;
    in.loadingSeconds = 1.0;
    // The sources hold plain pointers to the notice and the loading texts, so both must outlive
    // the build.
    in.notice = &notice;
    in.loadingTexts = &texts;
    BuildUiFrameSnapshot(in, s);
    EXPECT_EQ(u"Welcome to the test server.", s.loadingNoticeLine);
    // The notice's line is the loading screen's tip.
    EXPECT_TRUE(s.hasLoadingTip);
    EXPECT_EQ(s.loadingNoticeLine, s.loadingTip);
    EXPECT_EQ(u"Assets", s.loadingCaptions.stageCaption);
    EXPECT_TRUE(s.loginIdText.empty()); // no login fields while loading
}

} // namespace
} // namespace native
