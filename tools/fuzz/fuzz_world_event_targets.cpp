// Fuzz target for the world frames about events: weather, relics and portal notices, blessing
// gauges, level changes, reset results and the NPC service values, fed a stream of frames the
// way the receive worker hands them over.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/net/player_status.h"
#include "client/world/npc_services.h"
#include "client/world/resurrection.h"
#include "client/world/weather.h"
#include "client/world/world_events.h"

#include <cstdlib>
#include <functional>

namespace fuzz
{
namespace
{

// Appends opcode and payload length low byte first, then the payload: 0x2101 with 14 bytes begins
// 01 21 0E 00. A payload of 65536 bytes or more would have its length cut to 16 bits.
void FuzzWorldEventTargetsPut(Bytes& out, std::uint16_t opcode, const Bytes& payload)
{
    out.push_back(static_cast<std::uint8_t>(opcode));
    out.push_back(static_cast<std::uint8_t>(opcode >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
}

} // namespace

// Input: a flag byte (bit 0: wide values; the rest: the notice kind), then frames of opcode
// u16, length u16 and payload (cut short at the end of the input).
void FuzzWorldEventFrames(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const bool wide = (input[0] & 1) != 0;
    // The seven upper bits give a kind from 0 to 127, fixed for the whole stream; the first seed's
    // 68 << 1 is 136, which gives kind 68 with narrow values.
    const std::uint32_t noticeKind = input[0] >> 1;
    native::RelicMap relics;
    native::BlessingGauge gauge;
    native::ResetTickets tickets;
    native::PlayerStatus status = native::BuildPlayerStatus(7, native::CharacterSummary{});
    std::vector<native::WeatherEffectTemplate> templates(4);
    for (native::WeatherEffectTemplate& t : templates)
    {
        // Each of the four templates is marked present and gets one emitter, so the weather is not
        // built from empty entries.
        t.present = true;
        t.emitters.resize(1);
    }
    native::WeatherEffects weather = native::BuildWeatherEffects(templates);
    input = input.subspan(1);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {

        TryReader(
            [&]
            {
                const native::WeatherFrame frame = native::ParseWeatherFrame(packet);
                // apply must return true for kinds up to 2 and false for those above, so accepting
                // kind 3 aborts just as refusing kind 1 does. A frame that ParseWeatherFrame
                // refuses by throwing never gets here.
                if (weather.apply(frame) != (frame.kind <= 2))
                    std::abort();
            });
        TryReader([&] { (void)native::ApplyRelicEvent(relics, packet, noticeKind); });
        TryReader([&] { (void)gauge.apply(native::ParseBlessingFrame(packet), {100, 0}); });
        TryReader([&] { (void)native::ParseLevelChange(packet); });
        TryReader(
            [&]
            {
                // Parsing and applying share one TryReader call, so a result that fails to parse
                // leaves the tickets and the status as they were.
                const native::ResetResult result = native::ParseResetResult(packet, wide);
                (void)native::ApplyResetResult(result, tickets, status);
            });
        (void)native::ParseRelicNotice(packet);
        (void)native::ParsePortalNotice(packet);
        (void)native::ParseNoticeId(packet);
        (void)native::ParseEventList(packet);
        (void)native::ParsePlayerEventPair(packet);
        (void)native::ParseEventPair(packet);
        (void)native::ParseLeadingValue(packet, wide);
        // Only this opcode replaces the tickets; on other frames they carry over, so a later reset
        // result works on what earlier frames left.
        if (packet.opcode == 0x021B)
            tickets = native::ParseResetTickets(packet);
        (void)gauge.step(packet.payload.empty() ? 0 : packet.payload[0], packet.opcode, 0.01f);
        (void)gauge.progress(0, {100, 0});

        // The relics gather over the whole stream, so this bounds their total and not what one
        // frame adds: 256 entries abort.
        if (relics.size() > 255)
            std::abort();
    }
}

std::vector<Bytes> WorldEventSeeds(std::string_view target)
{
    if (target != "world_event_frames")
        return {};
    Bytes events{68 << 1};
    FuzzWorldEventTargetsPut(events, 0x0451, {0, 1, 2});
    FuzzWorldEventTargetsPut(events, 0x0451, {0, 0, 0});
    // The last eight bytes are two little-endian floats, 1.0 and 2.0. The 0x2102 frame below
    // repeats the bytes 7, 0, 0, 0, so it has to follow this one.
    Bytes relic{1, 7, 0, 0, 0, 101, 0, 0, 128, 63, 0, 0, 0, 64};
    FuzzWorldEventTargetsPut(events, 0x2101, relic);
    FuzzWorldEventTargetsPut(events, 0x2102, {7, 0, 0, 0, 103});
    FuzzWorldEventTargetsPut(events, 0x2104, {0x24, 0x04, 0, 'e'});
    FuzzWorldEventTargetsPut(events, 0x2111, {0x10, 0x27});
    FuzzWorldEventTargetsPut(events, 0x020F, {0, 100, 0, 0, 0});
    FuzzWorldEventTargetsPut(events, 0x0211, {1, 5, 0, 0, 0, 0x10, 0x27, 0, 0});
    FuzzWorldEventTargetsPut(events, 0xFE1E, {1, 0, 1, 1, 2, 3, 4, 0});
    FuzzWorldEventTargetsPut(events, 0xFE24, {1, 2, 3, 0, 1, 5, 0});
    FuzzWorldEventTargetsPut(events, 0x051E, {7, 0, 0, 0, 3, 0});
    Bytes resets{1};
    // The tickets go in before the two resets below, which would otherwise meet default ones.
    FuzzWorldEventTargetsPut(resets, 0x021B, {2, 2});
    FuzzWorldEventTargetsPut(resets, 0x0214,
        {1, 5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0});
    FuzzWorldEventTargetsPut(resets, 0x0215, {1, 3, 0, 0, 0, 1});
    FuzzWorldEventTargetsPut(resets, 0x0555, {9, 0, 0, 0});
    return {events, resets};
}

} // namespace fuzz
