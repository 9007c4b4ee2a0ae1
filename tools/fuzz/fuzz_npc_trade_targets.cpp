// Fuzz target for the NPC replies: the frames the world routes to the NPC reply queue are
// drained and handled as a running world does (shop results rewriting bag cells and money,
// quest completions with their rewards, reset results), with an open shop interaction; and the
// exchange and remake frames as the trade window and the remake window take them.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"
#include "tools/fuzz/fuzz_world_hosts.h"

#include "client/features/trade/auction_house.h"
#include "client/features/trade/cape_window.h"
#include "client/features/trade/npc_trade.h"
#include "client/world/player_market.h"
#include "client/net/player_status.h"
#include "client/world/nearby_entities.h"
#include "client/world/world_state.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/realm/realm_bank_scene.h"
#include "tools/realm/realm_cape_scene.h"
#include "tools/realm/realm_market_scene.h"
#include "tools/realm/realm_trade_scene.h"
#include "tools/realm/test_realm.h"

namespace fuzz
{

namespace
{

void AppendFuzzNpcFrame(Bytes& seed, const native::WorldPacket& packet)
{
    seed.push_back(static_cast<std::uint8_t>(packet.opcode));
    seed.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    seed.insert(seed.end(), packet.payload.begin(), packet.payload.end());
}

} // namespace

// Input: a first byte (bit 0: four-byte reset values), then world frames; every frame goes
// onto the NPC reply queue and one drain handles them all.
void FuzzNpcReplies(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    FuzzNpcTradeHost host;
    host.wide = (input[0] & 1) != 0;
    input = input.subspan(1);
    native::NpcTrade trade(host);
    trade.startNpcInteraction(8100);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
        host.world()->npcServicePackets.push_back(packet);
    trade.updateNpcServices();
}

// Input: world frames; the exchange family goes onto the trade window's queue, the rest onto the
// NPC reply queue, with the remake window open over three laid-in cells. After the frames the
// windows' records are built, over each of their cells.
void FuzzTradeExchange(std::span<const std::uint8_t> input)
{
    FuzzNpcTradeHost host;
    native::NpcTrade trade(host);
    trade.startNpcInteraction(8100);
    for (std::uint8_t cell = 0; cell < 3; ++cell)
    {
        native::InventoryItem& item = host.world()->inventory.at(2, cell);
        item.type = 1;
        item.typeId = 1;
        item.count = 1;
        item.occupied = true;
    }
    trade.openCombinationWindow(native::kNpcWindowRemake);
    for (std::uint8_t cell = 0; cell < 3; ++cell)
        trade.placeItemInNpcWindow(2, cell);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (native::IsPersonalMarketOpcode(packet.opcode))
            host.world()->personalMarketPackets.push_back(packet);
        else
            host.world()->npcServicePackets.push_back(packet);
        trade.updateNpcServices();
    }
    for (std::int32_t y = 0; y < 500; y += 39)
        for (std::int32_t x = 0; x < 700; x += 39)
        {
            (void)trade.tradeWindow().view(x, y);
            (void)trade.combinationView(x, y);
        }
}

// Input: world frames onto the NPC reply queue with the bank window open at the banker; each
// drain applies the bank's lists and withdrawal answers. Then the window's record is built over
// every grid cell of every tab, and a press and release on each cell over the bags.
void FuzzBankReplies(std::span<const std::uint8_t> input)
{
    FuzzNpcTradeHost host;
    native::NpcTrade trade(host);
    trade.startNpcInteraction(8100);
    trade.openBankWindow();
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        host.world()->npcServicePackets.push_back(packet);
        trade.updateNpcServices();
    }
    const native::BankWindowState& state = trade.bankWindow().state();
    for (std::int32_t tab = 0; tab < 6; ++tab)
    {
        trade.npcWindowsMouseDown(state.x + 11 + 52 * tab + 5, state.y + 120);
        trade.npcWindowsMouseUp(state.x + 11 + 52 * tab + 5, state.y + 120);
        for (std::int32_t row = 0; row < 5; ++row)
            for (std::int32_t column = 0; column < 8; ++column)
            {
                const std::int32_t x = state.x + 15 + 39 * column + 8, y = state.y + 146 + 39 * row + 8;
                (void)trade.bankView(x, y);
                trade.npcWindowsMouseDown(x, y);
                trade.npcWindowsMouseUp(600, 500);
            }
    }
}

// Input: the guild house table's bytes (the service attribute block of the world entry); the
// table is read over its defaults, then both guild house windows open and build their records
// on every page.
void FuzzGuildHouseTable(std::span<const std::uint8_t> input)
{
    FuzzNpcTradeHost host;
    native::NpcTrade trade(host);
    trade.enterWorldGuildServices(input);
    trade.startNpcInteraction(8100);
    trade.openGuildHouseWindow();
    const native::GuildHouseState& house = trade.guildHouseWindows().guildHouse();
    for (const std::int32_t button : {0, 2, 1})
    {
        const auto rect = native::GuildHouseButtonRect(static_cast<std::size_t>(button));
        trade.npcWindowsMouseDown(house.x + rect[0] + 2, house.y + rect[1] + 2);
        trade.npcWindowsMouseUp(house.x + rect[0] + 2, house.y + rect[1] + 2);
        (void)trade.guildHouseView(house.x + 300, house.y + 100);
    }
    trade.openServiceManagerWindow();
    trade.updateNpcServices();
    (void)trade.serviceManagerView(0, 0);
}

// What the realm's Brin and its remake answer: the opening, offers, money, ready, accept and the
// settle; a remade sword and a refusal.
std::vector<Bytes> TradeExchangeSeeds()
{
    realm::RealmInventory inventory;
    std::uint32_t money = 100000;
    std::vector<std::string> events;
    realm::RealmTradeSession session;
    Bytes exchange;
    for (const native::WorldPacket& request : std::vector<native::WorldPacket>{{0x0A02, {0}},
                                                                              {0x0A06, {1, 0, 2, 0}},
                                                                              {0x0A06, {1, 2, 1, 7}},
                                                                              {0x0A07, {7}},
                                                                              {0x0A08, {0x2C, 0x01, 0, 0}},
                                                                              {0x0A0A, {1}},
                                                                              {0x0A05, {0}}})
        for (const native::WorldPacket& reply : session.answer(request, inventory, money, events))
            AppendFuzzNpcFrame(exchange, reply);
    Bytes duel;
    AppendFuzzNpcFrame(duel, {0x2407, {1, 0, 0, 0, 0}});
    AppendFuzzNpcFrame(duel, {0x240A, {1, 0, 1, 3}});
    AppendFuzzNpcFrame(duel, {0x2408, {2}});
    Bytes remake;
    realm::PutRemakeItems(inventory);
    for (const native::WorldPacket& reply : realm::RealmRemakeReply({2, 2, 2, 0, 1, 2, 0xA4, 0x1F, 0, 0}, inventory))
        AppendFuzzNpcFrame(remake, reply);
    for (const native::WorldPacket& reply : realm::RealmRemakeReply({2, 2, 2, 0, 0, 0, 0xA4, 0x1F, 0, 0}, inventory))
        AppendFuzzNpcFrame(remake, reply);
    AppendFuzzNpcFrame(remake, {0x080D, {2}});
    return {exchange, duel, remake};
}

// Input: a first byte (the map: 42 when odd), then world frames: the stall family applied as
// the receive worker applies it, stall signs (0x0523) and price-history records (0xFE14) read.
void FuzzMarketStallFrames(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const std::uint16_t map = (input[0] & 1) != 0 ? native::kLevyMap : 3;
    input = input.subspan(1);
    native::PlayerMarketState state;
    native::AuthoritativeInventory inventory;
    for (std::uint8_t slot = 0; slot < 24; ++slot)
    {
        native::InventoryItem& item = inventory.at(1, slot);
        item.type = 1;
        item.typeId = slot;
        item.count = slot;
        item.occupied = true;
    }
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (native::IsPlayerMarketOpcode(packet.opcode))
            (void)native::ApplyPlayerMarketPacket(state, packet, inventory, map);
        else if (packet.opcode == 0x0523)
            (void)native::ParseStallTitlePacket(packet);
        else if (packet.opcode == 0xFE14)
            (void)native::ParsePriceHistoryReply(packet);
    }
    for (const native::MarketListing& listing : state.listings)
        (void)native::MarketListingToItem(listing);
}

// Input: world frames offered to an open cape window with a cape placed, one a frame: the
// answers it takes are applied to the cape and close the window, which opens again for the
// next frame; its record is built after each.
void FuzzCapeReplies(std::span<const std::uint8_t> input)
{
    FuzzNpcTradeHost host;
    native::NpcTrade trade(host);
    native::CapeWindow cape(trade, host);
    cape.setPatternCounts({2, 2});
    {
        native::InventoryItem& item = host.world()->inventory.at(1, 3);
        item.type = 24;
        item.typeId = 1;
        item.count = 1;
        item.gems = {1, 2, 1, 40, 3, 255};
        item.occupied = true;
        host.world()->ownStatus.level = 30;
    }
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (!cape.open())
        {
            trade.setServiceKind(native::kServiceCape);
            cape.openWindow();
            cape.placeBagItem(native::MakeInventoryAddress(1, 3));
        }
        (void)cape.handleReply(packet);
        cape.update();
        (void)cape.view(420, 260);
    }
}

// Input: world frames onto the auction reply queue of an open auction house, drained in one
// go; then each list's first row is highlighted (asking for its prices) and the board's record
// is built on every tab.
void FuzzAuctionReplies(std::span<const std::uint8_t> input)
{
    FuzzNpcTradeHost host;
    host.world()->serverFeatureMask = 0x0002;
    native::AuctionHouse board(host);
    board.open(1024, 768);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        host.world()->auctionPackets.push_back(packet);
        if (packet.opcode == 0xFE14)
            if (const std::optional<native::PriceHistoryRecord> record = native::ParsePriceHistoryReply(packet))
                host.world()->priceHistoryEntries.push_back(*record);
    }
    board.drainReplies();
    for (std::int32_t list = 0; list < 6; ++list)
    {
        board.select(list, 0);
        board.updatePriceHistory();
    }
    for (std::int32_t tab = 0; tab < 4; ++tab)
    {
        board.selectTab(tab);
        (void)board.view(300, 200);
    }
    board.drainReplies();
}

namespace
{

// What the realm's auctioneer answers: a search, both pages, the own lists, collections, a
// bid, a buy-now, the watch list and the sword's prices.
std::vector<Bytes> AuctionReplySeeds()
{
    realm::RealmMarket market;
    std::uint32_t money = 100000;
    std::vector<std::string> events;
    Bytes seed;
    for (const native::WorldPacket& request : std::vector<native::WorldPacket>{
             {0x1C01, std::vector<std::uint8_t>(37, 0)}, {0x1C03, {2}}, {0x1C03, {1}}, {0x1C04, {}}, {0x1C05, {}},
             {0x1C06, {}}, {0x1C07, {}}, {0x1C0C, {0xBD, 0x02, 0, 0}}, {0x1C0D, {0x21, 0x03, 0, 0}},
             {0x1C0B, {0x59, 0x02, 0, 0, 0xD0, 0x07, 0, 0}}, {0x1C0A, {0x59, 0x02, 0, 0}}, {0x1C14, {}},
             {0x1C15, {0x5A, 0x02, 0, 0}}, {0x1C16, {0x5A, 0x02, 0, 0}}, {0x1C17, {}}, {0xFE13, {1, 1}}})
        for (const native::WorldPacket& reply : market.answer(request, money, events))
            AppendFuzzNpcFrame(seed, reply);
    Bytes refusals;
    AppendFuzzNpcFrame(refusals, {0x1C0B, {0x59, 0x02, 0, 0, 5, 0xD0, 0x07, 0, 0}});
    AppendFuzzNpcFrame(refusals, {0x1C13, {1}});
    AppendFuzzNpcFrame(refusals, {0x1C10, {0x59, 0x02, 0, 0, 0xD0, 0x07, 0, 0, 1, 1}});
    return {seed, refusals};
}

// What the realm's stall keeper and the own stall answer, on a levy map and elsewhere.
std::vector<Bytes> MarketStallSeeds()
{
    std::vector<Bytes> seeds;
    for (const std::uint8_t map : {0, 1})
    {
        realm::RealmMarket market;
        std::uint32_t money = 100000;
        std::vector<std::string> events;
        Bytes seed{map};
        for (const native::WorldPacket& frame : realm::MarketWorldScene(0, 0, 0, true))
            AppendFuzzNpcFrame(seed, frame);
        for (const native::WorldPacket& request : std::vector<native::WorldPacket>{
                 {0x2301, {}}, {0x2305, {1, 3, 0, 0xE8, 0x03, 0, 0}}, {0x2303, {3, 'a', 'b', 0}}, {0x2304, {}},
                 {0x2306, {0}}, {0x2309, {0x29, 0x23, 0, 0}}, {0x230D, {1, 2}}, {0x230D, {7, 1}}, {0x230A, {}},
                 {0x2302, {}}, {0xFE13, {1, 1}}})
            for (const native::WorldPacket& reply : market.answer(request, money, events))
                AppendFuzzNpcFrame(seed, reply);
        AppendFuzzNpcFrame(seed, {0x230E, {1, 0}});
        AppendFuzzNpcFrame(seed, {0x230C, {}});
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

} // namespace

std::vector<Bytes> NpcTradeSeeds(std::string_view target)
{
    if (target == "auction_replies")
        return AuctionReplySeeds();
    if (target == "market_stall_frames")
        return MarketStallSeeds();
    if (target == "cape_replies")
    {
        // The realm's answers to a design paid for, one refused for want of gold, a removal.
        realm::RealmCape weaver;
        std::vector<std::string> events;
        Bytes seed;
        for (std::uint32_t money : {1000000u, 10u})
            for (const native::WorldPacket& reply : weaver.answer({0x0803, {1, 3, 2, 0, 1, 6, 35, 9}}, money, events))
                AppendFuzzNpcFrame(seed, reply);
        std::uint32_t money = 0;
        for (const native::WorldPacket& reply : weaver.answer({0x0804, {1, 3}}, money, events))
            AppendFuzzNpcFrame(seed, reply);
        AppendFuzzNpcFrame(seed, {0x0803, {1, 2, 3}});
        return {seed};
    }
    if (target == "trade_exchange")
        return TradeExchangeSeeds();
    if (target == "guild_house_table")
    {
        // The demo folder's table (cut inside entry 20), and the same table whole with its extras.
        const Bytes demo = fixtures::DemoTableFiles().at(u"Npc\\GuildHouse.KData");
        Bytes whole(12 + 36 * 15 + 96, 1);
        std::copy(demo.begin(), demo.end(), whole.begin());
        return {demo, whole};
    }
    if (target == "bank_replies")
    {
        // The realm's bank pages, a withdrawal into the bag and one of an empty place.
        realm::RealmBank bank;
        realm::RealmInventory inventory(false);
        std::string event;
        Bytes seed;
        for (const native::WorldPacket& page : bank.listFrames())
            AppendFuzzNpcFrame(seed, page);
        AppendFuzzNpcFrame(seed, bank.withdraw({1, 0xC2, 0x1F, 0, 0}, inventory, event));
        AppendFuzzNpcFrame(seed, bank.withdraw({2, 0xC2, 0x1F, 0, 0}, inventory, event));
        return {seed};
    }
    if (target != "npc_replies")
        return {};
    // What the realm's merchant answers: purchases of each entry, a refusal, sales.
    realm::RealmInventory inventory;
    std::uint32_t money = 100000;
    Bytes shop{0};
    for (std::uint8_t index = 0; index < 4; ++index)
        AppendFuzzNpcFrame(shop, inventory.shopBuy({0xA4, 0x1F, 0, 0, index, static_cast<std::uint8_t>(1 + index)}, money));
    money = 1;
    AppendFuzzNpcFrame(shop, inventory.shopBuy({0xA4, 0x1F, 0, 0, 0, 1}, money));
    AppendFuzzNpcFrame(shop, inventory.shopSell({1, 0, 2, 0xA4, 0x1F, 0, 0}, money));
    AppendFuzzNpcFrame(shop, inventory.shopSell({1, 9, 1, 0xA4, 0x1F, 0, 0}, money));
    // A quest completion with money and items, and the reset results in both widths.
    std::vector<std::uint8_t> completion(31, 0);
    completion[4] = 1;
    completion[6] = 1;
    completion[12] = 0x10;
    completion[16] = 1;
    completion[17] = 1;
    completion[18] = 3;
    completion[19] = 1;
    completion[20] = 1;
    AppendFuzzNpcFrame(shop, {0x0903, completion});
    AppendFuzzNpcFrame(shop, {0x0214, {1, 5, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}});
    AppendFuzzNpcFrame(shop, {0x0215, {1, 7, 0, 1}});
    AppendFuzzNpcFrame(shop, {0x021B, {2, 1}});
    AppendFuzzNpcFrame(shop, {0x0555, {9, 0}});
    Bytes wide{1};
    AppendFuzzNpcFrame(wide, {0x0214, {1, 5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}});
    AppendFuzzNpcFrame(wide, {0x0702, {0, 6, 24, 1, 1, 1}});
    return {shop, wide};
}

} // namespace fuzz
