/*
 * Turns the server's Ascension record into window pages and chat lines, and the player's clicks
 * into requests. Opening asks for the record, and UpdateAscensionWindow stores it and rebuilds the
 * page when it arrives. The action button needs two clicks: the first shows the confirm page, the
 * second sends the ascend and starts a wait. That wait ends with the next record, a result or the
 * timeout. The functions share one AscensionWindow, whose flags tell which page is up, whether a
 * record should open the window and whether an ascend is unanswered.
 */
#include "client/features/shop/ascension_window.h"

#include "client/ui/hud/party_mini_bar.h"

namespace native
{
namespace
{

// Digits come out lowest first, so each goes in at the front; the do-while makes 0 read "0"
// instead of an empty text.
std::u16string AscensionDecimal(std::uint64_t value)
{
    std::u16string out;
    do
    {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return out;
}

} // namespace

std::u16string AscensionNumeral(std::uint16_t level)
{
    return RomanNumeral(level);
}

std::uint32_t ModeBadgeColour(std::uint16_t index)
{
    // Seven colours for indices 0 to 6; a higher index falls back to the first.
    static constexpr std::uint32_t kColours[] = {0xFFD8C8C8, 0xFFE8A0A0, 0xFFF06A6A, 0xFFD0905A,
                                                 0xFFDDE3EC, 0xFFFFD36A, 0xFFD88CFF};
    return index < 7 ? kColours[index] : kColours[0];
}

std::u16string CharacterModeLabel(std::uint16_t level)
{
    return level != 0 ? u"Ascension " + AscensionNumeral(level) : u"Ultimate";
}

std::u16string RosterModeLabel(std::uint8_t mode, std::uint16_t characterLevel, std::uint16_t level)
{
    // A level above 0 decides the label whatever the mode is; the mode matters only at level 0.
    std::u16string out = level != 0 ? u"Ascension " + AscensionNumeral(level) : (mode == 3 ? u"Ultimate" : u"Basic");
    // From character level 80, a mode 2 character at level 0 reads "Basic, Ascension available", a
    // mode 3 one "Ultimate, next available".
    if (characterLevel >= 80 && (mode == 2 || mode == 3))
        out += (level == 0 && mode != 3) ? u", Ascension available" : u", next available";
    return out;
}

std::u16string AscensionStatusText(std::uint8_t status)
{
    // Status 0 is the one that enables the action button in AscensionView; the others name what
    // blocks it.
    switch (status)
    {
    case 0:
        return u"Ascension is available.";
    case 1:
        return u"Your Ascension record is still loading.";
    case 2:
        return u"Reach level 80 to Ascend.";
    case 3:
        return u"This character's mode can not Ascend.";
    case 4:
        return u"Not now: you are busy, moving or not alive.";
    case 5:
        return u"This character has reached the highest rank.";
    case 6:
        return u"First take off gear above level 1.";
    default:
        return u"Ascension is not available.";
    }
}

std::u16string AscensionTokensText(std::uint32_t tokens)
{
    return AscensionDecimal(tokens) + (tokens == 1 ? u" Ascension Token" : u" Ascension Tokens");
}

std::u16string AscensionResultText(const AscensionResult& r)
{
    // Code 0 uses the level and tokens and code 1 only the status. UpdateAscensionWindow makes up
    // code 3 when the wait runs out, and it lands in the default text.
    switch (r.code)
    {
    case 0:
        return u"Ascension " + AscensionNumeral(r.level) + u" complete: Ultimate, level 1, " +
               AscensionTokensText(r.tokens) + u". Journey rewards arrive in your gift bank every 10 levels.";
    case 1:
        return AscensionStatusText(r.status);
    case 2:
        return u"Your Ascension changed since this window opened. Nothing happened; please look again.";
    case 4:
        return u"This Ascension is not allowed.";
    default:
        return u"The server did not confirm the Ascension. Your character is safe; log in again to see where it "
               u"stands.";
    }
}

ClaimWindowView AscensionView(const AscensionRecord& r, bool confirm)
{
    ClaimWindowView v = ClearedClaimWindow();
    v.visible = v.hasAction = true;
    v.offerDontShow = false;
    // The button is drawn on both pages but works only with status 0, so the Status row explains a
    // disabled one.
    v.actionEnabled = r.status == 0;
    if (!confirm)
    {
        v.actionLabel = u"Ascend";
        v.title = r.ultimate ? u"Ultimate" : u"Basic";
        v.subtitle = r.level != 0 ? u"Ascension " + AscensionNumeral(r.level) : u"No Ascension yet";
        v.rows.push_back({u"Mode", r.ultimate ? u"Ultimate: veteran progression" : u"Basic: the journey to level 80"});
        v.rows.push_back({u"Ascension Tokens", AscensionTokensText(r.tokens)});
        if (r.bonus != 0)
            v.rows.push_back({u"Leveling bonus", u"+" + AscensionDecimal(r.bonus) + u"% experience below level 80"});
        v.rows.push_back({u"Status", AscensionStatusText(r.status)});
        return v;
    }
    // The record holds the level reached so far, so the page names the one after it: a record at
    // level 0 asks "Ascend to I?".
    const std::u16string next = AscensionNumeral(static_cast<std::uint16_t>(r.level + 1));
    v.actionLabel = u"Confirm";
    v.title = u"Ascend to " + next + u"?";
    v.subtitle = u"Read everything below. This can not be undone.";
    v.rows.push_back({u"You will reset", u"Level 1, exp, stat points and skills"});
    v.rows.push_back({u"You will keep", u"Items, gear, warehouse, gold, guild"});
    v.rows.push_back({u"You will also keep", u"Quests, cosmetics, dyes, skins, PvP record"});
    // Only a Basic character gains the mode as well: at level 0 it reads "Ultimate, Ascension I, 1
    // Ascension Token".
    v.rows.push_back({u"You will receive",
                      std::u16string(r.ultimate ? u"" : u"Ultimate, ") + u"Ascension " + next + u", 1 Ascension Token"});
    v.rows.push_back({u"Your gear", u"Kept; wear it again as you level"});
    return v;
}

ClaimWindowView AscensionJourneyView(const AscensionRecord& r)
{
    // Starts from the plain first page and changes only the title, subtitle, button label and top
    // row, so the button still follows the record's status.
    ClaimWindowView v = AscensionView(r, false);
    v.title = r.ultimate ? u"Ultimate journey complete" : u"Level 80 reached";
    v.subtitle = r.level != 0 ? u"Ascension " + AscensionNumeral(r.level) + u" complete. Ascension " +
                                    AscensionNumeral(static_cast<std::uint16_t>(r.level + 1)) + u" is available."
                              : u"Ascension I is available whenever you choose.";
    v.rows.insert(v.rows.begin(), {u"Your choice", u"Close to remain level 80, or Ascend again"});
    v.actionLabel = r.ultimate ? u"Ascend again" : u"Ascend";
    return v;
}

AscensionAction OpenAscensionWindow(AscensionWindow& w, std::uint32_t serverFeatures)
{
    AscensionAction action;
    // Without the feature bit the window's state is left as it was and no request goes out.
    if ((serverFeatures & kAscensionFeatureBit) == 0)
    {
        action.chat.push_back(u"Ascension needs the updated server.");
        return action;
    }
    w.confirmMode = false;
    // Lets UpdateAscensionWindow show the page when the record arrives, even if none is held yet
    // and nothing is visible.
    w.openRequested = true;
    if (w.record)
        w.view = AscensionView(*w.record, false);
    // Asked even when a held record is already on show, so the page is refreshed by the reply.
    action.request = WorldPacket{kOpcodeAscensionQuery, {}};
    return action;
}

AscensionAction ToggleAscensionWindow(AscensionWindow& w, std::uint32_t serverFeatures)
{
    if (!w.view.visible)
        return OpenAscensionWindow(w, serverFeatures);
    w.view = ClearedClaimWindow();
    // Clearing openRequested stops a late record from reopening the window. A pending ascend stays
    // pending, so its outcome still reaches the chat.
    w.confirmMode = w.openRequested = false;
    return {};
}

ClaimWindowView SnapshotAscensionWindow(const AscensionWindow& w)
{
    // Works on a copy: the held view keeps its own button state, which shows again once the wait
    // ends.
    ClaimWindowView v = w.view;
    if (w.ascendPending)
        v.actionEnabled = false;
    return v;
}

AscensionAction HandleAscensionClick(AscensionWindow& w, const ClaimWindowView& placed, std::int32_t x,
                                     std::int32_t y, std::uint64_t nowMs)
{
    AscensionAction action;
    const ClaimHit hit = ClaimWindowHitAt(placed, x, y);
    if (hit == ClaimHit::Outside)
        return action;
    // Any click inside the window is consumed, also one that hits no button or a disabled one.
    action.consumed = true;
    if (hit == ClaimHit::Close)
    {
        w.view = ClearedClaimWindow();
        w.confirmMode = w.openRequested = false;
    }
    else if (hit == ClaimHit::Action && w.record && placed.actionEnabled)
    {
        // The enabled test above reads the placed view, not the held one, so a view taken from
        // SnapshotAscensionWindow blocks a second send while one is pending.
        if (!w.confirmMode)
        {
            w.confirmMode = true;
            w.view = AscensionView(*w.record, true);
        }
        else
        {
            w.ascendPending = true;
            w.ascendSentAt = nowMs;
            // The request carries the level the player saw, not the one being asked for.
            action.request =
                WorldPacket{kOpcodeAscend, MakeAscendPayload(AscendRequestToken(nowMs), w.record->level)};
        }
    }
    return action;
}

std::vector<std::u16string> UpdateAscensionWindow(AscensionWindow& w, const std::optional<AscensionRecord>& taken,
                                                  const std::vector<AscensionResult>& results, std::uint64_t nowMs)
{
    std::vector<std::u16string> chat;
    if (taken)
    {
        // These three compare the new record with the held one, so they must be worked out before
        // w.record is overwritten below.
        const bool known = w.record.has_value();
        const bool announce = !known && taken->status == 0;
        // The status went from 2 (below level 80) to 0 while the record was known, so level 80 was
        // reached during this session.
        const bool journey = known && w.record->status == 2 && taken->status == 0;
        if (w.ascendPending)
        {
            // Any record ends the wait, but only a higher level counts as success: from 2 to 3 the
            // chat says "Ascension III complete".
            w.ascendPending = false;
            if (known && taken->level > w.record->level)
                chat.push_back(AscensionResultText({0, 0, taken->level, taken->tokens}));
        }
        w.record = *taken;
        if (journey)
        {
            // Reaching level 80 shows the journey page even when the window was closed.
            w.confirmMode = w.openRequested = false;
            w.view = AscensionJourneyView(*taken);
            chat.push_back(w.view.subtitle);
        }
        else if (w.view.visible || w.openRequested)
        {
            // A new record drops the confirm page, since its texts came from the old one; the
            // player must press the button again.
            w.confirmMode = w.openRequested = false;
            w.view = AscensionView(*taken, false);
        }
        if (announce)
            chat.push_back(u"Ascension is available: open Ascension on the bottom bar.");
    }
    // Gives up only after more than kAscendWaitMs: at 10000 ms it still waits, at 10001 it does
    // not. A result arriving in the same tick wins over the timeout.
    if (w.ascendPending && results.empty() && nowMs - w.ascendSentAt > kAscendWaitMs)
    {
        w.ascendPending = false;
        chat.push_back(AscensionResultText({3, 0, 0, 0}));
    }
    for (const AscensionResult& result : results)
    {
        // Each result ends the wait and closes the window, whatever its code; the outcome is told
        // in chat only.
        w.ascendPending = false;
        chat.push_back(AscensionResultText(result));
        w.confirmMode = false;
        w.view = ClearedClaimWindow();
    }
    return chat;
}

} // namespace native
