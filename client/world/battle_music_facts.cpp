#include "client/world/battle_music_facts.h"

#include "client/world/world_state.h"

#include <mutex>

namespace native
{

void CopyBattleMusicFacts(WorldState& state, std::uint8_t ownFaction, WorldAudioFrame& frame)
{
    std::lock_guard lock(state.mutex);
    frame.battleFactsKnown = true;
    // A duel or a guild battle under way holds the decision: its own music (bgm_vs.wav) plays on
    // the battle-music voice, which the decision would otherwise fade out and the duel start
    // again, over and over.
    frame.combatBlocked = state.duelChallenge.state > 0 || state.duelState.state > 0;
    frame.ownId = state.ownCharacterId;
    frame.ownFaction = ownFaction;
    frame.characters.clear();
    frame.characters.reserve(state.nearbyCharacters.characters.size());
    for (const auto& [id, character] : state.nearbyCharacters.characters)
    {
        BattleCandidate candidate;
        candidate.id = id;
        candidate.present = character.appearanceKnown && character.faction.has_value();
        candidate.excluded = {character.dead, character.lyingDead, character.marketOpen};
        candidate.faction = character.faction.value_or(ownFaction);
        candidate.position = {character.x, character.y, character.z};
        frame.characters.push_back(candidate);
    }
}

} // namespace native
