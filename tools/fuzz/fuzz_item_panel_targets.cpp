// Fuzz targets for the popup-menu answers: the queued travel replies (a kind byte, then the
// payload of 0xFE2C, 0xFE2D or 0xFE2F) applied in turn to one travel state and menu, and the
// item source (0xFE24) and stat breakdown (0xFE2A) readers, the first byte picking the reader; and
// the dye answers (0xFE1A results and 0x055B-0x055E) run through the dye window in turn.
#include "tools/fuzz/fuzz_targets.h"

#include "client/features/items/dye_window.h"
#include "client/features/items/item_sources.h"
#include "client/features/items/quick_travel.h"
#include "tools/realm/realm_item_panels.h"

#include <cstdlib>

namespace fuzz
{

// Replays server answers against the travel menu, the item source and stat readers, and the dye
// window, aborting when a size or value leaves its bounds. The travel and dye targets cut the
// input at 0xFF bytes and apply the pieces to state kept for the whole input, with a clock that
// moves on between them; the reader target takes the input as one payload. The seed builders write
// the same layouts from realm replies, with a kind or selector byte in place of the opcode.
void FuzzTravelMessages(std::span<const std::uint8_t> input)
{
    native::TravelState state;
    native::PopupMenu menu;
    // Messages split at each 0xFF byte, as the worker queues them one by one.
    std::size_t start = 0;
    std::uint64_t now = 0;
    // The loop runs one step past the end so that the last piece needs no closing 0xFF: {0, 5,
    // 0xFF, 1} gives {0, 5} at i = 2 and {1} at i = 4. An empty input still sends one empty
    // message.
    for (std::size_t i = 0; i <= input.size(); ++i)
    {
        if (i < input.size() && input[i] != 0xFF)
            continue;
        native::ApplyTravelMessage(state, menu, {0, 0}, input.subspan(start, i - start), now, {});
        native::StepTravelTimers(state, menu, now, false);
        // Row 0 is chosen only when it exists. The last argument follows the piece's end position
        // and is true at an odd index.
        if (menu.open && !menu.entries.empty() && menu.travelMenu)
            (void)native::ChooseTravelRow(state, menu, {0, 0}, 0, (i & 1) != 0);
        now += 700;
        start = i + 1;
    }
    // The three destination lists must stay equal in length whatever mix of messages came in; this
    // is checked once, after the last one.
    if (state.destinations.size() != state.destinationNames.size() ||
        state.destinations.size() != state.travelRefusals.size() || state.recents.size() > native::kTravelRecentLimit)
        std::abort();
}

void FuzzItemPanelReplies(std::span<const std::uint8_t> input)
{
    // The selector byte and subspan(1) both need at least one byte of input.
    if (input.empty())
        return;
    const auto payload = input.subspan(1);
    if (input[0] % 2 == 0)
    {
        if (const auto reply = native::ParseItemSourceReply(payload))
        {
            if (reply->monsters.size() > 16)
                std::abort();
            (void)native::BuildItemSourceRows(reply->type, reply->typeId, reply, {});
        }
    }
    else if (const auto breakdown = native::ParseStatBreakdown(payload))
    {
        if (native::BuildStatBreakdownRows(*breakdown).size() != 16)
            std::abort();
    }
}

std::vector<Bytes> TravelMessageSeeds()
{
    const auto kinded = [](std::uint8_t kind, const native::WorldPacket& packet)
    {
        // Braces make a list holding the kind byte; parentheses would take it as a length.
        Bytes bytes{kind};
        bytes.insert(bytes.end(), packet.payload.begin(), packet.payload.end());
        return bytes;
    };
    std::vector<Bytes> seeds{kinded(0, realm::TravelDestinations()), kinded(1, realm::QuickTravelCast(1, 0, 1500)),
                             kinded(1, realm::QuickTravelCast(1, 3, 1500))};
    Bytes flight;
    for (const native::WorldPacket& frame : realm::FlightSegments({1.0f, 2.0f, 3.0f}))
    {
        // Separators go between segments only, as a closing 0xFF would add an empty message.
        if (!flight.empty())
            flight.push_back(0xFF);
        const Bytes one = kinded(2, frame);
        flight.insert(flight.end(), one.begin(), one.end());
    }
    seeds.push_back(flight);
    return seeds;
}

std::vector<Bytes> ItemPanelReplySeeds()
{
    Bytes sources{0};
    const native::WorldPacket reply = realm::ItemSources(1, 2);
    sources.insert(sources.end(), reply.payload.begin(), reply.payload.end());
    Bytes stats{1};
    const native::WorldPacket breakdown = realm::StatBreakdownReply();
    stats.insert(stats.end(), breakdown.payload.begin(), breakdown.payload.end());
    return {sources, stats};
}

void FuzzDyeReplies(std::span<const std::uint8_t> input)
{
    // A worn upper body and a dye item in use; each reply is a kind byte, then its payload up to
    // the next 0xFF byte.
    native::AuthoritativeInventory inventory;
    inventory.initialized = true;
    inventory.at(0, 1) = native::InventoryItem{17, 1, 1};
    // Set after the assignment, which replaces the whole item and would overwrite an earlier flag.
    inventory.at(0, 1).occupied = true;
    inventory.at(1, 0) = native::InventoryItem{60, 1, 2};
    inventory.at(1, 0).occupied = true;
    native::DyeWorldFacts facts;
    facts.inventory = &inventory;
    facts.features = native::kDyeFeature | native::kDyeItemFeature;
    facts.nowMs = 10'000;
    facts.width = 1024;
    facts.height = 768;
    facts.regionMask = [](std::uint8_t) -> std::uint8_t { return 7; };
    native::DyeWindowState state;
    (void)native::UseDyeItem(state, facts, native::MakeInventoryAddress(1, 0));
    static constexpr std::uint16_t kOpcodes[] = {0xFE1A, 0x055B, 0x055C, 0x055D, 0x055E};
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i)
    {
        if (i < input.size() && input[i] != 0xFF)
            continue;
        const auto piece = input.subspan(start, i - start);
        // Moved on before the empty check; otherwise the piece after two adjacent 0xFF bytes would
        // begin with a separator.
        start = i + 1;
        if (piece.empty())
            continue;
        // Any kind byte maps to one of the five opcodes: 7 % 5 = 2 picks 0x055C.
        const native::WorldPacket packet{kOpcodes[piece[0] % 5], {piece.begin() + 1, piece.end()}};
        std::vector<std::uint8_t> results;
        std::vector<native::DyeItemReply> replies;
        // Only a two-byte 0xFE1A payload counts as a bare result, taken from its second byte;
        // other lengths and opcodes go to the reply parser.
        if (packet.opcode == 0xFE1A && packet.payload.size() == 2)
            results.push_back(packet.payload[1]);
        else if (const auto reply = native::ParseDyeItemReply(packet))
            replies.push_back(*reply);
        (void)native::UpdateDyeWindow(state, facts, results, replies, 0, nullptr);
        facts.nowMs += 500;
        const native::DyeWindowView view = native::BuildDyeWindowView(state, facts, 0, 0);
        if (state.recent.size() > 8 || view.selectedSlot > 10 || state.choice > 9)
            std::abort();
        for (const std::uint8_t fit : state.fits)
            if (fit != 0 && fit != 1 && fit != 255)
                std::abort();
    }
}

std::vector<Bytes> DyeReplySeeds()
{
    const native::WorldPacket choices = realm::DyeItemChoices();
    Bytes seed{2};
    seed.insert(seed.end(), choices.payload.begin(), choices.payload.end());
    // After the 0x055C choices these add 0x055D with {1}, 0x055B with six bytes, 0xFE1A with {0,
    // 0}, taken as result 0, and 0x055E with {0}.
    for (const Bytes& more : {Bytes{0xFF, 3, 1}, Bytes{0xFF, 1, 1, 0, 0, 0, 0, 0}, Bytes{0xFF, 0, 0, 0}, Bytes{0xFF, 4, 0}})
        seed.insert(seed.end(), more.begin(), more.end());
    return {seed};
}

} // namespace fuzz
