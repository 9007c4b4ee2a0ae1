/*
 * Builds the packets a world entry brings and answers reward, Ascension and gambling requests with
 * scripted replies. RewardsWorldScene keeps no state; RealmRewards does, so its replies depend on
 * the order of requests. Its answer method switches on the opcode and passes what it doesn't know
 * to gambling; both record events and return the reply packets. At the tables a join sets the
 * stake, a bet moves one stake from the caller's money to the table, deals and guesses change the
 * amount there, and taking or leaving pays it back into money.
 */
#include "tools/realm/realm_rewards_scene.h"

#include "client/features/shop/gambling_messages.h"
#include "client/net/claim_packets.h"

#include <cstring>

namespace realm
{
namespace
{

// Appends v low byte first by shifting, so the result doesn't depend on the host's byte order: 300
// becomes 2C 01 00 00.
void RewardPut32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

native::WorldPacket RewardNpc(std::uint32_t id, std::uint8_t type, float x, float y, float z)
{
    // The id fills bytes 0 to 3 and the position bytes 7 to 18; bytes 6 and 20 are never written
    // and stay 0.
    std::vector<std::uint8_t> npc(21, 0);
    for (int i = 0; i < 4; ++i)
        npc[i] = static_cast<std::uint8_t>(id >> (8 * i));
    npc[4] = type;
    npc[5] = 1;
    const float at[3] = {x, y, z};
    // Offset 7 isn't aligned for a float, so the three floats are copied as 12 raw bytes in the
    // host's own representation.
    std::memcpy(npc.data() + 7, at, 12);
    npc[19] = 90;
    return {0x0E01, std::move(npc)};
}

// The index is the table number of a join request. World entry sends the stakes in this same
// order, so reordering them changes both what the client is told and what a join costs.
constexpr std::array<std::uint32_t, 7> kRewardStakes{100, 300, 500, 1000, 1500, 2000, 3000};

// The amount is the whole sum on the table, not the single stake, and money is the balance left
// after the bet. A refused bet sends both unchanged with status 0.
std::vector<std::uint8_t> RewardBet(std::uint8_t status, std::uint32_t amount, std::uint32_t money)
{
    std::vector<std::uint8_t> out{status};
    RewardPut32(out, amount);
    RewardPut32(out, money);
    return out;
}

// Lays out 16 bytes: a leading 1, the nine cards, the win flag, four bytes of payout and the clear
// flag.
std::vector<std::uint8_t> RewardDeal(const std::array<std::uint8_t, 9>& cards, bool win, std::uint32_t payout, bool clear)
{
    std::vector<std::uint8_t> out{1};
    out.insert(out.end(), cards.begin(), cards.end());
    out.push_back(win ? 1 : 0);
    RewardPut32(out, payout);
    out.push_back(clear ? 1 : 0);
    return out;
}

} // namespace

std::vector<native::WorldPacket> RewardsWorldScene(std::uint32_t ownId, float x, float y, float z,
                                                   std::uint8_t features)
{
    std::vector<native::WorldPacket> frames;
    frames.push_back(RewardNpc(kRealmDrillmasterId, 4, x, y, z));
    frames.push_back(RewardNpc(kRealmCroupierId, 5, x - 1.2f, y, z));
    // Bit 0x80 is set whatever mask the caller passes: features 0x03 goes out as 0x83.
    frames.push_back({0xFE12, {255, static_cast<std::uint8_t>(features | 0x80), 0, 0, 0, 0, 0}});
    frames.push_back({native::kOpcodeWelcomeBack, native::WelcomeBackPayload({4, 12, 2, true, 3, 7})});
    frames.push_back({native::kOpcodeModeBadge, native::ModeBadgePayload({ownId, 0, 5})});
    frames.push_back({native::kOpcodeAscensionLevels, native::AscensionLevelsPayload({{9001, 2}, {9002, 1}})});
    std::vector<std::uint8_t> stakes;
    for (std::uint32_t stake : kRewardStakes)
        RewardPut32(stakes, stake);
    frames.push_back({0x3110, std::move(stakes)});
    return frames;
}

// Has to list the same opcodes as the cases in answer and gambling. An opcode without a case there
// gets an empty reply and no event.
bool RealmRewards::Handles(std::uint16_t opcode)
{
    return opcode == native::kOpcodeRewardClaim || opcode == native::kOpcodeAscend ||
           opcode == native::kOpcodeAscensionQuery || (opcode >= 0x0218 && opcode <= 0x021A) ||
           (opcode >= 0x3101 && opcode <= 0x3109);
}

std::vector<native::WorldPacket> RealmRewards::answer(const native::WorldPacket& request, std::uint32_t& money,
                                                      std::vector<std::string>& events)
{
    const std::vector<std::uint8_t>& p = request.payload;
    switch (request.opcode)
    {
    case native::kOpcodeRewardClaim:
    {
        // The day is read low byte first, so 03 00 is day 3; a payload under two bytes counts as
        // day 0. The result echoes this day.
        const std::uint16_t day = p.size() >= 2 ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : 0;
        events.push_back("reward-claim " + std::to_string(day));
        // The first claim succeeds; later ones find the gift bank full.
        const std::uint8_t code = claims_++ == 0 ? 0 : 3;
        return {{native::kOpcodeRewardClaimResult, native::RewardClaimResultPayload({day, code, 0})}};
    }
    case native::kOpcodeAscensionQuery:
        events.push_back("ascension-query");
        // The last value is 25 until the first successful ascend sets ultimate_, then 0. Both
        // branches are spelled as uint16_t because a plain conditional would be an int, which a
        // braced list won't narrow.
        return {{native::kOpcodeAscensionRecord,
                 native::AscensionRecordPayload({ultimate_, ascension_, tokens_, 0, ultimate_ ? std::uint16_t{0} : std::uint16_t{25}})}};
    case native::kOpcodeAscend:
    {
        // The level sits in bytes 4 and 5. A request of the wrong size gives 0, which equals a
        // fresh ascension_, so the size has to be tested again below.
        const std::uint16_t level = p.size() == 6 ? static_cast<std::uint16_t>(p[4] | p[5] << 8) : 0;
        events.push_back("ascend " + std::to_string(level));
        // The request must name the current level. After a first ascend with level 0 the record
        // stands at 1, so repeating that request gets status 2 and changes nothing.
        if (p.size() != 6 || level != ascension_)
            return {{native::kOpcodeAscensionResult, native::AscensionResultPayload({2, 0, ascension_, tokens_})}};
        ++ascension_;
        ++tokens_;
        ultimate_ = true;
        // The result is followed by the new record, so the client has the raised values without
        // sending a query.
        return {{native::kOpcodeAscensionResult, native::AscensionResultPayload({0, 0, ascension_, tokens_})},
                {native::kOpcodeAscensionRecord,
                 native::AscensionRecordPayload({true, ascension_, tokens_, 2, 0})}};
    }
    case 0x0218:
        events.push_back("warrior-reward");
        return {{0x0218, {2, 1}}};
    case 0x0219:
        events.push_back("warrior-step 1");
        return {{0x0219, {1, 5}}};
    case 0x021A:
        // Death Benefit steps are refused here.
        events.push_back("warrior-step 2");
        return {{0x021A, {0, 0, 0, 0, 0}}};
    default:
        return gambling(request, money, events);
    }
}

std::vector<native::WorldPacket> RealmRewards::gambling(const native::WorldPacket& request, std::uint32_t& money,
                                                        std::vector<std::string>& events)
{
    const std::vector<std::uint8_t>& p = request.payload;
    switch (request.opcode)
    {
    case 0x3101:
    {
        // An empty payload becomes table 255. The test against 5 comes before the lookup and keeps
        // the index inside kRewardStakes.
        const std::uint8_t table = p.empty() ? 255 : p[0];
        events.push_back("gambling-join " + std::to_string(table));
        // The two dearest tables are taken.
        const bool accepted = table < 5 && money >= kRewardStakes[table];
        // Joining costs nothing yet, it only fixes the stake. With 400 money table 1 (300) is
        // accepted and table 2 (500) is refused; a refused join leaves stake 0, which blocks
        // betting.
        stake_ = accepted ? kRewardStakes[table] : 0;
        onTable_ = 0;
        return {{0x3101, {static_cast<std::uint8_t>(accepted ? 1 : 0)}}};
    }
    case 0x3102:
        events.push_back("gambling-bet");
        // Stake 0 means no table was joined. It needs its own test, since unsigned money is never
        // below 0 and an empty bet would be accepted.
        if (money < stake_ || stake_ == 0)
            return {{0x3102, RewardBet(0, onTable_, money)}};
        money -= stake_;
        // Bets add up: two at the 100 table leave 200 here.
        onTable_ += stake_;
        return {{0x3102, RewardBet(1, onTable_, money)}};
    case 0x3103:
    {
        events.push_back("gambling-deal");
        // Counts deals over the object's lifetime; joining another table doesn't restart the
        // script.
        ++deals_;
        // The third deal is never answered: the client asks whether to wait.
        if (deals_ == 3)
            return {};
        // The first deal wins on the top row; the others lose and clear the bet.
        const bool win = deals_ == 1;
        // Winnings stay on the table: a bet of 100 turns into 300 there, and money changes only
        // when the player takes it or leaves.
        const std::uint32_t payout = win ? onTable_ * 3 : 0;
        const std::array<std::uint8_t, 9> cards =
            win ? std::array<std::uint8_t, 9>{7, 7, 7, 2, 5, 9, 4, 1, 3} : std::array<std::uint8_t, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        if (!win)
            onTable_ = 0;
        else
            onTable_ = payout;
        return {{0x3103, RewardDeal(cards, win, payout, !win)}};
    }
    case 0x3104:
        events.push_back("gambling-double");
        return {{0x3104, {6}}};
    case 0x3107:
    {
        events.push_back("gambling-guess " + std::to_string(p.empty() ? 0 : p[0]));
        // The guess is recorded but not judged: each one doubles the table, 300 to 600, and the
        // reply carries the new total.
        onTable_ *= 2;
        std::vector<std::uint8_t> reply{11, 1};
        RewardPut32(reply, onTable_);
        return {{0x3107, std::move(reply)}};
    }
    case 0x3108:
        events.push_back("gambling-dealer-card");
        return {{0x3108, {4}}};
    case 0x3105:
    // Both opcodes pay out the same way, but 0x3109 gets no reply packet.
    case 0x3109:
        events.push_back(request.opcode == 0x3105 ? "gambling-take" : "gambling-take-double");
        money += onTable_;
        onTable_ = 0;
        if (request.opcode == 0x3105)
            return {{0x3105, {}}};
        return {};
    case 0x3106:
    {
        events.push_back("gambling-leave");
        money += onTable_;
        // Cleared once paid, so a later take can't pay the same sum again.
        onTable_ = 0;
        std::vector<std::uint8_t> reply;
        RewardPut32(reply, money);
        return {{0x3106, std::move(reply)}};
    }
    default:
        return {};
    }
}

} // namespace realm
