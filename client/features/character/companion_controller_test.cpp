/*
 * Drives a CompanionController against a world state built in memory, with the time passed in by
 * hand. The tests queue answers and reports in the world as the receive worker would, call tick or
 * ask, and read the outcome from three places: the outgoing packets, the lines caught by the
 * sinks, and the controller's own status and report lists. Order matters, because reports hold for
 * one tick and a change of map drops what is still queued.
 */
#include "client/features/character/companion_controller.h"

#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <mutex>

namespace native
{
namespace
{

constexpr std::uint32_t kOwnerOfCompanion = 77;

// Bundles one world, one controller and sinks that record what they are told. The sinks hold the
// rig's own address, so a rig must stay where it was built; a copy would still write into the
// first one's lines.
struct CompanionRig
{
    std::shared_ptr<WorldState> world = MakeWorldState(kOwnerOfCompanion, PlayerStatus{}, AuthoritativeInventory{});
    CompanionController controller;
    std::vector<std::pair<int, std::string>> lines;
    int announcements = 0;
    // Only the key 0x0102 (type 1, type id 2) has a name. The junk sale and grade sinks start
    // empty, and a test that needs one assigns it before the tick in question.
    CompanionSinks sinks{[this](int channel, const std::string& text) { lines.emplace_back(channel, text); },
                         [this] { ++announcements; },
                         [](std::uint16_t key) -> std::optional<std::string>
                         { return key == 0x0102 ? std::optional<std::string>("Oak Staff") : std::nullopt; },
                         {},
                         {}};

    CompanionRig(std::uint16_t features = 0x40)
    {
        std::lock_guard lock(world->mutex);
        world->serverFeatureMask = features;
        world->serverMapId = 3;
    }
    // Queues an answer under the world's mutex. A kind other than 0 also becomes the world's own
    // companion kind, so one call is enough to give a test its companion.
    void answer(std::uint8_t result, std::uint16_t kind, std::uint32_t remaining = 0, std::uint32_t total = 0)
    {
        std::lock_guard lock(world->mutex);
        world->companionResults.push_back({result, kind, 0, remaining, total});
        if (kind != 0)
            world->ownCompanionKind = static_cast<std::int16_t>(kind);
    }
    void tick(std::uint64_t now, std::vector<CompanionEventRecord> events = {}, bool ready = true)
    {
        controller.tick(*world, now, ready, events, sinks);
    }
    // The payloads of the companion requests sent so far (taken from the outgoing queue).
    std::vector<std::vector<std::uint8_t>> sent()
    {
        std::lock_guard lock(world->mutex);
        std::vector<std::vector<std::uint8_t>> out;
        for (const WorldPacket& packet : world->outgoingPackets)
            if (packet.opcode == kCompanionRequestOpcode)
                out.push_back(packet.payload);
        // Clearing the whole queue, other opcodes included, makes each call yield only the
        // requests made since the previous one. Some tests call it just to discard the status
        // query before they count uses.
        world->outgoingPackets.clear();
        return out;
    }
};

TEST(CompanionController, DrainsEveryQueueAndAsksForTheStatusOncePerMap)
{
    CompanionRig rig;
    rig.tick(500); // the first tick learns the map
    rig.answer(0, 4002);
    {
        std::lock_guard lock(rig.world->mutex);
        rig.world->companionFlights.push_back({kOwnerOfCompanion, 4002, 5, 2, 0, 1.0f, 2.0f, 3.0f});
        rig.world->companionMarks.push_back({5, 20000, {9}});
        rig.world->companionAppraisals.push_back({31, 120, 480, 1, 3, 1, 2, 1, 0, 10, 4});
        rig.world->companionFetches.push_back({8, 3});
    }
    rig.tick(1000);
    {
        std::lock_guard lock(rig.world->mutex);
        EXPECT_TRUE(rig.world->companionResults.empty() && rig.world->companionFlights.empty() &&
                    rig.world->companionMarks.empty() && rig.world->companionAppraisals.empty() &&
                    rig.world->companionFetches.empty());
    }
    EXPECT_EQ(rig.controller.status().companion, 4002);
    EXPECT_EQ(rig.sent(), (std::vector<std::vector<std::uint8_t>>{{0}}));
    ASSERT_EQ(rig.controller.flights().size(), 1u);
    ASSERT_EQ(rig.controller.marks().size(), 1u);
    ASSERT_EQ(rig.controller.appraisals().size(), 1u);
    // The controller puts the title in front of the item's rows, so the first entry is not the
    // item's name.
    EXPECT_EQ(rig.controller.appraisals()[0].front(), "SPIRIT FOX: FORTUNE SENSE");
    // Without a grade from the definition there is no rarity row, whatever the drop grade.
    EXPECT_EQ(rig.controller.appraisals()[0].back(), "Required level 10, drop grade 4");
    // A fetch answered while nobody asked still tells how it ended; the status answer says nothing.
    EXPECT_EQ(rig.lines, (std::vector<std::pair<int, std::string>>{
                             {22, "The item was gone before your Baby Wyvern reached it."}}));
    EXPECT_TRUE(rig.controller.view(1000).visible);

    rig.tick(1100); // nothing new: no second query, the reports were for one tick
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_TRUE(rig.controller.flights().empty());

    // A new map forgets the rest and drops the answers and reports about the old one; the
    // status is asked for again.
    rig.controller.ask(rig.world.get(), 2500, std::nullopt, rig.sinks);
    // This answer is queued while the use is pending, but the map changes before the next tick.
    // Had it been taken, a rest would still be running at 2600; instead the rest is 0 and nothing
    // is pending.
    rig.answer(0, 4002, 9000, 9000);
    {
        std::lock_guard lock(rig.world->mutex);
        rig.world->serverMapId = 4;
        rig.world->companionMarks.push_back({6, 20000, {9}});
    }
    EXPECT_EQ(rig.sent().size(), 1u);
    rig.tick(2600);
    EXPECT_EQ(rig.controller.status().pending, 0);
    EXPECT_EQ(rig.controller.view(2600).restRemaining, 0u);
    EXPECT_TRUE(rig.controller.marks().empty());
    EXPECT_EQ(rig.sent(), (std::vector<std::vector<std::uint8_t>>{{0}}));
}

TEST(CompanionController, WithoutTheDrawingOrTheFeatureNothingIsAsked)
{
    CompanionRig waiting;
    // While the drawing is not ready the answer is dropped: the status stays at 0 and no query
    // goes out, yet the queue is emptied all the same.
    waiting.tick(500, {}, false);
    waiting.answer(0, 4002);
    waiting.tick(1000, {}, false);
    EXPECT_EQ(waiting.controller.status().companion, 0);
    EXPECT_TRUE(waiting.sent().empty());
    EXPECT_TRUE(waiting.world->companionResults.empty());

    CompanionRig old(0);
    old.answer(0, 4002);
    old.tick(1000);
    EXPECT_TRUE(old.sent().empty());
    old.controller.ask(old.world.get(), 1000, std::nullopt, old.sinks);
    EXPECT_EQ(old.lines.back().second, "Shoulder companions need the updated server.");
}

TEST(CompanionController, UseSendsOneRequestAndTimesOutOnce)
{
    CompanionRig rig;
    rig.answer(0, 4002);
    rig.tick(1000);
    rig.sent();
    rig.controller.ask(rig.world.get(), 5000, std::nullopt, rig.sinks);
    rig.controller.ask(rig.world.get(), 5500, std::nullopt, rig.sinks); // within 1100 ms
    EXPECT_EQ(rig.sent(), (std::vector<std::vector<std::uint8_t>>{{1}}));
    EXPECT_EQ(CompanionAsciiText(rig.controller.view(5500).status), "Asking the server...");

    // The request went out at 5000 and may take 4000 ms: at 9000 the wait is used up but not yet
    // exceeded, at 9001 it is. The tick at 9500 shows that the timeout is told once.
    rig.tick(9000);
    EXPECT_TRUE(rig.lines.empty());
    rig.tick(9001);
    rig.tick(9500);
    EXPECT_EQ(rig.lines, (std::vector<std::pair<int, std::string>>{
                             {31, "The server did not answer; your companion stays on your shoulder."}}));
    EXPECT_EQ(CompanionAsciiText(rig.controller.view(9500).status), "The server refused the request.");

    // Free again: the answer to the next use starts the rest and says nothing for result 0.
    rig.controller.ask(rig.world.get(), 10000, std::nullopt, rig.sinks);
    EXPECT_EQ(rig.sent().size(), 1u);
    rig.answer(0, 4002, 65000, 300000);
    rig.tick(10100);
    EXPECT_EQ(CompanionAsciiText(rig.controller.view(10100).status), "Resting 1:05");
    rig.controller.ask(rig.world.get(), 20000, std::nullopt, rig.sinks);
    // The answer taken at 10100 left 65000 ms of rest, which ends at 75100. At 20000 there are
    // 55100 ms left, and the line rounds them up to 56 s.
    EXPECT_EQ(rig.lines.back(), (std::pair<int, std::string>{31, "Your companion is still resting. (56 s)"}));
    EXPECT_TRUE(rig.sent().empty());

    // An answer nobody waits for updates the rest and shows nothing.
    const std::size_t said = rig.lines.size();
    // Result 4 arrives with no request waiting, so it stays silent, but its remaining time of 0
    // still replaces the running rest.
    rig.answer(4, 4002, 0, 0);
    rig.tick(20100);
    EXPECT_EQ(rig.lines.size(), said);
    EXPECT_EQ(rig.controller.view(20100).restRemaining, 0u);
}

TEST(CompanionController, KindsWithTheirOwnUse)
{
    struct Case
    {
        std::uint16_t kind;
        std::optional<std::uint32_t> drop;
        std::vector<std::vector<std::uint8_t>> sent;
        std::string said;
    };
    // The drop id 0x01020304 travels after the action byte 1 with its lowest byte first, giving 1,
    // 4, 3, 2, 1. Without a drop, 4007 sends nothing and says so.
    const std::vector<Case> cases = {
        {4003, std::nullopt, {}, "Right-click an item in your bags and choose Ask the Spirit Fox."},
        {4007, std::nullopt, {}, "Your companion found nothing worth showing nearby."},
        {4007, 0x01020304u, {{1, 4, 3, 2, 1}}, ""},
    };
    for (const Case& c : cases)
    {
        CompanionRig rig;
        rig.answer(0, c.kind);
        rig.tick(1000);
        rig.sent();
        rig.controller.ask(rig.world.get(), 5000, c.drop, rig.sinks);
        EXPECT_EQ(rig.sent(), c.sent) << c.kind;
        EXPECT_EQ(rig.lines.empty() ? std::string() : rig.lines.back().second, c.said) << c.kind;
    }

    // The goblin's ready answer to a use asks for the junk sale; the fox is asked about a bag cell.
    CompanionRig goblin;
    int junkPreviews = 0;
    goblin.sinks.sellJunkPreview = [&] { ++junkPreviews; };
    goblin.answer(0, 4004);
    goblin.tick(1000);
    EXPECT_EQ(junkPreviews, 0); // the first answer was asked by nobody
    goblin.controller.ask(goblin.world.get(), 5000, std::nullopt, goblin.sinks);
    goblin.answer(0, 4004);
    goblin.tick(5100);
    EXPECT_EQ(junkPreviews, 1);
    CompanionRig fox;
    fox.answer(0, 4003);
    fox.tick(1000);
    fox.sent();
    // Group 2, slot 5 is cell 2 x 24 + 5 = 53. The cell goes out as four bytes, lowest first, just
    // like a drop id.
    fox.controller.askAboutItem(*fox.world, 5000, 2 * 24 + 5, fox.sinks);
    EXPECT_EQ(fox.sent(), (std::vector<std::vector<std::uint8_t>>{{1, 53, 0, 0, 0}}));
}

TEST(CompanionController, DrawingEventsBecomeChatLines)
{
    CompanionRig rig;
    rig.answer(0, 4001);
    rig.tick(1000);
    // Five records give three lines and one announcement, so not every record speaks in the chat.
    // The fourth belongs to owner 78 and must add nothing, although its last value equals that of
    // the third.
    rig.tick(1100, {{kOwnerOfCompanion, 5, 2}, {kOwnerOfCompanion, 6, 3}, {kOwnerOfCompanion, 7, 5},
                    {kOwnerOfCompanion + 1, 8, 5}, {kOwnerOfCompanion, 9, 4}});
    EXPECT_EQ(rig.announcements, 1);
    EXPECT_EQ(rig.lines,
              (std::vector<std::pair<int, std::string>>{
                  {22, "Your Dragon Hatchling found a treasure and marks it for you."},
                  {22, "The treasure was gone before your Dragon Hatchling reached it."},
                  {22, "Your Dragon Hatchling was interrupted and returns to your shoulder."}}));
}

TEST(CompanionController, AppraisalRows)
{
    CompanionAppraisal a{31, 120, 480, 1, 3, 1, 2, 1, 1, 10, 4};
    EXPECT_EQ(CompanionAppraisalRows(a, std::nullopt, 4),
              (std::vector<std::string>{"Unknown item", "Sells for 120 gold; costs 480 new",
                                        "Required level 10, drop grade 4", "1 free gem socket: worth linking"}));
    // The stack row goes between the requirement and the sockets, and the rarity comes last. The
    // grade of 7 passed in decides the rarity, while the requirement row keeps the appraisal's
    // drop grade 4.
    a.freeSockets = 2;
    a.stackSize = 50;
    EXPECT_EQ(CompanionAppraisalRows(a, std::string("Oak Staff"), 7),
              (std::vector<std::string>{"Oak Staff", "Sells for 120 gold; costs 480 new",
                                        "Required level 10, drop grade 4", "Stacks to 50",
                                        "2 free gem sockets: worth linking", "Rarity: top tier"}));
    EXPECT_EQ(CompanionAsciiText(u"Fox \u00e9"), "Fox ?");
}

// The popup's rarity is that of the item definition's grade; the drop grade only has its row.
TEST(CompanionController, TheAppraisalsRarityComesFromTheItemsDefinition)
{
    CompanionRig rig;
    // Only 0x0102 has a grade here, so the rarity row appears just when the controller asks with
    // that key for the queued appraisal.
    rig.sinks.itemGrade = [](std::uint16_t key) -> std::optional<std::uint16_t>
    { return key == 0x0102 ? std::optional<std::uint16_t>(7) : std::nullopt; };
    // The map is learned before the appraisal is queued, since reports found on a change of map
    // are dropped.
    rig.tick(500);
    {
        std::lock_guard lock(rig.world->mutex);
        rig.world->companionAppraisals.push_back({31, 120, 480, 1, 3, 1, 2, 1, 0, 10, 4}); // drop grade 4
    }
    rig.tick(1000);
    ASSERT_EQ(rig.controller.appraisals().size(), 1u);
    EXPECT_EQ(rig.controller.appraisals()[0].back(), "Rarity: top tier");
}

} // namespace
} // namespace native
