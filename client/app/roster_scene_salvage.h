#pragma once

// The character screen's scene when some of the roster's records cannot be made into figures:
// a record the client cannot draw (a race, class or size it does not know, a file the data
// lacks) costs that slot its figure, never the other slots theirs.

#include "client/world/roster_assembly.h"

#include <cstddef>
#include <string>
#include <vector>

namespace native
{

struct RefusedRosterSlot
{
    std::size_t slot = 0;
    std::string reason;
};

struct SparedCharacterScene
{
    CharacterScene scene;
    // The slots left out of the scene, each with the failure its record met on its own; they
    // stand as plain figures.
    std::vector<RefusedRosterSlot> refused;
};

// The selection scene of the roster. When the whole scene cannot be built, each occupied slot is
// tried on its own, and the scene is built again without those that fail. Throws the first
// failure when no single record is to blame (the screens' artwork or the selection world), and
// whatever the second build throws.
SparedCharacterScene LoadCharacterSelectSceneSparing(const GameData& data, const CharacterSlotRoster& roster);

} // namespace native
