// The target keys and the party keys of the own character.

#include "client/app/world_frame.h"

#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/settings/hotkeys.h"
#include "client/world/world_state.h"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace native
{
// Turns key presses into a choice of target for the own character. Target keys pick from freshly
// collected candidates, while party and union keys first turn a slot into a character id under the
// state's mutex and then look that id up among the candidates already held in targets. All of them
// end in the shared targets object, and clearTarget empties its current choice. Here actions 0 to
// 5 return true even when nothing is found; higher numbers return false.
bool WorldFrame::runTargetAction(WorldState& state, std::uint32_t action)
{
    if (action == 0)
    {
        TabTarget(state);
        return true;
    }
    if (action == 5)
    {
        {
            // The test reads the nearby characters, so the mutex is held for the swap and released
            // before logging.
            std::lock_guard lock(state.mutex);
            targets.swapToPrevious([&state](std::uint32_t id)
                                   { return !state.nearbyCharacters.characters.contains(id); });
        }
        if (targets.current)
            SessionLogPrintf("world: target chosen by the previous-target key, kind %d id %u", targets.current->kind,
                             targets.current->id);
        return true;
    }
    if (action > 4)
    {
        SessionLogPrintf("world: target key %u is not available", action);
        return false;
    }
    const TargetCandidateLists lists = CollectTargetCandidates(state);
    // Actions 1 and 3 mean players, 2 and 4 monsters; 1 and 2 step to the next target, 3 and 4
    // take the first in the list.
    const bool players = action == 1 || action == 3;
    std::optional<TargetKey> key;
    if (action <= 2)
    {
        std::optional<TargetCandidate> current = targets.current;
        // A current target of the other kind is no starting point: action 1 with a monster
        // selected begins afresh among the players.
        if (current && current->kind != (players ? kTargetPlayer : kTargetMonster))
            current.reset();
        const TabTargetPick pick = players ? NextTabTarget(ownPosition_, current, {}, lists.players)
                                           : NextTabTarget(ownPosition_, current, lists.monsters, {});
        key = players ? pick.player : pick.monster;
    }
    else
    {
        const std::vector<TargetCandidate>& list = players ? lists.players : lists.monsters;
        if (!list.empty())
            key = KeyOf(list.front());
    }
    if (!key)
    {
        SessionLogPrintf("world: target key %u found no target", action);
        return true;
    }
    // A pending attack belongs to the old target, so it is dropped before the new one is selected.
    ClearPendingAction(attack);
    targets.select(*key);
    ++report_.player.target_selections;
    SessionLogPrintf("world: target chosen by target key %u, kind %d id %u", action, key->kind, key->id);
    return true;
}

bool WorldFrame::targetPlayerById(std::uint32_t id)
{
    for (const TargetCandidate& candidate : targets.candidates)
    {
        if (candidate.kind == kTargetPlayer && candidate.id == id)
        {
            targets.select(KeyOf(candidate));
            SessionLogPrintf("world: target chosen by party key, player %u", id);
            return true;
        }
    }
    // Out of view the player still becomes the current target, with nothing chosen to show.
    targets.rememberPlayer(id);
    return false;
}

void WorldFrame::targetPartySlot(WorldState& state, std::uint32_t slot)
{
    // Out of a party every key names the own character.
    std::optional<std::uint32_t> id;
    {
        std::lock_guard lock(state.mutex);
        std::vector<std::uint32_t> members;
        if (state.party.inParty)
            for (const std::int32_t member : state.party.memberIds())
                members.push_back(static_cast<std::uint32_t>(member));
        // The member ids are copied and resolved under the lock; the selection below runs after
        // its release.
        id = PartyKeySlotValue(slot, members, state.ownCharacterId);
    }
    if (id && !targetPlayerById(*id))
        SessionLogPrintf("world: party key %u: player %u is not in view", slot + 1, *id);
}

void WorldFrame::targetFunctionKeyMember(WorldState& state, std::uint32_t index, std::int32_t shownGroup)
{
    std::optional<std::uint32_t> id;
    {
        std::lock_guard lock(state.mutex);
        const RaidRoster& raid = state.raidRoster;
        if (raid.active != 0)
        {
            if (index >= 6 || shownGroup < 0)
                return;
            // Roster keys run in groups of 6: group 2, index 3 is key 15. An index above 5 would
            // land in the next group, hence the check before.
            const auto found = raid.roster.find(static_cast<std::uint32_t>(shownGroup) * 6 + index);
            if (found == raid.roster.end())
                return;
            id = static_cast<std::uint32_t>(found->second.id);
        }
    }
    if (!id)
    {
        // targetPartySlot takes the same mutex, so the lock above must have ended by now.
        targetPartySlot(state, index);
        return;
    }
    if (!targetPlayerById(*id))
        SessionLogPrintf("world: union key %u: player %u is not in view", index + 1, *id);
}

bool WorldFrame::clearTarget()
{
    // The pending attack is dropped even when no target is set; only a real clearing is counted.
    ClearPendingAction(attack);
    if (!targets.clearCurrent())
        return false;
    ++report_.player.target_clears;
    return true;
}

} // namespace native
