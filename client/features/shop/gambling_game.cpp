/*
 * Runs a two-part card gambling game one frame at a time: a nine-card game with pay lines, and a
 * double-up game that a win can lead to. StepGamblingGame holds the flow, passing each frame to
 * the game picked by mode; each game is a small state machine on step, phase and timer. Button
 * presses add request packets to the output, and a waiting step polls the shared reply until its
 * kind matches. A pending fadeRequest halts play until StepGamblingFade has run it out, so both
 * must be called every frame. InitGamblingGame comes first, and the dealer's motion and the camera
 * are stepped alongside.
 */
#include "client/features/shop/gambling_game.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

constexpr float kPi = 3.14159265f;
constexpr float kFlipSpeed = 22.689f; // radians a second (1300 degrees)
// A change of the dealer's action blends over this many motion ticks (30 a second).
constexpr float kDealerBlendTicks = 4.0f;

// Actions run from 0 to 8. Both indexes are tested before use, so an entry of -1, meaning no
// dealer, gives false.
bool ClipPresent(const DealerMotion& m, std::int32_t action)
{
    if (m.entry < 0 || m.entry >= static_cast<std::int32_t>(m.entries.size()) || action < 0 || action > 8)
        return false;
    return m.entries[m.entry].present[action];
}

bool EntryValid(const DealerMotion& m)
{
    return m.entry >= 0 && m.entry < static_cast<std::int32_t>(m.entries.size()) && m.entries[m.entry].valid;
}

void SetPendingMotion(DealerMotion& m, std::int32_t action)
{
    // Asking again for the action already being blended to must not restart the blend. The current
    // action is refused only when nothing is pending; during a blend it is accepted and leads back
    // to it.
    if (action == m.pending || (m.pending < 0 && action == m.action))
        return;
    m.pending = action;
    m.changeTicks = 0;
}

// Returns true on each step that belongs to a blend, the finishing one included, so the caller
// leaves the frame alone then. At 60 frames a second each step adds half a tick, and the new
// action takes over at frame 0 on the eighth step.
bool StepMotionTransition(DealerMotion& m, float dt)
{
    if (m.pending < 0)
        return false;
    m.changeTicks += dt * 30.0f;
    if (m.changeTicks >= kDealerBlendTicks)
    {
        m.action = m.pending;
        m.frame = 0;
        m.pending = -1;
        m.changeTicks = 0;
    }
    return true;
}

// Sends the dealer back to action 6, the looping rest clip. stateWord is cleared even without a
// valid entry.
void RestartDealer(DealerMotion& m)
{
    if (EntryValid(m))
        SetPendingMotion(m, 6);
    m.stateWord = 0;
}

// A flip turns the card by kPi at kFlipSpeed, about 0.14 s. faceUp changes when the turn ends, so
// a card in mid-flip still reports its old side. A request made during a flip stays set and starts
// the next flip afterwards.
void StepCardFlip(GamblingCard& card, std::uint8_t mode, bool soundsOn, float dt, GamblingGameOutput& out)
{
    if (card.flipRequested && !card.flipping)
    {
        card.flipRequested = false;
        card.flipping = true;
        card.targetAngle = card.angle + kPi;
        if (soundsOn)
            out.sounds.push_back(mode == 1 ? 1 : 6);
    }
    if (!card.flipping)
        return;
    card.angle += dt * kFlipSpeed;
    if (card.angle >= card.targetAngle)
    {
        // Reads faceUp before the next line inverts it: a card that was up comes to rest at pi,
        // one that was down at 0. Setting the angle outright drops any overshoot and whole turns;
        // a card flipped up from pi aims at 2 pi and is put back to 0.
        card.angle = card.faceUp ? kPi : 0.0f;
        card.faceUp = !card.faceUp;
        card.flipping = false;
    }
}

void TurnFaceDown(GamblingCard& card)
{
    card.faceUp = false;
    card.flipRequested = false;
    card.flipping = false;
    // Starting from -pi, the next flip ends at exactly 0, the face-up angle.
    card.angle = -kPi;
}

// True when the awaited reply is there; otherwise the delay prompt becomes due after 30 s.
bool Awaited(GamblingGame& g, const GamblingReply& reply, std::int32_t kind, std::uint32_t tick)
{
    if (reply.kind == kind)
    {
        // The reply keeps its kind until the next SendAwaited, so the caller has to leave its
        // waiting step or the same reply would be handled again.
        g.delayPending = false;
        return true;
    }
    // The unsigned difference stays right when the tick counter wraps: a request at 0xFFFFFF00
    // seen at 0x100 is 512 ms old.
    if (!g.delayPending && static_cast<std::uint32_t>(tick - g.requestTick) > kGamblingReplyWaitMs)
        g.delayPending = true;
    return false;
}

void SendAwaited(GamblingGame& g, GamblingReply& reply, std::uint32_t tick, WorldPacket request,
                 GamblingGameOutput& out)
{
    // Kind 0 means no reply yet. Clearing it before the request goes out keeps an earlier answer
    // of the same kind from being taken for the new one.
    reply.kind = 0;
    g.requestTick = tick;
    out.requests.push_back(std::move(request));
}

// Each step starts with phase and timer at zero; the steps rely on this for their waits. coinTimer
// is left as it is.
void NextStep(GamblingGame& g, std::int32_t step)
{
    g.step = step;
    g.phase = 0;
    g.timer = 0;
}

// The server's amounts are 32-bit and may be anything: sums wrap as the 32-bit counters do
// instead of overflowing.
std::uint32_t WrappingSum(std::int64_t a, std::int64_t b)
{
    return static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b);
}

// Moves money towards moneyTarget by 8% of what is left, at least 1, and returns the signed amount
// moved so that the caller can take it from another counter. From 1000 to 1500 the first steps are
// 40 and 36; once fewer than 13 remain it goes by ones. The pace depends on the number of calls,
// not on dt.
std::int32_t CountMoneyTowards(GamblingGame& g, float dt, GamblingGameOutput& out)
{
    std::int32_t step = 0;
    g.timer += dt;
    if (g.timer > 0.0001f)
    {
        // Widened to 64 bits so that a target below the current money gives a negative difference
        // instead of a huge unsigned one.
        const std::int64_t money = g.money, target = g.moneyTarget;
        if (money == target)
        {
            g.coinTimer = g.timer = 0;
            return 0;
        }
        std::int64_t s = static_cast<std::int64_t>(static_cast<double>(target - money) * 0.08);
        if (s == 0)
            s = target > money ? 1 : -1;
        g.money = static_cast<std::uint32_t>(money + s);
        g.timer = 0;
        step = static_cast<std::int32_t>(s);
    }
    g.coinTimer += dt;
    // The coin sound is limited to one every 45 ms, however many steps are counted in between.
    if (g.coinTimer >= 0.045f)
    {
        out.sounds.push_back(5);
        g.coinTimer = 0;
    }
    return step;
}

bool MoneyCounted(const GamblingGame& g)
{
    return g.money == g.moneyTarget;
}

// Gives the button back if it may act now, else -1. Requiring step 0 means no second request can
// start while a reply or an animation is still running.
std::int32_t GatedButton(const GamblingGame& g, std::int32_t button, const bool* enabled, std::int32_t count)
{
    if (!g.panelShown || g.panelLocked || button < 0 || button >= count || !enabled[button] || g.step != 0)
        return -1;
    return button;
}

// The close box is handled after the toggle, so both in one frame leave the panel hidden. A locked
// panel ignores both.
void TogglePanel(GamblingGame& g, const GamblingGameInput& in)
{
    if (g.panelLocked)
        return;
    if (in.togglePanel)
        g.panelShown = !g.panelShown;
    if (in.closeBox)
        g.panelShown = false;
}

// Button b sends request b and waits in step 20 + b, so the button array, kNineCardRequests and
// the case numbers share one order. A deal goes from step 21 through 1 (reveal) and 2 (result); a
// loss goes on to 3 (cards turned back), while a win returns to 0 and offers buttons 2 and 3.
void StepNineCardGame(GamblingGame& g, GamblingReply& reply, const GamblingGameInput& in, GamblingGameOutput& out)
{
    const float dt = in.dt;
    const std::int32_t b = GatedButton(g, in.nineButton, g.nineButtons.data(), 5);
    if (b >= 0)
    {
        // The button stays off while its request is pending; the handling of the reply decides
        // whether it comes back.
        g.nineButtons[b] = false;
        SendAwaited(g, reply, in.tick, MakeEmptyGamblingHouseRequest(kNineCardRequests[b]), out);
        NextStep(g, 20 + b);
        g.coinTimer = 0;
    }
    switch (g.step)
    {
    case 20:
        if (!Awaited(g, reply, 2, in.tick))
            break;
        if (reply.status == 0)
            g.nineButtons[0] = true;
        else if (reply.status == 1)
        {
            g.amount = static_cast<std::int32_t>(reply.value);
            g.money = reply.value2;
            g.lineCount = g.stake == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(g.amount) /
                                                                         static_cast<std::uint32_t>(g.stake));
            g.lineOn.fill(false);
            for (std::int32_t i = 0; i < std::min(g.lineCount, 8); ++i)
                g.lineOn[i] = true;
            g.nineButtons[0] = g.nineButtons[1] = true;
            out.sounds.push_back(0);
        }
        else if (reply.status == 2)
        {
            // The bet goes back into money, so this has to come before amount is cleared.
            g.money += static_cast<std::uint32_t>(g.amount);
            g.lineCount = -1;
            g.amount = 0;
            g.lineOn.fill(false);
            g.nineButtons[0] = true;
            g.nineButtons[1] = false;
        }
        NextStep(g, 0);
        break;
    case 21:
        if (!Awaited(g, reply, 3, in.tick))
            break;
        if (reply.status == 0)
        {
            g.nineButtons[1] = false;
            NextStep(g, 0);
            break;
        }
        // The values are set while the reveal has yet to start; the cards show them as step 1
        // turns them over one by one.
        for (std::size_t i = 0; i < 9; ++i)
            g.cards[i].value = reply.cards[i];
        g.win = reply.win != 0;
        g.payout = static_cast<std::int32_t>(reply.value);
        g.clearBet = reply.flag != 0;
        g.nineButtons.fill(false);
        g.revealIndex = 0;
        for (std::int32_t i = 0; i < 9; ++i)
            g.revealOrder[i] = i;
        g.cardSoundsOn = true;
        NextStep(g, 1);
        break;
    case 1:
    {
        // A card counts once its flip has ended, so the result waits for the last card to come to
        // rest.
        const bool allUp = std::all_of(g.cards.begin(), g.cards.end(),
                                       [](const GamblingCard& c) { return c.faceUp && !c.flipping; });
        g.timer += dt;
        // Requests one flip each time 0.3 s have passed. When revealIndex reaches 9 this branch is
        // closed, which also keeps the index inside revealOrder, and the wait for allUp takes
        // over.
        if (g.timer > 0.3f && g.revealIndex < 9)
        {
            g.cards[g.revealOrder[g.revealIndex]].flipRequested = true;
            g.timer = 0;
            ++g.revealIndex;
        }
        else if (allUp)
        {
            g.timer += dt;
            if (g.timer > 0.5f)
            {
                out.sounds.push_back(g.win ? 2 : 3);
                // Fixed before amount changes. Step 4 counts money up to it if the player takes
                // the win.
                g.moneyTarget = WrappingSum(g.payout, g.money);
                NextStep(g, 2);
            }
        }
        break;
    }
    case 2:
        g.timer += dt;
        if (g.win)
        {
            g.lineWon.fill(false);
            for (std::size_t line = 0; line < 8; ++line)
            {
                // A line wins when it was bet on and its three cards have the same value.
                const auto& c = kPayLines[line];
                if (g.lineOn[line] && g.cards[c[0]].value == g.cards[c[1]].value &&
                    g.cards[c[1]].value == g.cards[c[2]].value)
                    g.lineWon[line] = true;
            }
            // The bet is kept aside because amount now shows the winnings; step 3 uses lastBet to
            // place the same bet again.
            g.lastBet = g.amount;
            g.amount = g.payout;
            g.nineButtons[2] = g.nineButtons[3] = true;
            g.messageId = 9016;
            NextStep(g, 0);
        }
        else if (g.timer > 1.0f)
        {
            g.lastBet = g.amount;
            g.amount = 0;
            g.cardSoundsOn = false;
            NextStep(g, 3);
        }
        break;
    case 3:
    {
        bool anyUp = false;
        for (GamblingCard& card : g.cards)
        {
            if (card.faceUp && !card.flipping)
                card.flipRequested = true;
            // Cards still turning over count as up, because faceUp changes at the end of the flip.
            // The 0.3 s pause below therefore starts when the last card is down.
            anyUp = anyUp || card.faceUp;
        }
        if (anyUp)
            break;
        g.timer += dt;
        if (g.timer <= 0.3f)
            break;
        g.lineWon.fill(false);
        if (g.clearBet)
        {
            g.lineOn.fill(false);
            g.lineCount = -1;
        }
        else
        {
            // Without clearBet the same bet is placed again for the next deal with its lines still
            // lit: money 1000 and lastBet 300 become money 700 and amount 300.
            g.money -= static_cast<std::uint32_t>(g.lastBet);
            g.amount = g.lastBet;
        }
        g.nineButtons = {true, true, false, false, true};
        if (g.amount == 0)
            g.nineButtons[1] = false;
        // With the bet cleared, a new line has to be paid from money, so the bet button needs at
        // least one stake.
        if (g.clearBet && g.money < static_cast<std::uint32_t>(g.stake))
            g.nineButtons[0] = false;
        g.messageId = 9014;
        NextStep(g, 0);
        break;
    }
    case 22:
        if (Awaited(g, reply, 5, in.tick))
            NextStep(g, 4);
        break;
    case 4:
        if (g.phase == 0)
        {
            // What money gains, amount loses, so their sum stays the same, wrapping included.
            // amount held the payout, so it reaches 0 when money reaches its target.
            g.amount = WrappingSum(g.amount, -std::int64_t{CountMoneyTowards(g, dt, out)});
            if (MoneyCounted(g))
            {
                g.phase = 1;
                g.timer = 0;
            }
        }
        else
        {
            g.timer += dt;
            if (g.timer > 0.5f)
            {
                g.cardSoundsOn = false;
                NextStep(g, 3);
            }
        }
        break;
    case 23:
        if (!Awaited(g, reply, 4, in.tick))
            break;
        g.dealerCard = reply.card;
        g.dealerCardShown = {reply.card, true};
        // The change of game is only noted here. The fade up runs first, and StepGamblingGame
        // swaps the mode once it has ended.
        g.switchRequested = true;
        NextStep(g, 0);
        g.fadeRequest = 1;
        break;
    case 24:
        if (!Awaited(g, reply, 6, in.tick))
            break;
        g.money = reply.value;
        g.amount = 0;
        // The step is not left, but with gameOver set the game is not stepped again, so the reply
        // is handled once.
        g.gameOver = true;
        g.fadeRequest = 1;
        break;
    default:
        break;
    }
    // Runs after the switch, so a flip requested in this frame also starts in it.
    for (GamblingCard& card : g.cards)
        StepCardFlip(card, 1, g.cardSoundsOn, dt, out);
    TogglePanel(g, in);
}

// cards[0] is the player's card and cards[1] the dealer's. Buttons 0 and 1 are the two guesses,
// offered while a dealer card lies open; buttons 2 and 3 take the win or go on, offered after a
// won guess. Each pair is switched on and off together.
void StepDoubleUpGame(GamblingGame& g, GamblingReply& reply, GamblingCamera& camera, const GamblingGameInput& in,
                      GamblingGameOutput& out)
{
    const float dt = in.dt;
    const std::int32_t b = GatedButton(g, in.doubleButton, g.doubleButtons.data(), 4);
    if (b == 0 || b == 1)
    {
        g.doubleButtons.fill(false);
        SendAwaited(g, reply, in.tick, WorldPacket{0x3107, {static_cast<std::uint8_t>(b == 0 ? 1 : 0)}}, out);
        NextStep(g, 31);
    }
    else if (b == 2)
    {
        g.doubleButtons[2] = g.doubleButtons[3] = false;
        // No reply is awaited here: the request is sent and counting starts at once in step 4, so
        // the reply and requestTick are left untouched.
        out.requests.push_back(MakeEmptyGamblingHouseRequest(0x3109));
        g.moneyTarget = WrappingSum(g.money, g.amount);
        NextStep(g, 4);
    }
    else if (b == 3)
    {
        g.doubleButtons[2] = g.doubleButtons[3] = false;
        SendAwaited(g, reply, in.tick, MakeEmptyGamblingHouseRequest(0x3108), out);
        NextStep(g, 32);
    }
    switch (g.step)
    {
    case 31:
        if (!Awaited(g, reply, 7, in.tick))
            break;
        g.cards[0].value = reply.card;
        g.playerCardShown = {reply.card, true};
        g.guessWon = reply.status != 0;
        g.payout = static_cast<std::int32_t>(reply.value);
        g.cardSoundsOn = true;
        NextStep(g, 1);
        break;
    case 1:
    {
        GamblingCard& card = g.cards[0];
        g.timer += dt;
        if (!card.faceUp)
        {
            // Both flags must be clear before asking. A second request during the flip would be
            // held and turn the card back down after it.
            if (!card.flipping && !card.flipRequested && g.timer > 0.1f)
                card.flipRequested = true;
        }
        else if (!card.flipping)
        {
            g.timer += dt;
            if (g.timer > 1.0f)
                NextStep(g, 2);
        }
        break;
    }
    case 2:
        g.timer += dt;
        if (g.guessWon)
        {
            // A won guess plays in order: fade the panel out, show the win and the dealer's
            // reaction, hold for 4 s, glide the camera back while the panel returns, then book the
            // win.
            switch (g.phase)
            {
            case 0:
                g.panelLocked = true;
                // At 0.8 a second a full panel takes 1.25 s to vanish. It is locked meanwhile, so
                // neither a button nor the toggle can interfere.
                g.panelAlpha = std::max(0.0f, g.panelAlpha - 0.8f * dt);
                if (g.panelAlpha <= 0)
                {
                    g.panelLocked = false;
                    g.phase = 1;
                }
                break;
            case 1:
                g.winShown = true;
                out.effects.push_back(0);
                out.sounds.push_back(4);
                // The win count picks the motion entry. It starts at 1, as entry 0 is the one used
                // for the nine-card game.
                SelectDealerReaction(g.dealerMotion, g.doubleCount);
                g.phase = 2;
                g.timer = 0;
                break;
            case 2:
                if (g.timer > 4.0f)
                {
                    // For a camera from MakeGamblingCamera this is the starting eye position: z
                    // 13.4 - 3 = 10.4 and the height u + 1.45 + 0.1 = u + 1.55.
                    camera.glideTarget = {camera.lookAt[0], camera.lookAt[1] + 0.1f, camera.lookAt[2] - 3.0f};
                    g.cameraGliding = true;
                    g.phase = 3;
                }
                break;
            case 3:
            {
                const bool gliding = GlideGamblingCamera(g, camera, dt);
                g.panelAlpha = std::min(1.0f, g.panelAlpha + 0.8f * dt);
                g.panelLocked = g.panelAlpha < 1.0f;
                // Waits for both the glide and the panel, whichever takes longer.
                if (!gliding && g.panelAlpha >= 1.0f)
                    g.phase = 4;
                break;
            }
            default:
                g.messageId = g.doubleCount == 1 ? 9017 : 9018;
                g.amount = g.payout;
                // doubleCount starts at 1, so the fifth win in a row is counted into money
                // directly instead of offering another round.
                if (g.doubleCount >= 5)
                {
                    g.moneyTarget = WrappingSum(g.money, g.amount);
                    NextStep(g, 4);
                }
                else
                {
                    ++g.doubleCount;
                    g.doubleButtons[2] = g.doubleButtons[3] = true;
                    NextStep(g, 0);
                }
                break;
            }
            break;
        }
        // A lost guess plays in order: message, pause, count amount to the payout, pause, count
        // money up by that payout, pause, then return to the nine-card game.
        switch (g.phase)
        {
        case 0:
            g.messageId = 9019;
            g.phase = 1;
            g.timer = 0;
            break;
        case 1:
            if (g.timer > 1.0f)
            {
                g.phase = 2;
                g.timer = 0;
            }
            break;
        case 2:
            if (g.timer > 0.0001f)
            {
                // Takes 12% of the gap, with a minimum of 1: from 1000 to a payout of 0 the steps
                // are 120, then 105. The 64-bit difference cannot overflow for two 32-bit values.
                std::int32_t s = static_cast<std::int32_t>(static_cast<float>(std::int64_t{g.payout} - g.amount) * 0.12f);
                if (s == 0 && g.payout != g.amount)
                    s = g.payout > g.amount ? 1 : -1;
                g.amount += s;
                g.timer = 0;
                g.coinTimer += dt;
                if (s != 0 && g.coinTimer >= 0.045f)
                {
                    out.sounds.push_back(5);
                    g.coinTimer = 0;
                }
                if (g.amount == g.payout || s == 0)
                {
                    g.moneyTarget = WrappingSum(g.money, g.payout);
                    g.phase = 3;
                }
            }
            break;
        case 3:
            if (g.timer > 0.8f)
            {
                g.phase = 4;
                g.timer = 0;
            }
            break;
        case 4:
            // The returned step is ignored, so amount keeps showing the payout while money rises.
            // With a payout of 0 the target is already met and the phase ends at once.
            CountMoneyTowards(g, dt, out);
            if (MoneyCounted(g))
            {
                g.phase = 5;
                g.timer = 0;
            }
            break;
        default:
            if (g.timer > 2.0f)
            {
                NextStep(g, 0);
                g.switchRequested = true;
                g.fadeRequest = 1;
            }
            break;
        }
        break;
    case 32:
        if (!Awaited(g, reply, 8, in.tick))
            break;
        g.dealerCard = reply.card;
        g.cardSoundsOn = false;
        NextStep(g, 3);
        break;
    case 3:
        g.timer += dt;
        if (g.phase == 0)
        {
            if (g.timer > 0.1f)
            {
                // Asks for a flip only if the card is up; a card already down would otherwise be
                // turned open.
                g.cards[0].flipRequested = g.cards[0].faceUp;
                g.phase = 1;
                g.timer = 0;
            }
        }
        else if (!g.cards[0].faceUp && !g.cards[0].flipping && g.timer > 0.5f)
        {
            // The new dealer card is laid out after the player's old card is down, and the guess
            // buttons come on with it.
            g.cards[1].value = g.dealerCard;
            g.dealerCardShown = {g.dealerCard, true};
            g.doubleButtons = {true, true, false, false};
            NextStep(g, 0);
        }
        break;
    case 4:
        if (g.phase == 0)
        {
            g.amount = WrappingSum(g.amount, -std::int64_t{CountMoneyTowards(g, dt, out)});
            if (MoneyCounted(g))
            {
                g.phase = 1;
                g.timer = 0;
            }
        }
        else
        {
            g.timer += dt;
            if (g.timer > 0.5f)
            {
                g.fadeRequest = 1;
                g.switchRequested = true;
                NextStep(g, 0);
            }
        }
        break;
    default:
        break;
    }
    StepCardFlip(g.cards[0], 0, g.cardSoundsOn, dt, out);
    StepCardFlip(g.cards[1], 0, g.cardSoundsOn, dt, out);
    TogglePanel(g, in);
}

std::array<float, 3> Sub(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float Length(const std::array<float, 3>& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Turns p about the vertical axis through c by `radians`.
std::array<float, 3> Yaw(const std::array<float, 3>& p, const std::array<float, 3>& c, float radians)
{
    const float s = std::sin(radians), k = std::cos(radians);
    const float x = p[0] - c[0], z = p[2] - c[2];
    return {c[0] + x * k - z * s, p[1], c[2] + x * s + z * k};
}

// Turns p about the horizontal axis through c at right angles to the view by `radians`.
std::array<float, 3> Pitch(const std::array<float, 3>& p, const std::array<float, 3>& c, float radians)
{
    const std::array<float, 3> v = Sub(p, c);
    const float horizontal = std::sqrt(v[0] * v[0] + v[2] * v[2]);
    if (horizontal < 1e-6f)
        return p;
    const float angle = std::atan2(v[1], horizontal) + radians;
    const float length = Length(v);
    const float h = std::cos(angle) * length;
    return {c[0] + v[0] / horizontal * h, c[1] + std::sin(angle) * length, c[2] + v[2] / horizontal * h};
}

} // namespace

// Starts on the rest clip and blends into action 2. stateWord 2 keeps StepDealerMotion from
// calling the dealer back to rest until that clip has run out.
void BuildDealerMotion(DealerMotion& m, std::uint32_t tick, const GamblingRandom& random)
{
    m.entry = m.entries.empty() ? -1 : 0;
    m.action = 6;
    m.frame = 0;
    m.pending = -1;
    m.checkTick = tick - static_cast<std::uint32_t>((random ? random() : 0) % 3) * 1000u;
    SetPendingMotion(m, 2);
    m.stateWord = 2;
}

// An index without an entry gives -1, which makes the other motion functions do nothing until a
// valid one is selected.
void SelectDealerReaction(DealerMotion& m, std::int32_t index)
{
    m.entry = index >= 0 && index < static_cast<std::int32_t>(m.entries.size()) ? index : -1;
    SetPendingMotion(m, 2);
    m.stateWord = 2;
}

void StepDealerMotion(DealerMotion& m, float dt, std::uint32_t tick, const GamblingRandom& random)
{
    // At rest this is repeated every step and has no effect once action 6 is current or pending.
    // It is skipped during a random gesture, which it would cut short.
    if (m.stateWord != 2 && !m.randomGesture)
        RestartDealer(m);
    if (!EntryValid(m))
        return;
    if (!StepMotionTransition(m, dt))
    {
        if (!ClipPresent(m, m.action))
        {
            RestartDealer(m);
            return;
        }
        m.frame += dt * 30.0f;
        const auto frames = static_cast<float>(m.entries[m.entry].frames[m.action]);
        if (m.frame > frames)
        {
            // Past its last frame, action 5 holds there, actions 0, 1 and 6 loop, and the others
            // play once and return to rest.
            switch (m.action)
            {
            case 5:
                m.frame = frames;
                return;
            case 0:
            case 1:
            case 6:
                m.frame = 0;
                break;
            default:
                RestartDealer(m);
                break;
            }
        }
    }
    // The clock for random gestures is reset until the dealer has been at rest for two steps
    // running, so the wait is measured from rest.
    if (m.stateWord != 0 || m.previousStateWord != 0)
    {
        m.randomGesture = false;
        m.checkTick = tick;
    }
    else if (static_cast<std::uint32_t>(tick - m.checkTick) > 5000u)
    {
        // Without a random source the value is 1, which is odd and so never starts a gesture.
        const std::int32_t r = random ? random() : 1;
        if (r % 2 == 0 && EntryValid(m))
            SetPendingMotion(m, 8);
        m.randomGesture = true;
        // Setting the check back by 0, 1 or 2 s varies the wait: the next check comes about 5, 4
        // or 3 s from now.
        m.checkTick = tick - static_cast<std::uint32_t>((random ? random() : 0) % 3) * 1000u;
    }
    m.previousStateWord = m.stateWord;
}

// Not a pure query: a missing clip sends the dealer back to rest. The pose was copied before that
// and stays invalid for this call. During a blend both clips have to be present.
DealerPose DealerRestState(DealerMotion& m)
{
    DealerPose pose{m.entry, m.action, m.frame, m.pending, false};
    if (!EntryValid(m))
        return pose;
    if (!ClipPresent(m, m.action))
    {
        RestartDealer(m);
        return pose;
    }
    pose.valid = m.pending < 0 || ClipPresent(m, m.pending);
    return pose;
}

DealerModel DealerModelForTable(std::int32_t table, std::uint8_t country)
{
    static constexpr DealerModel kFirst[5] = {{"Strip_L_01.MON", 0},
                                              {"Strip_L_02.MON", -0.01f},
                                              {"Strip_L_03.MON", 0.04f},
                                              {"Strip_L_04.MON", -0.01f},
                                              {"Strip_L_05.MON", 0.02f}};
    static constexpr DealerModel kSecond[5] = {{"Strip_F_01.MON", 0.08f},
                                               {"Strip_F_02.MON", 0.18f},
                                               {"Strip_F_03.MON", 0},
                                               {"Strip_F_04.MON", 0.003f},
                                               {"Strip_F_05.MON", 0.01f}};
    // Seven tables share five models, so tables 5 and 6 reuse models 1 and 2: table 5 with country
    // 1 gives Strip_F_02.MON.
    static constexpr std::int32_t kModelOfTable[7] = {0, 1, 2, 3, 4, 1, 2};
    if (table < 0 || table > 6)
        return {};
    return country == 1 ? kSecond[kModelOfTable[table]] : kFirst[kModelOfTable[table]];
}

// The index is the number the game steps push into the output's sounds, so the order must match
// them. Out of range gives an empty name.
const char* GamblingCardSoundName(std::int32_t n)
{
    static constexpr const char* kNames[7] = {"cd_betting01.wav", "cd_turn01.wav",   "cd_success01.wav",
                                              "cd_unsuccess01.wav", "cd_success02.wav", "cd_moneyup01.wav",
                                              "cd_open01.wav"};
    return n >= 0 && n < 7 ? kNames[n] : "";
}

// Indexed like GamblingCardSoundName. The coin sound, 5, has by far the highest count, as it can
// repeat every 45 ms.
std::uint32_t GamblingCardSoundVoices(std::int32_t n)
{
    static constexpr std::uint32_t kVoices[7] = {3, 3, 2, 2, 2, 10, 2};
    return n >= 0 && n < 7 ? kVoices[n] : 0;
}

void InitGamblingGame(GamblingGame& g, std::int32_t table, std::uint8_t country, std::int32_t stake,
                      std::uint32_t money, std::int32_t screenWidth, std::int32_t screenHeight)
{
    // The dealer's motion is moved out and back so that its loaded entries survive the reset of
    // all other state.
    DealerMotion motion = std::move(g.dealerMotion);
    g = GamblingGame{};
    g.dealerMotion = std::move(motion);
    g.tableIndex = table;
    g.country = country;
    g.stake = stake;
    g.money = money;
    // Centres the panel by its half size of 356 by 292.5: a 1024 by 768 screen gives (156, 91)
    // after truncation.
    g.panelOrigin = {static_cast<std::int32_t>(static_cast<float>(screenWidth) * 0.5f - 356.0f),
                     static_cast<std::int32_t>(static_cast<float>(screenHeight) * 0.5f - 292.5f)};
}

// Returns 1 while the game goes on, 2 when it has ended and 3 when it was broken off at the delay
// prompt.
std::int32_t StepGamblingGame(GamblingGame& g, GamblingReply& reply, GamblingCamera& camera,
                              const GamblingGameInput& in, GamblingGameOutput& out)
{
    // Tested before gameOver and switchRequested, so the end result and the change of game both
    // wait until the fade is over.
    if (g.fadeRequest != -1)
    {
        g.panelShown = true;
        return 1;
    }
    if (g.gameOver)
        return g.aborted ? 3 : 2;
    if (g.switchRequested)
    {
        // mode is still the game being left: 1 means going from nine cards to double-up, anything
        // else the way back.
        if (g.mode == 1)
        {
            TurnFaceDown(g.cards[0]);
            // The dealer's card lies open and at rest from the start, with the nine-card win as
            // the amount at stake.
            g.cards[1] = GamblingCard{g.dealerCard, true, false, false, 0.0f, 0.0f};
            g.amount = g.payout;
            g.messageId = 9015;
            NextStep(g, 0);
            g.coinTimer = 0;
            g.doubleCount = 1;
            g.doubleButtons = {true, true, false, false};
        }
        else
        {
            g.messageId = 9014;
            SelectDealerReaction(g.dealerMotion, 0);
            NextStep(g, 0);
            g.coinTimer = 0;
            for (GamblingCard& card : g.cards)
                TurnFaceDown(card);
            g.amount = 0;
            g.lineCount = -1;
            g.lineOn.fill(false);
            g.lineWon.fill(false);
            g.nineButtons = {true, false, false, false, true};
            if (g.money < static_cast<std::uint32_t>(g.stake))
                g.nineButtons[0] = false;
        }
        g.mode = g.mode == 1 ? 0 : 1;
        // Fades back down on the new game. The rest of this call still steps that game once before
        // the fade halts it.
        g.fadeRequest = 0;
        g.switchRequested = false;
    }
    if (g.delayPending)
    {
        if (in.promptAnswer == 1)
        {
            g.gameOver = g.aborted = true;
            g.fadeRequest = 1;
            return 1;
        }
        // While the prompt is unanswered nothing moves, the dealer included, and a reply that
        // arrives is not looked at.
        if (in.promptAnswer == 0)
            return 1;
        g.delayPending = false;
    }
    if (!g.dealerMotion.entries.empty())
        StepDealerMotion(g.dealerMotion, in.dt, in.tick, in.random);
    if (g.mode == 1)
        StepNineCardGame(g, reply, in, out);
    else
        StepDoubleUpGame(g, reply, camera, in, out);
    return 1;
}

// A request of 1 raises the value from 0 to 1 and a request of 0 lowers it from 1 to 0, each in
// one second. Between fades the last value is kept, so it stays at 1 until the change of game asks
// for the way down.
float StepGamblingFade(GamblingGame& g, float dt, GamblingGameOutput& out)
{
    if (!g.fading && (g.fadeRequest == 0 || g.fadeRequest == 1))
    {
        g.fading = true;
        g.fadeUp = g.fadeRequest == 1;
        g.fadeValue = g.fadeUp ? 0.0f : 1.0f;
        if (g.fadeRequest == 1 && g.gameOver)
            out.fadeOutWithGameOver = true;
    }
    if (!g.fading)
        return g.fadeValue;
    g.fadeValue = std::clamp(g.fadeValue + (g.fadeUp ? dt : -dt), 0.0f, 1.0f);
    // The exact comparison works because clamp yields the bound itself once it is reached.
    if (g.fadeValue == (g.fadeUp ? 1.0f : 0.0f))
    {
        g.fading = false;
        // Releases StepGamblingGame, which stands still while a request is set.
        g.fadeRequest = -1;
        out.fadeDone = true;
    }
    return g.fadeValue;
}

GamblingCamera MakeGamblingCamera(float u)
{
    GamblingCamera c;
    c.lookAt = {14.35f, u + 1.45f, 13.4f};
    // All three eye positions start equal, so there is nothing to ease towards in the first
    // frames.
    c.eyeGoal = c.eye = c.eyeInput = {14.35f, u + 1.55f, 10.4f};
    c.glideTarget = {0, 0, 0};
    return c;
}

// Slides the eye along its line to the point until it is 2.1 to 6.0 away; 7 away becomes 6. An eye
// on the point itself has no direction and is left alone.
void KeepCameraDistance(std::array<float, 3>& eye, const std::array<float, 3>& point)
{
    const std::array<float, 3> v = Sub(eye, point);
    const float length = Length(v);
    if (length < 1e-6f)
        return;
    const float kept = std::clamp(length, 2.1f, 6.0f);
    if (kept == length)
        return;
    for (int i = 0; i < 3; ++i)
        eye[i] = point[i] + v[i] / length * kept;
}

// Input moves eyeInput and eyeGoal at once, while eye, the position being eased, follows them over
// several frames. During a glide input is ignored, as GlideGamblingCamera owns the eye then.
void UpdateGamblingCamera(const GamblingGame& game, GamblingCamera& c, const std::array<float, 3>& point,
                          const GamblingCameraInput& in)
{
    if (game.cameraGliding)
        return;
    std::array<float, 3> e = c.eyeInput;
    if (in.wheel != 0)
    {
        // A wheel value of 120 moves the eye 0.6 closer. The cap of 1.5 is less than the smallest
        // kept distance of 2.1, so one move from there cannot pass through the point.
        const float d = std::clamp(static_cast<float>(in.wheel) * 0.005f, -1.5f, 1.5f);
        const std::array<float, 3> toward = Sub(point, e);
        const float length = Length(toward);
        if (length > 1e-6f)
            for (int i = 0; i < 3; ++i)
                e[i] += toward[i] / length * d;
        KeepCameraDistance(e, point);
    }
    if (in.middleClick)
        e = Yaw(e, c.lookAt, 3.14159265f);
    float yawRate = 0, pitchRate = 0;
    if (in.rightHeld)
    {
        // Rates are in degrees a second and are scaled by dt below. Keys give a fixed 50, and
        // opposite keys cancel out.
        yawRate = static_cast<float>(in.dragX) * 6.0f;
        pitchRate = static_cast<float>(in.dragY) * 11.0f;
    }
    else
    {
        if (in.up != in.down)
            pitchRate = in.up ? 50.0f : -50.0f;
        if (in.left != in.right)
            yawRate = in.left ? -50.0f : 50.0f;
    }
    if (in.invertPitch)
        pitchRate = -pitchRate;
    if (yawRate != 0 || pitchRate != 0)
    {
        constexpr float kDegree = 3.14159265f / 180.0f;
        const std::array<float, 3> before = e;
        std::array<float, 3> turned = Yaw(e, c.lookAt, -yawRate * in.dt * kDegree);
        turned = Pitch(turned, c.lookAt, pitchRate * in.dt * kDegree);
        const std::array<float, 3> view = Sub(c.lookAt, turned);
        const float length = Length(view);
        // A view within about 8 degrees of vertical is refused, since the heading gets lost there.
        // The turn is dropped, but a wheel move or half turn from this frame is kept in before.
        if (length < 1e-6f || std::fabs(view[1] / length) > 0.99f)
        {
            c.eyeGoal = c.eyeInput = before;
            return;
        }
        e = turned;
        KeepCameraDistance(e, point);
    }
    // Applied last, so that no zoom or turn can leave the eye's goal below height 0.8.
    e[1] = std::max(e[1], 0.8f);
    c.eyeGoal = c.eyeInput = e;
    // Covers a share of the remaining way, 15% a frame at 60 frames a second, so the eye slows as
    // it arrives.
    for (int i = 0; i < 3; ++i)
        c.eye[i] += (c.eyeGoal[i] - c.eye[i]) * in.dt * 9.0f;
}

// Moves the eye by 2 * dt of the remaining way, 0.1 of a distance of 3 at 60 frames a second.
// Returns true while moving, and has to be called until it returns false, which hands the camera
// back to the input.
bool GlideGamblingCamera(GamblingGame& game, GamblingCamera& c, float dt)
{
    game.cameraGliding = true;
    const std::array<float, 3> toward = Sub(c.glideTarget, c.eye);
    const float distance = Length(toward);
    if (distance < 0.004f)
    {
        game.cameraGliding = false;
        return false;
    }
    std::array<float, 3> step{toward[0] * dt * 2, toward[1] * dt * 2, toward[2] * dt * 2};
    const float length = Length(step);
    // The minimum step lets the glide finish, as ever smaller shares would take very long. It
    // cannot overshoot, because the distance is at least 0.004 here.
    if (length < 0.004f)
        for (int i = 0; i < 3; ++i)
            step[i] = toward[i] / distance * 0.004f;
    for (int i = 0; i < 3; ++i)
        c.eye[i] += step[i];
    // Goal and input follow the eye, so the camera does not jump back when input takes over again.
    c.eyeGoal = c.eyeInput = c.eye;
    return true;
}

} // namespace native
