#pragma once
// The other players around the own character: who they are, how they look, where they stand
// and walk, what they do, and the corpses dead players leave. The receive worker hands it
// nearly every world frame; it takes its own opcodes and ignores the rest. No lock of its
// own: every call runs with the WorldState mutex held.

#include "client/net/claim_packets.h"
#include "client/net/frames.h"
#include "client/world/change_stamp.h"
#include "client/world/key_ordered_table.h"
#include "client/world/mount_rules.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>
#include <string>

namespace native
{

inline constexpr std::size_t kNearbyPlayerLimit = 256;
inline constexpr std::size_t kAppearanceSlots = 17;

struct PlayerVec
{
    float x = 0, y = 0, z = 0;
    bool operator==(const PlayerVec&) const = default;
};

struct AppearanceSlot
{
    std::uint8_t itemType = 0, itemTypeId = 0, third = 0;
};

// A GM's tag shown before its name and over its head; colour 0 draws the default gold.
struct PlayerGmTag
{
    std::string text; // game text
    std::uint32_t colour = 0;
};

// 0xFE01: the tag a character shows over its head and before its chat lines; an empty text
// takes the tag away.
struct CharacterTitleFrame
{
    std::uint32_t id = 0;
    std::uint8_t kind = 0; // kept as sent
    std::uint32_t colour = 0;
    std::string text; // at most 32 bytes, up to a NUL
};
// At least 10 bytes: id, kind, colour, a text length of at most 32 and that many bytes.
std::optional<CharacterTitleFrame> ParseCharacterTitle(const std::vector<std::uint8_t>& payload);

// 0xFE02: the four cosmetics a character has equipped (title, ground aura, skill skin, companion).
struct AppearanceShorts
{
    std::uint32_t id = 0;
    std::uint16_t title = 0;
    std::uint16_t groundAura = 0;
    std::uint16_t skillSkin = 0; // 0 when the payload is shorter than 10 bytes
    std::uint16_t companion = 0; // 0 when the payload is shorter than 12 bytes
    bool operator==(const AppearanceShorts&) const = default;
};
// At least 8 bytes: the u32 id, then the u16 values as far as the payload reaches.
std::optional<AppearanceShorts> ParseAppearanceShorts(const std::vector<std::uint8_t>& payload);
// The colours a character's worn equipment is dyed with: per equipment place its 64-bit and
// 32-bit values, read as three words (low half, high half, the 32-bit value), each 0 (not dyed)
// or 0x01RRGGBB.
inline constexpr std::size_t kEquipmentLookSlots = 17;
inline constexpr std::size_t kEquipmentLookEntryBytes = 13;
using EquipmentLookColours = std::array<std::array<std::uint32_t, 3>, kEquipmentLookSlots>;

// One 13-byte entry (u8 place, u64, u32) into the table: only the worn places (0..6, 13..15)
// whose three words are each empty or carry the marker 1 in their top byte are taken; false
// for an entry left out.
bool ReadEquipmentLookEntry(std::span<const std::uint8_t> entry, EquipmentLookColours& colours);

// 0xFE18: another character's equipment looks.
struct EquipmentLooksFrame
{
    std::uint32_t id = 0;
    EquipmentLookColours colours{};
};
// u32 id, u8 count of at most 17, then exactly that many 13-byte entries; nothing otherwise.
std::optional<EquipmentLooksFrame> ParseEquipmentLooks(const std::vector<std::uint8_t>& payload);

struct NearbyPlayer
{
    std::uint32_t id = 0;
    std::uint64_t revision = 0;
    // Placement: the drawn position and the visibility frame's fields.
    std::uint16_t heading = 0;
    float x = 0, y = 0, z = 0;
    std::uint8_t visibilityState = 0;
    std::uint32_t firstValue = 0, firstValueCopy = 0, secondValue = 0;
    bool stateTwo = false;
    // Appearance.
    bool appearanceKnown = false;
    std::array<std::uint8_t, 11> appearance{}; // payload bytes 4-14
    std::uint32_t appearanceValue = 0;
    std::array<AppearanceSlot, kAppearanceSlots> slots{};
    std::string name; // at most 21 bytes
    std::array<std::uint8_t, 6> cloak{};
    // Numbers.
    std::uint32_t health = 0;
    std::uint32_t maximumValue = 0; // the 0x051F value
    // The mode byte of 0x0301 and 0x051C: the same byte the own record takes as its attack speed
    // class, which sets how fast the player's attack motions play; known once a frame gave it.
    std::uint8_t movementMode = 0;
    bool movementModeKnown = false;
    std::uint8_t speedKind = 2;
    std::uint8_t extraByte = 0;
    std::uint32_t extraValue = 0;
    bool marketOpen = false;
    std::string marketTitle;
    std::uint32_t guildNumber = 0; // the guild the guild step last named for it
    bool proximityNotice = false;
    // Movement.
    PlayerVec target;
    PlayerVec targetFacing, facing;
    bool walking = false, onLadder = false, bit6 = false, arrived = false, backward = false;
    std::uint8_t way = 0; // how its step goes against its facing: a WorldStep kind (0 ahead)
    // Whether the last ladder step moved, and whether it went up or down (none: off a ladder or
    // no move).
    std::optional<bool> ladderVertical;
    // The way it climbs for its climbing clip: +1 up, -1 down, 0 off a ladder or standing on it.
    std::int8_t climbDirection() const;
    std::uint8_t movementByte = 0, topBits = 0;
    std::uint64_t ladderCount = 0;
    float minimumSpeed = 0;
    float jumpBase = 0;
    // Actions.
    std::uint8_t sitStand = 0;
    std::uint64_t sitStandRevision = 0;
    std::uint8_t emote = 0;
    std::uint64_t emoteRevision = 0;
    float verticalSpeed = 0;
    bool airborne = false;
    std::uint64_t jumpRevision = 0;
    std::int32_t actionId = 0;
    std::uint64_t actionRevision = 0;
    // Life.
    bool dead = false;
    std::uint8_t holdState = 0; // 0 normal, 2 dead: no stepping
    bool lyingDead = false;
    std::uint64_t resurrections = 0;
    bool stepSuspended = false;
    std::uint64_t appearanceEvents = 0;
    // Labels over the head: the GM tag and the title number of the cosmetic catalogue.
    std::optional<PlayerGmTag> gmTag;
    std::uint16_t titleNumber = 0;
    // The other equipped cosmetics of its appearance shorts.
    std::uint16_t groundAura = 0, skillSkin = 0, companionCosmetic = 0;
    // Its faction, known from the race of its first appearance (Humans and Elves 0, Nereth and
    // Duskborn 1).
    std::optional<std::uint8_t> faction;
    // What it rides (family 0: nothing); set by the mount roster from its state changes.
    MountSpec mount;
    // The colours its equipment is dyed with (0xFE18; all zero: not dyed) and their revision.
    EquipmentLookColours equipmentLooks{};
    std::uint64_t looksRevision = 0;
    // Attack frames (0x0502, 0x0503, 0x0605) that named it as attacker or target.
    std::uint64_t attackRevision = 0;
    // Of those, the ones in which it struck (0x0502, 0x0503 naming it as attacker).
    std::uint64_t strikes = 0;
    // Its mode badge (0xFE54): Ascension level and colour, once the server named it.
    ModeBadge modeBadge;

    // One frame's walk toward the target: the facing turns toward the target facing, the drawn
    // position moves by the step of its gait (or snaps to the target), and arrived tells
    // whether it stands there. A held player (dead) only counts as arrived.
    void stepMovement(float dt);
};

struct NearbyCorpse
{
    std::uint32_t id = 0;
    std::uint64_t revision = 0;
    PlayerVec position, facing;
    std::array<std::uint8_t, 7> appearance{};
    std::array<std::uint8_t, kAppearanceSlots> itemTypes{}, itemTypeIds{};
    std::string name;
};

struct NearbyPlayerTable
{
    std::uint32_t ownId = 0;
    std::uint64_t revision = 0;
    // Changes whenever a character enters or leaves, or its name, title number or GM tag
    // changes: what the lists over the characters' heads read. Code that changes those fields
    // itself calls noteLabelChange.
    std::uint64_t labelRevision = NextChangeStamp();
    void noteLabelChange() { labelRevision = NextChangeStamp(); }
    bool ownMarketFlag = false;
    std::string ownMarketTitle;
    std::array<std::uint8_t, 6> ownCloak{};
    bool ownCloakPresent = false;
    // The players by id, in id order: walked several times every frame, changed only as
    // players come and go.
    KeyOrderedTable<std::uint32_t, NearbyPlayer> characters;
    std::map<std::uint32_t, NearbyCorpse> corpses;
    std::uint64_t added = 0, removed = 0, appearanceUpdates = 0, movementUpdates = 0, ignored = 0;

    // Applies one world frame; the result is a player whose appearance must be requested.
    std::optional<std::uint32_t> applyPacket(const WorldPacket& packet);
    // Health lowered by a hit the combat step reports; 0 when the damage reaches it.
    void applyDamage(std::uint32_t id, std::uint32_t damage);
    // A blow that knocks the player out of what it was doing: its recorded action goes back to
    // rest (action 0, played anew). A dead player or another id changes nothing.
    void stopAction(std::uint32_t id);
    // Sets the drawn and the target position at once (position sets).
    void place(std::uint32_t id, float x, float y, float z);
    // The tag of a player in view; another id changes nothing.
    void setTitle(const CharacterTitleFrame& title);
    // A character not in the table is ignored.
    void setAppearanceShorts(const AppearanceShorts& shorts);
    // The dye colours of a player in view; another id changes nothing.
    void setEquipmentLooks(const EquipmentLooksFrame& looks);
    // The attacker and the target of an attack frame, when they are players in view (a target
    // equal to the attacker counts once; ids of 0 are skipped).
    void noteAttack(std::optional<std::uint32_t> attacker, std::optional<std::uint32_t> target);
    // The frame's step of one player (an id not in the table: false): a suspended player, or a
    // dead one, only lands; otherwise it walks (stepMovement). The result tells whether a
    // forced movement ended, which no attack record asks for yet.
    bool stepPlayer(std::uint32_t id, float dt);
    void clear()
    {
        characters.clear();
        corpses.clear();
        noteLabelChange();
    }
};

// Throws "Zero nearby player identity" for id 0.
void CheckNearbyPlayerIdentity(std::uint32_t id);
std::optional<std::string> NearbyCharacterName(const NearbyPlayerTable& table, std::uint32_t id);
bool IsPlausiblePosition(float x, float y, float z);
PlayerVec FacingFromDegrees(std::uint16_t degrees);

// Turns a facing toward the target facing at two units a second (in vector space) and returns
// it level and normalised (the zero vector when it has no length). Throws "Invalid original
// motion step" for a negative or non-finite dt, "Invalid nearby facing" for a non-finite
// component.
PlayerVec TurnNearbyFacing(const PlayerVec& current, const PlayerVec& target, float dt);

// More than 95 degrees between the way to the target and the level facing: backward (85 to 95
// degrees counts as forward). Throws "Invalid nearby player movement vector" for a position
// that is not finite or beyond 1000000, "Invalid nearby player facing vector" for a facing
// without length.
bool IsMovingBackward(const PlayerVec& position, const PlayerVec& target, const PlayerVec& facing);

// A walk of step units toward the target, snapping to it when the rest is within the step (plus
// 0.005) or 20 or more units away level. Throws "Invalid nearby walk".
struct NearbyWalkResult
{
    PlayerVec position;
    bool snapped = false;
};
NearbyWalkResult NearbyWalkStep(const PlayerVec& current, const PlayerVec& target, float step, bool keepHeight);

// A climb of step units toward the target in all three axes; no move when the rest is within
// the step (plus 0.005). Throws "Invalid nearby ladder step".
struct NearbyLadderResult
{
    PlayerVec position;
    bool moved = false;
    bool vertical = false;
};
NearbyLadderResult NearbyLadderStep(const PlayerVec& current, const PlayerVec& target, float step);
std::uint8_t CombineMoveState(std::uint8_t current, std::uint8_t kind, bool flag);
// The faction of a race byte of the appearance (the creation hall's race table); nothing for a
// race outside the four.
std::optional<std::uint8_t> FactionOfRace(std::uint8_t race);
bool IsValidAppearance(const std::array<std::uint8_t, 7>& bytes);

} // namespace native
