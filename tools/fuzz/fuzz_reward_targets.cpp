// Fuzz targets for the reward frames as the reward windows take them: the loot wheel's state,
// spin answers and deliveries (0xFE1E, 0xFE20, 0xFE22) with the bank's store (0xB101, 0xB102); the
// RaraViv hub's replies (0xC5xx); the rotation gift's replies (0x1F01-0x1F06). Each frame is
// applied in order, then the windows' frame runs and their views are built.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"
#include "tools/fuzz/fuzz_world_hosts.h"

#include "client/features/shop/raraviv_window.h"
#include "client/features/shop/reward_windows.h"
#include "client/features/shop/rotation_give.h"
#include "client/world/reward_frames.h"
#include "client/world/world_state.h"
#include "tools/realm/realm_reward_scene.h"

#include <cstdlib>
#include <memory>

namespace fuzz
{
namespace
{

// Appends one frame in the layout the targets below read back: opcode, then payload length, both
// low byte first, then the payload. Opcode 0x1F04 with no payload becomes 04 1F 00 00. The length
// field keeps 16 bits, so a payload must stay below 65536 bytes or the frames after it would be
// read from the wrong place.
void FuzzRewardPut(Bytes& out, const native::WorldPacket& packet)
{
    out.push_back(static_cast<std::uint8_t>(packet.opcode));
    out.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    out.insert(out.end(), packet.payload.begin(), packet.payload.end());
}

} // namespace

// Input: frames of opcode u16, length u16 and payload.
void FuzzRewardFrames(std::span<const std::uint8_t> input)
{
    // Declared before the windows built on it, so it is destroyed after them.
    FuzzRewardHost host;
    native::ShopRewards rewards(host);
    rewards.toggleRewardCenter();
    rewards.toggleLootWheel();
    rewards.toggleWeaponSkins();
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        native::WorldState& s = *host.state;
        // The three parsers are tried on every frame instead of switching on the opcode. One that
        // returns nothing leaves the state as it was.
        if (auto wheel = native::ParseWheelDefinition(packet))
            s.rewardRecord = std::move(*wheel);
        if (auto spin = native::ParseSpinResult(packet))
            s.rewardEntries.push_back(*spin);
        if (auto delivery = native::ParseRewardDelivery(packet))
            s.rewardLists.push_back(std::move(*delivery));
        // The bank's store as the bank window keeps it, telling the rewards of each answer.
        if (packet.opcode == native::kOpcodeBankList)
            native::ApplyBankList(host.bank, packet);
        // The cell number comes from the fuzzed payload, so it is held below kBankPlaces before it
        // picks a place in the bank.
        if (packet.opcode == native::kOpcodeBankWithdraw)
            if (const native::RewardClaim claim = native::ParseBankWithdrawReply(packet);
                claim.valid && claim.cell < native::kBankPlaces)
            {
                native::MoveBankItemToBag(host.bank, s.inventory, claim, 0);
                rewards.applyRewardClaimReply(claim.group != 0);
            }
        // 0x7FFF stands for a mouse click here. The seed's payload {128, 128} clicks at x = 512, y
        // = 384; a single payload byte clicks at y = 0.
        if (packet.opcode == 0x7FFF && !packet.payload.empty())
        {
            // A click of the windows at a point the payload names.
            const std::int32_t x = packet.payload[0] * 4, y = packet.payload.size() > 1 ? packet.payload[1] * 3 : 0;
            // The chain stops at the first window that takes the click, so the order decides which
            // one gets it where windows overlap.
            rewards.rewardRevealMouseDown(x, y) || rewards.rewardCenterMouseDown(x, y) ||
                rewards.weaponSkinsMouseDown(x, y) || rewards.lootWheelMouseDown(x, y);
        }
        rewards.update();
        native::RewardWindowsView views;
        rewards.fillViews(views);
        // Aborting turns a view that outgrew its limit into a crash, which a fuzzer reports like a
        // memory error.
        if (views.reveal.cards.size() > native::RewardRevealQueue::kCardLimit ||
            views.rewardCenter.rows.size() > 8 || views.lootWheel.segments.size() > native::kWheelSegmentLimit)
            std::abort();
        // Replies pile up across frames otherwise, and a long input would grow them without end.
        s.outgoingPackets.clear();
        // Time moves a fixed step per frame, so a saved input replays with the same clock.
        host.now += 700;
    }
}

// Input: the same frames as above. Packets are queued unparsed on the world state, and
// updateRaraViv runs after each one.
void FuzzRaraVivFrames(std::span<const std::uint8_t> input)
{
    FuzzRewardHost host;
    native::RaraVivWindow hub(host);
    hub.toggleRaraViv();
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        // A click needs both coordinates. A 0x7FFF frame with fewer than two payload bytes is
        // queued like an ordinary packet.
        if (packet.opcode == 0x7FFF && packet.payload.size() >= 2)
        {
            // The point is taken from the window's current corner, so clicks still land near it
            // after it has moved.
            const std::int32_t x = hub.state.x + packet.payload[0] * 4, y = hub.state.y + packet.payload[1] * 3;
            hub.raraVivMouseDown(x, y);
            hub.raraVivMouseUp(x, y);
        }
        else
            host.state->raraVivPackets.push_back(packet);
        hub.updateRaraViv();
        const native::RaraVivView view = hub.buildRaraVivView();
        if (view.rows.size() > 12)
            std::abort();
        host.state->outgoingPackets.clear();
        host.now += 900;
    }
}

// Input: the same frames. Packets of other kinds are not queued, but they still move the clock and
// rebuild the view.
void FuzzRotationGiveFrames(std::span<const std::uint8_t> input)
{
    FuzzRewardHost host;
    native::RotationGiveWindow window(host);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (native::IsRotationGivePacket(packet))
            host.state->rotationGivePackets.push_back(packet);
        window.updateRotationGiveWindow();
        const native::RotationGiveView view = window.buildRotationGiveView();
        if (view.rows.size() > native::RotationGiveState::kEntryLimit || view.fill < 0 || view.fill > 165)
            std::abort();
        host.now += 60000;
    }
}

// Gives an empty list for a name it does not know, which SeedsFor takes as the sign to ask the
// next builder.
std::vector<Bytes> RewardSeeds(std::string_view target)
{
    Bytes seed;
    if (target == "reward_frames")
    {
        FuzzRewardPut(seed, realm::RealmWheelFrame(3, true));
        // The bank is filled before the two bank answers further down, so they arrive at a store
        // that already holds items.
        FuzzRewardPut(seed, realm::RealmGiftBankFrame({{3, 25, 1, 5}, {7, 1, 1, 1}, {250, 1, 1, 1}}));
        FuzzRewardPut(seed, realm::RealmSpinAnswer(1, 0, 500, 5, 2));
        FuzzRewardPut(seed, realm::RealmDeliveryFrame(5));
        FuzzRewardPut(seed, {0x7FFF, {128, 128}});
        FuzzRewardPut(seed, realm::RealmGiftBankAnswer(3, 1, 10));
        FuzzRewardPut(seed, realm::RealmGiftBankAnswer(7, 0, 0));
        return {seed};
    }
    if (target == "raraviv_frames")
    {
        FuzzRewardPut(seed, realm::RealmRaraVivHub(0x7F));
        for (std::uint8_t page = 1; page <= 7; ++page)
            FuzzRewardPut(seed, realm::RealmRaraVivPage(page));
        FuzzRewardPut(seed, realm::RealmRaraVivResult(4, 3, 6, 0));
        FuzzRewardPut(seed, realm::RealmRaraVivResult(3, 1, 1, 4));
        return {seed};
    }
    if (target == "rotation_give_frames")
    {
        FuzzRewardPut(seed, realm::RealmRotationSteps());
        FuzzRewardPut(seed, realm::RealmRotationStart(0));
        FuzzRewardPut(seed, {0x1F04, {}});
        FuzzRewardPut(seed, {0x1F01, {0, 9, 0, 0, 0, 4, 0, 0, 0}});
        FuzzRewardPut(seed, {0x1F02, {1}});
        FuzzRewardPut(seed, {0x1F06, {}});
        return {seed};
    }
    return {};
}

} // namespace fuzz
