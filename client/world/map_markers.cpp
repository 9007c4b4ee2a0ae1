/*
 * Checks changes to the map markers, turns them into request bytes, reads relayed notices and
 * applies them to a marker table, and decides who may place or see a marker. IsValidMarkerUpdate
 * is the shared rule behind toggling, parsing a placement and applying, and it keeps the group and
 * any slot used inside the table. A notice is a request body with the placer's id in four bytes
 * before it. The caller owns the table; nothing is kept between calls.
 */
#include "client/world/map_markers.h"

#include "client/world/world_payloads.h"

#include <bit>
#include <cmath>

namespace native
{
namespace
{

// Refuses NaN, infinities and anything beyond 4096 in either direction; exactly 4096 still passes.
bool MarkerCoordinateUsable(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kMapMarkerCoordinateLimit;
}

// Lowest byte first: 0x1234 in 2 bytes becomes 34 12. At most 4 bytes may be asked for, as a
// 32-bit value cannot be shifted further.
void AppendMarkerLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

bool IsValidMarkerUpdate(const MapMarkerUpdate& u)
{
    if (u.group > 1)
        return false;
    // Clearing a group ignores the slot, so this has to come before the slot check.
    if (u.action == 3)
        return true;
    if (u.slot > 2)
        return false;
    if (u.action == 2)
        return true;
    if (u.action != 1)
        return false;
    if (u.slot == 0)
        return MarkerCoordinateUsable(u.x) && MarkerCoordinateUsable(u.y) && MarkerCoordinateUsable(u.z) && u.anchor == 0 &&
               u.entityId == 0;
    // Slot 1 takes a player or a monster, slot 2 a player only. The position must be zero because
    // the entity id says where the marker belongs.
    const bool anchorFits = u.anchor == 1 || (u.anchor == 2 && u.slot == 1);
    return anchorFits && u.entityId != 0 && u.x == 0.0f && u.y == 0.0f && u.z == 0.0f;
}

MapMarkerUpdate MarkerToggleOff(const MapMarkerTable& table, const MapMarkerUpdate& update)
{
    // The validity check also guards the table lookup below against a group or slot out of range.
    if (update.action != 1 || !IsValidMarkerUpdate(update))
        return update;
    const MapMarker& marker = table.at(update.group, update.slot);
    if (!marker.active || marker.mapId != update.mapId || marker.anchor != update.anchor)
        return update;
    bool same = false;
    if (update.anchor != 0)
        same = marker.entityId == update.entityId;
    else
    {
        const float dx = marker.x - update.x, dy = marker.y - update.y, dz = marker.z - update.z;
        // Compares squares to avoid a root: 2.25 is 1.5 squared. Offsets of 1 and 1 give 2 and
        // count as the same point; a single offset of 1.6 gives 2.56 and does not.
        same = dx * dx + dy * dy + dz * dz <= 2.25f;
    }
    if (!same)
        return update;
    MapMarkerUpdate off;
    off.action = 2;
    off.group = update.group;
    off.slot = update.slot;
    return off;
}

std::vector<std::uint8_t> WriteMapMarkerRequest(const MapMarkerUpdate& u)
{
    // Two bytes for a group clear, a third for the slot, and 19 more for a placement: map 2,
    // anchor 1, entity 4 and three floats of 4.
    std::vector<std::uint8_t> out{u.action, u.group};
    if (u.action == 1 || u.action == 2)
        out.push_back(u.slot);
    if (u.action == 1)
    {
        AppendMarkerLittle(out, u.mapId, 2);
        out.push_back(u.anchor);
        AppendMarkerLittle(out, u.entityId, 4);
        // Sends the float's bit pattern, not a rounded number: 1.0 is 0x3F800000 and goes out as
        // 00 00 80 3F.
        AppendMarkerLittle(out, std::bit_cast<std::uint32_t>(u.x), 4);
        AppendMarkerLittle(out, std::bit_cast<std::uint32_t>(u.y), 4);
        AppendMarkerLittle(out, std::bit_cast<std::uint32_t>(u.z), 4);
    }
    return out;
}

WorldPacket BuildMapMarkerRequest(const MapMarkerUpdate& update)
{
    return {kOpcodeMapMarkerRequest, WriteMapMarkerRequest(update)};
}

std::optional<MapMarkerNotice> ParseMapMarkerNotice(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    // Six is the placer's 4 bytes plus the shortest body of 2; it also keeps the subtraction below
    // from wrapping.
    if (packet.opcode != kOpcodeMapMarkerNotice || p.size() < 6)
        return std::nullopt;
    const std::size_t body = p.size() - 4;
    MapMarkerNotice notice;
    notice.placerId = PayloadU32At(p, 0);
    MapMarkerUpdate& u = notice.update;
    u.action = PayloadByteAt(p, 4);
    // The size must match the action exactly, so trailing bytes are refused and the reads below
    // stay inside the payload: the last float ends at 22 + 4 = 26.
    const bool sized = (u.action == 1 && body == 22) || (u.action == 2 && body == 3) || (u.action == 3 && body == 2);
    if (!sized)
        return std::nullopt;
    u.group = PayloadByteAt(p, 5);
    if (u.group > 1)
        return std::nullopt;
    if (body >= 3)
    {
        u.slot = PayloadByteAt(p, 6);
        if (u.slot > 2)
            return std::nullopt;
    }
    if (body == 22)
    {
        u.mapId = PayloadU16At(p, 7);
        u.anchor = PayloadByteAt(p, 9);
        if (u.anchor > 2)
            return std::nullopt;
        u.entityId = PayloadU32At(p, 10);
        u.x = PayloadFloatAt(p, 14);
        u.y = PayloadFloatAt(p, 18);
        u.z = PayloadFloatAt(p, 22);
        // Removals were fully covered by the group and slot checks; a placement still needs its
        // anchor, entity and position checked together.
        if (!IsValidMarkerUpdate(u))
            return std::nullopt;
    }
    return notice;
}

void ApplyMapMarker(MapMarkerTable& table, std::uint32_t placerId, const MapMarkerUpdate& u)
{
    if (!IsValidMarkerUpdate(u))
        return;
    if (u.action == 3)
    {
        // Only the flag is cleared and the old values stay behind, so readers must test active
        // first.
        for (std::uint8_t slot = 0; slot < kMapMarkerSlots; ++slot)
            table.at(u.group, slot).active = false;
        return;
    }
    MapMarker& marker = table.at(u.group, u.slot);
    if (u.action == 2)
    {
        marker.active = false;
        return;
    }
    // Replaces the whole marker, so a new placement in an occupied slot also takes over the
    // placer.
    marker = {placerId, u.mapId, u.anchor, u.entityId, u.x, u.y, u.z, true};
}

bool MarkerOnEntity(const MapMarkerTable& table, std::uint8_t anchor, std::uint32_t entityId, std::uint16_t mapId)
{
    // Ground markers carry entity id 0, so without this a query for anchor 0 and entity 0 could
    // match one.
    if (anchor == 0)
        return false;
    for (const MapMarker& m : table.markers)
        if (m.active && m.anchor == anchor && m.entityId == entityId && m.mapId == mapId)
            return true;
    return false;
}

std::optional<std::uint8_t> MarkerGroupForRoles(const MarkerRoles& roles, std::uint8_t aloneGroup)
{
    // The union party outranks the party: a party leader without a union role gets no group here.
    if (roles.inUnion)
    {
        if (roles.unionLeader)
            return 0;
        if (roles.unionSubLeader)
            return 1;
        return std::nullopt;
    }
    if (roles.inParty)
        return roles.partyLeader ? std::optional<std::uint8_t>(0) : std::nullopt;
    return aloneGroup;
}

bool MarkerVisibleToPlayer(std::uint32_t playerId, std::uint8_t group, std::uint32_t placerId,
                           const MarkerRoles& roles, bool otherwise)
{
    // The roles below decide only about the player's own markers; for another placer the caller's
    // answer stands.
    if (placerId != playerId)
        return otherwise;
    if (roles.inUnion)
        return (group == 0 && roles.unionLeader) || (group == 1 && roles.unionSubLeader);
    if (roles.inParty)
        return group == 0 && roles.partyLeader;
    // Outside any party, the player sees their own markers in both groups.
    return group <= 1;
}

} // namespace native
