#pragma once
// The character-state item (type 42 worn in equipment slot 13): the checks before its use
// request 0x0216, the length of the cast the server answers with, the saved places the cast
// can end at, and the readers of the character-state answers. Pure functions; the world
// entry flow runs them on the main thread with copies taken under the world mutex.

#include "client/data/cooked/definition_records.h"
#include "client/data/cooked/table_records.h"
#include "client/features/items/item_use.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>

namespace native
{

inline constexpr std::uint8_t kCharacterStateSlot = 13;
inline constexpr std::uint8_t kCharacterStateItemType = 42;
inline constexpr std::uint16_t kCharacterStateUseOpcode = 0x0216;

struct SavedPlace
{
    std::uint8_t slot = 0; // 1..4; 0 empty
    std::uint16_t mapId = 0;
    std::array<std::uint32_t, 3> position{};
    bool operator==(const SavedPlace&) const = default;
};
using SavedPlaces = std::array<SavedPlace, 4>;

// 5000 without a definition; the cast seconds when set; else 5000 below grade 3, 3000 from it.
std::uint32_t CastDuration(const ItemDefinition* definition);
bool UsableWhileLocked(const ItemDefinition& definition);

struct CharacterStateCheck
{
    bool allowed = false;
    bool refused = false;
    std::uint32_t messageId = 0;
    std::uint32_t castMs = 0;
};
CharacterStateCheck CheckCharacterStateItemUse(const ItemDefinition* definition, const ItemUseState& state,
                                               bool specialMap, bool changedState, bool locked, bool fromBag);

// 0x0220: u8 result, u8 slot, u16 map, 3 x u32; 0x0225: u8 count, then that many places.
struct SavedPlaceRecord
{
    std::uint8_t result = 0;
    SavedPlace place;
};
SavedPlaceRecord ReadSavedPlace(const WorldPacket& packet);
std::vector<SavedPlace> ReadSavedPlaces(const WorldPacket& packet);
// Results 1 and 2 are refusals; slots 0 and above 4 store nothing.
void StoreSavedPlace(SavedPlaces& places, const SavedPlaceRecord& record);
// The list replaces all four places.
void StoreSavedPlaces(SavedPlaces& places, const std::vector<SavedPlace>& list);

struct CastEnd
{
    std::uint32_t characterId = 0;
    std::uint8_t destination = 0; // 0 party, 1..4 a saved place, 254 the town
};
CastEnd ReadCastEnd(const WorldPacket& packet);
std::uint32_t ReadCharacterId(const WorldPacket& packet);
struct UseAnswer
{
    std::uint8_t done = 0;
    std::uint8_t on = 0;
};
UseAnswer ReadUseAnswer(const WorldPacket& packet);
WorldPacket BuildCharacterStateUse();

// The player's item use between frames: the timers, the pending use, the NPC window cue, the
// running cast's length for the casting bar and the saved places.
struct ItemUseSession
{
    ItemUseState state;
    bool lastUseMarked = false;
    bool pending = false;         // a use request waits for the server's answer
    std::uint8_t npcWindowCue = 0; // 0 none, 1 armed by an effect, 2 the NPC message window opened by an item
    std::uint32_t castTotal = 0;
    bool stateChanged = false; // the character is in the changed state
    SavedPlaces savedPlaces{};
    // The own changed state ended (0x0524 not kept): its end cue waits for the application,
    // which plays it at the character (a handful at most between two frames).
    std::uint32_t stateEndCues = 0;
};

// The effects an appearance change (0x0226) and a damage transfer (0x021C) show on their character.
inline constexpr std::int32_t kAppearanceChangeEffect = 209;
inline constexpr std::int32_t kDamageTransferEffect = 124;
// Their sounds at the character: effect cue sound 35, and the transformation's sound file.
inline constexpr std::int32_t kAppearanceChangeSoundCue = 35;
inline constexpr const char* kDamageTransferSound = "ef_dmg_transf01.wav";

// The motion of the character action table the own character plays when a cast starts on it.
inline constexpr std::uint32_t kCharacterStateCastMotion = 85;

// The portable store's cue. An effect of a skill whose first ability is 39 arms it (1); an item
// then opens the store without an NPC (2); the effect's end takes it again. `restricted` also
// asks for the skill's flag byte 0 and an effect kind other than 6.
inline constexpr std::uint8_t kPortableStoreAbility = 39;
bool IsPortableStoreSkill(const SkillLevel& skill, bool restricted);
void ArmCharacterStateCue(std::uint8_t& cue, const SkillLevel& skill, bool restricted);
// Clears the cue of a store skill; true when the store was open through it (the cue was 2).
bool ConsumeCharacterStateCue(std::uint8_t& cue, const SkillLevel& skill, bool restricted);

} // namespace native
