// Fuzz target for the duel frames as the world frame drains them: the match area (0x2503), the
// fight (0x2504), results (0x2505), notices about its characters (0x2506) and the answer to a
// duel request (0x2406), how the next kill of a duel is told (0x2405) and kill reports (0x0504, told
// by the party event rule and, once, by the duel's report), applied in order to one match and one
// challenge with a step of the match between frames.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/world/duel_state.h"
#include "client/world/party_event_notice.h"
#include "client/world/world_payloads.h"
#include "tools/realm/realm_duel_scene.h"

#include <cstdlib>

namespace fuzz
{
namespace
{

void FuzzDuelPut(Bytes& out, const native::WorldPacket& packet)
{
    out.push_back(static_cast<std::uint8_t>(packet.opcode));
    out.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    out.insert(out.end(), packet.payload.begin(), packet.payload.end());
}

} // namespace

// Input: frames of opcode u16, length u16 and payload; the low byte of each payload's length
// also moves the player (so that the area's warning is reached).
void FuzzWorldDuelFrames(std::span<const std::uint8_t> input)
{
    constexpr std::uint32_t own = 7;
    native::DuelState match;
    native::DuelChallenge challenge;
    float x = 0.0f, z = 0.0f;
    std::uint8_t killReport = 0;
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        TryReader(
            [&]
            {
                switch (packet.opcode)
                {
                case 0x2503:
                {
                    const native::DuelArea area = native::ReadDuelArea(packet);
                    match.start(area.x, area.z, area.opponentId, {{area.opponentId, area.x, area.z}}, own);
                    break;
                }
                case 0x2504:
                    match.setFightFlag();
                    break;
                case 0x2505:
                    match.pushResult(packet.payload.empty() ? 0 : packet.payload[0]);
                    break;
                case 0x2506:
                {
                    const native::DuelNotice notice = native::ReadDuelNotice(packet);
                    const native::DuelStep told =
                        match.applyNotice(notice.type, notice.characterId, own, own, "Brin");
                    if (told.remember)
                        std::erase(match.inArea, *told.remember);
                    break;
                }
                case 0x2405:
                    killReport = packet.payload.empty() ? 0 : packet.payload[0];
                    break;
                case 0x2406:
                {
                    const std::uint8_t type = packet.payload.empty() ? 255 : packet.payload[0];
                    native::DuelReplyMessage("Brin", type, own, native::PayloadU32At(packet.payload, 1), "Brin", "Own");
                    if (type <= 3)
                        challenge.reset();
                    break;
                }
                case 0x0504:
                {
                    const native::KillReport report = native::ReadKillReport(packet);
                    native::PartyEvent event{report.kind, own, report.actorId, report.otherId, "Brin", {}};
                    if (report.kind == 1)
                        event.otherName = "Cael";
                    event.actorInParty = report.actorId % 2 == 0;
                    event.otherInParty = report.otherId % 3 == 0;
                    native::PartyEventNotice(event);
                    if (killReport != 0 && native::DuelRequestMessage(killReport, "Own", "Brin").size() > 1)
                        std::abort();
                    killReport = 0;
                    break;
                }
                default:
                    break;
                }
            });
        x += static_cast<float>(packet.payload.size() % 16);
        const native::DuelStep step = match.step(0.4f, x, z, "Own", "Brin");
        if (step.countdown && (*step.countdown < 0 || *step.countdown > 6))
            std::abort();
        match.applyPendingNotice(own, own, "Brin");
        challenge.step(0.4f, x, z, "Brin");
        if (match.results.size() > 0x10000)
            std::abort();
    }
}

std::vector<Bytes> WorldDuelSeeds(std::string_view target)
{
    if (target != "world_duel_frames")
        return {};
    Bytes match;
    FuzzDuelPut(match, realm::DuelMatchArea(120.5f, 340.25f, 9301));
    for (int i = 0; i < 16; ++i)
        FuzzDuelPut(match, {0x7FFF, {}}); // steps of the count-down
    FuzzDuelPut(match, realm::DuelMatchFight());
    FuzzDuelPut(match, realm::DuelMatchNotice(0, 9301));
    FuzzDuelPut(match, realm::DuelMatchNotice(3, 7));
    FuzzDuelPut(match, realm::DuelMatchResult(1));
    FuzzDuelPut(match, {0x2406, {1, 9, 0, 0, 0}});
    // Kill reports as the realm writes them: a player defeated by the own character.
    FuzzDuelPut(match, {0x0504, {0x29, 0x23, 0, 0, 1, 7, 0, 0, 0}});
    FuzzDuelPut(match, {0x0504, {7, 0, 0, 0, 3}});
    // A duel's kill told as the opponent's defeat, and the realm's end of an agreed duel.
    FuzzDuelPut(match, {0x2405, {2}});
    FuzzDuelPut(match, {0x0504, {7, 0, 0, 0, 1, 0x29, 0x23, 0, 0}});
    for (const native::WorldPacket& frame : realm::DuelAgreedFrames({100.0f, 0.0f, 100.0f}))
        FuzzDuelPut(match, frame);
    FuzzDuelPut(match, realm::DuelOverFrame());
    return {match};
}

} // namespace fuzz
