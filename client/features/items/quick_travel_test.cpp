/*
 * Drives the travel code through its public functions with hand-built reply messages and invented
 * clock values, so no server or real time is needed. Most tests feed a message to
 * ApplyTravelMessage, pass the resulting state and menu to ChooseTravelRow or StepTravelTimers,
 * and compare packets, labels and lists with exact values. State and menu live on through a whole
 * test, so the order of the calls is part of what is checked. The id list text and the glide step
 * are tested directly.
 */
#include "client/features/items/quick_travel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

// Builds a kind 0 message: the kind byte, the count and 6 bytes for each record, in the layout
// ParseTravelDestinations expects. The count is one byte, so it can describe at most 255 records.
std::vector<std::uint8_t> Destinations(const std::vector<TravelDestination>& records)
{
    std::vector<std::uint8_t> message{0, static_cast<std::uint8_t>(records.size())};
    for (const TravelDestination& d : records)
        message.insert(message.end(), {static_cast<std::uint8_t>(d.destination & 0xFF),
                                       static_cast<std::uint8_t>(d.destination >> 8), static_cast<std::uint8_t>(d.map & 0xFF),
                                       static_cast<std::uint8_t>(d.map >> 8), d.travelRefusal, d.flightRefusal});
    return message;
}

// Builds a kind 2 message of 23 bytes, the kind byte and the 22 the parser insists on. The segment
// count is fixed at 3, the progress at 40 percent and the heading at 90, and x is used for all
// three axes.
std::vector<std::uint8_t> Flight(std::uint8_t status, std::uint8_t refusal, std::uint8_t segment, float x)
{
    std::vector<std::uint8_t> message{2, status, refusal, 0, 0, 0, segment, 3, 40};
    std::uint8_t bytes[4];
    // Copies the float in the machine's own byte order, which matches the little-endian parser on
    // a little-endian machine.
    std::memcpy(bytes, &x, 4);
    for (int axis = 0; axis < 3; ++axis)
        message.insert(message.end(), bytes, bytes + 4);
    message.insert(message.end(), {90, 0});
    return message;
}

// Only map 1 has a name; the empty string for the others exercises the "Map N" label.
const TravelMapName kNames = [](std::uint16_t map) { return map == 1 ? std::u16string(u"Rivermouth") : std::u16string(); };

TEST(QuickTravel, IdListsKeepOnlyGoodNumbers)
{
    // Of these six tokens, x4 has a letter, one is empty, 70000 is too large and 0 is too small,
    // so 3 and the upper limit 65535 remain.
    EXPECT_EQ(ParseTravelIdList(u"3,x4,,70000,65535,0"), (std::vector<std::uint16_t>{3, 65535}));
    // The space before 5 spoils that number; blanks are not trimmed.
    EXPECT_EQ(ParseTravelIdList(u"1, 5,7"), (std::vector<std::uint16_t>{1, 7}));
    // A number far beyond 32 bits must be dropped rather than wrap, and must not spoil the number
    // after the comma.
    EXPECT_EQ(ParseTravelIdList(u"99999999999999999999,2"), (std::vector<std::uint16_t>{2}));
    std::u16string seventy;
    // Joins the ids 1 to 70; the first 64 are kept, so the last one kept is 64.
    for (int i = 1; i <= 70; ++i)
        seventy += (i == 1 ? u"" : u",") + FormatTravelIdList({static_cast<std::uint16_t>(i)});
    const auto kept = ParseTravelIdList(seventy);
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(kept.back(), 64);
    EXPECT_EQ(FormatTravelIdList({12, 7, 300}), u"12,7,300");
    EXPECT_EQ(FormatTravelIdList({}), u"");
}

TEST(QuickTravel, DestinationsListFavouritesThenRecents)
{
    TravelState state;
    state.favorites = {9};
    // 9 is both a favourite and a recent and must count as a favourite. The keys are 0 for 9, 1
    // for 4 and 3 for 5, which gives the order 9, 4, 5.
    state.recents = {4, 9};
    PopupMenu menu;
    ApplyTravelMessage(state, menu, {10, 10},
                       Destinations({{4, 1, 0, 0}, {5, 2, 0, 0}, {9, 3, 1, 10}}), 0, kNames);
    EXPECT_EQ(state.destinations, (std::vector<std::uint16_t>{9, 4, 5}));
    ASSERT_TRUE(menu.open && menu.travelMenu);
    EXPECT_EQ(menu.title, u"Quick Travel");
    EXPECT_EQ(menu.entries[0].label, u"* Map 3");
    EXPECT_EQ(menu.entries[0].note, u"In combat"); // both refused
    EXPECT_EQ(menu.entries[1].label, u"Rivermouth");
    EXPECT_EQ(menu.entries[1].note, u"");

    // An empty payload changes nothing; n = 0 says there is nowhere to go.
    ApplyTravelMessage(state, menu, {0, 0}, std::vector<std::uint8_t>{0}, 0, kNames);
    EXPECT_EQ(menu.title, u"Quick Travel");
    EXPECT_EQ(menu.entries.size(), 3u);
    ApplyTravelMessage(state, menu, {0, 0}, std::vector<std::uint8_t>{0, 0}, 0, kNames);
    ASSERT_EQ(menu.entries.size(), 1u);
    EXPECT_EQ(menu.entries[0].label, u"No travel destination here.");
    EXPECT_FALSE(menu.travelMenu);
}

TEST(QuickTravel, ChoosingTravelsFliesAndKeepsFiveRecents)
{
    TravelState state;
    PopupMenu menu;
    for (std::uint16_t d = 1; d <= 6; ++d)
    {
        ApplyTravelMessage(state, menu, {0, 0}, Destinations({{d, d, 7, 0}}), 0, kNames);
        // The first choice picks the destination and opens the Travel and Fly There menu without
        // sending; the second call, with the same value 0, sends the travel request.
        TravelEffects pick = ChooseTravelRow(state, menu, {0, 0}, 0, false);
        EXPECT_TRUE(pick.packets.empty());
        ASSERT_EQ(menu.entries.size(), 2u);
        EXPECT_FALSE(menu.entries[0].enabled);
        EXPECT_EQ(menu.entries[0].note, u"Travel is not allowed on this map");
        EXPECT_TRUE(menu.entries[1].enabled);
        // Travel is refused with code 7 here and the request is still built: ChooseTravelRow goes
        // by the value it is given, and does not look at the row's enabled flag.
        const TravelEffects go = ChooseTravelRow(state, menu, {0, 0}, 0, false);
        ASSERT_EQ(go.packets.size(), 1u);
        EXPECT_EQ(go.packets[0].opcode, 0xFE2B);
        EXPECT_EQ(go.packets[0].payload, (std::vector<std::uint8_t>{1, static_cast<std::uint8_t>(d), 0}));
        EXPECT_TRUE(go.saveLists);
        EXPECT_FALSE(menu.open);
    }
    // Six travels leave the newest five, newest first; destination 1 has dropped out.
    EXPECT_EQ(state.recents, (std::vector<std::uint16_t>{6, 5, 4, 3, 2}));

    ApplyTravelMessage(state, menu, {0, 0}, Destinations({{8, 1, 0, 0}}), 0, kNames);
    ChooseTravelRow(state, menu, {0, 0}, 0, false);
    const TravelEffects fly = ChooseTravelRow(state, menu, {0, 0}, 1, false);
    ASSERT_EQ(fly.packets.size(), 1u);
    EXPECT_EQ(fly.packets[0].opcode, 0xFE2E);
    // Action, destination low byte first, and the closing zero that only flight requests have.
    // Sending it does not set flying, so the next list below is handled as usual.
    EXPECT_EQ(fly.packets[0].payload, (std::vector<std::uint8_t>{1, 8, 0, 0}));
    // A flight leaves the recents as they were, so there is nothing to save.
    EXPECT_FALSE(fly.saveLists);

    // Ctrl on a listed destination stars it, again unstars it, and asks for the list again.
    ApplyTravelMessage(state, menu, {0, 0}, Destinations({{8, 1, 0, 0}}), 0, kNames);
    TravelEffects star = ChooseTravelRow(state, menu, {0, 0}, 0, true);
    EXPECT_EQ(state.favorites, (std::vector<std::uint16_t>{8}));
    EXPECT_TRUE(star.saveLists && star.requestAgain);
    // Starring closed the menu, and this plays the server's answer to the repeated request; the
    // star appears only in the rebuilt list.
    ApplyTravelMessage(state, menu, {0, 0}, Destinations({{8, 1, 0, 0}}), 0, kNames);
    EXPECT_EQ(menu.entries[0].label, u"* Rivermouth");
    ChooseTravelRow(state, menu, {0, 0}, 0, true);
    EXPECT_TRUE(state.favorites.empty());
}

TEST(QuickTravel, CastCountsDownAndRefusalsReplaceIt)
{
    TravelState state;
    state.chosenName = u"Rivermouth";
    PopupMenu menu;
    // A cast of 1500 ms.
    ApplyTravelMessage(state, menu, {0, 0}, std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0xDC, 0x05, 0, 0}, 1000, kNames);
    EXPECT_EQ(state.quickTravelDeadline, 2500u);
    ASSERT_TRUE(menu.open);
    EXPECT_EQ(menu.title, u"TRAVELING TO Rivermouth");
    StepTravelTimers(state, menu, 1300, false);
    EXPECT_EQ(menu.entries[0].label, u"1.2s");
    // 1500 ms past the deadline is still inside the 2 second wait, so the menu stays and the
    // countdown stands at zero.
    StepTravelTimers(state, menu, 4000, false);
    EXPECT_EQ(menu.entries[0].label, u"0.0s");
    EXPECT_TRUE(menu.open);
    // Cancel while the cast runs.
    const TravelEffects cancel = ChooseTravelRow(state, menu, {0, 0}, 0, false);
    ASSERT_EQ(cancel.packets.size(), 1u);
    EXPECT_EQ(cancel.packets[0].payload, (std::vector<std::uint8_t>{2}));
    // Cancelling only sent the request and closed the menu; the deadline is cleared here, one
    // millisecond past 2500 + 2000.
    StepTravelTimers(state, menu, 4501, false);
    EXPECT_EQ(state.quickTravelDeadline, 0u);

    // A started cast with a refusal shows the refusal instead.
    ApplyTravelMessage(state, menu, {0, 0}, std::vector<std::uint8_t>{1, 1, 3, 0, 0, 0xDC, 0x05, 0, 0}, 0, kNames);
    // The refusal changes what is shown, not the deadline set by the same reply.
    EXPECT_NE(state.quickTravelDeadline, 0u);
    EXPECT_EQ(menu.title, u"Quick Travel");
    EXPECT_EQ(menu.entries[0].label, u"Busy");
    // Wrong lengths change nothing.
    ApplyTravelMessage(state, menu, {0, 0}, std::vector<std::uint8_t>{1, 0, 0}, 0, kNames);
    EXPECT_EQ(menu.entries[0].label, u"Busy");
}

TEST(QuickTravel, FlightFollowsSegmentsAndEndsWithoutUpdates)
{
    TravelState state;
    state.chosenName = u"Rivermouth";
    PopupMenu menu;
    ApplyTravelMessage(state, menu, {0, 0}, Flight(1, 0, 0, 50.0f), 1000, kNames);
    ASSERT_TRUE(state.flying);
    EXPECT_EQ(menu.title, u"FLYING TO Rivermouth");
    EXPECT_EQ(state.flightHeading, 90);
    StepTravelTimers(state, menu, 1100, false);
    // The message said segment 0, which is shown as 1.
    EXPECT_EQ(menu.entries[0].label, u"Segment 1 of 3  -  40%");
    // The flight is already running, so this renews the target and the time of the last update,
    // and the 5 seconds now count from 2000.
    ApplyTravelMessage(state, menu, {0, 0}, Flight(1, 0, 2, 80.0f), 2000, kNames);
    EXPECT_EQ(state.flightTarget[0], 80.0f);
    // No update for more than 5 s: kept while a map transfer runs, ended after it.
    StepTravelTimers(state, menu, 8000, true);
    EXPECT_TRUE(state.flying);
    StepTravelTimers(state, menu, 8000, false);
    EXPECT_FALSE(state.flying);
    EXPECT_FALSE(menu.open);

    // A refused flight.
    ApplyTravelMessage(state, menu, {0, 0}, Flight(0, 9, 0, 0.0f), 9000, kNames);
    EXPECT_EQ(menu.title, u"Fly There");
    EXPECT_EQ(menu.entries[0].label, u"Equip flight-capable wings or a flying mount");

    // The glide covers a tenth of the way at 60 frames a second, all of it on a long frame.
    const auto step = FlightGlideDelta({10, 0, -10}, {0, 0, 0}, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(step[0], 1.0f);
    EXPECT_FLOAT_EQ(step[2], -1.0f);
    // A full second would give a factor of 6, which is cut to 1, so the step equals the distance
    // and does not pass the target.
    EXPECT_FLOAT_EQ(FlightGlideDelta({10, 0, 0}, {0, 0, 0}, 1.0f)[0], 10.0f);
}

} // namespace
} // namespace native
