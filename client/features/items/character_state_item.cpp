/*
 * Decides whether the character-state item may be used and for how long it casts, decodes the
 * related answers, and keeps the saved places and the portable store's cue. StatePayloadReader
 * underlies the packet readers; what they return for saved places goes to the store functions,
 * which file each place under its slot. The functions keep no state of their own: places and cue
 * belong to the caller and are changed through references.
 */
#include "client/features/items/character_state_item.h"

namespace native
{
namespace
{

// A short payload reads as zeros.
struct StatePayloadReader
{
    // Refers to the packet's payload without copying it, so a reader must not outlive its packet.
    const std::vector<std::uint8_t>& bytes;
    std::uint8_t u8(std::size_t at) const { return at < bytes.size() ? bytes[at] : 0; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const
    {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
    // Slot at 0, map at 1 and three coordinates at 3, 7 and 11, numbers low byte first;
    // kSavedPlaceBytes must match this layout.
    SavedPlace place(std::size_t at) const
    {
        return {u8(at), u16(at + 1), {u32(at + 3), u32(at + 7), u32(at + 11)}};
    }
};

constexpr std::size_t kSavedPlaceBytes = 15;

} // namespace

std::uint32_t CastDuration(const ItemDefinition* definition)
{
    if (definition == nullptr)
        return 5000;
    const ItemUseFields f = ReadItemUseFields(*definition);
    if (f.castSeconds != 0)
        return f.castSeconds * 1000u;
    return f.grade < 3 ? 5000 : 3000;
}

// One match is enough: a nonzero value among the first three stats, a use kind of 18 to 23 or 26,
// or special use 199.
bool UsableWhileLocked(const ItemDefinition& definition)
{
    const ItemUseFields f = ReadItemUseFields(definition);
    return f.stats[0] != 0 || f.stats[1] != 0 || f.stats[2] != 0 || f.useKind == 26 ||
           (f.useKind >= 18 && f.useKind <= 23) || f.specialUse == 199;
}

// The order of the checks picks the message when several apply: the special map comes before the
// remaining time, and that before the lock.
CharacterStateCheck CheckCharacterStateItemUse(const ItemDefinition* definition, const ItemUseState& state,
                                               bool specialMap, bool changedState, bool locked, bool fromBag)
{
    CharacterStateCheck check;
    if (specialMap)
        return {false, true, 441, 0};
    // In the changed state the remaining time does not block the use.
    if (!changedState && state.stateRemaining != 0)
        return {false, true, 442, 0};
    // Without a definition both allowed and refused stay false and there is no message, so callers
    // must not take "not refused" for permission.
    if (definition == nullptr)
        return check;
    if (locked && !UsableWhileLocked(*definition))
        return {false, true, 227, 0};
    const ItemUseFields f = ReadItemUseFields(*definition);
    check.allowed = true;
    // The item's own cast time counts only from a bag. With 8 cast seconds and grade 4 that is
    // 8000 ms, but 3000 otherwise.
    if (fromBag && f.castSeconds != 0)
        check.castMs = f.castSeconds * 1000u;
    else
        check.castMs = f.grade < 3 ? 5000 : 3000;
    return check;
}

SavedPlaceRecord ReadSavedPlace(const WorldPacket& packet)
{
    const StatePayloadReader r{packet.payload};
    return {r.u8(0), r.place(1)};
}

// The count is limited by the bytes present: a count of 4 in a payload of 31 bytes gives two
// places, since a third would need 46.
std::vector<SavedPlace> ReadSavedPlaces(const WorldPacket& packet)
{
    const StatePayloadReader r{packet.payload};
    std::vector<SavedPlace> places;
    const std::size_t count = r.u8(0);
    // Only entries the payload holds: a count beyond it reads no phantom places.
    for (std::size_t i = 0; i < count && 1 + (i + 1) * kSavedPlaceBytes <= packet.payload.size(); ++i)
        places.push_back(r.place(1 + i * kSavedPlaceBytes));
    return places;
}

// Slots 1 to 4 map to indices 0 to 3, so the range check also keeps the index inside the array.
void StoreSavedPlace(SavedPlaces& places, const SavedPlaceRecord& record)
{
    if (record.result == 1 || record.result == 2 || record.place.slot == 0 || record.place.slot > 4)
        return;
    places[record.place.slot - 1] = record.place;
}

// Slots missing from the list end up empty, and if a slot appears twice the later entry wins.
void StoreSavedPlaces(SavedPlaces& places, const std::vector<SavedPlace>& list)
{
    places = {};
    for (const SavedPlace& place : list)
        if (place.slot >= 1 && place.slot <= 4)
            places[place.slot - 1] = place;
}

CastEnd ReadCastEnd(const WorldPacket& packet)
{
    const StatePayloadReader r{packet.payload};
    return {r.u32(0), r.u8(4)};
}

std::uint32_t ReadCharacterId(const WorldPacket& packet)
{
    return StatePayloadReader{packet.payload}.u32(0);
}

UseAnswer ReadUseAnswer(const WorldPacket& packet)
{
    const StatePayloadReader r{packet.payload};
    return {r.u8(0), r.u8(1)};
}

WorldPacket BuildCharacterStateUse()
{
    return {kCharacterStateUseOpcode, {}};
}

bool IsPortableStoreSkill(const SkillLevel& skill, bool restricted)
{
    return skill.abilityTypes[0] == kPortableStoreAbility && (!restricted || (skill.byte0 == 0 && skill.effectKind != 6));
}

// Arms only from 0, so a further effect does not turn an open store (2) back into an armed one
// (1).
void ArmCharacterStateCue(std::uint8_t& cue, const SkillLevel& skill, bool restricted)
{
    if (cue == 0 && IsPortableStoreSkill(skill, restricted))
        cue = 1;
}

// The effect's end clears an armed cue as well, but then returns false because nothing had been
// opened. Other skills leave the cue alone.
bool ConsumeCharacterStateCue(std::uint8_t& cue, const SkillLevel& skill, bool restricted)
{
    if (!IsPortableStoreSkill(skill, restricted))
        return false;
    // Must be read before the cue is cleared.
    const bool wasOpen = cue == 2;
    cue = 0;
    return wasOpen;
}

} // namespace native
