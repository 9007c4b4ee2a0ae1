/*
 * Drives the Link window's free functions and then the whole window against a fake host, with no
 * server involved. The early tests feed hand-built payloads to the request builders, parsers and
 * reply functions and check the bytes or the inventory that result. The flow tests share one
 * fixture: items are placed, a rate is asked for, a rate reply is handed in, the popup is
 * answered, and the outgoing packets, chat and cell marks are read back. Packets gather in the
 * host's world state until they are drained, so a test that expects silence has to drain the
 * earlier request first.
 */
#include "client/features/items/item_service_fields.h"
#include "client/features/items/link_window.h"
#include "client/features/items/service_window_test_host.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace native
{
namespace
{

// The same byte 39 means two things: on gear it is the number of sockets, on a Tessera the number
// of sockets it fills. Byte 38 holds the special character that tells aids, tools and the charm
// apart, and is 0 for plain items.
ItemDefinition LinkDefinition(const char* name, std::uint8_t special = 0, std::uint8_t sockets = 0)
{
    ItemDefinition d;
    d.nameText = name;
    d.rawRecord.assign(110, 0);
    d.rawRecord[38] = special;
    d.rawRecord[39] = sockets;
    return d;
}

// A sword of three sockets (type 1), Tessera 30/1 and 30/2 filling one socket each and 30/3
// filling two, all fitting weapons; 30/4 fits nothing of the sword's kind. A link aid ('$'),
// an extraction tool (':') and the link charm ('9').
ItemDefinitionMap LinkDefinitions()
{
    ItemDefinitionMap map;
    ItemDefinition sword = LinkDefinition("Sword", 0, 3);
    sword.rawRecord[40] = 100; // the most durability
    map[0x0101] = sword;
    // The map key is the type in the high byte and the type id in the low one, so id 3 gives
    // 0x1E03, type 30. Byte 4 is the flag that lets a Tessera go into the sword's kind of item.
    const auto tessera = [&](std::uint8_t id, const char* name, std::uint8_t fills, bool fits)
    {
        ItemDefinition t = LinkDefinition(name, 0, fills);
        t.rawRecord[4] = fits ? 1 : 0;
        map[static_cast<std::uint16_t>(0x1E00 | id)] = t;
    };
    tessera(1, "Ruby", 1, true);
    tessera(2, "Opal", 1, true);
    tessera(3, "Great Jade", 2, true);
    tessera(4, "Odd Stone", 1, false);
    map[0x1801] = LinkDefinition("Link Aid", '$');
    map[0x1802] = LinkDefinition("Extractor", ':');
    map[0x1803] = LinkDefinition("Link Charm", '9');
    map[0x1E01].rawRecord[kItemChargeFlagOffset] = 1;
    return map;
}

// Sockets and durability keep their defaults, so a test that needs linked Tessera or wear sets
// them on the item afterwards.
InventoryItem LinkItem(std::uint8_t type, std::uint8_t typeId, std::uint8_t count = 1)
{
    InventoryItem item;
    item.type = type;
    item.typeId = typeId;
    item.count = count;
    item.occupied = true;
    return item;
}

// Only the texts whose placeholders matter are given here. A message id without a text shows up in
// the chat as "message 62" and the like, which is how the refusal tests recognise it. The four
// bytes of the npc id all differ, so a wrong byte order in a request would show.
class LinkFakeHost final : public ServiceTestHost
{
  public:
    LinkFakeHost()
    {
        definitions = LinkDefinitions();
        npcId = 0x01020304;
        messages = {{55, "<r> linked into <i>"}, {10010, "Need <b> gold"}, {10011, "Link for <b> gold at <v>%?"}};
    }
};

// These addresses must agree with the cells the fixture fills below: group 1, slots 0 to 5.
const InventoryAddress kLinkSword = MakeInventoryAddress(1, 0);
const InventoryAddress kLinkRuby = MakeInventoryAddress(1, 1);
const InventoryAddress kLinkOdd = MakeInventoryAddress(1, 2);
const InventoryAddress kLinkJade = MakeInventoryAddress(1, 3);
const InventoryAddress kLinkAid = MakeInventoryAddress(1, 4);
const InventoryAddress kLinkTool = MakeInventoryAddress(1, 5);

// The host is declared before the window because the window keeps a reference to it and members
// are built in that order. The window is opened last, on an inventory that is already filled and
// marked as known. The 5,000,000 gold is enough for the costs used, so a test about missing gold
// lowers it itself.
struct LinkFixture
{
    LinkFakeHost host;
    LinkWindow window{host};
    LinkFixture()
    {
        host.state.inventory.initialized = host.state.inventory.known = true;
        host.state.inventory.at(1, 0) = LinkItem(1, 1);
        host.state.inventory.at(1, 1) = LinkItem(30, 1, 3);
        host.state.inventory.at(1, 2) = LinkItem(30, 4);
        host.state.inventory.at(1, 3) = LinkItem(30, 3);
        host.state.inventory.at(1, 4) = LinkItem(24, 1);
        host.state.inventory.at(1, 5) = LinkItem(24, 2);
        host.state.ownStatus.money = 5'000'000;
        window.open(u"Smith", u"Link");
    }
    InventoryItem& sword() { return host.state.inventory.at(1, 0); }
    // Hands over the queued packets and empties the queue, so each call returns just what was sent
    // since the one before.
    std::vector<WorldPacket> sent()
    {
        std::vector<WorldPacket> out(host.state.outgoingPackets.begin(), host.state.outgoingPackets.end());
        host.state.outgoingPackets.clear();
        return out;
    }
    // A click at a window-relative point.
    void click(std::int32_t x, std::int32_t y)
    {
        // The window takes screen coordinates, so its origin is added. The press and the release
        // fall on the same point, as a button needs both.
        const auto [ox, oy] = window.state().origin;
        window.mouseDown(ox + x, oy + y);
        window.mouseUp(ox + x, oy + y);
    }
    void clickPopupOk()
    {
        // The popup is 253 by 215 and centred on a 1024 by 768 screen, so its corner is (385, 276)
        // and OK is pressed at (485, 456).
        window.mouseDown((1024 - 253) / 2 + 100, (768 - 215) / 2 + 180),
            window.mouseUp((1024 - 253) / 2 + 100, (768 - 215) / 2 + 180);
    }
};

// Builds the shortest valid reply of 13 bytes: byte 0 stays 0, the rate is a double in bytes 1 to
// 8, and the cost follows in bytes 9 to 12, low byte first. A cost of 1234567, or 0x12D687, is
// written as 87 D6 12 00.
WorldPacket LinkRateReply(std::uint16_t opcode, double rate, std::uint32_t cost)
{
    WorldPacket packet{opcode, std::vector<std::uint8_t>(13, 0)};
    std::memcpy(packet.payload.data() + 1, &rate, sizeof rate);
    for (int i = 0; i < 4; ++i)
        packet.payload[9 + i] = static_cast<std::uint8_t>(cost >> (8 * i));
    return packet;
}

// Distinct values in the fields make a swapped pair visible. Both rate requests are six bytes long
// and leave the npc id out; the two action requests append it as four more bytes.
TEST(LinkWireForms, RequestsCarryTheirCellsAndTheNpcLowByteFirst)
{
    const struct
    {
        WorldPacket packet;
        std::uint16_t opcode;
        std::vector<std::uint8_t> payload;
    } cases[] = {
        {BuildLinkRateRequest({1, 2, 3, 4, 5, 6}), 0x0809, {1, 2, 3, 4, 5, 6}},
        {BuildLinkRequest({1, 2, 3, 4, 0, 0, 0xA1B2C3D4}),
         0x0801,
         {1, 2, 3, 4, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1}},
        {BuildExtractRateRequest({3, 4, 1, 2, 1, 5}), 0x080A, {3, 4, 1, 2, 1, 5}},
        {BuildExtractRequest({3, 4, 0, 0, 0, 0, 7}), 0x0802, {3, 4, 0, 0, 0, 0, 7, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.packet.opcode, c.opcode);
        EXPECT_EQ(c.packet.payload, c.payload);
    }
    // Walks the neighbouring opcodes as well, so that the window does not claim packets meant for
    // another handler.
    for (std::uint16_t opcode = 0x0800; opcode < 0x0810; ++opcode)
        EXPECT_EQ(IsItemServiceReply(opcode),
                  opcode == 0x0801 || opcode == 0x0802 || opcode == 0x0809 || opcode == 0x080A);
}

TEST(LinkWireForms, RateReplyTruncatesTheRateAndRejectsShortPayloads)
{
    // The fraction is cut off, not rounded: 37.9 becomes 37.
    const ServiceRate rate = ParseServiceRateReply(LinkRateReply(0x0809, 37.9, 1234567));
    EXPECT_TRUE(rate.valid);
    EXPECT_EQ(rate.rate, 37u);
    EXPECT_EQ(rate.cost, 1234567u);
    // Converting a double that is too large, or not a number, to an integer is undefined in C++,
    // so both have to be caught before the conversion and read as 0.
    EXPECT_EQ(ParseServiceRateReply(LinkRateReply(0x080A, 1e300, 5)).rate, 0u);
    EXPECT_EQ(ParseServiceRateReply(LinkRateReply(0x080A, std::nan(""), 5)).rate, 0u);
    WorldPacket shortReply = LinkRateReply(0x0809, 1, 1);
    shortReply.payload.pop_back();
    EXPECT_FALSE(ParseServiceRateReply(shortReply).valid);
    // Each payload here is one byte short of its minimum of 16 or 32.
    EXPECT_FALSE(ParseLinkReply({0x0801, std::vector<std::uint8_t>(15, 0)}));
    EXPECT_FALSE(ParseExtractReply({0x0802, std::vector<std::uint8_t>(31, 0)}));
    EXPECT_EQ(LinkMessageWithNumbers("<b> at <v>%", 37, 1234567), "1,234,567 at 37%");
}

TEST(LinkReplies, LinkFillsTheSocketAndUpdatesBothStacks)
{
    AuthoritativeInventory inventory;
    inventory.at(1, 0) = LinkItem(1, 1);
    inventory.at(1, 1) = LinkItem(30, 1, 3);
    // In order: success, Tessera cell 1/1 with 2 left, target cell 1/0, socket 0, Tessera type id
    // 1, then a returned stack for cell 2/5 of type id 9 and count 4, and four bytes of gold. The
    // count is the new total of the stack and not the number used.
    std::vector<std::uint8_t> payload{1, 1, 1, 2, 1, 0, 0, 1, 2, 5, 9, 4, 0, 0, 0, 0};
    const ServiceResult result = ApplyLinkReply(inventory, *ParseLinkReply({0x0801, payload}));
    EXPECT_EQ(inventory.at(1, 0).gems[0], 1);
    EXPECT_EQ(inventory.at(1, 1).count, 2);
    EXPECT_TRUE(inventory.at(2, 5).occupied);
    EXPECT_EQ(inventory.at(2, 5).key(), 0x1E09);
    EXPECT_EQ(inventory.at(2, 5).count, 4);
    EXPECT_EQ(result.messageId, 55);
    EXPECT_EQ(result.channel, 18);
    EXPECT_EQ(result.targetKey, 0x0101);
    EXPECT_EQ(result.tesseraKey, 0x1E01);

    // A failed link uses the Tessera up and reports on the target without filling the socket.
    payload = {0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // A count of 0 empties the Tessera's cell. The reply names socket 1, yet that socket must stay
    // 0 because the success byte is 0.
    const ServiceResult failed = ApplyLinkReply(inventory, *ParseLinkReply({0x0801, payload}));
    EXPECT_FALSE(inventory.at(1, 1).occupied);
    EXPECT_EQ(inventory.at(1, 0).gems[1], 0);
    EXPECT_EQ(failed.messageId, 56);
}

TEST(LinkReplies, ExtractionClearsSocketsWhetherOrNotItWorked)
{
    const ItemDefinitionMap definitions = LinkDefinitions();
    AuthoritativeInventory inventory;
    inventory.at(1, 0) = LinkItem(1, 1);
    inventory.at(1, 0).gems = {1, 2, 0, 0, 0, 0};
    inventory.at(1, 0).durability = 250;
    std::vector<std::uint8_t> payload(32, 0);
    // After the target cell 1/0 and socket 255, which stands for the whole row, come four arrays
    // of six: groups, slots, type ids and counts. Read by column, the first two entries give
    // Tessera 1 to cell 2/7 and Tessera 2 to cell 2/8.
    payload = {1, 1, 0, 255, 2, 2, 0, 0, 0, 0, 7, 8, 0, 0, 0, 0,
               1, 2, 0, 0,   0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    ServiceResult result = ApplyExtractReply(inventory, *ParseExtractReply({0x0802, payload}), definitions);
    EXPECT_EQ(inventory.at(1, 0).gems, (std::array<std::uint8_t, 6>{}));
    EXPECT_EQ(inventory.at(2, 7).key(), 0x1E01);
    EXPECT_EQ(inventory.at(2, 8).key(), 0x1E02);
    // The durability of 250 is brought down to the 100 that the sword's definition allows.
    EXPECT_EQ(inventory.at(1, 0).durability, 100);
    EXPECT_EQ(result.messageId, 57);

    inventory.at(1, 0).gems = {1, 2, 0, 0, 0, 0};
    payload[0] = 0;
    payload[3] = 1;
    // The two cells are emptied first, so the check below would notice a Tessera handed back. The
    // payload still names them, but a failed extraction returns nothing and still clears the
    // socket at index 1.
    inventory.at(2, 7).occupied = inventory.at(2, 8).occupied = false;
    result = ApplyExtractReply(inventory, *ParseExtractReply({0x0802, payload}), definitions);
    EXPECT_EQ(inventory.at(1, 0).gems, (std::array<std::uint8_t, 6>{1, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(inventory.at(2, 7).occupied);
    EXPECT_EQ(result.messageId, 58);
    EXPECT_EQ(result.channel, 31);
}

TEST(LinkGems, RowEndsAtTheFirstEmptySocket)
{
    InventoryItem item = LinkItem(1, 1);
    // The 7 lies behind an empty socket and therefore does not count: one socket is filled, and
    // only the 4 is found.
    item.gems = {4, 0, 7, 0, 0, 0};
    EXPECT_EQ(FilledGemCount(item), 1);
    EXPECT_TRUE(HasGem(item, 4));
    EXPECT_FALSE(HasGem(item, 7));
    const ItemDefinitionMap definitions = LinkDefinitions();
    EXPECT_TRUE(TesseraFitsItem(item, 1, definitions));
    EXPECT_FALSE(TesseraFitsItem(item, 4, definitions));
    // A type id without a definition is refused like one that does not fit.
    EXPECT_FALSE(TesseraFitsItem(item, 99, definitions));
}

TEST(LinkWindowFlow, RateConfirmationLinkAndChatLine)
{
    LinkFixture f;
    f.window.placeItem(kLinkSword);
    f.window.placeItem(kLinkRuby);
    EXPECT_EQ(f.window.state().tesseraSocket, 0);
    // Marks are indexed by group times 24 plus slot, so the Ruby in cell 1/1 is entry 25.
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 1], 1);
    f.click(274 + 5, 406 + 5); // Link Tessera
    std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0809);
    EXPECT_TRUE(f.window.waiting());
    EXPECT_TRUE(f.host.pending.armed);

    f.window.handleReply(LinkRateReply(0x0809, 37.9, 1234567));
    EXPECT_FALSE(f.host.pending.armed);
    ASSERT_TRUE(f.window.state().message.shown);
    EXPECT_EQ(f.window.state().message.kind, 1);
    EXPECT_EQ(f.window.state().message.lines[0], u"Link for 1,234,567 gold at 37%?");
    f.clickPopupOk();
    sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    // Without an aid both aid bytes are 0. The Ruby leaves the window as soon as the request is
    // sent, before the answer, while the sword stays for the next link.
    EXPECT_EQ(sent[0].payload, BuildLinkRequest({1, 1, 1, 0, 0, 0, 0x01020304}).payload);
    EXPECT_FALSE(f.window.state().tessera.set);
    EXPECT_TRUE(f.window.state().target.set);
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 1], 0);

    // The last four bytes are the player's new total of gold, not the price: 0x000F4240 is
    // 1,000,000 and replaces the 5,000,000.
    const std::vector<std::uint8_t> reply{1, 1, 1, 2, 1, 0, 0, 1, 0, 0, 0, 0, 0x40, 0x42, 0x0F, 0};
    EXPECT_TRUE(f.window.handleReply({0x0801, reply}));
    EXPECT_EQ(f.sword().gems[0], 1);
    EXPECT_EQ(f.host.state.ownStatus.money, 1'000'000u);
    ASSERT_EQ(f.host.chat.size(), 1u);
    EXPECT_EQ(f.host.chat[0], (std::pair<int, std::string>{18, "Ruby linked into Sword"}));
    EXPECT_EQ(f.host.sounds.back(), 14);
    EXPECT_EQ(f.host.answered, std::vector<bool>{true});
}

TEST(LinkWindowFlow, RefusedTesseraAndMissingGoldSendNothing)
{
    LinkFixture f;
    f.window.placeItem(kLinkSword);
    f.window.placeItem(kLinkOdd);
    // The sockets are changed behind the window's back, which works because it checks the
    // inventory as it is at each placing. The three refusals are, in order: does not fit, already
    // linked, too few free sockets.
    f.sword().gems = {1, 0, 0, 0, 0, 0};
    f.window.placeItem(kLinkRuby);
    f.sword().gems = {2, 1, 0, 0, 0, 0}; // Opal and Ruby leave one socket, Great Jade needs two
    f.window.placeItem(kLinkJade);
    ASSERT_EQ(f.host.chat.size(), 3u);
    EXPECT_EQ(f.host.chat[0].second, "message 62");
    EXPECT_EQ(f.host.chat[1].second, "message 63");
    EXPECT_EQ(f.host.chat[2].second, "message 64");
    EXPECT_FALSE(f.window.state().tessera.set);

    f.sword().gems = {};
    f.window.placeItem(kLinkRuby);
    f.host.state.ownStatus.money = 10;
    f.window.requestLinkRate();
    // Drains the rate request, so the empty check further down sees only what OK would send. With
    // 10 gold against a cost of 20 the message is plain information, and OK merely closes it.
    f.sent();
    f.window.handleReply(LinkRateReply(0x0809, 50, 20));
    EXPECT_EQ(f.window.state().message.kind, 2);
    EXPECT_EQ(f.window.state().message.lines[0], u"Need 20 gold");
    f.clickPopupOk();
    EXPECT_TRUE(f.sent().empty());
    EXPECT_FALSE(f.window.state().message.shown);
}

TEST(LinkWindowFlow, CharmQuestionCancelSendsNothing)
{
    LinkFixture f;
    // The charm only has to lie in a bag to bring up the question; it is not placed in the window.
    f.host.state.inventory.at(2, 0) = LinkItem(24, 3); // the link charm
    f.window.placeItem(kLinkSword);
    f.window.placeItem(kLinkRuby);
    f.window.requestLinkRate();
    EXPECT_TRUE(f.window.state().question.shown);
    EXPECT_TRUE(f.sent().empty());
    const std::int32_t px = (1024 - 253) / 2, py = (768 - 215) / 2;
    // Cancel lies 50 pixels to the right of OK in the same popup.
    f.window.mouseDown(px + 150, py + 180);
    f.window.mouseUp(px + 150, py + 180);
    EXPECT_TRUE(f.sent().empty());
    f.window.requestLinkRate();
    f.clickPopupOk();
    const std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0809);
}

TEST(LinkWindowFlow, ExtractionToolChoosesOneSocket)
{
    LinkFixture f;
    f.sword().gems = {2, 0, 0, 0, 0, 0};
    f.window.placeItem(kLinkSword);
    f.window.placeItem(kLinkRuby);
    ASSERT_TRUE(f.window.state().tessera.set);
    EXPECT_FALSE(f.window.extractEnabled(f.host.state.inventory)); // a Tessera waits to be linked
    f.window.placeItem(kLinkTool);
    EXPECT_FALSE(f.window.state().tessera.set);
    EXPECT_EQ(f.window.state().aidMode, 2);
    f.window.placeItem(kLinkRuby); // ignored while the tool is set
    EXPECT_FALSE(f.window.state().tessera.set);
    EXPECT_FALSE(f.window.extractEnabled(f.host.state.inventory));
    // The socket buttons are 39 pixels apart, starting at x 266. An empty socket cannot be chosen,
    // since there is nothing to take out of it.
    f.click(266 + 39 + 5, 210); // the second socket is empty
    EXPECT_EQ(f.window.state().selectedSocket, -1);
    f.click(266 + 5, 210); // the first holds the Opal
    EXPECT_EQ(f.window.state().selectedSocket, 1);
    f.click(410 + 5, 406 + 5); // Extract
    std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    // The window counts its sockets from 1 but the packet from 0, so selected socket 1 is sent as
    // 0. The bytes are target 1/0, tool flag 1, socket 0, tool 1/5.
    EXPECT_EQ(sent[0].payload, BuildExtractRateRequest({1, 0, 1, 0, 1, 5}).payload);

    // Without a free bag cell nothing is sent and the player is told.
    for (std::uint8_t g = 1; g <= 2; ++g)
        for (std::uint8_t s = 0; s < 24; ++s)
            if (!f.host.state.inventory.at(g, s).occupied)
                f.host.state.inventory.at(g, s) = LinkItem(30, 2);
    // The bags fill up between the rate request and the confirmation, so the free cell has to be
    // checked when OK is pressed.
    f.window.handleReply(LinkRateReply(0x080A, 90, 10));
    f.clickPopupOk();
    EXPECT_TRUE(f.sent().empty());
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{22, "message 241"}));
}

TEST(LinkWindowFlow, TimeoutClosesTheWaitingMessageAndMovesClearTheCells)
{
    LinkFixture f;
    f.window.placeItem(kLinkSword);
    f.window.placeItem(kLinkRuby);
    f.window.requestLinkRate();
    ASSERT_TRUE(f.window.waiting());
    f.window.requestTimedOut();
    EXPECT_FALSE(f.window.state().message.shown);
    // A timeout closes just the popup; the placed items stay, so the player can ask again.
    EXPECT_TRUE(f.window.state().tessera.set);

    // The window compares the count of confirmed moves with the one it last saw, so the move is
    // noticed only once the counter rises. It concerns the Ruby's cell 1/1, yet the sword is taken
    // out and its mark released too.
    f.host.state.inventory.lastMove = {1, 1, 2, 9};
    ++f.host.state.inventory.movesConfirmed;
    f.window.update();
    EXPECT_FALSE(f.window.state().target.set);
    EXPECT_FALSE(f.window.state().tessera.set);
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 0], 0);

    const LinkWindowView closedView = LinkWindow(f.host).view(0, 0);
    EXPECT_FALSE(closedView.open);
    f.window.placeItem(kLinkSword);
    f.sword().gems = {1, 0, 0, 0, 0, 0};
    const LinkWindowView view = f.window.view(0, 0);
    EXPECT_TRUE(view.open);
    EXPECT_EQ(view.placedItems.size(), 2u); // the sword and its Ruby
    EXPECT_EQ(view.slotMarks.size(), 3u);   // sockets 4 to 6 do not exist
    EXPECT_EQ(view.buttonStates[1], 3);     // nothing to link
    EXPECT_NE(view.buttonStates[2], 3);     // the Ruby may come out
}

TEST(LinkWindowFlow, NothingGoesToATargetGoneFromItsCellOrWithoutAServiceContext)
{
    LinkFixture f;
    f.window.placeItem(kLinkSword);
    f.host.state.inventory.at(1, 0) = {}; // the sword left its cell
    f.window.placeItem(kLinkOdd);         // would not fit the sword either
    f.host.carried = kLinkRuby;
    const auto [ox, oy] = f.window.state().origin;
    // The drop counts as taken although nothing is placed, and neither a refusal nor a sound
    // follows, because there is no target to judge the Tessera by.
    EXPECT_TRUE(f.window.dropCarried(ox + 300, oy + 210, kLinkRuby));
    EXPECT_TRUE(f.host.chat.empty());
    EXPECT_TRUE(f.host.sounds.empty());
    EXPECT_FALSE(f.window.state().tessera.set);

    // The confirmation's OK sends nothing once the service context is gone.
    f.host.state.inventory.at(1, 0) = LinkItem(1, 1);
    f.window.placeItem(kLinkRuby);
    f.window.requestLinkRate();
    f.sent();
    f.window.handleReply(LinkRateReply(0x0809, 50, 20));
    ASSERT_EQ(f.window.state().message.kind, 1);
    f.host.context = false;
    f.clickPopupOk();
    EXPECT_TRUE(f.sent().empty());
    // The confirmation stays up when it cannot be sent, so the same OK works once the context is
    // back.
    EXPECT_TRUE(f.window.state().message.shown);
    f.host.context = true;
    f.clickPopupOk();
    EXPECT_EQ(f.sent().size(), 1u);
}

} // namespace
} // namespace native
