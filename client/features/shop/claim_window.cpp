/*
 * Builds and hit-tests a window of text rows above a strip of buttons, and runs the welcome-back
 * claim on it. A record is turned into a view, a copy of that view is placed for the frame, and
 * clicks are tested against the placed copy while changes go to the view the window holds. A click
 * hands back the claim packet instead of sending it and marks the claim pending; later ticks clear
 * that mark on a result or a timeout and return the chat lines.
 */
#include "client/features/shop/claim_window.h"

#include <cmath>

namespace native
{
namespace
{

std::u16string ClaimDecimal(std::uint64_t value)
{
    std::u16string out;
    // The test comes last so that 0 still gives one digit, "0".
    do
    {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return out;
}

} // namespace

ClaimWindowView ClearedClaimWindow()
{
    return ClaimWindowView{};
}

std::int32_t ClaimWindowHeight(std::size_t rows)
{
    // Four rows give a height of 310 with the strip at 276, so its 24 pixels leave 10 below.
    return static_cast<std::int32_t>(rows) * 52 + 102;
}

std::int32_t ClaimButtonStripTop(std::size_t rows)
{
    return static_cast<std::int32_t>(rows) * 52 + 68;
}

void PlaceClaimWindow(ClaimWindowView& view, std::int32_t clientWidth, std::int32_t clientHeight, float scale,
                      std::int32_t mouseX, std::int32_t mouseY)
{
    if (!view.visible)
        return;
    // A zero or negative scale counts as 1, which keeps the divisions below finite.
    const float s = scale > 0 ? scale : 1.0f;
    const auto width = static_cast<std::int32_t>(std::floor(static_cast<float>(clientWidth) / s));
    const auto height = static_cast<std::int32_t>(std::floor(static_cast<float>(clientHeight) / s));
    view.x = (width - kClaimWindowWidth) / 2;
    view.y = height / 6;
    view.mouseX = mouseX;
    view.mouseY = mouseY;
}

ClaimHit ClaimWindowHitAt(const ClaimWindowView& v, std::int32_t x, std::int32_t y)
{
    if (!v.visible)
        return ClaimHit::Outside;
    const std::int32_t dx = x - v.x, dy = y - v.y;
    if (dx < 0 || dx >= kClaimWindowWidth || dy < 0 || dy >= ClaimWindowHeight(v.rows.size()))
        return ClaimHit::Outside;
    const std::int32_t top = ClaimButtonStripTop(v.rows.size());
    if (dy < top || dy >= top + 24)
        return ClaimHit::Inside;
    // Button columns include both ends, 268 to 347 being 80 wide, while the strip's rows leave out
    // the lower end.
    if (dx >= 268 && dx <= 347)
        return ClaimHit::Close;
    if (v.offerDontShow && dx >= 12 && dx <= 161)
        return ClaimHit::DontShow;
    if (v.hasAction && dx >= 178 && dx <= 257)
        return ClaimHit::Action;
    return ClaimHit::Inside;
}

std::u16string DayCountText(std::uint16_t days)
{
    return ClaimDecimal(days) + (days == 1 ? u" day" : u" days");
}

ClaimWindowView WelcomeBackTexts(const WelcomeBackRecord& r, const std::u16string& name)
{
    ClaimWindowView view = ClearedClaimWindow();
    view.visible = true;
    view.title = name.empty() ? u"Welcome back" : u"Welcome back, " + name;
    // Adds one to the days away: 1 reads as "2 days".
    view.subtitle = r.daysAway != 0 ? u"Good to see you again. It has been " +
                                          DayCountText(static_cast<std::uint16_t>(r.daysAway + 1)) + u"."
                                    : u"Today is counted.";
    view.rows.push_back({u"Current streak", DayCountText(r.streak)});
    view.rows.push_back({u"Total days", DayCountText(r.totalDays)});
    if (r.nextMilestone != 0)
        view.rows.push_back({u"Next milestone", u"Day " + ClaimDecimal(r.nextMilestone)});
    if (r.rewardDay != 0)
    {
        view.rows.push_back({u"Reward", u"Your day " + ClaimDecimal(r.rewardDay) + u" reward is ready."});
        view.hasAction = view.actionEnabled = true;
    }
    return view;
}

std::u16string RewardClaimResultText(const RewardClaimResult& result)
{
    switch (result.code)
    {
    case 0:
        return u"Reward claimed. It is in your gift bank and arrives with your next character load.";
    case 1:
        return u"This reward was already claimed.";
    case 2:
        return u"This reward is not available yet.";
    case 3:
        return u"Your gift bank is full. Make room and the reward will still be here.";
    default:
        return u"The reward could not be confirmed. It is still yours to claim.";
    }
}

// A ready reward opens the window even with the option off.
bool ShouldShowWelcomeBack(const WelcomeBackRecord& record, bool optionOn)
{
    return record.rewardDay != 0 || (optionOn && record.greet);
}

ClaimClick HandleWelcomeBackClick(WelcomeBackWindow& w, const ClaimWindowView& placed, std::int32_t x,
                                  std::int32_t y, std::uint64_t nowMs)
{
    ClaimClick click;
    const ClaimHit hit = ClaimWindowHitAt(placed, x, y);
    if (hit == ClaimHit::Outside)
        return click;
    click.consumed = true;
    switch (hit)
    {
    case ClaimHit::Close:
        w.view = ClearedClaimWindow();
        break;
    case ClaimHit::DontShow:
        w.option = w.optionEdit = false;
        click.optionTurnedOff = true;
        w.view = ClearedClaimWindow();
        break;
    case ClaimHit::Action:
        // The placed copy may predate the last claim, so the pending mark is checked as well; the
        // record must exist because its reward day goes into the packet.
        if (placed.actionEnabled && !w.claimPending && w.record)
        {
            w.claimPending = true;
            w.claimSentAt = nowMs;
            w.view.actionEnabled = false;
            click.request = WorldPacket{kOpcodeRewardClaim, MakeRewardClaimPayload(w.record->rewardDay)};
        }
        break;
    default:
        break;
    }
    return click;
}

std::vector<std::u16string> UpdateWelcomeBackWindow(WelcomeBackWindow& w, const std::optional<WelcomeBackRecord>& taken,
                                                    const std::vector<RewardClaimResult>& results, std::uint64_t nowMs)
{
    std::vector<std::u16string> chat;
    if (taken)
    {
        w.record = *taken;
        if (ShouldShowWelcomeBack(*taken, w.option))
            w.view = WelcomeBackTexts(*taken, w.characterName);
    }
    // Results in the same tick win over the timeout. The wait must be exceeded: sent at 1000, a
    // claim is still waiting at 9000 and given up at 9001.
    if (w.claimPending && results.empty() && nowMs - w.claimSentAt > kRewardClaimWaitMs)
    {
        w.claimPending = false;
        // A window closed in the meantime keeps its button disabled.
        w.view.actionEnabled = w.view.visible;
        chat.push_back(RewardClaimResultText({0, 255, 0}));
    }
    for (const RewardClaimResult& result : results)
    {
        w.claimPending = false;
        chat.push_back(RewardClaimResultText(result));
        // Any code but 255 brings the next reward day, and the rebuilt view drops the reward row
        // and its button when that day is 0. Code 255 leaves the record as it was, so the same day
        // can be claimed again.
        if (result.code != 255)
        {
            if (w.record)
                w.record->rewardDay = result.nextRewardDay;
            if (w.view.visible && w.record)
                w.view = WelcomeBackTexts(*w.record, w.characterName);
        }
        else if (w.view.visible)
        {
            w.view.actionEnabled = true;
        }
    }
    return chat;
}

} // namespace native
