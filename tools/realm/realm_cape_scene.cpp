/*
 * Builds the cape weaver's world entry frames and answers design and removal requests. RealmCape
 * keeps no state: the money and the event log belong to the caller and are changed through
 * references.
 */
#include "tools/realm/realm_cape_scene.h"

#include <cstring>

namespace realm
{
namespace
{

void CapePutLe(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v, std::size_t bytes)
{
    // Low byte first: 1000000 in four bytes becomes 64, 66, 15, 0. The vector must already reach
    // at + bytes, as nothing here grows it.
    for (std::size_t i = 0; i < bytes; ++i)
        p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

std::vector<native::WorldPacket> CapeWorldScene(std::uint32_t ownId, float x, float y, float z)
{
    std::vector<std::uint8_t> npc(21, 0);
    CapePutLe(npc, 0, kRealmCapeWeaverId, 4);
    npc[4] = 1;
    npc[5] = 7;
    const float at[3] = {x, y, z};
    std::memcpy(npc.data() + 7, at, 12);
    npc[19] = 90;
    // The cape (type 24, id 1) with no design yet.
    std::vector<std::uint8_t> cape(34, 0);
    cape[0] = kRealmCapeBag;
    cape[1] = kRealmCapeSlot;
    cape[2] = 24;
    cape[3] = 1;
    cape[4] = 1;
    CapePutLe(cape, 5, 100, 2);
    std::vector<std::uint8_t> gold(4, 0);
    CapePutLe(gold, 0, kRealmCapeGold, 4);
    std::vector<std::uint8_t> level(14, 0);
    CapePutLe(level, 0, ownId, 4);
    CapePutLe(level, 4, kRealmCapeLevel, 2);
    return {{0x0E01, std::move(npc)}, {0x0205, std::move(cape)}, {0x0213, std::move(gold)}, {0x0508, std::move(level)}};
}

std::vector<native::WorldPacket> RealmCape::answer(const native::WorldPacket& request, std::uint32_t& money,
                                                   std::vector<std::string>& events)
{
    const std::vector<std::uint8_t>& p = request.payload;
    if (request.opcode == 0x0804)
    {
        // A request that is too short gets no answer and leaves no event.
        if (p.size() < 2)
            return {};
        events.push_back("cape-clear " + std::to_string(p[0]) + " " + std::to_string(p[1]));
        return {{0x0804, {1, 0}}};
    }
    // Any opcode but 0x0804 is treated as a design, so callers should filter with Handles first.
    if (p.size() < 8)
        return {};
    std::string event = "cape-design";
    for (const std::uint8_t b : p)
        event += " " + std::to_string(b);
    events.push_back(event);
    std::vector<std::uint8_t> reply(13, 0);
    // 1000000 covers two designs, leaving 550000 and then 100000; the third is refused and costs
    // nothing.
    const bool paid = money >= kRealmCapeFee;
    if (paid)
        money -= kRealmCapeFee;
    reply[0] = paid ? 1 : 0;
    // The six design bytes are echoed even on refusal, followed by the current money.
    std::copy(p.begin() + 2, p.begin() + 8, reply.begin() + 3);
    CapePutLe(reply, 9, money, 4);
    return {{0x0803, std::move(reply)}};
}

} // namespace realm
