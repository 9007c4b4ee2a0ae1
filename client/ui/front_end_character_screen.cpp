// The character screen's own upkeep: its default selection, the scene rebuilt after a roster
// change (pushed by the service, or after a rename), and the faction reset once the last live
// character has gone.

#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/login_network.h"
#include "client/ui/front_end_flow.h"

#include <algorithm>
#include <stdexcept>

namespace native
{

// A call with remember set notes the current selection and arms a reselection. While it is armed
// and the selection has not moved, a call picks the slot holding reselectCharacterId, or else the
// lowest usable slot. A slot is usable when it is occupied, not pending deletion and not waiting
// for a rename.
void FrontEnd::ChooseDefaultCharacterSlot(bool remember)
{
    if (remember)
    {
        rememberedSlot = selectedSlot;
        reselectPending = true;
    }
    if (!characterSession)
    {
        return;
    }
    const auto usable = [&](std::size_t slot)
    { return slotOccupied[slot] && !slotPendingDeletion[slot] && !slotRenameRequired[slot]; };
    if (!reselectPending)
    {
        return;
    }
    if (selectedSlot != rememberedSlot)
    {
        // The player chose meanwhile.
        reselectPending = false;
        return;
    }
    std::int32_t found = -1;
    if (reselectCharacterId != 0)
    {
        for (std::size_t slot = 0; slot < kRosterSlots && found < 0; ++slot)
        {
            if (usable(slot) && roster.slots[slot].characterId == reselectCharacterId)
            {
                found = static_cast<std::int32_t>(slot);
            }
        }
    }
    for (std::size_t slot = 0; slot < kRosterSlots && found < 0; ++slot)
    {
        if (usable(slot))
        {
            found = static_cast<std::int32_t>(slot);
        }
    }
    // With no usable slot the selection stays and the reselection remains armed for the next
    // roster.
    if (found < 0)
    {
        rememberedSlot = selectedSlot;
        return;
    }
    if (found != selectedSlot)
    {
        selectionUsable = true;
    }
    selectedSlot = found;
    rememberedSlot = found;
    report_.frontEnd.selected_character_slot = found;
    // Only the wanted character ends the reselection. After a fallback to another slot it stays
    // armed, so a later roster can still bring the wanted one.
    if (roster.slots[static_cast<std::size_t>(found)].characterId == reselectCharacterId)
    {
        reselectPending = false;
    }
}

// Reads the roster member, so that must be up to date first. Empty slots, slots without a record
// and records that do not parse are skipped without an error.
void FrontEnd::uploadRosterEquipment()
{
    const std::map<std::uint32_t, std::vector<std::uint8_t>>& records = characterSession.characterRecords();
    for (std::size_t slot = 0; slot < kRosterSlots; ++slot)
    {
        const auto record = records.find(roster.slots[slot].characterId);
        if (!roster.slots[slot].occupied() || record == records.end())
        {
            continue;
        }
        if (const std::optional<CharacterAppearance> parsed = ParseCharacterAppearance(record->second))
        {
            host_.uploadSlotEquipment(static_cast<std::int32_t>(slot), *parsed);
        }
    }
}

void FrontEnd::ApplyCharacterScene(std::shared_ptr<CharacterSelectBackground> scene)
{
    if (!characterSession || !characterWorld || !scene)
    {
        return;
    }
    // Work already queued may still use the old scene's resources, so it has to finish before the
    // new scene is installed.
    host_.drainGpuQueue();
    host_.installCharacterScene(*scene);
    // Read before the move below, which leaves scene null.
    characterInterfaceEp64 = characterLayoutOf(*scene);
    characterWorld = std::move(scene);
    // The equipment upload and the slot flags follow the roster copy, and the count below needs
    // the new flags.
    roster = characterSession.roster();
    uploadRosterEquipment();
    takeSlotFlags();
    report_.login.occupied_character_slots =
        static_cast<std::uint64_t>(std::count(slotOccupied.begin(), slotOccupied.end(), true));
    if (selectedSlot >= 0 && !slotOccupied[static_cast<std::size_t>(selectedSlot)])
    {
        selectedSlot = -1;
    }
    // No selection counts as usable; a slot pending deletion does not.
    selectionUsable = selectedSlot < 0 || !slotPendingDeletion[static_cast<std::size_t>(selectedSlot)];
    ChooseDefaultCharacterSlot(false);
}

// The load runs on the calling thread, and what it throws reaches the caller.
void FrontEnd::rebuildCharacterScene()
{
    ApplyCharacterScene(
        LoadCharacterSelectBackground(config_.loadBackground, characterSession.roster(), characterSession));
}

// Polls only while no task is running, since a task may have taken the session, and while no other
// screen is in use.
void FrontEnd::RefreshRosterWhileIdle()
{
    if (!characterScreenActive || !characterSession || config_.loadingPreview || factionTask.valid() ||
        characterActionTask.valid() || creationTask.valid() || renameTask.valid() || creation.open ||
        factionScreenOpen || host_.windowMinimised() || host_.sessionDisconnected() ||
        characterSession.enteredWorld())
    {
        return;
    }
    try
    {
        if (characterSession.pollCharacterScreen())
        {
            SessionLogPrintf("screen: roster changed by the character service");
            rebuildCharacterScene();
        }
    }
    catch (const std::exception& error)
    {
        report_.frontEnd.character_error = error.what();
        // Only a network error drops the session and shows a notice; any other error is recorded
        // and the session kept.
        if (TakeLoginNetworkError(std::current_exception()))
        {
            characterSession = LoginSession();
            ShowNetworkFailureNotice(std::current_exception(), kStageKeepAlive);
        }
    }
}

// Returns true only when it has opened the box, so an open box is never replaced.
bool FrontEnd::OfferFactionReset()
{
    if (!characterSession || characterBox != kBoxNone || roster.hasLiveCharacter())
    {
        return false;
    }
    ReleaseMouseCapture();
    characterBox = kBoxFactionReset;
    return true;
}

void FrontEnd::ApplyFactionResetBox(bool ok)
{
    ReleaseMouseCapture();
    characterBox = kBoxNone;
    if (ok && characterSession)
    {
        // The session goes back to faction selection first; the copied roster then has its faction
        // cleared, and the slot flags go with it so that nothing of the old roster can be
        // selected.
        characterSession.reopenFactionSelection();
        roster = characterSession.roster();
        roster.faction = kNoFaction;
        selectedSlot = -1;
        slotOccupied.fill(false);
        slotPendingDeletion.fill(false);
        slotRenameRequired.fill(false);
        host_.fadeOutMusic();
        factionScreenOpen = true;
        factionStepRunning = false;
        chosenFaction = -1;
        hoveredFaction = -1;
        host_.focusMainWindow();
        setTitleOrThrow("Cannot display faction-selection title");
        return;
    }
    selectedSlot = -1;
    selectionUsable = true;
}

} // namespace native
