#pragma once
// The gambling house's messages (0x3101-0x3109 and 0x3110): the reply record the games read,
// the seven table stakes, and the requests without a payload.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeGamblingJoin = 0x3101;
inline constexpr std::uint16_t kOpcodeGamblingStakes = 0x3110;
inline constexpr std::array<std::uint16_t, 5> kNineCardRequests{0x3102, 0x3103, 0x3105, 0x3104, 0x3106};
inline constexpr std::array<std::uint32_t, 7> kDefaultOpponentStakes{100, 300, 500, 1000, 1500, 2000, 3000};

// The last reply; a newer one overwrites one not used yet.
struct GamblingReply
{
    std::int32_t kind = 0; // the opcode's low byte; 0 nothing pending
    std::uint8_t status = 0;
    std::uint8_t flag = 0;
    std::array<std::uint8_t, 9> cards{};
    std::uint8_t win = 0;
    std::uint8_t card = 0;
    std::uint32_t value = 0;
    std::uint32_t value2 = 0;
};

using GamblingStakes = std::array<std::uint32_t, 7>;

bool IsGamblingHouseReply(std::uint16_t opcode);
// False for a foreign opcode or a short payload, which change nothing.
bool ApplyGamblingHouseReply(GamblingReply& reply, GamblingStakes& stakes, const WorldPacket& packet);
// Throws std::invalid_argument "Not an empty gambling-house request" outside 0x3102-0x3109 and
// for 0x3107.
WorldPacket MakeEmptyGamblingHouseRequest(std::uint16_t opcode);
// Moves the family's packets out of a reply queue (the others keep their order).
std::vector<WorldPacket> TakeGamblingHouseReplies(std::deque<WorldPacket>& queue);

// The writers of the test realm and the fuzz seeds.
std::vector<std::uint8_t> GamblingBetPayload(std::uint8_t status, std::uint32_t amount, std::uint32_t money);
std::vector<std::uint8_t> GamblingDealPayload(std::uint8_t status, const std::array<std::uint8_t, 9>& cards,
                                              std::uint8_t win, std::uint32_t payout, std::uint8_t clearBet);
std::vector<std::uint8_t> GamblingStakesPayload(const GamblingStakes& stakes);

} // namespace native
