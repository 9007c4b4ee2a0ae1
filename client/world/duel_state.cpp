/*
 * Advances a challenge and a match by elapsed seconds and returns what happened in each step as a
 * DuelStep, which leaves the showing to the caller. In both records start stores the centre and
 * sets state 1, the first step moves on to 2, and the fight begins through setFightFlag, not
 * through the countdown running out. A match can also be ended by a queued result or a notice. The
 * free functions decode packet payloads and choose the numbered lines for requests and replies.
 */
#include "client/world/duel_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace native
{
namespace
{

// Builds the value from the lowest byte up; bytes past the end of the payload count as zero
// instead of failing. With payload {3, 5} and at = 1 the result is 5.
std::uint32_t DuelU32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && at + i < p.size(); ++i)
        value |= static_cast<std::uint32_t>(p[at + i]) << (8 * i);
    return value;
}

float DuelF32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    const std::uint32_t bits = DuelU32(p, at);
    float value = 0;
    std::memcpy(&value, &bits, 4);
    // NaN and infinity become 0. A NaN centre would make the distance comparison false at any
    // position, so the area warning could not fire.
    return std::isfinite(value) ? value : 0.0f;
}

bool DuelOutside(float x, float z, float centreX, float centreZ, float limit)
{
    const float dx = x - centreX;
    const float dz = z - centreZ;
    // Strictly greater, so a point exactly at the limit still counts as inside.
    return std::sqrt(dx * dx + dz * dz) > limit;
}

// Once past 35 units a warning, then none until the player came back.
bool DuelAreaWarning(std::uint8_t& away, float x, float z, float centreX, float centreZ)
{
    if (!DuelOutside(x, z, centreX, centreZ, 35.0f))
    {
        away = 0;
        return false;
    }
    if (away)
        return false;
    away = 1;
    return true;
}

} // namespace

// Compares the player's own id with both sides and keeps the opposite one as the partner. An id
// that matches neither side only clears the name; iAsked and otherId keep their earlier values.
void DuelChallenge::setPartner(std::uint32_t ownId, std::uint32_t requesterId, std::uint32_t targetId,
                               const std::string& requesterName, const std::string& targetName)
{
    name.clear();
    if (ownId == requesterId)
    {
        iAsked = 1;
        otherId = targetId;
        name = targetName;
    }
    else if (ownId == targetId)
    {
        iAsked = 0;
        otherId = requesterId;
        name = requesterName;
    }
}

void DuelChallenge::start(float x, float z)
{
    centreX = x;
    centreZ = z;
    phase = 0;
    // Drops a flag left from before, so an old fight signal cannot begin the new duel.
    fightFlag = 0;
    state = 1;
}

void DuelChallenge::reset()
{
    state = 0;
    phase = 0;
}

DuelStep DuelChallenge::step(float seconds, float playerX, float playerZ, const std::string& givenName)
{
    DuelStep out;
    switch (state)
    {
    case 0:
        return out;
    case 1:
        // This step only arms the timer: its seconds are not subtracted, and 6 is not reported
        // because lastShown already holds it.
        state = 2;
        countdown = 6.0f;
        lastShown = 6;
        out.announceStart = iAsked != 0 && !givenName.empty();
        break;
    case 2:
    {
        countdown = std::max(0.0f, countdown - seconds);
        // Truncated, so 5.5 shows as 5. A long step skips numbers: from 6.0, a step of 2.5 leaves
        // 3.5 and reports only 3.
        const std::int32_t whole = static_cast<std::int32_t>(countdown);
        if (whole != lastShown)
        {
            out.countdown = whole;
            lastShown = whole;
        }
        phase = 1;
        break;
    }
    default:
        phase = 2;
        break;
    }
    out.active = true;
    out.fighting = state >= 3;
    out.countingDown = phase == 1;
    // Fills in the partner's name late, when setPartner had none to give; a name already known is
    // kept.
    if (name.empty())
        name = givenName;
    if (phase != 0)
        out.warning = DuelAreaWarning(away, playerX, playerZ, centreX, centreZ);
    // Tested after the switch, so a flag raised in state 1 takes effect in the same step that sets
    // state 2. The fields above are already filled in, so fighting and phase 2 only show from the
    // next step on.
    if (fightFlag && state == 2)
    {
        state = 3;
        fightFlag = 0;
        out.fightBegins = true;
    }
    return out;
}

std::vector<DuelRequestLine> DuelRequestMessage(std::uint32_t requestState, const std::string& name,
                                                const std::string& otherName)
{
    switch (requestState)
    {
    case 1:
        return {{22, 5310, name}};
    case 2:
        // Unlike state 1, which sends its line even with an empty name, this one stays silent
        // without otherName.
        if (!otherName.empty())
            return {{22, 5310, otherName}};
        return {};
    case 3:
        return {{22, 5312, ""}};
    default:
        return {};
    }
}

std::vector<DuelRequestLine> DuelReplyMessage(const std::string& requestName, std::uint8_t replyType,
                                              std::uint32_t ownId, std::uint32_t requesterId, const std::string& name,
                                              const std::string& otherName)
{
    std::vector<DuelRequestLine> lines;
    switch (replyType)
    {
    case 0:
        lines.push_back({22, 5313, requestName});
        break;
    case 1:
        if (ownId == requesterId)
            lines.push_back({22, 5314, ""});
        else
            lines.push_back({22, 5336, requestName});
        break;
    case 2:
        // The requester gets one line at most, while the other side gets up to two, and the second
        // of those is sent even when otherName is empty.
        if (ownId == requesterId)
        {
            if (!name.empty())
                lines.push_back({22, 5310, name});
        }
        else
        {
            if (!name.empty())
                lines.push_back({22, 5315, name});
            lines.push_back({22, 5310, otherName});
        }
        break;
    case 3:
        lines.push_back({22, 5329, ""});
        break;
    default:
        break;
    }
    return lines;
}

DuelArea ReadDuelArea(const WorldPacket& packet)
{
    return {DuelF32(packet.payload, 0), DuelF32(packet.payload, 4), DuelU32(packet.payload, 8)};
}

// The id follows the type byte directly at offset 1. An empty payload reads as type 0 with id 0.
DuelNotice ReadDuelNotice(const WorldPacket& packet)
{
    return {packet.payload.empty() ? std::uint8_t{0} : packet.payload[0], DuelU32(packet.payload, 1)};
}

bool DuelState::start(float x, float z, std::uint32_t opponent, const std::vector<DuelNearby>& nearby,
                      std::uint32_t ownId)
{
    centreX = x;
    centreZ = z;
    state = 1;
    resultPending = 0;
    fightFlag = 0;
    opponentId = opponent;
    results.clear();
    inArea.clear();
    for (const DuelNearby& c : nearby)
    {
        // Marks the opponent alone, and only by the position at the start; later movement does not
        // change the list. An opponent at (10, 10) from the centre is about 14.1 away and gets
        // marked.
        if (c.id != ownId && c.id == opponent && !DuelOutside(c.x, c.z, x, z, 40.0f))
            inArea.push_back(c.id);
    }
    return true;
}

void DuelState::pushResult(std::uint8_t result)
{
    // Zero means no result and is dropped, so it can neither start the timer nor end the match.
    if (result != 0)
        results.push_back(result);
}

DuelStep DuelState::step(float seconds, float playerX, float playerZ, const std::string& firstName,
                         const std::string& opponentName)
{
    DuelStep out;
    // Each result waits its own second before it is shown. resultPending is set only while the
    // queue holds something, which is what makes front() valid below.
    if (!results.empty() && !resultPending)
    {
        resultPending = 1;
        resultTimer = 1.0f;
    }
    if (resultPending)
    {
        resultTimer -= seconds;
        if (resultTimer <= 0)
        {
            const std::uint8_t result = results.front();
            results.pop_front();
            if (result == 1 && !firstName.empty())
                out.lines.push_back({22, 5317, 8, "<b>", firstName});
            else if (result == 2 && !opponentName.empty())
                out.lines.push_back({22, 5317, 8, "<b>", opponentName});
            else if (result == 3)
                out.lines.push_back({22, 5312, 8, "", ""});
            // The match ends even when the name was empty or the result unknown and no line was
            // added. Further results stay queued, and their turn comes in later steps although the
            // state is now 0, because this block runs before the idle return.
            state = 0;
            phase = 0;
            resultPending = 0;
            out.ended = true;
        }
    }
    if (state == 0)
        return out;
    out.active = true;
    // Counts from state 2, so a match reports fighting during the countdown already; the challenge
    // does so only from state 3.
    out.fighting = state >= 2;
    if (state == 1)
    {
        out.started = true;
        state = 2;
        countdown = 6.0f;
        lastShown = 6;
    }
    else if (state == 2)
    {
        countdown = std::max(0.0f, countdown - seconds);
        const std::int32_t whole = static_cast<std::int32_t>(countdown);
        if (whole != lastShown)
        {
            out.lines.push_back({15, 5308, 52, "<v>", std::to_string(whole)});
            out.countdown = whole;
            lastShown = whole;
        }
        phase = 1;
    }
    else
    {
        phase = 2;
    }
    out.countingDown = phase == 1;
    // Phase is still 0 in the starting step of a fresh match, so the first area check comes with
    // the first countdown step.
    if (phase != 0 && DuelAreaWarning(away, playerX, playerZ, centreX, centreZ))
    {
        out.warning = true;
        out.lines.push_back({22, 5309, 8, "", ""});
    }
    if (fightFlag && state == 2)
    {
        state = 3;
        fightFlag = 0;
        out.fightBegins = true;
        out.lines.push_back({15, 5316, 8, "", ""});
    }
    return out;
}

DuelStep DuelState::applyNotice(std::uint8_t type, std::uint32_t characterId, std::uint32_t ownId,
                                std::uint32_t ownSideId, const std::string& name)
{
    DuelStep out;
    // The line kind depends on whether the player's own side id equals the stored opponent id.
    // Type 0 ignores it and uses 22.
    const std::uint8_t kind = ownSideId == opponentId ? 17 : 22;
    const bool own = characterId == ownId;
    switch (type)
    {
    case 0:
        if (!name.empty())
            out.lines.push_back({22, 5331, 8, "<p>", name});
        break;
    case 1:
        if (!own)
        {
            if (!name.empty())
                out.lines.push_back({kind, 5333, 8, "<p>", name});
        }
        else
        {
            out.lines.push_back({kind, 5332, 8, "", ""});
            state = 0;
            out.ended = true;
        }
        break;
    case 2:
        if (!own)
        {
            if (!name.empty())
                out.lines.push_back({kind, 5319, 8, "<p>", name});
            // Set even when the name is empty and no line was written, so the caller still learns
            // the id.
            out.remember = characterId;
        }
        else
        {
            out.lines.push_back({kind, 5318, 8, "", ""});
            out.ownDefeat = true;
            state = 0;
            out.ended = true;
        }
        break;
    case 3:
        // Only stored here. The early return skips the clearing below, which would otherwise wipe
        // the notice before applyPendingNotice could use it.
        noticeType = 4;
        noticeId = characterId;
        return out;
    default:
        break;
    }
    noticeType = 0;
    noticeId = 0;
    return out;
}

DuelStep DuelState::applyPendingNotice(std::uint32_t ownId, std::uint32_t ownSideId, const std::string& name)
{
    DuelStep out;
    if (noticeType == 4)
    {
        const std::uint8_t kind = ownSideId == opponentId ? 17 : 22;
        if (noticeId == ownId)
        {
            out.lines.push_back({kind, 5337, 8, "", ""});
            state = 0;
            out.ended = true;
        }
        else if (!name.empty())
        {
            out.lines.push_back({kind, 5338, 8, "<p>", name});
            out.remember = noticeId;
        }
    }
    // Cleared whether or not a line came out, so a notice is delivered once at most.
    noticeType = 0;
    noticeId = 0;
    return out;
}

bool DuelState::isOpponent(std::uint32_t characterId, bool inAreaMark, std::uint32_t leastPhase) const
{
    // The caller supplies the area mark; inArea is not consulted. A leastPhase of 1 accepts the
    // countdown too, 2 only the fight.
    return phase >= leastPhase && characterId == opponentId && inAreaMark;
}

bool DuelState::markedInArea(std::uint32_t characterId) const
{
    return std::find(inArea.begin(), inArea.end(), characterId) != inArea.end();
}

} // namespace native
