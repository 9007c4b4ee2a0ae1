/*
 * Turns the client's current state into the flat snapshot that the UI draws one frame from.
 * BuildUiFrameSnapshot first puts the snapshot back to its defaults, then Fill copies the sources
 * in stages: splash, loading screen, dialog and common state, in-world rows, target, login. A
 * stage that doesn't apply leaves its fields at their defaults, so the reset has to come first.
 * Sources are not read-only here: row lists are moved out and left empty, and the loading notice
 * is advanced. ApplyNameplateSwitches is a later pass over a snapshot already built.
 */
#include "client/ui/ui_snapshot_build.h"

#include "client/foundation/client_notices.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace native
{

namespace
{

// Copies field by field, so a setting added to RendererSettings reaches the UI only once it is
// copied here too.
DisplaySettingsView DisplayView(const RendererSettings& s)
{
    DisplaySettingsView v;
    v.vsync = s.vsync;
    v.allowTearing = s.allowTearing;
    v.frameLimit = s.frameLimit;
    v.backgroundFrameLimit = s.backgroundFrameLimit;
    v.remoteFrameLimit = s.remoteFrameLimit;
    v.anisotropy = s.anisotropy;
    v.maxFrameLatency = s.maxFrameLatency;
    v.textureSharpness = s.textureSharpness;
    v.reducedMotion = s.reducedMotion;
    v.backfaceCulling = s.backfaceCulling;
    return v;
}

// Counts UTF-16 code units, not characters: a surrogate pair uses up two of them. Shorter text
// comes back whole.
std::u16string Limited(const std::u16string& text, std::size_t units)
{
    return text.substr(0, std::min(text.size(), units));
}

// The sources' rows into the snapshot's emptied list, whose room is kept from frame to frame.
template <typename Row> void MoveRows(std::vector<Row>& from, std::vector<Row>& to)
{
    // The elements are moved, so strings inside the rows change hands without copying. Clearing
    // the source afterwards drops the moved-from shells, and a second build finds no rows until
    // the source is filled again.
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

void FillClock(const UiSnapshotSources& in, UiFrameSnapshot& out)
{
    if (!in.serverTimeOffset)
        return;
    // The offset is optional; without it both the minutes and the text stay at their defaults. The
    // minutes are set even when the clock is hidden: 13:45 gives 13 * 60 + 45 = 825.
    const platform::LocalTime local = platform::GetLocalTimeShiftedBy(*in.serverTimeOffset);
    out.minutesOfDay = local.hour * 60 + local.minute;
    if (!out.clockShown)
        return;
    // The text changes once a minute: it is formatted again only then.
    struct ClockText
    {
        std::array<std::uint16_t, 4> shown{}; // month, day, hour and minute
        std::u16string text;                  // empty until the first is made
    };
    // Kept per thread, so the cached text needs no lock.
    thread_local ClockText kept;
    const std::array<std::uint16_t, 4> shown{local.month, local.day, local.hour, local.minute};
    if (kept.text.empty() || kept.shown != shown)
    {
        char buffer[32];
        // 7 March, 09:05 becomes "03.07 09:05". Even four five-digit values would need 23
        // characters and the terminator, which fits the 32.
        const int n = std::snprintf(buffer, sizeof buffer, "%02u.%02u %02u:%02u", static_cast<unsigned>(local.month),
                                    static_cast<unsigned>(local.day), static_cast<unsigned>(local.hour),
                                    static_cast<unsigned>(local.minute));
        // A negative result from snprintf counts as 0, giving an empty text instead of an end
        // before the beginning. An empty text also makes the next call format again.
        kept.text.assign(buffer, buffer + std::max(n, 0));
        kept.shown = shown;
    }
    out.clockText.assign(kept.text);
}

// Relies on Fill having already set the snapshot's playerless inputs, targetBarPosition and
// mousePosition, for the hover test. Missing hp, maxHp or level is written as 0 with its Known
// flag false, so a reader can tell unknown from a real 0.
void FillTarget(UiSnapshotSources& in, UiFrameSnapshot& out)
{
    // Set before the early return, so it is there without a target as well.
    out.monsterLevelColour = &MonsterLevelColour;
    if (!in.target)
        return;
    const UiTargetSource& t = *in.target;
    out.targetSelected = true;
    out.targetKind = t.kind;
    out.targetId = t.id;
    out.targetPosition = t.position;
    out.targetName = t.name;
    out.targetMaxHpKnown = t.maxHp.has_value();
    out.targetMaxHp = t.maxHp.value_or(0);
    out.targetHpKnown = t.hp.has_value();
    out.targetHp = t.hp.value_or(0);
    out.targetLevelKnown = t.level.has_value();
    out.targetLevel = t.level.value_or(0);
    if (t.kind == 1 && t.hp)
        out.targetHpText = TargetHpPercentText(*t.hp, t.maxHp.value_or(0));

    if (in.smartHudLevel != 0 && t.kind != 2)
    {
        // A refusal with a text takes the range line's place for under 4000 ms: one at 10000 still
        // shows at 13999 and is gone at 14000.
        const bool recentRefusal = in.refusalTime && in.skillClockMs - *in.refusalTime < 4000 &&
                                   !SkillRefusalText(in.refusalCode).empty();
        if (recentRefusal)
        {
            out.skillRangeText = SkillRefusalText(in.refusalCode);
            out.skillOutOfRange = true;
        }
        else if (t.range)
        {
            // Distance is taken on the x and z axes; the difference in height is left out.
            const float dx = t.position[0] - in.playerPosition[0];
            const float dz = t.position[2] - in.playerPosition[2];
            out.skillRangeText = RangeText(dx, dz, *t.range);
            out.skillOutOfRange = !IsWithinRange(dx, dz, *t.range);
            // At level 2 the range text remains only while the target is out of range. Refusal
            // text is not affected by this.
            if (in.smartHudLevel == 2 && !out.skillOutOfRange)
                out.skillRangeText.clear();
        }
    }

    if (t.kind == 2)
        return;
    // Bit 32 keeps a kind 0 target apart from another kind with the same id: id 7 gives
    // 0x100000007 for kind 0 and 7 for kind 1. The effects must be stored under the same key to be
    // found.
    const std::uint64_t key = (std::uint64_t(t.kind == 0 ? 1 : 0) << 32) | t.id;
    out.targetEffects = BuildTargetEffectIcons(in.effects, key, in.skillClockMs);
    const auto [barX, barY] = out.targetBarPosition;
    const auto [mouseX, mouseY] = out.mousePosition;
    for (std::size_t i = 0; i < out.targetEffects.size(); ++i)
    {
        // Icons are 16 wide at a step of 18, leaving a gap of 2 that hovers nothing. With the bar
        // at (100, 50), icon 1 covers x 122 to 137 and y 112 to 127. They don't overlap, so the
        // loop can stop at the first hit.
        const std::int32_t left = barX + 4 + 18 * static_cast<std::int32_t>(i);
        const std::int32_t top = barY + 62;
        if (mouseX >= left && mouseX < left + 16 && mouseY >= top && mouseY < top + 16)
        {
            TargetEffectIcon& icon = out.targetEffects[i];
            icon.hovered = true;
            if (in.skillTooltip)
                out.targetEffectTooltip = in.skillTooltip(icon.skillId, icon.level);
            break;
        }
    }
}

// The character screen wins over the server list, and either one returns before the login fields,
// so no id or password data enters the snapshot while it is shown.
void FillLogin(UiSnapshotSources& in, UiFrameSnapshot& out)
{
    if (in.characterScreenShown)
    {
        out.characterScreenShown = true;
        out.selectedSlot = in.selectedSlot;
        return;
    }
    if (in.serverListShown)
    {
        out.serverListShown = true;
        return;
    }
    out.loginIdText = Limited(in.loginId, 32);
    // The full length, not cut to 32 like the texts. The password itself is copied only further
    // down, when the tick box is offered and ticked.
    out.passwordLength = in.password.size();
    if (in.ostrelArtwork)
    {
        out.showPasswordOffered = true;
        out.showPassword = in.showPasswordTicked;
        const NoticeIconRectangle box = NoticeIconRect(in.clientWidth, in.clientHeight);
        out.showPasswordBox = {static_cast<std::int32_t>(box.x), static_cast<std::int32_t>(box.y),
                               static_cast<std::int32_t>(box.width), static_cast<std::int32_t>(box.height)};
        out.showPasswordLabel = u"Show Password";
        // The label is placed relative to the window's horizontal centre and its bottom edge, so
        // the box must be set first. In a 1024 by 768 window this gives box.x - 398 and box.y -
        // 468. The sizes are cast to signed before subtracting, as the result can be negative.
        out.showPasswordLabelX = out.showPasswordBox.x - static_cast<std::int32_t>(in.clientWidth / 2) + 114;
        out.showPasswordLabelY = out.showPasswordBox.y - static_cast<std::int32_t>(in.clientHeight) + 300;
        if (in.showPasswordTicked)
            out.passwordText = Limited(in.password, 32);
    }
    // Any other value means no login field has focus; the selection then stays at its default too.
    if (in.focusedLoginField == 0 || in.focusedLoginField == 1)
    {
        out.focusedLoginField = in.focusedLoginField;
        out.selectionStart = in.selectionStart;
        out.selectionEnd = in.selectionEnd;
    }
}

void Fill(UiSnapshotSources& in, UiFrameSnapshot& out)
{
    out.displaySettings = DisplayView(in.displaySettings);
    out.interfaceScale = in.interfaceScale;

    // While the splash runs nothing further is filled: source rows stay where they are and the
    // loading notice does not advance.
    if (in.splashRunning)
    {
        const StartupSplash splash = StartupSplashFade(in.ostrelArtwork, in.splashSeconds);
        out.splashVisible = splash.phase || !in.ostrelArtwork;
        out.splashAlpha = splash.alpha;
        out.splashTextAlpha = splash.alpha;
        out.screenDim = 0.0f;
        return;
    }
    out.screenDim = FrontEndDim(in.frontEndSeconds);

    out.loadingActive = in.loadingActive;
    out.loadingPreview = in.loadingPreview;
    if (in.loadingActive)
    {
        out.splashVisible = true;
        out.loadingStage = in.loadingStage;
        out.loadingStagePercent = in.loadingStagePercent;
        out.loadingPercent = in.loadingPercent;
        out.loadingSeconds = in.loadingSeconds;
        if (in.notice)
        {
            // Advance comes before reading the line, so the snapshot gets the line due at this
            // tick.
            in.notice->advance(in.tick, in.random);
            out.loadingNoticeLine = in.notice->line();
            // The notice's current line is the loading screen's tip.
            out.loadingTip = out.loadingNoticeLine;
            out.hasLoadingTip = !out.loadingTip.empty();
        }
        if (in.loadingTexts)
            out.loadingCaptions =
                BuildLoadingStageTexts(*in.loadingTexts, in.loadingStage, in.loadingSeconds, in.tick, in.random);
    }

    out.dialogKind = in.dialogKind;
    out.dialogMessage = in.dialogMessage;
    // Dialog kind 20 has its input cut to 20 units; other kinds pass it whole.
    out.dialogInput = in.dialogKind == 20 ? Limited(in.dialogInput, 20) : in.dialogInput;
    // Blinks with a period of 1000 ticks: shown for 0 to 499, hidden for 500 to 999. In the
    // background it stays hidden.
    out.caretVisible = in.foreground && (in.tick / 500) % 2 == 0;
    out.frontEndBusy = in.frontEndBusy;
    out.noTaskPending = !in.taskPending;
    out.inWorld = in.inWorld;
    out.worldPresent = in.worldPresent;
    out.mapId = in.mapId;
    out.countryCode = in.countryCode;
    out.overheadHpBars = in.overheadHpBars;
    out.crowdHide = in.crowdHide;
    // This and the mouse position must be set before FillTarget, which reads them back from the
    // snapshot to find the hovered icon.
    out.targetBarPosition = in.targetBarPosition;
    out.mousePosition = in.mousePosition;
    FillClock(in, out);

    if (in.inWorld)
    {
        MoveRows(in.groundDropRows, out.groundDropRows);
        MoveRows(in.socialInvitePrompts, out.socialInvitePrompts);
        MoveRows(in.entityTextRowsA, out.entityTextRowsA);
        MoveRows(in.claimNotices, out.claimNotices);
        MoveRows(in.entityTextRowsB, out.entityTextRowsB);
        MoveRows(in.entityNameRows, out.entityNameRows);
        MoveRows(in.floatingTexts, out.floatingTexts);
        MoveRows(in.damageNumbers, out.damageNumbers);
        out.mapName = in.mapName;
        out.partyMarkerCount = in.partyMarkerSetting;
        // At 0 the markers are left in their source; at 1 they are moved over; above 1 the current
        // target is added after them as one more marker.
        if (in.partyMarkerSetting > 0)
        {
            MoveRows(in.partyMarkers, out.partyMarkers);
            if (in.partyMarkerSetting > 1 && in.target)
                out.partyMarkers.push_back(
                    {0, static_cast<std::int32_t>(in.target->id), in.target->position, in.target->name});
        }
        out.privilegedAccount = in.privilegedAccount;
        // A staff account's own name is blue, everyone else's white.
        out.ownNameColour = in.privilegedAccount ? 0xFF0000FFu : 0xFFFFFFFFu;
        out.ownEntityId = in.ownEntityId;
    }

    out.playerPosition = in.playerPosition;
    FillTarget(in, out);

    // Independent of inWorld: FillLogin chooses by its own screen flags, and only loading or the
    // splash keeps it from running.
    if (!in.loadingActive)
        FillLogin(in, out);
}

} // namespace

void ResetUiFrameSnapshot(UiFrameSnapshot& snapshot)
{
    // Copied from one snapshot at its defaults, member by member: a string or list given an empty
    // one's copy is emptied in the room it had, so a frame fills its texts and rows again without
    // asking for them anew (a default snapshot moved in freed every one of them each frame).
    static const UiFrameSnapshot kDefaults;
    static const UiNearbyPlayer kPlayerDefaults;
    // The nearby players stay by id (mostly the same from frame to frame), each back at its
    // defaults; the filler drops those no longer near.
    auto nearbyPlayers = std::move(snapshot.nearbyPlayers);
    for (auto& [id, player] : nearbyPlayers)
        player = kPlayerDefaults;
    // The players were moved out first because this copy would replace them with the default's
    // empty list; they go back in afterwards.
    snapshot = kDefaults;
    snapshot.nearbyPlayers = std::move(nearbyPlayers);
}

// Must run after BuildUiFrameSnapshot: a later build resets these flags and moves damage rows in
// again. Hiding damage also empties the floating texts.
void ApplyNameplateSwitches(const NameplateSwitches& switches, UiFrameSnapshot& snapshot)
{
    snapshot.optionFlags2[1] = switches.ownName;
    snapshot.optionFlags2[2] = switches.playerNames;
    snapshot.optionFlags2[3] = switches.monsterNames;
    snapshot.ownNameplateShown = switches.ownName;
    if (switches.hideDamage)
    {
        snapshot.damageNumbers.clear();
        snapshot.floatingTexts.clear();
    }
}

void BuildUiFrameSnapshot(UiSnapshotSources& sources, UiFrameSnapshot& snapshot)
{
    ResetUiFrameSnapshot(snapshot);
    try
    {
        Fill(sources, snapshot);
    }
    catch (...)
    {
        // A failure midway would leave a half-filled frame, so the caller gets a fresh default one
        // along with the exception. Rows already moved out of the sources are lost with it, as are
        // the kept nearby players.
        snapshot = UiFrameSnapshot{};
        throw;
    }
}

} // namespace native
