#pragma once
// What the battle-music decision reads of the world each frame: the own character and faction,
// and every other character in view with its faction and place.

#include "client/audio/world_audio.h"

namespace native
{

struct WorldState;

// Copies the facts under the state's mutex. A character counts as present once its appearance
// (and with it its faction) is known; it is left out while it lies dead or keeps a market stall.
// The decision is held while the character is engaged in a duel or a guild battle.
void CopyBattleMusicFacts(WorldState& state, std::uint8_t ownFaction, WorldAudioFrame& frame);

} // namespace native
