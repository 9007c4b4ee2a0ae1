// Fuzz target for the item mall's replies, the server time reply and the cosmetics frames: the
// frames go through the world routing into the world state, and the item mall queue is drained
// into the model the way the application's world tick does.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/features/shop/item_mall.h"
#include "client/features/shop/point_shop.h"
#include "client/world/server_time.h"
#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/realm_mall_scene.h"

#include <cstdlib>

namespace fuzz
{
namespace
{

// Runs item mall replies through packet routing, the shop model and its views, and builds the seed
// inputs for that run. The seeds come from a realm mall answering requests, written in the framing
// the target reads back. One world state and one shop last for a whole input, so each frame meets
// what the earlier ones left. Both halves use this player id, so the seed replies are made for the
// player the target plays.
constexpr std::uint32_t kFuzzItemMallOwnId = 77;

void AppendItemMallFrame(Bytes& seed, const native::WorldPacket& packet)
{
    // Opcode and length go out low byte first, so 0x2611 becomes 11 26. The length field has 16
    // bits, so a payload must stay under 65536 bytes for it to hold the true size.
    seed.push_back(static_cast<std::uint8_t>(packet.opcode));
    seed.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    seed.insert(seed.end(), packet.payload.begin(), packet.payload.end());
}

// Name and key carry the same code. The seeds buy DEMO-SKIN and gift DEMO-1 from this table;
// NOT-SOLD, which they also ask for, is absent from it.
native::CashTable ItemMallFuzzProducts()
{
    native::CashTable cash;
    for (const char* code : {"DEMO-1", "DEMO-POTION", "DEMO-SKIN"})
    {
        native::CashProduct product;
        product.name = code;
        product.key = code;
        product.values = {100, 1, 1, 0};
        cash.products.push_back(product);
    }
    return cash;
}

} // namespace

// Input: frames of opcode u16, length u16 and payload (cut short at the end of the input).
void FuzzItemMallFrames(std::span<const std::uint8_t> input)
{
    native::testing::ScriptedWorldSession session;
    session.ownId = kFuzzItemMallOwnId;
    const std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(kFuzzItemMallOwnId, native::PlayerStatus{}, native::AuthoritativeInventory{});
    const native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, kFuzzItemMallOwnId, 0};
    // Static, so the table is built on the first input only and its address in the shop context
    // stays valid; const, so no input changes what the next one sees.
    static const native::CashTable cash = ItemMallFuzzProducts();
    native::PointShop shop;
    native::PointShopContext shopContext;
    shopContext.width = 1024;
    shopContext.height = 768;
    shopContext.cash = &cash;
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (const std::optional<std::uint32_t> packed = native::ReadServerTimeReply(packet))
            (void)native::PackedTimeSecondsFrom(*packed, 0);
        if (native::RouteWorldPacket(packet, context) == native::RouteOutcome::EndWorker)
            return;
        std::deque<native::WorldPacket> replies;
        // The swap empties the queue before the replies are applied, so each one is handled once
        // and not again after the next frame.
        replies.swap(state->itemMallPackets);
        for (const native::WorldPacket& reply : replies)
        {
            // Routing must put only item mall packets on this queue; any other kind stops the run.
            if (!native::IsItemMallPacket(reply))
                std::abort();
            const native::ItemMallReplyResult result = native::ApplyItemMallReply(shop.model, cash, reply);
            for (const native::ItemMallPlacement& placement : result.placements)
                (void)native::WriteInventorySlot(state->inventory, placement, 1);
            if (result.windowCommand)
                (void)shop.applyWindowCommand(shopContext, *result.windowCommand);
            for (const native::ItemMallMessage& message : result.messages)
                if (message.channel != 18 && message.channel != 31)
                    std::abort();
        }
        (void)shop.view(shopContext, 10, 10, "Fuzz", 0, {});
        (void)shop.giftBoxView(shopContext, 10, 10, false);
    }
}

std::vector<Bytes> ItemMallSeeds(std::string_view target)
{
    if (target != "item_mall_frames")
        return {};
    realm::RealmMall mall;
    realm::RealmInventory inventory(false);
    Bytes entry;
    for (const native::WorldPacket& frame : mall.entryFrames(kFuzzItemMallOwnId))
        AppendItemMallFrame(entry, frame);
    Bytes answers;
    std::vector<std::string> events;
    // Where the mall gives no answer, the request adds nothing to the seed. Mall and inventory are
    // held by reference, so each request meets the state left by those before it, and their order
    // shapes the seed.
    const auto answer = [&](const native::WorldPacket& request)
    {
        if (const std::optional<std::vector<native::WorldPacket>> replies =
                mall.answer(request, inventory, kFuzzItemMallOwnId, events))
            for (const native::WorldPacket& reply : *replies)
                AppendItemMallFrame(answers, reply);
    };
    answer(native::MakeItemMallPurchase("DEMO-SKIN"));
    answer(native::MakeItemMallPurchase("NOT-SOLD"));
    answer(native::MakeItemMallGift("DEMO-1", "Brin"));
    answer(native::MakeItemMallBalanceRequest());
    answer(native::MakeGiftBoxTake(0));
    answer({0x2612, {}});
    answer({0xFE03, {0, 2, 0}});
    AppendItemMallFrame(answers, {0x2611, {1, 0, 0, 0, 0, 100, 1, 0, 0}});
    AppendItemMallFrame(answers, {0x2606, {2, 5, 25, 1, 1, 240, 9, 9, 9}});
    AppendItemMallFrame(answers, {0x2609, {1, 5}});
    return {entry, answers};
}

} // namespace fuzz
