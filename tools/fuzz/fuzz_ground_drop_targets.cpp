// Fuzz target for the ground drop frames: drops announced and taken away, pick-up answers and
// gain notices, read the way the world frame reads them each tick, with the table stepped and
// its draw list built between frames.
#include "tools/fuzz/fuzz_targets.h"

#include "client/world/ground_drops.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fuzz
{
namespace
{

void FuzzGroundDropPut(Bytes& out, std::uint16_t opcode, const Bytes& payload)
{
    out.push_back(static_cast<std::uint8_t>(opcode));
    out.push_back(static_cast<std::uint8_t>(opcode >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
}

// Builds the 20-byte payload: id at 0, style at 4, type at 5, two zero bytes, then x, y and z at
// 8, 12 and 16. The copies use the host's byte order, so on a little-endian machine id 6001 starts
// 71 17.
Bytes FuzzGroundDropAppeared(std::uint32_t id, std::uint8_t style, std::uint8_t type, float x, float y, float z)
{
    Bytes p(20, 0);
    std::memcpy(p.data(), &id, 4);
    p[4] = style;
    p[5] = type;
    std::memcpy(p.data() + 8, &x, 4);
    std::memcpy(p.data() + 12, &y, 4);
    std::memcpy(p.data() + 16, &z, 4);
    return p;
}

} // namespace

// Input: a flag byte (bits 0-1: the automatic pick-up mode, bit 2: loot aids off), then frames
// of opcode u16, length u16 and payload. Opcode 0x0000 steps the table by its first payload
// byte in hundredths of a second and builds the draw list; 0x0B08 and 0x0C14 are member loot.
void FuzzGroundDropFrames(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const std::uint8_t mode = input[0] & 3;
    native::DropLootAids aids;
    // The flag bit switches the aid off, so a clear bit means on: flag byte 2 gives mode 2 with
    // smart loot, and 4 gives mode 0 without it.
    aids.smartLoot = (input[0] & 4) == 0;
    const native::DropItemLookup items = [](std::uint16_t key) -> std::optional<native::DropItemFacts>
    {
        // Every third key is unknown, so callers meet both answers: 6 has no facts, while 25 gives
        // 25 % 12 = 1 as its first field.
        if (key % 3 == 0)
            return std::nullopt;
        return native::DropItemFacts{static_cast<std::uint8_t>(key % 12), u"Item", 5};
    };
    native::GroundDropTable table;
    native::AutoLootState loot;
    std::uint32_t money = 0;
    std::uint64_t now = 0;
    std::size_t at = 1;
    // A frame needs its full four-byte header; one to three bytes left at the end are ignored.
    while (at + 4 <= input.size())
    {
        const auto opcode = static_cast<std::uint16_t>(input[at] | input[at + 1] << 8);
        // A length beyond the input is cut to what remains, so 300 announced with 10 bytes left
        // gives a 10-byte payload. The loop condition keeps the subtraction from wrapping.
        const std::size_t length = std::min<std::size_t>(input[at + 2] | input[at + 3] << 8, input.size() - at - 4);
        const native::WorldPacket packet{opcode, Bytes(input.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                       input.begin() + static_cast<std::ptrdiff_t>(at + 4 + length))};
        // Advancing before the switch lets every case simply break, and the four header bytes
        // guarantee progress even for an empty payload.
        at += 4 + length;
        switch (opcode)
        {
        case native::kOpcodeDropAppeared:
            // The callback describes a tilted plane rather than a constant: x = -2 and z = -14
            // give -0.02 + 0.28 = 0.26.
            table.add(native::ParseDropAppeared(packet), [](float x, float z) { return x * 0.01f - z * 0.02f; });
            break;
        case native::kOpcodeDropRemoved:
            // A payload under four bytes asks for id 0.
            table.remove(packet.payload.size() >= 4 ? packet.payload[0] | packet.payload[1] << 8 : 0u);
            break;
        case native::kOpcodePickup:
        {
            const native::PickupReply reply = native::ParsePickupReply(packet);
            const std::uint32_t after = native::PickupGoldGain(money, reply);
            // The total may stay or grow but not shrink; a sum that wrapped past 32 bits would
            // come out smaller and stop here.
            if (after < money)
                std::abort();
            money = after;
            native::ShowPickupResult(reply, items);
            break;
        }
        case native::kOpcodeGainNotice:
        {
            const auto [first, second] = native::ParseGainNotice(packet);
            // Any pair of gains, zeros included, must yield at least one notice.
            if (native::BuildGainNotices(first, second).empty())
                std::abort();
            break;
        }
        case 0x0B08:
        case 0x0C14:
        {
            const native::MemberLootNotice notice = native::ParseMemberLoot(packet);
            // The raid flag has to follow the opcode: set for 0x0C14, clear for 0x0B08.
            if (notice.raid != (opcode == 0x0C14))
                std::abort();
            // Having no line is accepted, but a line that is built must use message 61 with
            // exactly two substitutions.
            if (const auto line = native::BuildMemberLootLine(notice, "Brin", items))
                if (line->messageId != 61 || line->substitutions.size() != 2)
                    std::abort();
            break;
        }
        case 0:
        {
            const float dt = packet.payload.empty() ? 0.0f : static_cast<float>(packet.payload[0]) / 100.0f;
            // The clock takes the full step while the table below moves at most 0.1 seconds: a
            // byte of 250 adds 2500 to the clock but steps the table by only 0.1.
            now += static_cast<std::uint64_t>(dt * 1000.0f);
            table.update(std::min(dt, 0.1f), aids, items);
            const std::vector<native::DropDrawRecord> list = native::BuildDropDrawList(table, aids, items, {}, 0, 0);
            std::size_t beams = 0;
            for (const native::DropDrawRecord& record : list)
            {
                // Every record must keep its alpha within 0.3 to 1 and its model slot within 0 to
                // 3.
                if (record.alpha < 0.3f || record.alpha > 1.0f || record.modelSlot < 0 || record.modelSlot > 3)
                    std::abort();
                beams += record.beam ? 1 : 0;
            }
            // The list may leave drops out but not hold more records than there are drops, and at
            // most 16 of them may have beams.
            if (list.size() > table.drops().size() || beams > 16)
                std::abort();
            // Only landed drops within reach of the origin are offered, all taken from the table
            // as it stands after the update.
            std::vector<native::AutoLootCandidate> reach;
            for (const auto& [id, drop] : table.drops())
                if (drop.landed() && native::InPickupRange(drop, 0, 0))
                    reach.push_back({id, 0, false, drop.itemType == native::kGoldItemType, true});
            // Choosing nothing is fine; a chosen id must still be in the table.
            if (const std::optional<std::uint32_t> chosen = loot.choose(mode, false, reach, now))
                if (table.find(*chosen) == nullptr)
                    std::abort();
            native::NearestDrop(table, 0, 0);
            break;
        }
        // Unknown opcodes are skipped, as the position has already moved past them.
        default:
            break;
        }
    }
}

// The test realm's drops ahead of the spawn, its pick-up answers and removals, and a gain.
std::vector<Bytes> GroundDropSeeds(std::string_view target)
{
    if (target != "ground_drop_frames")
        return {};
    Bytes scene{2};
    FuzzGroundDropPut(scene, native::kOpcodeDropAppeared, FuzzGroundDropAppeared(6001, 0, 26, 0.0f, 0.0f, -0.5f));
    FuzzGroundDropPut(scene, native::kOpcodeDropAppeared, FuzzGroundDropAppeared(6002, 0, 1, -2.0f, 0.0f, -14.0f));
    FuzzGroundDropPut(scene, native::kOpcodeDropAppeared, FuzzGroundDropAppeared(6004, 2, 25, 0.0f, 3.0f, -16.0f));
    FuzzGroundDropPut(scene, 0, {10});
    FuzzGroundDropPut(scene, native::kOpcodePickup, {1, 0, 26, 0, 0, 0x87, 0xD6, 0x12, 0x00});
    // The bytes 71 17 are 6001 low byte first, so this removes the first drop added above.
    FuzzGroundDropPut(scene, native::kOpcodeDropRemoved, {0x71, 0x17, 0, 0});
    FuzzGroundDropPut(scene, native::kOpcodePickup, {0, 1});
    FuzzGroundDropPut(scene, native::kOpcodeGainNotice, {5, 0, 0, 0, 3, 0, 0, 0});
    FuzzGroundDropPut(scene, 0x0B08, {0x55, 0x24, 0, 0, 1, 1}); // the realm's party member loots
    FuzzGroundDropPut(scene, 0x0C14, {0x55, 0x24, 0});
    FuzzGroundDropPut(scene, 0, {250});
    // This second seed uses cut-down payloads: the drop has 7 bytes against the 20 built by the
    // helper, and the pick-up answer has just one.
    Bytes bare{4};
    FuzzGroundDropPut(bare, native::kOpcodeDropAppeared, {7, 0, 0, 0, 3, 44, 246});
    FuzzGroundDropPut(bare, 0, {50});
    FuzzGroundDropPut(bare, native::kOpcodePickup, {1});
    return {scene, bare};
}

} // namespace fuzz
