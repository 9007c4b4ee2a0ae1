/*
 * Turns slot and faction frames into the roster that the session works on and publishes. A slot
 * payload is parsed into a fresh record, and apply then merges that record with the stored one, so
 * that raised flags outlive a repeated frame. The setters change name and flags in place after the
 * service has answered a request. Return values tell the session whether there is something new to
 * publish.
 */
#include "client/net/character_roster.h"
#include "client/net/padded_reads.h"

#include <algorithm>
#include <cstring>

namespace native
{
namespace
{

} // namespace

std::string CharacterSlot::name() const
{
    const char* text = reinterpret_cast<const char*>(nameAndFlags.data());
    // A name that fills all 19 bytes has no terminator, and the next byte is the deletion flag, so
    // the length must be bounded.
    return std::string(text, strnlen(text, kSlotNameBytes));
}

CharacterSlot ParseCharacterSlot(const std::vector<std::uint8_t>& payload)
{
    CharacterSlot slot;
    slot.slotIndex = PaddedU8(payload, 0);
    slot.characterId = PaddedU32(payload, 1);
    // An empty record carries only its index; the rest keeps its defaults.
    if (slot.characterId == 0)
    {
        return slot;
    }
    // The older service sends 8-byte lists; its records are 75 to 92 bytes long.
    std::size_t width = payload.size() >= 75 && payload.size() <= 92 ? 8 : kSlotListWidth;
    slot.kept = PaddedU32(payload, 5);
    slot.level = PaddedU16(payload, 9);
    for (std::size_t i = 0; i < slot.creation.size(); ++i)
    {
        slot.creation[i] = PaddedU8(payload, 11 + i);
    }
    slot.mapId = PaddedU16(payload, 18);
    for (std::size_t i = 0; i < slot.values.size(); ++i)
    {
        slot.values[i] = PaddedU16(payload, 20 + 2 * i);
    }
    // With lists of 8 the second starts at 46 and the name at 54; with 17 they start at 55 and 72.
    // Entries past a narrow list stay zero.
    for (std::size_t i = 0; i < width; ++i)
    {
        slot.firstList[i] = PaddedU8(payload, 38 + i);
        slot.secondList[i] = PaddedU8(payload, 38 + width + i);
    }
    std::size_t name = 38 + 2 * width;
    for (std::size_t i = 0; i < slot.nameAndFlags.size(); ++i)
    {
        slot.nameAndFlags[i] = PaddedU8(payload, name + i);
    }
    if (slot.firstList[7] != 0)
    {
        for (std::size_t i = 0; i < slot.extra.size(); ++i)
        {
            slot.extra[i] = PaddedU8(payload, name + 21 + i);
        }
    }
    return slot;
}

bool CharacterRoster::apply(const WorldPacket& packet)
{
    if (packet.opcode == kOpcodeFaction)
    {
        faction = PaddedU8(packet.payload, 0);
        maxCreationMode = PaddedU8(packet.payload, 1);
        ++completionCount;
        return true;
    }
    if (packet.opcode != kOpcodeCharacterSlot)
    {
        return false;
    }
    std::uint8_t index = PaddedU8(packet.payload, 0);
    if (index >= kRosterSlots)
    {
        return false;
    }
    // Set before the empty check, so an empty record counts as received although it returns false
    // and leaves the stored slot alone.
    slotReceived[index] = true;
    CharacterSlot incoming = ParseCharacterSlot(packet.payload);
    if (incoming.characterId == 0)
    {
        return false;
    }
    CharacterSlot& stored = slots[index];
    // A flag once raised stays raised until the client itself clears it after a reply.
    for (std::size_t flag : {19u, 20u})
    {
        if (stored.nameAndFlags[flag] == 1)
        {
            incoming.nameAndFlags[flag] = 1;
        }
    }
    stored = incoming;
    return true;
}

bool CharacterRoster::hasLiveCharacter() const
{
    return std::any_of(slots.begin(), slots.end(),
                       [](const CharacterSlot& s) { return s.characterId != 0 && !s.pendingDeletion(); });
}

void CharacterRoster::resetSlots()
{
    slots = {};
    slotReceived = {};
}

void CharacterRoster::resetForReturn()
{
    resetSlots();
    // The 1 stands for the admission, so one more faction frame completes the roster. Faction and
    // creation mode are kept.
    completionCount = 1;
}

void CharacterRoster::setName(std::size_t slot, std::string_view name)
{
    if (slot >= kRosterSlots)
    {
        return;
    }
    CharacterSlot& s = slots[slot];
    std::fill(s.nameAndFlags.begin(), s.nameAndFlags.begin() + kSlotNameBytes, 0);
    std::memcpy(s.nameAndFlags.data(), name.data(), std::min(name.size(), kSlotNameBytes));
    // A completed rename uses up the permission. It has to be cleared here, because apply carries
    // a raised flag over.
    s.nameAndFlags[20] = 0;
}

void CharacterRoster::setPendingDeletion(std::size_t slot, std::uint8_t value)
{
    if (slot < kRosterSlots)
    {
        slots[slot].nameAndFlags[19] = value;
    }
}

} // namespace native
