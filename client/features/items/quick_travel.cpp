/*
 * Turns server replies about travel into popup menus and turns the player's choices into request
 * packets, with TravelState carrying everything between the two. ApplyTravelMessage parses a reply
 * by its kind byte, updates the state and opens a list, a progress menu or a refusal note;
 * StepTravelTimers then refreshes or ends what is running. ChooseTravelRow reads the same state to
 * decide what a row means: stop a flight, cancel a cast, pick a destination, or travel or fly to
 * the one picked. The menu's travelMenu flag keeps the timers and closings from touching other
 * menus.
 */
#include "client/features/items/quick_travel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace native
{
namespace
{

// Widens byte by byte without decoding, so it suits ASCII text such as digits and the fixed labels
// here. The step through unsigned char keeps a byte above 0x7F from being sign extended into
// 0xFFxx.
std::u16string TravelAscii(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c != '\0'; ++c)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return out;
}

// Little-endian read: bytes 2C 01 give 0x012C, or 300. There is no bounds check, so callers must
// first have checked the payload length.
std::uint16_t U16At(std::span<const std::uint8_t> p, std::size_t at)
{
    return static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
}

// Reads a little-endian IEEE float. The bytes are widened before shifting, because a byte of 0x80
// or more shifted by 24 would not fit a signed int, and memcpy moves the bits into the float
// without breaking aliasing rules. Callers check the length first.
float F32At(std::span<const std::uint8_t> p, std::size_t at)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
                               static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool Contains(const std::vector<std::uint16_t>& list, std::uint16_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void CloseTravelMenu(PopupMenu& menu)
{
    // Replies and timeouts arrive at moments the player does not choose, so a menu opened
    // meanwhile for something else must survive them.
    if (menu.open && menu.travelMenu)
        menu.open = false;
}

// Code 0 has no text and leaves the current menu alone; any other code replaces it with a note.
// Callers therefore run this last, after opening or closing their own menu.
void OpenTravelNote(PopupMenu& menu, std::array<std::int32_t, 2> anchor, const char16_t* title, std::uint8_t refusal)
{
    if (const auto text = TravelRefusalText(refusal))
        OpenNotePopup(menu, anchor, title, std::u16string(*text));
}

void ApplyDestinations(TravelState& state, PopupMenu& menu, std::array<std::int32_t, 2> anchor,
                       std::vector<TravelDestination> records, const TravelMapName& mapName)
{
    // The stable sort keeps the server's order among equal keys, which matters because all
    // favourites share key 0 and all unlisted destinations share the last key.
    std::stable_sort(records.begin(), records.end(), [&](const TravelDestination& a, const TravelDestination& b)
                     { return TravelSortKey(state, a.destination) < TravelSortKey(state, b.destination); });
    // A set preset flag narrows the list to one map: a target of 0x00010005 keeps the destinations
    // on map 5, while 0x00000005 keeps them all.
    if ((state.requestTarget >> 16 & 0xFF) != 0)
    {
        const auto map = static_cast<std::uint16_t>(state.requestTarget & 0xFFFF);
        std::erase_if(records, [map](const TravelDestination& d) { return d.map != map; });
    }
    // The four lists run in parallel and are indexed by a row's value, so they are cleared and
    // filled together. Resetting chosenDestination makes the next choice pick from this list and
    // not act on an index into the old one.
    state.destinations.clear();
    state.destinationNames.clear();
    state.travelRefusals.clear();
    state.flightRefusals.clear();
    state.chosenDestination = -1;
    std::vector<PopupMenuEntry> rows;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const TravelDestination& d = records[i];
        // An empty mapName function may be passed, and it may return an empty name; both end in a
        // label such as "Map 3".
        std::u16string name = mapName ? mapName(d.map) : std::u16string();
        if (name.empty())
            name = TravelAscii(("Map " + std::to_string(d.map)).c_str());
        state.destinations.push_back(d.destination);
        state.destinationNames.push_back(name);
        state.travelRefusals.push_back(d.travelRefusal);
        state.flightRefusals.push_back(d.flightRefusal);
        PopupMenuEntry row;
        // The star goes into the label only. destinationNames keeps the bare name, which later
        // becomes a menu title.
        row.label = Contains(state.favorites, d.destination) ? u"* " + name : name;
        // One refusal leaves the other way of travelling open, so a note appears only when both
        // are refused, and it gives the travel reason.
        if (d.travelRefusal != 0 && d.flightRefusal != 0)
            row.note = std::u16string(TravelRefusalText(d.travelRefusal).value_or(u""));
        // Rows stay enabled even when both ways are refused, so the destination can still be
        // opened to see both reasons or starred with Ctrl.
        row.enabled = true;
        row.value = static_cast<std::int32_t>(i);
        rows.push_back(std::move(row));
    }
    // Reached with a count of zero or when the preset map filtered everything out. The note is not
    // marked as a travel menu.
    if (rows.empty())
    {
        OpenNotePopup(menu, anchor, u"Quick Travel", u"No travel destination here.");
        return;
    }
    OpenPopupMenu(menu, anchor, u"Quick Travel", rows);
    // Set after opening, as the mark that lets CloseTravelMenu and StepTravelTimers act on this
    // menu.
    menu.travelMenu = true;
}

void OpenProgressMenu(PopupMenu& menu, std::array<std::int32_t, 2> anchor, std::u16string title,
                      std::u16string action)
{
    std::vector<PopupMenuEntry> rows;
    // The blank first row is the place StepTravelTimers writes the countdown or the flight
    // progress into through entries.front(), so it must stay first.
    AddPopupNoteRow(rows, u"");
    PopupMenuEntry button;
    button.label = std::move(action);
    button.enabled = true;
    // The value carries no meaning here: ChooseTravelRow looks at the running flight or cast
    // before it looks at value.
    button.value = 0;
    rows.push_back(std::move(button));
    OpenPopupMenu(menu, anchor, std::move(title), rows);
    menu.travelMenu = true;
}

} // namespace

std::vector<std::uint16_t> ParseTravelIdList(std::u16string_view text)
{
    std::vector<std::uint16_t> list;
    std::uint32_t value = 0;
    bool digits = false, bad = false;
    const auto endToken = [&]
    {
        // A token without digits is dropped, so ",," adds nothing. Numbers past the limit are
        // dropped as well, while the rest of the text is still read.
        if (digits && !bad && value >= 1 && value <= 65535 && list.size() < kTravelListLimit)
            list.push_back(static_cast<std::uint16_t>(value));
        value = 0;
        digits = bad = false;
    };
    for (const char16_t c : text)
    {
        // The bound stops the value from overflowing: it can reach 655359 at most. A further digit
        // then falls through to the last branch and marks the token bad, so a 20-digit number
        // cannot wrap around into a valid id.
        if (c >= u'0' && c <= u'9' && value < 65536)
        {
            value = value * 10 + static_cast<std::uint32_t>(c - u'0');
            digits = true;
        }
        else if (c == u',')
            endToken();
        else
            bad = true;
    }
    // The last number has no comma after it and would be lost without this call.
    endToken();
    return list;
}

// Writes the form ParseTravelIdList reads, without spaces, since a space would make that parser
// skip the number. An empty list gives an empty text.
std::u16string FormatTravelIdList(const std::vector<std::uint16_t>& list)
{
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(list[i]);
    return TravelAscii(text.c_str());
}

std::size_t TravelSortKey(const TravelState& state, std::uint16_t destination)
{
    // Checked before the recents, so a destination in both lists sorts as a favourite. With
    // recents {4, 9} and favourite 9, the keys are 0 for 9, 1 for 4 and 3 for an unlisted one.
    if (Contains(state.favorites, destination))
        return 0;
    const auto recent = std::find(state.recents.begin(), state.recents.end(), destination);
    if (recent != state.recents.end())
        return 1 + static_cast<std::size_t>(recent - state.recents.begin());
    return state.recents.size() + 1;
}

std::optional<std::u16string_view> TravelRefusalText(std::uint32_t code)
{
    // Codes from 11 to 255 share the default text, so a code without its own wording still shows
    // as a refusal. The views point at string literals and stay valid for the whole run.
    switch (code & 0xFF)
    {
    case 0: return std::nullopt;
    case 1: return u"In combat";
    case 2: return u"You are dead";
    case 3: return u"Busy";
    case 4: return u"Wrong faction";
    case 5: return u"Level requirement";
    case 6: return u"Needs its Recall Rune";
    case 7: return u"Travel is not allowed on this map";
    case 8: return u"Destination locked";
    case 9: return u"Equip flight-capable wings or a flying mount";
    case 10: return u"No flight route is available";
    default: return u"Unavailable";
    }
}

std::optional<std::vector<TravelDestination>> ParseTravelDestinations(std::span<const std::uint8_t> payload)
{
    // The first byte is the record count and each record takes 6 bytes, so two records need
    // exactly 13 bytes. A single zero byte is valid and gives an empty list, which the caller
    // treats differently from no result.
    if (payload.empty() || payload.size() != 1 + 6u * payload[0])
        return std::nullopt;
    std::vector<TravelDestination> records;
    for (std::size_t i = 0; i < payload[0]; ++i)
    {
        const std::size_t at = 1 + 6 * i;
        // Destination id, map, then the refusal codes for travel and for flight.
        records.push_back({U16At(payload, at), U16At(payload, at + 2), payload[at + 4], payload[at + 5]});
    }
    return records;
}

std::optional<QuickTravelReply> ParseQuickTravelReply(std::span<const std::uint8_t> payload)
{
    if (payload.size() != 8)
        return std::nullopt;
    // Bytes 2 and 3 are not read. The cast time is a 32-bit little-endian value put together from
    // two halves: DC 05 00 00 gives 1500 ms.
    return QuickTravelReply{payload[0], payload[1],
                            static_cast<std::uint32_t>(U16At(payload, 4) | static_cast<std::uint32_t>(U16At(payload, 6)) << 16)};
}

std::optional<FlightReply> ParseFlightReply(std::span<const std::uint8_t> payload)
{
    if (payload.size() != 22)
        return std::nullopt;
    FlightReply reply;
    reply.status = payload[0];
    reply.refusal = payload[1];
    // Bytes 2 to 4 are skipped. After the progress bytes come three floats at 8, 12 and 16 and the
    // heading at 20, which fills the 22 bytes checked above.
    reply.segment = payload[5];
    reply.segmentCount = payload[6];
    reply.percent = payload[7];
    reply.point = {F32At(payload, 8), F32At(payload, 12), F32At(payload, 16)};
    reply.heading = U16At(payload, 20);
    return reply;
}

// Action 1 starts a travel and carries the destination, low byte first; action 2 cancels and is
// sent as the single byte.
WorldPacket BuildTravelRequest(std::uint8_t action, std::optional<std::uint16_t> destination)
{
    WorldPacket packet{kTravelRequestOpcode, {action}};
    if (destination)
        packet.payload.insert(packet.payload.end(), {static_cast<std::uint8_t>(*destination & 0xFF),
                                                     static_cast<std::uint8_t>(*destination >> 8)});
    return packet;
}

WorldPacket BuildFlightRequest(std::uint8_t action, std::optional<std::uint16_t> destination)
{
    WorldPacket packet{kFlightRequestOpcode, {action}};
    // Unlike the travel request, this one has a zero byte after the destination, so starting a
    // flight to 8 sends 1, 8, 0, 0.
    if (destination)
        packet.payload.insert(packet.payload.end(), {static_cast<std::uint8_t>(*destination & 0xFF),
                                                     static_cast<std::uint8_t>(*destination >> 8), 0});
    return packet;
}

void ApplyTravelMessage(TravelState& state, PopupMenu& menu, std::array<std::int32_t, 2> anchor,
                        std::span<const std::uint8_t> message, std::uint64_t nowMs, const TravelMapName& mapName)
{
    if (message.empty())
        return;
    const std::span<const std::uint8_t> payload = message.subspan(1);
    switch (message[0])
    {
    case 0:
        if (auto records = ParseTravelDestinations(payload))
            ApplyDestinations(state, menu, anchor, std::move(*records), mapName);
        break;
    case 1:
        if (const auto reply = ParseQuickTravelReply(payload))
        {
            // Zero doubles as "no cast running", which StepTravelTimers and ChooseTravelRow both
            // test.
            state.quickTravelDeadline = reply->state != 0 ? nowMs + reply->castMs : 0;
            if (reply->state == 0)
                CloseTravelMenu(menu);
            else
                OpenProgressMenu(menu, anchor, u"TRAVELING TO " + state.chosenName, u"Cancel");
            // Runs after the progress menu has opened, so a refusal in the same reply replaces
            // that menu.
            OpenTravelNote(menu, anchor, u"Quick Travel", reply->refusal);
        }
        break;
    case 2:
        if (const auto reply = ParseFlightReply(payload))
        {
            // Status 0 ends a flight or refuses one that never began; a nonzero refusal code
            // explains it in a note.
            if (reply->status == 0)
            {
                state.flying = false;
                CloseTravelMenu(menu);
                OpenTravelNote(menu, anchor, u"Fly There", reply->refusal);
                break;
            }
            state.flightTarget = reply->point;
            state.lastFlightUpdate = nowMs;
            state.flightHeading = reply->heading;
            state.flightSegment = reply->segment;
            state.flightSegmentCount = reply->segmentCount;
            state.flightPercent = reply->percent;
            // The menu opens on the first update only. Later updates just move the target and
            // progress, so a menu the player has closed does not pop up again with each one.
            if (!state.flying)
            {
                state.flying = true;
                OpenProgressMenu(menu, anchor, u"FLYING TO " + state.chosenName, u"Skip Travel (uses its Recall Rune)");
            }
        }
        break;
    default:
        break;
    }
}

void StepTravelTimers(TravelState& state, PopupMenu& menu, std::uint64_t nowMs, bool transferActive)
{
    // The subtraction is unsigned, so nowMs must come from the same clock as the updates and not
    // lie before the last one. Exactly 5000 ms keeps the flight; 5001 ends it.
    if (state.flying && !transferActive && nowMs - state.lastFlightUpdate > 5000)
    {
        state.flying = false;
        CloseTravelMenu(menu);
    }
    if (state.flying && menu.open && menu.travelMenu && !menu.entries.empty())
    {
        char text[48];
        // The server may report segment 0, which is shown as 1. The longest text, with 255 in all
        // three places, has 27 characters and fits the buffer.
        std::snprintf(text, sizeof text, "Segment %d of %d  -  %d%%", std::max<int>(state.flightSegment, 1),
                      static_cast<int>(state.flightSegmentCount), static_cast<int>(state.flightPercent));
        menu.entries.front().label = TravelAscii(text);
    }
    if (state.quickTravelDeadline != 0)
    {
        // The cast gets 2 seconds past its deadline for the server's answer. With a deadline of
        // 2500, the menu stays at 4500 and closes at 4501.
        if (nowMs > state.quickTravelDeadline + 2000)
        {
            state.quickTravelDeadline = 0;
            CloseTravelMenu(menu);
        }
        else if (menu.open && menu.travelMenu && !menu.entries.empty())
        {
            // Held at zero during those extra seconds, because the unsigned difference would
            // otherwise wrap to a huge number.
            const std::uint64_t left = state.quickTravelDeadline > nowMs ? state.quickTravelDeadline - nowMs : 0;
            char text[16];
            std::snprintf(text, sizeof text, "%.1fs", static_cast<double>(left) / 1000.0);
            menu.entries.front().label = TravelAscii(text);
        }
    }
}

TravelEffects ChooseTravelRow(TravelState& state, PopupMenu& menu, std::array<std::int32_t, 2> anchor,
                              std::int32_t value, bool control)
{
    TravelEffects effects;
    // The running flight, the running cast and the picked destination are tested in this order,
    // since the same row value means something else in each case. Stopping sends action 2 and
    // closes the menu but leaves flying set; the server's reply or the timeout clears it.
    if (state.flying)
    {
        effects.packets.push_back(BuildFlightRequest(2));
        menu.open = false;
        return effects;
    }
    if (state.quickTravelDeadline != 0)
    {
        effects.packets.push_back(BuildTravelRequest(2));
        menu.open = false;
        return effects;
    }
    if (state.chosenDestination < 0)
    {
        if (value < 0 || static_cast<std::size_t>(value) >= state.destinations.size())
        {
            menu.open = false;
            return effects;
        }
        const auto index = static_cast<std::size_t>(value);
        const std::uint16_t d = state.destinations[index];
        // Ctrl toggles the favourite instead of opening the destination. The order and the stars
        // of the old list are then out of date, so the menu closes and the caller is asked to
        // fetch the list again with the same target.
        if (control)
        {
            const auto at = std::find(state.favorites.begin(), state.favorites.end(), d);
            if (at != state.favorites.end())
                state.favorites.erase(at);
            else if (state.favorites.size() < kTravelListLimit)
                state.favorites.push_back(d);
            effects.saveLists = true;
            menu.open = false;
            effects.requestAgain = state.requestTarget;
            return effects;
        }
        state.chosenName = state.destinationNames[index];
        // This moves the dialogue to its second step: the next call reads value as 0 for travel or
        // 1 for flight and no longer as a list index.
        state.chosenDestination = value;
        std::vector<PopupMenuEntry> rows{MakePopupMenuEntry(u"Travel", state.travelRefusals[index], 0),
                                         MakePopupMenuEntry(u"Fly There", state.flightRefusals[index], 1)};
        OpenPopupMenu(menu, anchor, state.chosenName, rows);
        menu.travelMenu = true;
        return effects;
    }
    if (static_cast<std::size_t>(state.chosenDestination) >= state.destinations.size())
    {
        state.chosenDestination = -1;
        menu.open = false;
        return effects;
    }
    const std::uint16_t d = state.destinations[static_cast<std::size_t>(state.chosenDestination)];
    if (value == 0)
    {
        // Removing the id before putting it in front keeps the recents free of duplicates:
        // choosing 9 with {4, 9} gives {9, 4}. The oldest entry falls off beyond five. Flights do
        // not touch this list.
        std::erase(state.recents, d);
        state.recents.insert(state.recents.begin(), d);
        if (state.recents.size() > kTravelRecentLimit)
            state.recents.resize(kTravelRecentLimit);
        effects.saveLists = true;
        effects.packets.push_back(BuildTravelRequest(1, d));
    }
    else if (value == 1)
    {
        effects.packets.push_back(BuildFlightRequest(1, d));
    }
    // Back to the first step, also for a value that is neither 0 nor 1, which closes the menu
    // without sending anything.
    state.chosenDestination = -1;
    menu.open = false;
    return effects;
}

std::array<float, 3> FlightGlideDelta(const std::array<float, 3>& target, const std::array<float, 3>& position,
                                      float seconds)
{
    // The share of the way grows with the frame time and stops at 1, so a long frame lands on the
    // target and does not overshoot. At 1/60 s it is 0.1; from 1/6 s on it is the whole way.
    const float f = std::min(6.0f * seconds, 1.0f);
    return {(target[0] - position[0]) * f, (target[1] - position[1]) * f, (target[2] - position[2]) * f};
}

} // namespace native
