/*
 * Keeps the table of other players' characters up to date: applyPacket turns server frames into
 * changes of the table, and stepPlayer moves a character in the time between frames. A movement
 * frame sets only the target position and target facing, which stepMovement then approaches by
 * small steps; a spawn or a placement sets position and target together, so nothing is left to
 * walk. In this code 0x0201 makes the entries and 0x0202 removes them, and a frame for an id
 * without an entry changes no character. Revision counters are raised beside the values they
 * cover, so a reader can notice a change by comparing numbers.
 */
#include "client/world/nearby_players.h"
#include "client/world/movement_steps.h"
#include "client/world/player_market.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{

namespace
{

// Throws at the highest value instead of wrapping to 0, because readers compare a revision with
// the one they last saw and a wrapped count could match an old one.
void Bump(std::uint64_t& revision, const char* what)
{
    if (revision == std::numeric_limits<std::uint64_t>::max())
    {
        throw std::runtime_error(std::string("Nearby ") + what + " revision overflow");
    }
    ++revision;
}

bool IsCloakKind(std::uint8_t itemType)
{
    // The item kinds that carry the six cloak bytes.
    return itemType == 24 || itemType == 39;
}

} // namespace

void CheckNearbyPlayerIdentity(std::uint32_t id)
{
    if (id == 0)
    {
        throw std::runtime_error("Zero nearby player identity");
    }
}

// Infinities and NaN fail, and so does a coordinate beyond 1000000 either way; exactly 1000000
// still passes. The bound also keeps the squared distances of the step code far inside the range
// of a float.
bool IsPlausiblePosition(float x, float y, float z)
{
    auto usable = [](float v) { return std::isfinite(v) && std::fabs(v) <= 1000000.0f; };
    return usable(x) && usable(y) && usable(z);
}

// The remainder brings any 16-bit value into 0 to 359 first, so 725 is taken as 5.
PlayerVec FacingFromDegrees(std::uint16_t degrees)
{
    // A wire heading turns the other way from the scene's: (sin, 0, cos) of its rotation.
    const float a = ServerHeadingToRotation(static_cast<std::uint16_t>(degrees % 360));
    PlayerVec v{std::sin(a), 0.0f, std::cos(a)};
    const float length = std::sqrt(v.x * v.x + v.z * v.z);
    // Sine and cosine already give a length close to 1; the division only takes out rounding, and
    // the test keeps it from dividing by zero.
    if (length > 0.0f)
    {
        v.x /= length;
        v.z /= length;
    }
    return v;
}

// Kind 3 without its flag keeps the current state, while kinds 4 and 5 without it clear the state:
// from 4, kind 3 unflagged stays 4 but kind 4 unflagged gives 0.
std::uint8_t CombineMoveState(std::uint8_t current, std::uint8_t kind, bool flag)
{
    switch (kind)
    {
    case 1:
    case 2:
        return 0;
    case 3:
        return flag ? 4 : current;
    case 4:
    case 5:
        return flag ? 3 : 0;
    default:
        return current;
    }
}

// The text length stands in byte 9 and the text starts at byte 10, so a length of 5 needs at least
// 15 bytes; bytes after the text are ignored. The size test comes first because the next one reads
// byte 9.
std::optional<CharacterTitleFrame> ParseCharacterTitle(const std::vector<std::uint8_t>& payload)
{
    if (payload.size() < 10 || payload[9] > 32 || payload.size() < 10u + payload[9])
        return std::nullopt;
    CharacterTitleFrame title;
    title.id = PayloadU32At(payload, 0);
    title.kind = payload[4];
    title.colour = PayloadU32At(payload, 5);
    title.text = PayloadTextAt(payload, 10, payload[9]);
    return title;
}

// An empty text takes the tag away. An id without an entry is passed over and not counted as
// ignored.
void NearbyPlayerTable::setTitle(const CharacterTitleFrame& title)
{
    const auto found = characters.find(title.id);
    if (found == characters.end())
        return;
    if (title.text.empty())
        found->second.gmTag.reset();
    else
        found->second.gmTag = PlayerGmTag{title.text, title.colour};
    noteLabelChange();
}

void NearbyPlayerTable::setAppearanceShorts(const AppearanceShorts& shorts)
{
    const auto found = characters.find(shorts.id);
    if (found == characters.end())
        return;
    // Compared before the new number is stored, since afterwards the two would be equal. The other
    // three values do not count as a label change.
    if (found->second.titleNumber != shorts.title)
        noteLabelChange();
    found->second.titleNumber = shorts.title;
    found->second.groundAura = shorts.groundAura;
    found->second.skillSkin = shorts.skillSkin;
    found->second.companionCosmetic = shorts.companion;
}

// The id and the first two shorts are required; the last two are optional and read as 0 when the
// payload ends before them. A payload of 10 bytes gives skillSkin its value and leaves companion
// at 0.
std::optional<AppearanceShorts> ParseAppearanceShorts(const std::vector<std::uint8_t>& payload)
{
    if (payload.size() < 8)
        return std::nullopt;
    const auto u16At = [&](std::size_t at) -> std::uint16_t
    { return at + 2 <= payload.size() ? static_cast<std::uint16_t>(payload[at] | payload[at + 1] << 8) : 0; };
    AppearanceShorts shorts;
    shorts.id = static_cast<std::uint32_t>(payload[0]) | static_cast<std::uint32_t>(payload[1]) << 8 |
                static_cast<std::uint32_t>(payload[2]) << 16 | static_cast<std::uint32_t>(payload[3]) << 24;
    shorts.title = u16At(4);
    shorts.groundAura = u16At(6);
    shorts.skillSkin = u16At(8);
    shorts.companion = u16At(10);
    return shorts;
}

// An entry is a place byte followed by three little-endian words at 1, 5 and 9. The colours are
// written only after every check has passed, so a refused entry leaves them as they were.
bool ReadEquipmentLookEntry(std::span<const std::uint8_t> entry, EquipmentLookColours& colours)
{
    if (entry.size() != kEquipmentLookEntryBytes)
        return false;
    const std::uint8_t place = entry[0];
    const auto word = [&](std::size_t at)
    {
        return static_cast<std::uint32_t>(entry[at]) | static_cast<std::uint32_t>(entry[at + 1]) << 8 |
               static_cast<std::uint32_t>(entry[at + 2]) << 16 | static_cast<std::uint32_t>(entry[at + 3]) << 24;
    };
    const std::array<std::uint32_t, 3> words{word(1), word(5), word(9)};
    const bool worn = place <= 6 || (place >= 13 && place <= 15);
    // A word is empty or carries the marker 1 in its top byte.
    for (const std::uint32_t w : words)
        if (w != 0 && (w >> 24) != 1)
            return false;
    // Places 7 to 12 and those above 15 are refused, which also keeps the index below at 15 or
    // less.
    if (!worn)
        return false;
    colours[place] = words;
    return true;
}

// The size must fit the entry count exactly, with no bytes left over. A single refused entry does
// not fail the frame: its place keeps the default colours and the rest are still read. When two
// accepted entries name the same place, the later one wins.
std::optional<EquipmentLooksFrame> ParseEquipmentLooks(const std::vector<std::uint8_t>& payload)
{
    if (payload.size() < 5 || payload[4] > kEquipmentLookSlots ||
        payload.size() != 5 + kEquipmentLookEntryBytes * static_cast<std::size_t>(payload[4]))
        return std::nullopt;
    EquipmentLooksFrame looks;
    looks.id = PayloadU32At(payload, 0);
    const std::span<const std::uint8_t> bytes(payload);
    for (std::size_t entry = 0; entry < payload[4]; ++entry)
        ReadEquipmentLookEntry(bytes.subspan(5 + entry * kEquipmentLookEntryBytes, kEquipmentLookEntryBytes),
                               looks.colours);
    return looks;
}

// Equal colours return early so that a repeated frame does not raise looksRevision and look like a
// change.
void NearbyPlayerTable::setEquipmentLooks(const EquipmentLooksFrame& looks)
{
    const auto found = characters.find(looks.id);
    if (found == characters.end() || found->second.equipmentLooks == looks.colours)
        return;
    found->second.equipmentLooks = looks.colours;
    ++found->second.looksRevision;
}

// Both sides of an attack get a new attackRevision, but only the attacker gets a strike. Id 0 and
// ids without an entry are passed over.
void NearbyPlayerTable::noteAttack(std::optional<std::uint32_t> attacker, std::optional<std::uint32_t> target)
{
    const auto note = [this](std::uint32_t id)
    {
        const auto found = characters.find(id);
        if (id != 0 && found != characters.end())
            ++found->second.attackRevision;
    };
    if (attacker)
    {
        note(*attacker);
        if (const auto found = characters.find(*attacker); *attacker != 0 && found != characters.end())
            ++found->second.strikes;
    }
    // The comparison keeps a player who is both attacker and target from being noted twice.
    // Without an attacker the two differ, so the target is noted.
    if (target && target != attacker)
        note(*target);
}

bool NearbyPlayerTable::stepPlayer(std::uint32_t id, float dt)
{
    const auto found = characters.find(id);
    if (found == characters.end())
        return false;
    NearbyPlayer& player = found->second;
    // A suspended or dead player stays where it is and loses its airborne flag. Its target is
    // kept, so it walks on toward it once both flags are clear.
    if (player.stepSuspended || player.dead)
    {
        player.airborne = false;
        return false;
    }
    player.stepMovement(dt);
    return false;
}

// The order matters: the facing turns first, because the backward test is made against the turned
// facing, and the backward result then decides the step length. ladderVertical is cleared at the
// start so that climbDirection speaks only of a climb made in the latest step.
void NearbyPlayer::stepMovement(float dt)
{
    ladderVertical.reset();
    // A held player neither turns nor moves and counts as arrived. Frame 0x0303 sets the hold for
    // a dead player, and 0x0551 releases it.
    if (holdState != 0)
    {
        arrived = true;
        return;
    }
    const PlayerVec turned = TurnNearbyFacing(facing, targetFacing, dt);
    // A zero vector means the turn gave no direction. The old facing is kept then, because
    // IsMovingBackward throws on a facing without length.
    if (turned.x != 0.0f || turned.z != 0.0f)
        facing = turned;
    const PlayerVec here{x, y, z};
    backward = IsMovingBackward(here, target, facing);
    std::array<float, 3> faced{facing.x, facing.y, facing.z};
    way = ClassifyNearbyMovement({x, y, z}, {target.x, target.y, target.z}, faced);
    // The grade of another player's mount is not known to the world: a mounted player steps as
    // on foot.
    float step = MountedStep(backward, walking, speedKind, MountState{}, dt);
    // A floor for forward movement on foot: with dt 0.05 and a minimum speed of 4, the step is at
    // least 0.2 long.
    if (!onLadder && !backward)
        step = std::max(step, dt * minimumSpeed);
    // On a ladder the player is never reported as arrived, even when the target is within reach;
    // ladderVertical then stays empty and climbDirection gives 0.
    if (onLadder)
    {
        const NearbyLadderResult climb = NearbyLadderStep(here, target, step);
        x = climb.position.x;
        y = climb.position.y;
        z = climb.position.z;
        if (climb.moved)
            ladderVertical = climb.vertical;
        arrived = false;
        return;
    }
    const NearbyWalkResult walk = NearbyWalkStep(here, target, step, airborne);
    x = walk.position.x;
    z = walk.position.z;
    // A snapped walk returns the whole target, height included. An airborne player takes only x
    // and z from it, as its height belongs to the jump or fall.
    if (!(walk.snapped && airborne))
        y = walk.position.y;
    // The second test covers a player who stands on the target's x and z but is still closing a
    // height difference.
    arrived = walk.snapped || (x == target.x && z == target.z);
}

// Gives 0 off the ladder, and also when the latest step did not move or moved without a height
// difference.
std::int8_t NearbyPlayer::climbDirection() const
{
    if (!onLadder || !ladderVertical.value_or(false))
        return 0;
    return target.y > y ? 1 : -1;
}

// Moves the facing along the straight line to the target by 2 * dt, then levels it and brings it
// back to length 1. With dt 0.05, from (0, 0, 1) toward (1, 0, 0), the line is 1.414 long; the
// point 0.1 along it is (0.071, 0, 0.929), which becomes (0.076, 0, 0.997), a turn of about 4
// degrees.
PlayerVec TurnNearbyFacing(const PlayerVec& current, const PlayerVec& target, float dt)
{
    if (!std::isfinite(dt) || dt < 0.0f)
        throw std::runtime_error("Invalid original motion step");
    for (const float v : {current.x, current.y, current.z, target.x, target.y, target.z})
    {
        if (!std::isfinite(v))
            throw std::runtime_error("Invalid nearby facing");
    }
    PlayerVec out = current;
    const float dx = target.x - current.x, dy = target.y - current.y, dz = target.z - current.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Within one step plus 0.005 the target is taken whole, so the turn cannot overshoot. It also
    // means the length divided by is above 0.005.
    if (length - 0.005f > 2.0f * dt)
    {
        out.x += 2.0f * dt * dx / length;
        out.z += 2.0f * dt * dz / length;
    }
    else
    {
        out = target;
    }
    out.y = 0.0f;
    const float level = std::sqrt(out.x * out.x + out.z * out.z);
    // The line between opposite facings runs through the origin, where no direction is left. The
    // zero vector tells the caller so.
    if (!(level > 0.0f))
        return PlayerVec{};
    return PlayerVec{out.x / level, 0.0f, out.z / level};
}

// Only the level direction counts; height is left out. Throws on an implausible position or a
// facing without length, so the caller must keep the facing non-zero.
bool IsMovingBackward(const PlayerVec& position, const PlayerVec& target, const PlayerVec& facing)
{
    if (!IsPlausiblePosition(position.x, position.y, position.z) || !IsPlausiblePosition(target.x, target.y, target.z))
        throw std::runtime_error("Invalid nearby player movement vector");
    const float facingLength = std::sqrt(facing.x * facing.x + facing.z * facing.z);
    if (!std::isfinite(facingLength) || facingLength <= 0.0f)
        throw std::runtime_error("Invalid nearby player facing vector");
    const float wx = target.x - position.x, wz = target.z - position.z;
    const float wayLength = std::sqrt(wx * wx + wz * wz);
    // On the target's x and z there is no way to compare, and the cosine would divide by zero.
    if (wayLength <= 0.0f)
        return false;
    // For a facing of (0, 0, 1), a way of (1, 0, -0.05) has a cosine near -0.05 and is still
    // forward, while (1, 0, -0.1) gives about -0.0995 and is backward.
    const float cosine = (wx * facing.x + wz * facing.z) / (wayLength * facingLength);
    // cos(95 degrees): only a way more than 95 degrees off the facing walks backward.
    return cosine < -0.0871557427f;
}

// Goes a fixed distance along the line to the target, or lands on it and reports snapped. From the
// origin toward (3, 0, 4) with step 1 the length is 5, so the next position is (0.6, 0, 0.8). With
// keepHeight the height stays during a partial step, but a snap still returns the target's height
// and the caller has to drop it.
NearbyWalkResult NearbyWalkStep(const PlayerVec& current, const PlayerVec& target, float step, bool keepHeight)
{
    for (const float v : {current.x, current.y, current.z, target.x, target.y, target.z})
    {
        if (!std::isfinite(v))
            throw std::runtime_error("Invalid nearby walk");
    }
    if (!std::isfinite(step))
        throw std::runtime_error("Invalid nearby walk");
    const float dx = target.x - current.x, dy = target.y - current.y, dz = target.z - current.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float level = std::sqrt(dx * dx + dz * dz);
    const float distance = std::fabs(step);
    // The target is also taken at once when it is 20 or more away on the level, so a far
    // correction is a jump and not a long walk. A height difference alone does not trigger this.
    if (length - 0.005f > distance && level < 20.0f)
    {
        PlayerVec next = current;
        next.x += dx / length * distance;
        next.z += dz / length * distance;
        if (!keepHeight)
            next.y += dy / length * distance;
        return {next, false};
    }
    return {target, true};
}

// Unlike the walk, this has no far jump and does not snap: within one step plus 0.005 of the
// target the player stays put and moved is false. With a step of 0.2 and a target 0.15 above,
// nothing changes.
NearbyLadderResult NearbyLadderStep(const PlayerVec& current, const PlayerVec& target, float step)
{
    for (const float v : {current.x, current.y, current.z, target.x, target.y, target.z})
    {
        if (!std::isfinite(v))
            throw std::runtime_error("Invalid nearby ladder step");
    }
    if (!std::isfinite(step))
        throw std::runtime_error("Invalid nearby ladder step");
    const float dx = target.x - current.x, dy = target.y - current.y, dz = target.z - current.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float distance = std::fabs(step);
    if (length - 0.005f > distance)
    {
        const PlayerVec next{current.x + dx / length * distance, current.y + dy / length * distance,
                             current.z + dz / length * distance};
        return {next, true, dy != 0.0f};
    }
    return {current, false, false};
}

// Races 0 and 1 give faction 0, races 2 and 3 give faction 1, and higher values give none.
std::optional<std::uint8_t> FactionOfRace(std::uint8_t race)
{
    if (race > 3)
        return std::nullopt;
    return static_cast<std::uint8_t>(race < 2 ? 0 : 1);
}

bool IsValidAppearance(const std::array<std::uint8_t, 7>& b)
{
    return b[0] < 4 && b[1] < 4 && b[4] < 5 && b[5] < 6 && b[6] < 2;
}

// The name arrives with the appearance frame 0x0303; until then the result is empty rather than a
// blank name.
std::optional<std::string> NearbyCharacterName(const NearbyPlayerTable& table, std::uint32_t id)
{
    auto found = table.characters.find(id);
    if (found == table.characters.end() || !found->second.appearanceKnown)
    {
        return std::nullopt;
    }
    return found->second.name;
}

// Stops at 0, as the unsigned health would wrap otherwise: 80 damage on 50 health leaves 0. The
// dead flag is not touched here; frame 0x0504 sets it.
void NearbyPlayerTable::applyDamage(std::uint32_t id, std::uint32_t damage)
{
    auto found = characters.find(id);
    if (found == characters.end())
    {
        ++ignored;
        return;
    }
    std::uint32_t& health = found->second.health;
    health = damage >= health ? 0 : health - damage;
}

// The revision rises along with the cleared id, so that a reader who watches only the revision
// sees the stop as well.
void NearbyPlayerTable::stopAction(std::uint32_t id)
{
    const auto found = characters.find(id);
    if (found == characters.end() || found->second.dead)
        return;
    found->second.actionId = 0;
    ++found->second.actionRevision;
}

// The target moves along with the position; otherwise the next stepMovement would walk the player
// back toward its old target.
void NearbyPlayerTable::place(std::uint32_t id, float x, float y, float z)
{
    auto found = characters.find(id);
    if (found == characters.end())
    {
        ++ignored;
        return;
    }
    NearbyPlayer& p = found->second;
    p.x = p.target.x = x;
    p.y = p.target.y = y;
    p.z = p.target.z = z;
    p.jumpBase = y;
}

// Returns an id only when 0x0201 places a player whose appearance has not arrived yet; every other
// outcome returns nothing. An opcode must stand in the first switch as well as in one of the later
// ones, because the first returns at once for those it does not list.
std::optional<std::uint32_t> NearbyPlayerTable::applyPacket(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    const std::uint16_t op = packet.opcode;
    // Only the frames that read or change a player of the table look it up: most frames are
    // none of these, and the table is walked for nothing otherwise.
    bool named = true;
    switch (op)
    {
    case 0x0201:
    case 0x0226:
    case 0x0301:
    case 0x0303:
    case 0x0501:
    case 0x0504:
    case 0x0505:
    case 0x0506:
    case 0x0507:
    case 0x051C:
    case 0x051F:
    case 0x0520:
    case 0x0522:
    case 0x0523:
    case 0x0551:
        break;
    case 0x0202:
    case 0x0405:
    case 0x0406:
        named = false;
        break;
    default:
        return std::nullopt;
    }
    const std::uint32_t id = PayloadU32At(p, 0);
    NearbyPlayer* player = nullptr;
    if (named)
    {
        if (auto found = characters.find(id); found != characters.end())
            player = &found->second;
    }
    switch (op)
    {
    case 0x0201:
    {
        if (id == ownId)
            return std::nullopt;
        const float x = PayloadFloatAt(p, 7), y = PayloadFloatAt(p, 11), z = PayloadFloatAt(p, 15);
        if (!IsPlausiblePosition(x, y, z))
        {
            ++ignored;
            return std::nullopt;
        }
        // The limit holds back new players only. An id already in the table is placed again even
        // when the table is full.
        if (player == nullptr)
        {
            if (characters.size() >= kNearbyPlayerLimit)
            {
                ++ignored;
                return std::nullopt;
            }
            player = &characters[id];
            player->id = id;
            noteLabelChange();
        }
        // A repeated spawn resets the place, facing and the values set here, and leaves the rest
        // of an existing entry, such as its name, slots and health.
        NearbyPlayer& n = *player;
        n.heading = static_cast<std::uint16_t>(PayloadU16At(p, 5) % 360);
        n.x = n.target.x = x;
        n.y = n.target.y = y;
        n.z = n.target.z = z;
        n.jumpBase = y;
        n.visibilityState = PayloadByteAt(p, 4);
        n.stateTwo = n.visibilityState == 2;
        n.firstValue = n.firstValueCopy = PayloadU32At(p, 19);
        n.secondValue = PayloadU32At(p, 23);
        n.minimumSpeed = 0;
        n.facing = n.targetFacing = FacingFromDegrees(n.heading);
        ++added;
        if (n.appearanceKnown)
            return std::nullopt;
        return id;
    }
    case 0x0202:
        // The erase count is tested so that an id without an entry neither counts as removed nor
        // marks the labels as changed.
        if (id != ownId && characters.erase(id) != 0)
        {
            ++removed;
            noteLabelChange();
        }
        return std::nullopt;
    case 0x0303:
    {
        if (player == nullptr)
        {
            ++ignored;
            return std::nullopt;
        }
        const std::size_t length = p.size();
        // The frame has a short form with 8 slots. In that form byte 40 is the item type of slot 7
        // (19 + 3 * 7), so lengths 91 to 95 are read as short only when that slot is filled. The
        // 21 name bytes start at 19 + 3 * slots and the cloak bytes follow at 40 + 3 * slots: 43
        // and 64 in the short form.
        const std::size_t slots =
            (length >= 65 && length <= 95 && (length <= 90 || PayloadByteAt(p, 40) != 0)) ? 8 : kAppearanceSlots;
        NearbyPlayer& n = *player;
        const bool wasKnown = n.appearanceKnown;
        const std::array<std::uint8_t, 6> oldCloak = n.cloak;
        for (std::size_t i = 0; i < n.appearance.size(); ++i)
            n.appearance[i] = PayloadByteAt(p, 4 + i);
        n.appearanceValue = PayloadU32At(p, 15);
        n.slots = {};
        for (std::size_t i = 0; i < slots; ++i)
            n.slots[i] = {PayloadByteAt(p, 19 + 3 * i), PayloadByteAt(p, 20 + 3 * i), PayloadByteAt(p, 21 + 3 * i)};
        std::string name = PayloadTextAt(p, 19 + 3 * slots, 21);
        if (name != n.name)
        {
            n.name = std::move(name);
            noteLabelChange();
        }
        n.cloak = {};
        // The cloak bytes are read only when slot 7 holds an item. With the slot empty, a player
        // already known keeps its earlier cloak bytes and a new one gets zeros.
        if (n.slots[7].itemType != 0)
        {
            for (std::size_t i = 0; i < 6; ++i)
                n.cloak[i] = PayloadByteAt(p, 40 + 3 * slots + i);
        }
        else if (wasKnown)
        {
            n.cloak = oldCloak;
        }
        n.appearanceKnown = true;
        n.faction = FactionOfRace(n.appearance[3]); // appearance byte 7: the race
        n.lyingDead = false;
        if (n.appearance[0] != 0) // appearance byte 4: the player is dead
        {
            n.health = 0;
            n.holdState = 2;
        }
        if (n.appearance[1] != 0)
            ++n.appearanceEvents;
        // The number comes from one counter shared by the characters and corpses of the table, so
        // an id that leaves and returns does not repeat a revision given out here before.
        n.revision = ++revision;
        ++appearanceUpdates;
        return std::nullopt;
    }
    case 0x0501:
    {
        const float x = PayloadFloatAt(p, 7), y = PayloadFloatAt(p, 11), z = PayloadFloatAt(p, 15);
        if (player == nullptr || !IsPlausiblePosition(x, y, z))
        {
            if (id != ownId)
                ++ignored;
            return std::nullopt;
        }
        NearbyPlayer& n = *player;
        const std::uint8_t byte = PayloadByteAt(p, 4);
        // The low six bits are the state and the top two are flags: 0x43 means state 3, on a
        // ladder, with bit6 set and topBits 0x40.
        const std::uint8_t state = byte & 0x3F;
        n.target = {x, y, z};
        // Other states, the ladder among them, leave the walking flag as it was.
        if (state == 0)
            n.walking = true;
        else if (state == 1 || state == 2)
            n.walking = false;
        // Counts only the step onto a ladder, not each frame on it, so it has to run before
        // onLadder takes its new value.
        if (state == 3 && !n.onLadder)
            ++n.ladderCount;
        n.onLadder = state == 3;
        n.heading = static_cast<std::uint16_t>(PayloadU16At(p, 5) % 360);
        n.targetFacing = FacingFromDegrees(n.heading);
        n.bit6 = (byte & 0x40) != 0;
        n.topBits = byte & 0xC0;
        n.movementByte = byte;
        n.jumpBase = y;
        ++movementUpdates;
        return std::nullopt;
    }
    case 0x0506:
    {
        if (id == ownId || player == nullptr)
            return std::nullopt;
        NearbyPlayer& n = *player;
        const std::uint8_t action = PayloadByteAt(p, 4);
        if (action <= 1)
        {
            // Raised before the value is stored: if the revision cannot rise, the exception leaves
            // sitStand unchanged. The emote below keeps the same order.
            Bump(n.sitStandRevision, "sit/stand");
            n.sitStand = action;
        }
        else if (action >= 116 && action <= 125)
        {
            Bump(n.emoteRevision, "emote");
            n.emote = action;
        }
        else if (action == 3 || action == 10 || action == 11)
        {
            if (!n.dead)
            {
                // Actions 3, 10 and 11 become action ids 13, 14 and 15. For a dead player they are
                // dropped without counting as ignored.
                n.actionId = action == 3 ? 13 : action == 10 ? 14 : 15;
                ++n.actionRevision;
                n.stepSuspended = false;
            }
        }
        else if (action == 2)
        {
            // The physics step compares this revision with the one it last saw to start the rise,
            // and clears airborne on landing. Ending the suspension matters too, as stepPlayer
            // would otherwise clear the flag.
            Bump(n.jumpRevision, "jump animation");
            n.verticalSpeed = -2.98f;
            n.airborne = true;
            n.stepSuspended = false;
        }
        else
        {
            ++ignored;
        }
        return std::nullopt;
    }
    case 0x0507:
    {
        const std::uint8_t slot = PayloadByteAt(p, 4), itemType = PayloadByteAt(p, 5);
        // The own player is kept out of the table by 0x0201, so its cloak bytes are stored beside
        // it. Only a cloak put on is recorded; an emptied slot changes nothing here.
        if (id == ownId)
        {
            if (itemType != 0 && IsCloakKind(itemType))
            {
                for (std::size_t i = 0; i < 6; ++i)
                    ownCloak[i] = PayloadByteAt(p, 8 + i);
                ownCloakPresent = true;
            }
            return std::nullopt;
        }
        // A slot change needs the full appearance first, and the bound on the slot protects the
        // index below.
        if (player == nullptr || !player->appearanceKnown || slot >= kAppearanceSlots)
        {
            ++ignored;
            return std::nullopt;
        }
        NearbyPlayer& n = *player;
        AppearanceSlot& s = n.slots[slot];
        // Looks at the item still in the slot, so it must run before the slot is overwritten.
        // Emptying a slot that holds another kind leaves the cloak bytes alone.
        if (itemType == 0 && IsCloakKind(s.itemType))
            n.cloak = {};
        s = {itemType, PayloadByteAt(p, 6), PayloadByteAt(p, 7)};
        if (itemType != 0 && IsCloakKind(itemType))
        {
            for (std::size_t i = 0; i < 6; ++i)
                n.cloak[i] = PayloadByteAt(p, 8 + i);
        }
        n.revision = ++revision;
        ++appearanceUpdates;
        return std::nullopt;
    }
    case 0x0226:
        if (player != nullptr && id != ownId && player->appearanceKnown)
        {
            // They replace appearance bytes 8, 9, 10 and 12 (payload numbering).
            player->appearance[4] = PayloadByteAt(p, 4);
            player->appearance[5] = PayloadByteAt(p, 5);
            player->appearance[6] = PayloadByteAt(p, 6);
            player->appearance[8] = PayloadByteAt(p, 7);
            player->revision = ++revision;
            ++appearanceUpdates;
        }
        return std::nullopt;
    case 0x0405:
    {
        // The first corpse for an id stays: a repeated frame is dropped until 0x0406 removes the
        // entry.
        if (corpses.count(id) != 0)
            return std::nullopt;
        NearbyCorpse corpse;
        corpse.id = id;
        corpse.position = {PayloadFloatAt(p, 4), PayloadFloatAt(p, 8), PayloadFloatAt(p, 12)};
        corpse.facing = FacingFromDegrees(PayloadU16At(p, 16));
        // The first two bytes are swapped on the wire: appearance 0 comes from byte 19 and
        // appearance 1 from byte 18.
        constexpr std::size_t kOrder[7] = {19, 18, 20, 21, 22, 23, 24};
        for (std::size_t i = 0; i < 7; ++i)
            corpse.appearance[i] = PayloadByteAt(p, kOrder[i]);
        for (std::size_t i = 0; i < kAppearanceSlots; ++i)
        {
            corpse.itemTypes[i] = PayloadByteAt(p, 25 + i);
            corpse.itemTypeIds[i] = PayloadByteAt(p, 42 + i);
        }
        corpse.name = PayloadTextAt(p, 59, 21);
        corpse.revision = ++revision;
        corpses.emplace(id, std::move(corpse));
        return std::nullopt;
    }
    case 0x0406:
        corpses.erase(id);
        return std::nullopt;
    case 0x0523:
    {
        StallTitle sign = ParseStallTitlePacket(packet);
        const bool open = sign.open;
        std::string title = sign.title.value_or(std::string());
        if (id == ownId)
        {
            // Closing the market changes only the flag; the last title stays stored. The same
            // holds for other players below.
            ownMarketFlag = open;
            if (open)
                ownMarketTitle = std::move(title);
        }
        else if (player != nullptr)
        {
            player->marketOpen = open;
            if (open)
                player->marketTitle = std::move(title);
        }
        return std::nullopt;
    }
    case 0x0504:
        // The death of a player: its attack record keeps it until the step shows it.
        if (player != nullptr && id != ownId)
        {
            player->dead = true;
            player->health = 0;
        }
        return std::nullopt;
    case 0x0551:
        if (player != nullptr && id != ownId)
        {
            const std::uint8_t kind = PayloadByteAt(p, 4);
            // These kinds end the hold and both death flags, so stepPlayer moves the player again.
            // Kind 3 only marks it as lying dead, and the counter below rises for any kind.
            if (kind == 1 || kind == 2 || kind == 4 || kind == 5)
            {
                player->holdState = 0;
                player->lyingDead = false;
                player->dead = false;
            }
            else if (kind == 3)
            {
                player->lyingDead = true;
            }
            ++player->resurrections;
        }
        return std::nullopt;
    default:
        break;
    }
    // Numbers: dropped without counting for players not in the table.
    if (player == nullptr)
        return std::nullopt;
    switch (op)
    {
    case 0x0301:
        player->maximumValue = PayloadU32At(p, 4);
        player->health = PayloadU32At(p, 8);
        player->movementMode = PayloadByteAt(p, 12);
        player->movementModeKnown = true;
        player->speedKind = PayloadByteAt(p, 13);
        player->proximityNotice = true;
        break;
    case 0x0505:
        player->health = PayloadU32At(p, 4);
        break;
    case 0x051F:
        player->maximumValue = PayloadU32At(p, 4);
        break;
    // Carries the same movement mode and speed kind as 0x0301, at bytes 4 and 5 instead of 12 and
    // 13, and leaves the health values alone.
    case 0x051C:
        player->movementMode = PayloadByteAt(p, 4);
        player->movementModeKnown = true;
        player->speedKind = PayloadByteAt(p, 5);
        break;
    case 0x0520:
        player->extraByte = PayloadByteAt(p, 4);
        break;
    case 0x0522:
        player->extraValue = PayloadU32At(p, 4);
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace native
