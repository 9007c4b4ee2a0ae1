#pragma once
// The two duel records of the world state: the challenge between two players (from a duel
// request) and the duel match the server announces (0x2503-0x2506). Both count six seconds
// down before the fight, warn once when the player strays more than 35 units from the centre
// and turn notices into numbered chat lines. Changed only under the world state's lock.

#include "client/net/frames.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct MessageLine
{
    std::uint8_t kind = 22;
    std::uint32_t messageId = 0;
    std::uint8_t style = 8;
    std::string placeholder; // "<b>", "<p>", "<v>" or empty
    std::string value;
    bool operator==(const MessageLine&) const = default;
};

struct DuelStep
{
    bool active = false;
    bool fighting = false;
    bool started = false;
    bool countingDown = false;
    bool ended = false;
    std::optional<std::int32_t> countdown;
    bool warning = false;
    bool fightBegins = false;
    bool announceStart = false;
    std::optional<std::uint32_t> remember;
    bool ownDefeat = false;
    std::vector<MessageLine> lines;
};

struct DuelChallenge
{
    std::uint32_t otherId = 0;
    std::string name;
    std::uint8_t iAsked = 0;
    std::uint32_t state = 0; // 0 idle, 1 starting, 2 counting down, 3 fighting
    std::uint8_t fightFlag = 0;
    std::uint32_t phase = 0; // 0 none, 1 counting down, 2 fighting
    float centreX = 0, centreZ = 0;
    float countdown = 0;
    std::int32_t lastShown = 0;
    std::uint8_t away = 0;

    void setPartner(std::uint32_t ownId, std::uint32_t requesterId, std::uint32_t targetId,
                    const std::string& requesterName, const std::string& targetName);
    void start(float x, float z);
    void setFightFlag() { fightFlag = 1; }
    void reset();
    DuelStep step(float seconds, float playerX, float playerZ, const std::string& givenName);
};

// The short lines of a duel request and its reply: {kind, message id, value}.
struct DuelRequestLine
{
    std::uint8_t kind = 22;
    std::uint32_t messageId = 0;
    std::string value;
    bool operator==(const DuelRequestLine&) const = default;
};
std::vector<DuelRequestLine> DuelRequestMessage(std::uint32_t requestState, const std::string& name,
                                                const std::string& otherName);
std::vector<DuelRequestLine> DuelReplyMessage(const std::string& requestName, std::uint8_t replyType,
                                              std::uint32_t ownId, std::uint32_t requesterId, const std::string& name,
                                              const std::string& otherName);

struct DuelArea
{
    float x = 0, z = 0;
    std::uint32_t opponentId = 0;
};
// 0x2503: x f32, z f32, opponent id u32. 0x2506: type u8, character id u32.
DuelArea ReadDuelArea(const WorldPacket& packet);
struct DuelNotice
{
    std::uint8_t type = 0;
    std::uint32_t characterId = 0;
};
DuelNotice ReadDuelNotice(const WorldPacket& packet);

// A character near the match: whether it stands within 40 units of the centre.
struct DuelNearby
{
    std::uint32_t id = 0;
    float x = 0, z = 0;
};

struct DuelState
{
    std::uint32_t state = 0;
    std::uint32_t phase = 0;
    std::uint8_t fightFlag = 0;
    std::uint8_t noticeType = 0; // the pending notice's type + 1
    std::uint32_t noticeId = 0;
    std::uint32_t opponentId = 0;
    std::deque<std::uint8_t> results;
    float resultTimer = 0;
    std::uint8_t resultPending = 0;
    float centreX = 0, centreZ = 0;
    float countdown = 0;
    std::int32_t lastShown = 0;
    std::uint8_t away = 0;
    std::vector<std::uint32_t> inArea; // characters marked in the area

    bool start(float x, float z, std::uint32_t opponent, const std::vector<DuelNearby>& nearby, std::uint32_t ownId);
    void setFightFlag() { fightFlag = 1; }
    void pushResult(std::uint8_t result);
    DuelStep step(float seconds, float playerX, float playerZ, const std::string& firstName,
                  const std::string& opponentName);
    DuelStep applyNotice(std::uint8_t type, std::uint32_t characterId, std::uint32_t ownId, std::uint32_t ownSideId,
                         const std::string& name);
    DuelStep applyPendingNotice(std::uint32_t ownId, std::uint32_t ownSideId, const std::string& name);
    bool isOpponent(std::uint32_t characterId, bool inAreaMark, std::uint32_t leastPhase) const;
    bool markedInArea(std::uint32_t characterId) const;
};

} // namespace native
