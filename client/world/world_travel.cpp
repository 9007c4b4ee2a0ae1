/*
 * Holds the rules for changing place or leaving: portal boxes that fire once and re-arm, the fades
 * around a load, label picking, message ids for answer codes, heights for position records and the
 * leave countdown. Nothing here sends or draws; functions return packets, ids and flags for the
 * caller to act on. PortalZones needs install before enter, a fade needs start before step, and
 * LeaveCountdown needs beginLeave before updateLeave.
 */
#include "client/world/world_travel.h"

#include "client/foundation/game_text.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

constexpr std::uint64_t kKindTwoRearmMs = 15000;
constexpr float kRearmDistance = 10.0f;
constexpr float kLabelPickRange = 200.0f;
constexpr std::uint16_t kMapWithoutRearm = 50;

bool WorldTravelInside(const PortalZone& zone, const std::array<float, 3>& p)
{
    for (std::size_t i = 0; i < 3; ++i)
    {
        if (p[i] < zone.minimum[i] || p[i] > zone.maximum[i])
        {
            return false;
        }
    }
    return true;
}

// A lower limit rather than a rounding: -3 becomes -0.4, while 2.7 stays 2.7.
float Floor(float value)
{
    return std::max(-0.4f, value);
}

using Vec = std::array<float, 3>;

Vec WorldTravelSub(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec WorldTravelCross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Front faces only: a ray leaving a box through its far side does not pick it.
std::optional<float> RayTriangle(const Vec& origin, const Vec& direction, const Vec& a, const Vec& b,
                                 const Vec& c)
{
    const Vec e1 = WorldTravelSub(b, a);
    const Vec e2 = WorldTravelSub(c, a);
    const Vec p = WorldTravelCross(direction, e2);
    const float det = Dot(e1, p);
    // The sign of det tells which side the ray comes from. The small positive limit drops back
    // faces and rays nearly parallel to the triangle, and keeps the divisions below away from
    // zero.
    if (det < 0.0001f)
    {
        return std::nullopt;
    }
    const Vec s = WorldTravelSub(origin, a);
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
    {
        return std::nullopt;
    }
    const Vec q = WorldTravelCross(s, e1);
    const float v = Dot(direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
    {
        return std::nullopt;
    }
    // Measured in lengths of direction, and negative for a triangle behind the origin, which
    // PickWorldLabel rejects.
    return Dot(e2, q) / det;
}

// Two triangles a side, as indices into the corners in the order ConvertWorldLabel writes them.
// The winding faces outwards: 0, 1, 2 is the side at local z 0, hit only by a ray running towards
// positive local z. Reordering either table alone breaks the picking.
constexpr std::array<std::array<int, 3>, 12> kBoxTriangles{{{0, 1, 2},
                                                            {0, 2, 3},
                                                            {4, 5, 6},
                                                            {4, 6, 7},
                                                            {5, 1, 0},
                                                            {5, 0, 6},
                                                            {3, 2, 4},
                                                            {3, 4, 7},
                                                            {1, 5, 4},
                                                            {1, 4, 2},
                                                            {0, 3, 7},
                                                            {0, 7, 6}}};

} // namespace

void Fade::start(bool rise)
{
    active = true;
    rising = rise;
    level = rise ? 0.0f : 1.0f;
}

// Returns true once the run is over, and at once when inactive; active stays set for the caller to
// clear. The end must be passed, not just reached: rising by 0.5, the levels 0.5 and 1.0 still
// return false and the third step returns true.
bool Fade::step(float dt)
{
    if (!active)
    {
        return true;
    }
    if (rising)
    {
        level += dt;
        if (level > 1.0f)
        {
            level = 1.0f;
            return true;
        }
        return false;
    }
    level -= dt;
    if (level >= 0.0f)
    {
        return false;
    }
    level = 0.0f;
    return true;
}

// Walks state from 1 to 4: the first fade runs out, the load is awaited, a rising fade plays, and
// it is done. The result is 1 while the rise plays, 3 on the call that finishes it and 0
// otherwise.
std::uint32_t TransferFade::step(float dt, bool loadReady)
{
    switch (state)
    {
    case 1:
        if (fade.step(dt))
        {
            fade.active = false;
            state = 2;
        }
        return 0;
    case 2:
        if (loadReady)
        {
            state = 3;
            fade.start(true);
        }
        return 0;
    case 3:
        if (!fade.step(dt))
        {
            return 1;
        }
        fade.active = false;
        state = 4;
        return 3;
    default:
        return 0;
    }
}

// remembered_ is an index into the old list, so it must be dropped with it. A position already
// inside a new zone fires on the next enter.
void PortalZones::install(std::vector<PortalZone> zones, std::uint16_t map)
{
    zones_ = std::move(zones);
    map_ = map;
    triggered_ = false;
    remembered_.reset();
    enteredAtMs_ = 0;
}

// Reports a zone once on entry, then stays silent until re-armed by time or distance. Where zones
// overlap, the first in the list counts, and while triggered_ is set, stepping into another zone
// reports nothing.
std::optional<PortalZone> PortalZones::enter(const std::array<float, 3>& position, std::uint64_t nowMs)
{
    for (std::size_t i = 0; i < zones_.size(); ++i)
    {
        const PortalZone& zone = zones_[i];
        if (!WorldTravelInside(zone, position))
        {
            continue;
        }
        const bool rearms = zone.kind == '2' && map_ != kMapWithoutRearm;
        if (!triggered_)
        {
            triggered_ = true;
            remembered_ = i;
            if (rearms)
            {
                enteredAtMs_ = nowMs;
            }
            return zone;
        }
        // Entered at 1000, the zone is still held at 16000 and freed at 16001. That call returns
        // nothing; the next one reports the zone again if the position is still inside.
        if (rearms && nowMs - enteredAtMs_ > kKindTwoRearmMs)
        {
            triggered_ = false;
        }
        break;
    }
    if (remembered_ && *remembered_ < zones_.size())
    {
        const PortalZone& zone = zones_[*remembered_];
        if (!WorldTravelInside(zone, position))
        {
            float squared = 0.0f;
            for (std::size_t i = 0; i < 3; ++i)
            {
                const float d = position[i] - (zone.minimum[i] + zone.maximum[i]) * 0.5f;
                squared += d * d;
            }
            // Leaving the box isn't enough, which keeps a player at its edge from firing it
            // repeatedly. With the centre at 0, 0, 0 the point 6, 0, 8 gives exactly 100 and is
            // still too near.
            if (squared > kRearmDistance * kRearmDistance)
            {
                triggered_ = false;
                remembered_.reset();
            }
        }
    }
    return std::nullopt;
}

std::optional<PortalZone> PortalZones::find(const std::array<float, 3>& position) const
{
    for (const PortalZone& zone : zones_)
    {
        if (WorldTravelInside(zone, position))
        {
            return zone;
        }
    }
    return std::nullopt;
}

std::vector<PortalZone> PortalZonesOf(const WorldEnvironment& environment)
{
    std::vector<PortalZone> zones;
    zones.reserve(environment.portals.size());
    for (const WorldPortal& portal : environment.portals)
    {
        PortalZone zone;
        zone.index = portal.index;
        zone.minimum = {portal.first.x, portal.first.y, portal.first.z};
        zone.maximum = {portal.second.x, portal.second.y, portal.second.z};
        zone.kind = portal.byteValue;
        zones.push_back(zone);
    }
    return zones;
}

// Turns the box about the vertical axis through its first corner, not its centre. With a quarter
// turn, c 0 and s 1, the corner at local 4, 0, 0 lands at the origin's z minus 4.
WorldLabel ConvertWorldLabel(const WorldNamedBox& box)
{
    WorldLabel label;
    const float c = std::cos(box.scalar);
    const float s = std::sin(box.scalar);
    const Vec origin{box.first.x, box.first.y, box.first.z};
    const Vec size{box.second.x - box.first.x, box.second.y - box.first.y, box.second.z - box.first.z};
    const std::array<Vec, 8> local{{{0, 0, 0},
                                    {0, size[1], 0},
                                    {size[0], size[1], 0},
                                    {size[0], 0, 0},
                                    {size[0], size[1], size[2]},
                                    {0, size[1], size[2]},
                                    {0, 0, size[2]},
                                    {size[0], 0, size[2]}}};
    Vec sum{};
    for (std::size_t i = 0; i < 8; ++i)
    {
        const Vec& l = local[i];
        label.corners[i] = {origin[0] + c * l[0] + s * l[2], origin[1] + l[1],
                            origin[2] - s * l[0] + c * l[2]};
        for (std::size_t k = 0; k < 3; ++k)
        {
            sum[k] += label.corners[i][k];
        }
    }
    label.centre = {sum[0] * 0.125f, sum[1] * 0.125f, sum[2] * 0.125f};
    label.text = box.name;
    label.gameCodePage = box.flag != 0;
    label.pickExclusion = box.value;
    return label;
}

// Returns the index of the label whose box the ray enters first. direction should have length 1,
// since hits are compared with the range and with nearer as distances.
std::optional<std::size_t> PickWorldLabel(const std::vector<WorldLabel>& labels,
                                          const std::array<float, 3>& origin,
                                          const std::array<float, 3>& direction, std::optional<float> nearer)
{
    float best = kLabelPickRange;
    std::optional<std::size_t> picked;
    for (std::size_t i = 0; i < labels.size(); ++i)
    {
        const WorldLabel& label = labels[i];
        const Vec toCentre = WorldTravelSub(label.centre, origin);
        if (label.pickExclusion != 0 || Dot(toCentre, toCentre) >= kLabelPickRange * kLabelPickRange)
        {
            continue;
        }
        for (const auto& t : kBoxTriangles)
        {
            const std::optional<float> hit =
                RayTriangle(origin, direction, label.corners[t[0]], label.corners[t[1]], label.corners[t[2]]);
            // Hits at or behind the origin don't count. On equal distances the later label wins.
            if (hit && *hit > 0.0f && *hit <= best)
            {
                best = *hit;
                picked = i;
            }
        }
    }
    // nearer is the distance of a competing hit, which wins over the label even when both are
    // equally far.
    if (picked && nearer && *nearer <= best)
    {
        return std::nullopt;
    }
    return picked;
}

std::u16string WorldLabelText(const WorldLabel& label)
{
    try
    {
        if (label.gameCodePage)
        {
            std::string_view text(label.text);
            if (!text.empty() && text.back() == '\r')
            {
                text.remove_suffix(1);
            }
            return MultiByteToWideStrict(text, GameCodePage(), 0);
        }
        return MultiByteToWideStrict(label.text, 949, 0);
    }
    catch (const std::exception&)
    {
        // Text whose conversion throws comes back empty instead of stopping the caller.
        return {};
    }
}

// The code is the index: 6 gives 8044, 7 gives 8047. A 0 entry means no message, as for code 5,
// the one PortalAnswerPrompts picks out; codes from 13 up give none either.
std::optional<std::uint32_t> PortalAnswerMessage(std::uint8_t code)
{
    static constexpr std::array<std::uint32_t, 13> kMessages{8038, 8039, 8040, 8041, 8042, 0,   8044,
                                                             8047, 8045, 6600, 6601, 6602, 6603};
    if (code >= kMessages.size() || kMessages[code] == 0)
    {
        return std::nullopt;
    }
    return kMessages[code];
}

bool PortalAnswerPrompts(std::uint8_t code)
{
    return code == 5;
}

std::optional<std::uint32_t> TeleportAnswerMessage(std::uint8_t code)
{
    switch (code)
    {
    case 1:
        return std::nullopt;
    case 2:
        return 311;
    case 3:
        return 6604;
    case 12:
        return 6603;
    default:
        return 5238;
    }
}

// Chooses both heights by opcode. With ground 3 and current 5, 0xF905 gives 5 and 3.9; with ground
// -2, the sum of -1.1 is raised to -0.4. Opcodes not listed take the record's own y, without that
// limit.
PositionSetHeightPair PositionSetHeights(const PositionSet& record, float ground, float current)
{
    switch (record.opcode)
    {
    case 0xF904:
        return {current, current};
    case 0xF905:
    case 0xF90C:
        return {current, Floor(ground + 0.9f)};
    case 0xFA0A:
        return {Floor(current), Floor(current)};
    case 0xFA11:
    case 0xFA12:
        return {Floor(ground + 0.9f), Floor(ground + 0.9f)};
    default:
        return {record.y, record.y};
    }
}

// 0xF904 arrives but does not confirm, and the three 0xFA opcodes confirm without arriving, so
// this list and the one in PositionSetArrives must stay separate.
bool PositionSetConfirms(const PositionSet& record)
{
    const std::uint16_t op = record.opcode;
    return op == 0xF905 || op == 0xF90C || op == 0xFA0A || op == 0xFA11 || op == 0xFA12;
}

bool PositionSetArrives(const PositionSet& record)
{
    const std::uint16_t op = record.opcode;
    return op == 0xF904 || op == 0xF905 || op == 0xF90C;
}

bool PositionSetIsOtherMap(std::uint16_t currentMap, const PositionSet& record)
{
    return record.targetMap != currentMap;
}

WorldPacket BuildPortalRequestPacket(std::uint8_t index)
{
    return {0x020A, {index}};
}

WorldPacket BuildPortalConfirmPacket(std::uint8_t index)
{
    return {0x0227, {index}};
}

WorldPacket BuildWorldReadyPacket()
{
    return {0x0201, {}};
}

int LeaveReplyKind(std::uint16_t opcode)
{
    return opcode == 0x0107 ? 1 : opcode == 0x010D ? 2 : 0;
}

// Notes the wish to leave and, unless already sitting, asks to sit; updateLeave starts the
// countdown. Action 7 gives mode 17 and 8 gives 18; other actions change nothing.
std::vector<WorldPacket> LeaveCountdown::beginLeave(std::int32_t action, std::uint8_t motion)
{
    std::vector<WorldPacket> packets;
    if (action != 7 && action != 8)
    {
        return packets;
    }
    if (motion != kMotionSitting)
    {
        packets.push_back({0x0506, {1}});
    }
    mode = action + 10;
    waitingForSit = 0.0f;
    return packets;
}

std::u16string LeaveWaitingText(const LeaveCountdown& leave)
{
    if (leave.waitingForSit < kLeaveSitAnswerSeconds)
        return u"Sitting down to leave...";
    // One line: the countdown box shows a single line of text above its Cancel.
    return u"No answer to the sit request.";
}

// Waits until the character sits, is dead or is transformed, then sends the request and counts
// down on later calls. started is true only on a call that sends the request.
std::vector<WorldPacket> LeaveCountdown::updateLeave(const LeaveStepInputs& in, bool& started)
{
    started = false;
    std::vector<WorldPacket> packets;
    if (mode != kLeaveModeReturn && mode != kLeaveModeQuit)
    {
        return packets;
    }
    if (in.shopCode == 13)
    {
        packets.push_back({0x0506, {0}});
        mode = 0;
        return packets;
    }
    if (!active)
    {
        if (in.dead || in.motion == kMotionSitting || in.transformed)
        {
            // Starting at 11 makes 10 the first second shown: a step of 0.016 leaves 10.984, cut
            // to 10.
            remaining = 11.0f;
            shown = false;
            requestKind = mode == kLeaveModeReturn ? 7 : 9;
            active = true;
            started = true;
            packets.push_back({static_cast<std::uint16_t>(mode == kLeaveModeReturn ? 0x0107 : 0x010D), {}});
        }
        else
        {
            waitingForSit += in.dt;
        }
        return packets;
    }
    if ((in.transformed && !in.dead && in.motion == 1) ||
        (in.motion != kMotionSitting && !in.dead && !in.transformed))
    {
        // mode is kept, so the next call is back to waiting, and a new countdown with a new
        // request starts from 11 once the character sits again.
        active = false;
        shown = false;
        return packets;
    }
    // Counting stops at 0.5 or below: 0.6 less 0.2 leaves 0.4, shown as 0, and later calls no
    // longer lower it.
    if (remaining > 0.5f)
    {
        remaining -= in.dt;
        if (remaining > 0.0f)
        {
            seconds = std::min(static_cast<std::int32_t>(remaining), 10);
        }
        else
        {
            remaining = 0.0f;
            seconds = 0;
        }
        shown = true;
    }
    return packets;
}

// Returns false while no countdown runs, also when still waiting for the sit. For a sitting
// character it adds the 0x0506 packet with 0; otherwise it adds none and sets resync for the
// caller.
bool LeaveCountdown::cancelLeave(std::uint8_t motion, std::vector<WorldPacket>& packets, bool& resync)
{
    resync = false;
    if (!active)
    {
        return false;
    }
    if (motion == kMotionSitting)
    {
        packets.push_back({0x0506, {0}});
    }
    else
    {
        resync = true;
    }
    active = false;
    shown = false;
    return true;
}

std::uint32_t LeaveCountdownMessageId(std::int32_t requestKind)
{
    return requestKind == 7 ? 10083 : 10084;
}

// Only the first token is replaced; text without one comes back unchanged.
std::string ReplaceValueToken(std::string text, std::int64_t number)
{
    const std::size_t at = text.size() >= 3 ? text.find("<v>") : std::string::npos;
    if (at == std::string::npos)
    {
        return text;
    }
    return text.replace(at, 3, std::to_string(number));
}

} // namespace native
