// Fuzz targets for the reward messages: the welcome-back and Ascension replies with the claim
// windows they update, and the gambling house's replies played through its card games.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/features/shop/ascension_window.h"
#include "client/features/shop/claim_window.h"
#include "client/features/shop/gambling_game.h"
#include "tools/realm/realm_rewards_scene.h"

namespace fuzz
{
namespace
{

// Writes opcode and length low byte first, so 0x3101 becomes 01 31. The length field holds 16
// bits: a payload of 65536 bytes would be announced as 0 and its bytes read back as further
// frames.
void RewardPutFrame(Bytes& out, const native::WorldPacket& packet)
{
    out.push_back(static_cast<std::uint8_t>(packet.opcode));
    out.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    out.insert(out.end(), packet.payload.begin(), packet.payload.end());
}

} // namespace

// Input: world frames; each goes through the claim decoders and the windows' update.
void FuzzClaimFrames(std::span<const std::uint8_t> input)
{
    // The windows live outside the loop, so each frame updates the state left by the frames before
    // it.
    native::WelcomeBackWindow welcome;
    native::AscensionWindow ascension;
    native::WorldPacket packet;
    std::uint64_t now = 0;
    while (NextWorldFrame(input, packet))
    {
        // The clock moves before it is used, so the first frame runs at 1000 and the second at
        // 2000; both updates and the click share that value.
        now += 1000;
        // Fresh lists for each frame keep a result from being handed to the windows twice. The
        // opcode is not looked at: every payload goes through all the parsers.
        std::vector<native::RewardClaimResult> claims;
        std::vector<native::AscensionResult> results;
        if (auto r = native::ParseRewardClaimResult(packet.payload))
            claims.push_back(*r);
        if (auto r = native::ParseAscensionResult(packet.payload))
            results.push_back(*r);
        (void)native::ParseModeBadge(packet.payload);
        (void)native::ParseAscensionLevels(packet.payload);
        (void)native::UpdateWelcomeBackWindow(welcome, native::ParseWelcomeBack(packet.payload), claims, now);
        (void)native::UpdateAscensionWindow(ascension, native::ParseAscensionRecord(packet.payload), results, now);
        // Taken after the update, so the row count used for the click matches the window's current
        // state.
        native::ClaimWindowView placed = native::SnapshotAscensionWindow(ascension);
        // Placement comes before the click because the click point is measured from the placed
        // corner: 200 across and 80 + 52 per row down, which is 236 for three rows.
        native::PlaceClaimWindow(placed, 1024, 768, 1.0f, 0, 0);
        (void)native::HandleAscensionClick(ascension, placed, placed.x + 200, placed.y + 80 + 52 *
                                               static_cast<std::int32_t>(placed.rows.size()), now);
    }
}

// Input: world frames; each is applied as a gambling reply and the game steps a frame.
void FuzzGamblingReplies(std::span<const std::uint8_t> input)
{
    native::GamblingGame game;
    native::InitGamblingGame(game, 0, 0, 100, 100000, 1024, 768);
    native::GamblingReply reply;
    native::GamblingStakes stakes{};
    native::GamblingCamera camera = native::MakeGamblingCamera(0);
    native::WorldPacket packet;
    std::uint32_t tick = 0;
    int button = 0;
    while (NextWorldFrame(input, packet))
    {
        (void)native::ApplyGamblingHouseReply(reply, stakes, packet);
        // Eight steps of 0.2 seconds let the game run 1.6 seconds on each reply before the next
        // one is applied.
        for (int i = 0; i < 8; ++i)
        {
            native::GamblingGameInput in;
            in.dt = 0.2f;
            // The tick is advanced first and then copied, so the first step sees 200.
            in.tick = tick += 200;
            // Only the current mode's button is pressed; the other stays at -1. The counter moves
            // once per frame, so all eight steps of a frame repeat one choice while the mode
            // holds: counter 6 gives 1 here and 2 for the other mode.
            in.nineButton = game.mode == 1 ? button % 5 : -1;
            in.doubleButton = game.mode == 0 ? button % 4 : -1;
            in.promptAnswer = 2;
            // The tick stands in for a random source, so the same input replays the same game.
            in.random = [&] { return static_cast<std::int32_t>(tick); };
            native::GamblingGameOutput out;
            // A result other than 1 ends the whole input, leaving the later frames unread.
            if (native::StepGamblingGame(game, reply, camera, in, out) != 1)
                return;
            native::StepGamblingFade(game, in.dt, out);
        }
        ++button;
    }
}

std::vector<Bytes> GamblingSeeds(std::string_view target)
{
    Bytes seed;
    if (target == "claim_frames")
    {
        for (const native::WorldPacket& packet : realm::RewardsWorldScene(7, 0, 0, 0, 0))
            RewardPutFrame(seed, packet);
        // One realm object answers all three requests, with the same money and event list passed
        // along, and its answers follow the scene's frames in the same seed.
        realm::RealmRewards rewards;
        std::uint32_t money = 5000;
        std::vector<std::string> events;
        for (const native::WorldPacket& request :
             {native::WorldPacket{native::kOpcodeRewardClaim, {3, 0}}, native::WorldPacket{native::kOpcodeAscensionQuery, {}},
              native::WorldPacket{native::kOpcodeAscend, native::MakeAscendPayload(1, 0)}})
            for (const native::WorldPacket& packet : rewards.answer(request, money, events))
                RewardPutFrame(seed, packet);
        return {seed};
    }
    if (target == "gambling_replies")
    {
        realm::RealmRewards rewards;
        std::uint32_t money = 5000;
        std::vector<std::string> events;
        // The order forms a session: 0x3102 and 0x3103 come round a second time after 0x3105. Only
        // 0x3101 and 0x3107 carry a payload, the single byte 1.
        for (std::uint16_t op : {0x3101, 0x3102, 0x3103, 0x3104, 0x3107, 0x3108, 0x3105, 0x3102, 0x3103, 0x3106})
            for (const native::WorldPacket& packet :
                 rewards.answer(native::WorldPacket{op, op == 0x3101 || op == 0x3107 ? std::vector<std::uint8_t>{1}
                                                                                     : std::vector<std::uint8_t>{}},
                                money, events))
                RewardPutFrame(seed, packet);
        return {seed};
    }
    return {};
}

} // namespace fuzz
