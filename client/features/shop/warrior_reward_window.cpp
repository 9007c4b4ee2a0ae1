/*
 * Runs two NPC dialog windows: one asks for step rewards on a kill track and a death track, the
 * other picks one of seven opponents and its stake. Each counts as open while the trade object
 * holds its service kind, so openWindow sets that kind and closing goes through closeNpcDialog. A
 * press stores a code in pressed_, and the release in click acts on a button when it lands on the
 * same one. Requests are queued in the world's outgoing packets and answers return through
 * applyReply; the opponent window just records its answer there and acts on it in update. Shared
 * world data is touched under the world's mutex.
 */
#include "client/features/shop/warrior_reward_window.h"

#include "client/foundation/session_log.h"
#include "client/ui/layout_helpers.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace native
{
namespace
{

// The hit tests and grade bars below repeat these offsets as literals (the scroll bar at 228,82
// with height 248, the 18-pixel rows from 21,88), so a change here has to be made there too.
constexpr NpcDescriptionGeometry kWarriorDescription{13, 18, 21, 88, 228, 82, 248};
constexpr NpcDescriptionGeometry kOpponentDescription{7, 18, 26, 91, 228, 82, 167};
// Row colours of the opponent list; a row in none of these states is drawn white.
constexpr std::uint32_t kRowChosen = 0xFF00FFFF, kRowGrey = 0xFFC8C8C8, kRowHover = 0xFFFFFF00;

// Indexed by the steps already taken: entry n is the total the next step asks for. Both tracks are
// measured against this one table, so 2 steps taken means 50 kills or 50 deaths for the next.
constexpr std::uint32_t kRequirements[32] = {
    0,      1,      50,     300,    1000,   5000,   10000,  20000,  30000,  40000,  50000,
    70000,  90000,  110000, 130000, 150000, 200000, 250000, 300000, 350000, 400000, 450000,
    500000, 550000, 600000, 650000, 700000, 750000, 800000, 850000, 900000, 1000000};
// Shown in the window as the benefit at the current death count. The money really added comes from
// the 0x021A reply, not from here.
constexpr std::uint32_t kDeathAmounts[32] = {
    0,       100,     200,     500,     1000,    5000,    10000,   20000,   50000,   100000,  200000,
    300000,  400000,  500000,  650000,  800000,  1000000, 1200000, 1400000, 1600000, 1800000, 2000000,
    2200000, 2400000, 2600000, 2800000, 3000000, 3200000, 3400000, 3600000, 3800000, 4000000};
// One row per tier 1 to 3, one column per step count. The figure goes into the question and the
// panel text; the points added come from the 0x0219 reply.
constexpr std::uint8_t kValues[3][32] = {
    {0, 1, 2, 3, 5, 10, 15, 16, 16, 16, 17, 17, 17, 18, 18, 18, 19, 19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21, 21, 21,
     21, 21},
    {0, 1, 3, 5, 7, 12, 15, 18, 21, 21, 22, 22, 22, 23, 23, 23, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 26, 26, 26,
     26, 26},
    {0, 1, 3, 5, 7, 12, 18, 20, 22, 24, 26, 26, 26, 27, 27, 27, 28, 28, 28, 28, 28, 28, 29, 29, 29, 29, 29, 30, 30, 30,
     30, 30}};

// Keeps each table lookup in range whatever count comes in: -3 reads entry 0 and 40 reads entry
// 31.
std::size_t WarriorIndex(std::int32_t count)
{
    return static_cast<std::size_t>(std::clamp(count, 0, 31));
}

std::u16string WarriorPlain(std::uint64_t value)
{
    std::u16string out;
    // The body runs before the test so that 0 gives "0" and not an empty text.
    do
    {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return out;
}

ShopTextItem WarriorCentred(std::u16string text, std::int32_t x, std::int32_t box, std::int32_t y)
{
    // Measured before the text is moved into the result, since a moved-from string no longer has a
    // dependable width.
    const std::int32_t width = NpcTextWidth(text);
    // A 30-pixel text in a 76-pixel box at 335 starts at 335 + 23 = 358. A text wider than the box
    // gets a negative offset and sticks out on both sides.
    return ShopTextItem{std::move(text), x + (box - width) / 2, y, 0xFFFFFFFF};
}

WorldPacket WarriorEmpty(std::uint16_t opcode)
{
    return WorldPacket{opcode, {}};
}

} // namespace

std::uint32_t WarriorRewardRequirement(std::int32_t count)
{
    return kRequirements[WarriorIndex(count)];
}

std::uint32_t DeathBenefitAmount(std::int32_t count)
{
    return kDeathAmounts[WarriorIndex(count)];
}

std::uint8_t WarriorRewardValue(std::uint8_t tier, std::int32_t count)
{
    // Tiers count from 1 while the table rows count from 0. Tier 0 or one above 3 has no row and
    // yields 0.
    return tier >= 1 && tier <= 3 ? kValues[tier - 1][WarriorIndex(count)] : 0;
}

// Takes the count by reference because it may correct it, so callers pass the stored step count
// itself. With 2 steps taken the entry is 50, so a stat of 60 passes; with 3 it is 300 and 60
// fails.
bool WarriorRewardAvailable(std::int32_t& count, std::uint32_t stat)
{
    if (count >= 32)
    {
        count = 31;
        return false;
    }
    return stat >= WarriorRewardRequirement(count);
}

std::int32_t FillRatio(std::uint32_t value, std::uint32_t target, std::int32_t width)
{
    // The zero target is caught before the division and counts as reached, so a first step that
    // asks for nothing shows a full gauge. The second test keeps the bar from growing past its
    // width.
    if (target == 0 || value >= target)
        return width;
    // Worked in double, then cut to whole pixels: 20000 of 50000 at width 153 is 61.2, so 61.
    return static_cast<std::int32_t>(static_cast<double>(width) * (static_cast<double>(value) / target));
}

std::u16string GroupedNumber(std::uint64_t value)
{
    std::u16string digits = WarriorPlain(value), out;
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes in where the digits still to come form whole groups of three. For 1234567
        // that is before index 1 (six left) and index 4 (three left); the test on i keeps 999 from
        // starting with a comma.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

std::u16string ReplaceAllPlaceholders(std::u16string text, std::u16string_view placeholder, std::u16string_view value)
{
    // An empty placeholder is found at every position, so the loop below would not end in the
    // normal way.
    if (placeholder.empty())
        return text;
    std::size_t at = 0;
    while ((at = text.find(placeholder, at)) != std::u16string::npos)
    {
        text.replace(at, placeholder.size(), value);
        // Stepping over the inserted text keeps a value that itself contains the placeholder from
        // being replaced again without end.
        at += value.size();
    }
    return text;
}

// Copies the numbers out under the lock so callers work on one consistent set without holding it.
// Without a world they are all zero, which openWindow treats as tier 0. The mutex is not
// recursive, so don't call this with it held.
WarriorRewardFacts WarriorRewardWindow::facts()
{
    WarriorRewardFacts f;
    WorldState* world = host_.world();
    if (world == nullptr)
        return f;
    std::lock_guard<std::mutex> lock(world->mutex);
    f.level = world->ownStatus.level;
    f.tier = world->ownStatus.identity;
    f.kills = world->ownStatus.extraValues[0];
    f.deaths = world->ownStatus.extraValues[1];
    f.money = world->ownStatus.money;
    return f;
}

// Track 0 is a plain notice; 1 and 2 are the reward questions of the two tracks. The old prompt is
// dropped first, so when the host can't show the box promptPending_ stays false, which openWindow
// relies on.
void WarriorRewardWindow::showPrompt(const std::u16string& text, std::int32_t track)
{
    dismissPrompt();
    if (!host_.showMessageBox(track == 0 ? kPromptWarriorNotice : kPromptWarriorReward, text))
        return;
    promptTrack_ = track;
    promptPending_ = true;
}

void WarriorRewardWindow::dismissPrompt()
{
    host_.closeMessageBoxOfKinds({kPromptWarriorReward, kPromptWarriorNotice});
    promptPending_ = false;
}

// Reached directly or from the 0x0218 reply, which puts both counts in openCounts_ beforehand. A
// character that doesn't qualify gets a notice, and the window then stays hidden behind closing_
// until that notice is answered.
void WarriorRewardWindow::openWindow()
{
    dismissPrompt();
    trade_.setServiceKind(kServiceWarriorReward);
    pressed_ = 0;
    const auto size = host_.viewportSize();
    origin = {(size[0] - kWarriorRewardWidth) / 2, (size[1] - kWarriorRewardHeight) / 2};
    description_ = host_.wrapDescription(host_.messageText(4999), 200);
    // The low byte is the kill track and the high byte the death track: 0x0503 gives 3 and 5.
    stepCounts = {openCounts_ & 0xFF, openCounts_ >> 8};
    // Used up here, so a later direct opening starts from 0 and 0 and not from an old reply.
    openCounts_ = 0;
    const WarriorRewardFacts f = facts();
    // These calls may also lower a stored count to 31, so they come before the log line and
    // anything that draws the counts.
    stepAvailable[0] = WarriorRewardAvailable(stepCounts[0], f.kills);
    stepAvailable[1] = WarriorRewardAvailable(stepCounts[1], f.deaths);
    closing_ = false;
    SessionLogPrintf("rewards: warrior reward window opened (steps %d and %d)", stepCounts[0], stepCounts[1]);
    std::uint32_t notice = 0;
    // Tier is tested before level, so a character failing both sees 5346. Level 15 is still
    // refused and 16 is the first to pass.
    if (f.tier == 0)
        notice = 5346;
    else if (f.level <= 15)
        notice = 5347;
    if (notice == 0)
        return;
    showPrompt(host_.messageText(notice), 0);
    // Tells whether the box really came up. With no box there would be no answer to end the
    // dialog, so it is closed at once below.
    const bool shown = promptPending_;
    promptPending_ = false;
    closing_ = true;
    if (!shown)
        trade_.closeNpcDialog();
}

bool WarriorRewardWindow::covers(std::int32_t x, std::int32_t y) const
{
    return open() && !closing_ && NpcPointInRect(x, y, origin[0], origin[1], kWarriorRewardWidth, kWarriorRewardHeight);
}

// Returns true for each press on the window, even where nothing reacts, so the caller can treat it
// as used. The scroll bar acts on the press itself; buttons wait for click.
bool WarriorRewardWindow::press(std::int32_t x, std::int32_t y)
{
    if (!covers(x, y))
        return false;
    const std::int32_t wx = origin[0], wy = origin[1];
    pressed_ = 0;
    if (NpcPointInRect(x, y, wx + 228, wy + 82, 13, 248))
    {
        if (NpcDescriptionScrollable(kWarriorDescription, description_) > 0)
        {
            const std::int32_t d = y - wy;
            const NpcScrollBarView bar = NpcDescriptionScrollBar(kWarriorDescription, description_, wx, wy);
            // The end parts of the bar move one row. Between them a press above the thumb's top
            // goes back 13 rows, one page, and one at or below it goes forward 13.
            const float rows = d <= 100 ? -1.0f : d >= 311 ? 1.0f : (y < wy + bar.thumbOffset + 82 ? -13.0f : 13.0f);
            ScrollNpcDescription(kWarriorDescription, description_, rows);
        }
        return true;
    }
    if (NpcPointInRect(x, y, wx + 470, wy + 12, 22, 22))
        pressed_ = kNpcPressedClose;
    else if (NpcPointInRect(x, y, wx + 311, wy + 151, 134, 27))
        pressed_ = stepAvailable[0] ? 2 : 0;
    else if (NpcPointInRect(x, y, wx + 311, wy + 362, 134, 27))
        pressed_ = stepAvailable[1] ? 3 : 0;
    else if (!NpcPointInRect(x, y, wx + 16, wy + 80, 226, 248))
    {
        // The body outside the text drags the window.
        pressed_ = kNpcPressedBody;
        // The pointer's place inside the window. drag subtracts it again, so the window doesn't
        // jump to the pointer: grabbed at 400,100 and moved to 10,5, the origin becomes -390,-95.
        grab_ = {x - wx, y - wy};
    }
    return true;
}

bool WarriorRewardWindow::drag(std::int32_t x, std::int32_t y)
{
    if (!open() || pressed_ != kNpcPressedBody)
        return false;
    origin = {x - grab_[0], y - grab_[1]};
    return true;
}

bool WarriorRewardWindow::click(std::int32_t x, std::int32_t y)
{
    if (!open())
        return false;
    // The code is taken and cleared before any return, so a release ends the press even while the
    // window is waiting to close.
    const std::int32_t c = pressed_;
    pressed_ = 0;
    if (closing_)
        return false;
    const std::int32_t wx = origin[0], wy = origin[1];
    const WarriorRewardFacts f = facts();
    if (c == 2 && NpcPointInRect(x, y, wx + 311, wy + 151, 134, 27) && stepAvailable[0])
    {
        // Switched off as soon as the question is asked, so the step can't be asked twice. A "no"
        // switches it on again, and after a "yes" the reply works it out afresh.
        stepAvailable[0] = false;
        std::u16string text = ReplaceAllPlaceholders(host_.messageText(5351), u"<p>",
                                                     GroupedNumber(WarriorRewardRequirement(stepCounts[0])));
        text = ReplaceAllPlaceholders(std::move(text), u"<b>", GroupedNumber(WarriorRewardValue(f.tier, stepCounts[0])));
        showPrompt(text, 1);
        return true;
    }
    if (c == 3 && NpcPointInRect(x, y, wx + 311, wy + 362, 134, 27) && stepAvailable[1])
    {
        stepAvailable[1] = false;
        showPrompt(ReplaceAllPlaceholders(host_.messageText(5352), u"<p>",
                                          GroupedNumber(WarriorRewardRequirement(stepCounts[1]))),
                   2);
        return true;
    }
    if (c == kNpcPressedClose && NpcPointInRect(x, y, wx + 470, wy + 12, 22, 22))
    {
        trade_.closeNpcDialog();
        return true;
    }
    // A release that ends a press this window took is used up wherever the pointer is, so the end
    // of a drag doesn't fall through to what lies beneath.
    return c != 0 || NpcPointInRect(x, y, wx, wy, 509, 414);
}

bool WarriorRewardWindow::scroll(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!open() || closing_ || !NpcPointInRect(x, y, origin[0] + 15, origin[1] + 82, 226, 244))
        return false;
    ScrollNpcDescription(kWarriorDescription, description_, static_cast<float>(WheelDeltaToRows(delta)));
    return true;
}

// Handles the opening packet and the two step replies. Short payloads are dropped whole, and step
// replies are ignored while the window is closed or waiting to close.
void WarriorRewardWindow::applyReply(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    if (packet.opcode == 0x0218)
    {
        if (p.size() < 2 || !trade_.dialogOpen())
            return;
        // Low byte first: payload {3, 5} becomes 0x0503, which openWindow splits again.
        openCounts_ = static_cast<std::uint16_t>(p[0] | p[1] << 8);
        openWindow();
        return;
    }
    if (packet.opcode != 0x0219 && packet.opcode != 0x021A)
        return;
    const bool first = packet.opcode == 0x0219;
    // 0x0219 carries a granted flag and a one-byte amount, 0x021A a flag and a four-byte amount.
    if (p.size() < (first ? 2u : 5u) || !open() || closing_)
        return;
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    const bool granted = p[0] != 0;
    // Little-endian: bytes 0x10, 0x27, 0, 0 make 0x2710, or 10000. The top byte is widened to
    // unsigned first so that its shift can't run into the sign bit of an int.
    const std::uint32_t amount = first ? p[1] : (p[1] | p[2] << 8 | p[3] << 16 | static_cast<std::uint32_t>(p[4]) << 24);
    std::uint32_t kills = 0, deaths = 0;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        PlayerStatus& status = world->ownStatus;
        if (granted)
        {
            if (first)
            {
                std::uint32_t sum = status.freeStatPoints + amount;
                if (!(wide_ && wide_()))
                    sum &= 0xFFFF;
                status.freeStatPoints = sum;
                ++status.revision;
            }
            else
            {
                StampRevision(status, status.money + amount);
            }
        }
        kills = status.extraValues[0];
        deaths = status.extraValues[1];
    }
    const std::size_t track = first ? 0 : 1;
    if (granted)
    {
        host_.chatLine(18, first ? ReplaceAllPlaceholders(host_.messageText(5349), u"<b>", WarriorPlain(amount))
                                 : ReplaceAllPlaceholders(host_.messageText(53), u"<b>", GroupedNumber(amount)));
        ++stepCounts[track];
    }
    else
    {
        // A refusal leaves the count as it was. closing_ is false here, so answering this notice
        // doesn't end the dialog.
        showPrompt(host_.messageText(5350), 0);
    }
    // Runs for grants and refusals alike: a grant tests the next requirement, a refusal brings the
    // button back if the stat still reaches the old one. It also corrects a count that has just
    // become 32.
    stepAvailable[track] = WarriorRewardAvailable(stepCounts[track], first ? kills : deaths);
}

// Returns true when the prompt kind belongs to this window, even if nothing is left to do. Any
// answer to the notice ends the dialog if openWindow had marked the window as closing.
bool WarriorRewardWindow::answerPrompt(std::int32_t kind, bool yes)
{
    if (kind == kPromptWarriorNotice)
    {
        promptPending_ = false;
        if (open() && closing_)
        {
            closing_ = false;
            trade_.closeNpcDialog();
        }
        return true;
    }
    if (kind != kPromptWarriorReward)
        return false;
    // With no question pending the track falls back to 0, so a late or repeated answer sends
    // nothing and changes no button.
    const std::int32_t track = promptPending_ ? promptTrack_ : 0;
    promptPending_ = false;
    if (!open() || (track != 1 && track != 2))
        return true;
    if (yes)
    {
        if (WorldState* world = host_.world())
        {
            std::lock_guard<std::mutex> lock(world->mutex);
            // The request has no payload; the opcode alone names the track. The button stays off
            // until the matching reply arrives.
            world->outgoingPackets.push_back(WarriorEmpty(track == 1 ? 0x0219 : 0x021A));
        }
    }
    else
    {
        // Restored without testing the stat again: click could ask only because the step was
        // available.
        stepAvailable[track - 1] = true;
    }
    return true;
}

std::vector<PointsExchangeView::GradeBar> WarriorGradeBars(const NpcDescription& description, std::int32_t wx,
                                                           std::int32_t wy)
{
    // A figure 0 on a shown row stands for the grade column: it reaches from its row down to the
    // text area's end, in whole 16-pixel steps.
    std::vector<PointsExchangeView::GradeBar> bars;
    const auto first = static_cast<std::int32_t>(std::trunc(description.scroll));
    for (const NpcDescriptionFigure& figure : description.figures)
    {
        const std::int32_t row = figure.line - first;
        if (figure.value != 0 || row < 0 || row >= kWarriorDescription.visibleRows)
            continue;
        // Row 2 leaves 237 - 36 = 201 pixels, cut to 192. The last of the 13 rows leaves 21, cut
        // to 16, so a shown bar has at least one step.
        bars.push_back({wx + 21 + figure.x, wy + 88 + 18 * row, (237 - 18 * row) / 16 * 16});
    }
    return bars;
}

// Builds the picture anew from the current state. A default view, with open unset, comes back
// while the window is closed or its closing notice is up.
PointsExchangeView WarriorRewardWindow::view(std::int32_t mx, std::int32_t my)
{
    PointsExchangeView v;
    if (!open() || closing_ || !trade_.dialogOpen())
        return v;
    const WarriorRewardFacts f = facts();
    const std::int32_t wx = origin[0], wy = origin[1];
    v.open = true;
    v.x = wx, v.y = wy;
    v.titleSprite = trade_.npcWindowFrame().titleSprite;
    v.closeState = NpcButtonState(NpcPointInRect(mx, my, wx + 470, wy + 12, 22, 22), pressed_, kNpcPressedClose);
    v.buttonStates[0] = stepAvailable[0]
                            ? NpcButtonState(NpcPointInRect(mx, my, wx + 311, wy + 151, 134, 27), pressed_, 2)
                            : 3;
    v.buttonStates[1] = stepAvailable[1]
                            ? NpcButtonState(NpcPointInRect(mx, my, wx + 311, wy + 362, 134, 27), pressed_, 3)
                            : 3;
    NpcScrollBarView bar = NpcDescriptionScrollBar(kWarriorDescription, description_, wx, wy);
    const bool scrollable = NpcDescriptionScrollable(kWarriorDescription, description_) > 0;
    bar.upState = scrollable && NpcPointInRect(mx, my, wx + 228, wy + 82, 13, 19) ? 1 : 0;
    bar.downState = scrollable && NpcPointInRect(mx, my, wx + 228, wy + 311, 13, 19) ? 1 : 0;
    v.scrollBar = bar;
    if (std::optional<DialogTextItem> title =
            NpcHeaderText(host_.messageText(5162), kNpcWhite, wx, 65, wy + 20))
        v.outlinedTexts.push_back(*title);
    if (trade_.dialogNpc())
        if (std::optional<DialogTextItem> name =
                NpcHeaderText(trade_.dialogNpc()->name, kNpcNameColour, wx, 65, wy + 60))
            v.texts.push_back(*name);
    AppendNpcDescriptionTexts(kWarriorDescription, description_, wx, wy, v.texts);
    v.gradeBars = WarriorGradeBars(description_, wx, wy);

    const std::u16string unit = host_.messageText(5354);
    // The first text takes the tier's value for <v2> and the step count for <v>. The two can't be
    // confused, because "<v>" with its bracket doesn't match inside "<v2>".
    std::u16string first = ReplaceAllPlaceholders(host_.messageText(5353), u"<v2>",
                                                  WarriorPlain(WarriorRewardValue(f.tier, stepCounts[0])));
    first = ReplaceAllPlaceholders(std::move(first), u"<v>", WarriorPlain(static_cast<std::uint32_t>(stepCounts[0])));
    v.panelTexts.push_back(WarriorCentred(first, wx + 335, 153, wy + 91));
    v.panelTexts.push_back(WarriorCentred(GroupedNumber(f.kills), wx + 335, 76, wy + 116));
    v.panelTexts.push_back({u"/", wx + 406, wy + 116, 0xFFFFFFFF});
    v.panelTexts.push_back(WarriorCentred(GroupedNumber(WarriorRewardRequirement(stepCounts[0])), wx + 416, 76, wy + 116));
    v.panelTexts.push_back(WarriorCentred(GroupedNumber(f.deaths), wx + 335, 153, wy + 243));
    v.panelTexts.push_back(WarriorCentred(WarriorPlain(static_cast<std::uint32_t>(stepCounts[1])) + u" " + unit, wx + 288, 94, wy + 291));
    v.panelTexts.push_back({u"/", wx + 382, wy + 291, 0xFFFFFFFF});
    v.panelTexts.push_back(WarriorCentred(u"31 " + unit, wx + 394, 96, wy + 291));
    v.panelTexts.push_back(WarriorCentred(GroupedNumber(DeathBenefitAmount(stepCounts[1])) + u" " + host_.messageText(5355),
                                   wx + 335, 153, wy + 319));
    // The kill gauge measures kills against the next requirement, while the second one measures
    // steps taken out of 31, not deaths.
    v.gauges[0] = {wx + 335, wy + 114, FillRatio(f.kills, WarriorRewardRequirement(stepCounts[0]), 153), 0.25f};
    v.gauges[1] = {wx + 288, wy + 289, FillRatio(static_cast<std::uint32_t>(stepCounts[1]), 31, 200), 0.0f};
    return v;
}

// Returns 0 without a world, so rows with a stake above 0 then count as too expensive. Takes the
// world's mutex itself; don't call it with that held.
std::uint32_t OpponentChoiceWindow::money()
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(world->mutex);
    return world->ownStatus.money;
}

// Drops the earlier choice and any request still waiting, so an answer to an old request isn't
// acted on by update in the freshly opened window.
void OpponentChoiceWindow::openWindow()
{
    trade_.setServiceKind(kServiceOpponentChoice);
    pressed_ = 0;
    const auto size = host_.viewportSize();
    origin = {(size[0] - kWarriorRewardWidth) / 2, (size[1] - kOpponentChoiceHeight) / 2};
    chosen = -1;
    requestWaiting = false;
    requestTime = 0;
    moveEnabled = true;
    description_.lines = host_.wrapText(host_.messageText(9020), 197);
    description_.scroll = 0;
    SessionLogPrintf("gambling: opponent choice opened");
}

bool OpponentChoiceWindow::covers(std::int32_t x, std::int32_t y) const
{
    return open() && NpcPointInRect(x, y, origin[0], origin[1], kWarriorRewardWidth, kOpponentChoiceHeight);
}

bool OpponentChoiceWindow::press(std::int32_t x, std::int32_t y)
{
    if (!covers(x, y))
        return false;
    const std::int32_t wx = origin[0], wy = origin[1];
    pressed_ = 0;
    if (NpcPointInRect(x, y, wx + 228, wy + 82, 13, 167))
    {
        if (NpcDescriptionScrollable(kOpponentDescription, description_) > 0)
        {
            const std::int32_t d = y - wy;
            const NpcScrollBarView bar = NpcDescriptionScrollBar(kOpponentDescription, description_, wx, wy);
            // Same scheme as the reward window, but this text shows 7 rows, so a page is 7.
            const float rows = d <= 100 ? -1.0f : d >= 230 ? 1.0f : (y < wy + bar.thumbOffset + 82 ? -7.0f : 7.0f);
            ScrollNpcDescription(kOpponentDescription, description_, rows);
        }
        return true;
    }
    // The strip beside the list takes the press and does nothing; without this test it would go on
    // to the button checks.
    if (NpcPointInRect(x, y, wx + 477, wy + 82, 13, 227))
        return true;
    // A row is chosen on the press, not on the release. Rows are 15 pixels high and 25 apart; a
    // press in the gap between two falls through and changes nothing.
    for (std::int32_t k = 0; k < 7; ++k)
    {
        if (!NpcPointInRect(x, y, wx + 278, wy + 101 + 25 * k, 175, 15))
            continue;
        if (money() < stakes[static_cast<std::size_t>(k)])
        {
            host_.chatLine(31, host_.messageText(303));
        }
        else
        {
            chosen = k;
            SessionLogPrintf("gambling: table %d chosen (stake %u)", static_cast<int>(k),
                             static_cast<unsigned>(stakes[static_cast<std::size_t>(k)]));
        }
        return true;
    }
    if (NpcPointInRect(x, y, wx + 468, wy + 12, 22, 22))
        pressed_ = kNpcPressedClose;
    else if (NpcPointInRect(x, y, wx + 293, wy + 323, 67, 27))
        pressed_ = moveEnabled ? 2 : 0;
    else if (NpcPointInRect(x, y, wx + 393, wy + 323, 67, 27))
        pressed_ = 3;
    else if (!NpcPointInRect(x, y, wx + 15, wy + 82, 226, 168) &&
             !NpcPointInRect(x, y, wx + 265, wy + 82, 226, 230))
    {
        // Outside the text and the list the body drags the window.
        pressed_ = kNpcPressedBody;
        grab_ = {x - wx, y - wy};
    }
    return true;
}

bool OpponentChoiceWindow::drag(std::int32_t x, std::int32_t y)
{
    if (!open() || pressed_ != kNpcPressedBody)
        return false;
    origin = {x - grab_[0], y - grab_[1]};
    return true;
}

// Move sends the chosen row and switches itself off until a refusal or the wait in update brings
// it back. Without a valid choice it gives a chat line and sends nothing.
bool OpponentChoiceWindow::click(std::int32_t x, std::int32_t y, std::uint64_t nowMs)
{
    if (!open())
        return false;
    const std::int32_t c = pressed_;
    pressed_ = 0;
    const std::int32_t wx = origin[0], wy = origin[1];
    if (c == kNpcPressedBody)
        SessionLogPrintf("gambling: opponent choice moved to %d,%d", static_cast<int>(wx),
                         static_cast<int>(wy));
    if (c == 2 && moveEnabled && NpcPointInRect(x, y, wx + 293, wy + 323, 67, 27))
    {
        if (chosen < 0 || chosen > 6)
        {
            host_.chatLine(31, host_.messageText(9021));
            return true;
        }
        requestTime = nowMs;
        requestWaiting = true;
        moveEnabled = false;
        // Cleared before the request goes out, so an answer left from an earlier one isn't taken
        // for this one.
        replyArrived = false;
        if (WorldState* world = host_.world())
        {
            std::lock_guard<std::mutex> lock(world->mutex);
            world->outgoingPackets.push_back(WorldPacket{kOpcodeGamblingJoin, {static_cast<std::uint8_t>(chosen)}});
        }
        SessionLogPrintf("gambling: opponent %d asked", chosen);
        return true;
    }
    if ((c == 3 && NpcPointInRect(x, y, wx + 393, wy + 323, 67, 27)) ||
        (c == kNpcPressedClose && NpcPointInRect(x, y, wx + 468, wy + 12, 22, 22)))
    {
        trade_.closeNpcDialog();
        return true;
    }
    return c != 0 || NpcPointInRect(x, y, wx, wy, 509, 365);
}

bool OpponentChoiceWindow::scroll(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!open())
        return false;
    if (NpcPointInRect(x, y, origin[0] + 16, origin[1] + 81, 224, 168))
    {
        ScrollNpcDescription(kOpponentDescription, description_, static_cast<float>(WheelDeltaToRows(delta)));
        return true;
    }
    return NpcPointInRect(x, y, origin[0] + 267, origin[1] + 47, 231, 256);
}

// Stores the answer without checking that the window is open; update acts on it in the next frame
// if a request is waiting.
void OpponentChoiceWindow::applyReply(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeGamblingJoin || packet.payload.empty())
        return;
    replyAccepted = packet.payload[0] != 0;
    replyArrived = true;
}

void OpponentChoiceWindow::update(std::uint64_t nowMs)
{
    if (!open())
        return;
    if (requestWaiting)
    {
        if (!replyArrived)
        {
            // Only the button comes back: requestWaiting stays set, so a late answer still counts.
            // The difference is unsigned, so nowMs must not be earlier than requestTime.
            if (nowMs - requestTime > kGamblingReplyWaitMs)
                moveEnabled = true;
        }
        else
        {
            // Cleared before acting on the answer, so one reply starts the house or shows the
            // refusal once.
            requestWaiting = false;
            if (replyAccepted)
            {
                SessionLogPrintf("gambling: opponent %d accepted", chosen);
                if (start_)
                    start_(chosen, stakes[static_cast<std::size_t>(std::clamp(chosen, 0, 6))]);
                return;
            }
            moveEnabled = true;
            host_.chatLine(31, host_.messageText(9022));
        }
    }
    // Money can drop after a row was chosen, so the choice is tested again here and given up once
    // its stake can't be paid.
    if (chosen >= 0 && chosen <= 6 && money() < stakes[static_cast<std::size_t>(chosen)])
        chosen = -1;
}

GamblingEntryView OpponentChoiceWindow::view(std::int32_t mx, std::int32_t my)
{
    GamblingEntryView v;
    if (!open() || !trade_.dialogOpen())
        return v;
    const std::uint32_t have = money();
    const std::int32_t wx = origin[0], wy = origin[1];
    v.open = true;
    v.x = wx, v.y = wy;
    v.titleSprite = trade_.npcWindowFrame().titleSprite;
    v.closeState = NpcButtonState(NpcPointInRect(mx, my, wx + 468, wy + 12, 22, 22), pressed_, kNpcPressedClose);
    v.moveState = moveEnabled ? NpcButtonState(NpcPointInRect(mx, my, wx + 293, wy + 323, 67, 27), pressed_, 2) : 3;
    v.cancelState = NpcButtonState(NpcPointInRect(mx, my, wx + 393, wy + 323, 67, 27), pressed_, 3);
    NpcScrollBarView bar = NpcDescriptionScrollBar(kOpponentDescription, description_, wx, wy);
    const bool scrollable = NpcDescriptionScrollable(kOpponentDescription, description_) > 0;
    bar.upState = scrollable && NpcPointInRect(mx, my, wx + 228, wy + 82, 13, 19) ? 1 : 0;
    bar.downState = scrollable && NpcPointInRect(mx, my, wx + 228, wy + 230, 13, 19) ? 1 : 0;
    v.scrollBar = bar;
    v.listScrollBar = {wx + 477, wy + 82, 227, 0, 0, 19, 189};
    if (std::optional<DialogTextItem> title =
            NpcHeaderText(trade_.dialogWindow().title, kNpcWhite, wx, 65, wy + 20))
        v.outlinedTexts.push_back(*title);
    if (trade_.dialogNpc())
        if (std::optional<DialogTextItem> name =
                NpcHeaderText(trade_.dialogNpc()->name, kNpcNameColour, wx, 65, wy + 60))
            v.texts.push_back(*name);
    AppendNpcDescriptionTexts(kOpponentDescription, description_, wx, wy, v.texts);
    const std::uint8_t side = faction_ ? faction_() : 0;
    for (std::int32_t k = 0; k < 7; ++k)
    {
        const std::uint32_t stake = stakes[static_cast<std::size_t>(k)];
        std::uint32_t colour = 0xFFFFFFFF;
        // The order decides: the chosen row keeps its colour under the pointer, and a row that is
        // too expensive stays grey instead of lighting up.
        if (k == chosen)
            colour = kRowChosen;
        else if (have < stake)
            colour = kRowGrey;
        else if (NpcPointInRect(mx, my, wx + 278, wy + 101 + 25 * k, 175, 15))
            colour = kRowHover;
        // Seven labels per side: 9000 to 9006 for side 0, 9007 to 9013 for any other. Without a
        // faction callback side 0 is used.
        const std::uint32_t label = (side == 0 ? 9000u : 9007u) + static_cast<std::uint32_t>(k);
        v.texts.push_back({host_.messageText(label), wx + 283, wy + 101 + 25 * k, colour});
        v.texts.push_back({host_.messageText(9023) + u": " + WarriorPlain(stake), wx + 375, wy + 101 + 25 * k, colour});
    }
    return v;
}

} // namespace native
