#pragma once
// The character screen's background as the front end's server or faction step loads it on its
// thread: the selection world and, beside it, the roster's characters assembled for the scene.

#include "client/ui/front_end_steps.h"

#include <memory>
#include <string_view>

namespace native
{

class BackWeaponTable;
class GameData;
struct CharacterRoster;
struct FrontEndConfig;

// The selection world and, beside it, the roster scene its renderer is built with; the character
// screen's own background picture decides its layout. A roster record that cannot be assembled
// stands as a plain figure; without game data the background is empty.
std::shared_ptr<CharacterSelectBackground>
LoadCharacterBackground(const GameData* data, const BackWeaponTable* sheaths, std::u16string_view path,
                        const CharacterRoster& roster);

// The character screens' loaders over the run's game data and sheath table, which arrive after
// the front end is made: each reads them when its step runs, and answers empty without the game
// data. The background, the creation preview and the creation's face and hair choices.
void SetCharacterScreenLoaders(FrontEndConfig& config, const std::shared_ptr<const GameData>& gameData,
                               const std::shared_ptr<const BackWeaponTable>& backWeapons);

// Whether the world file is one of the two character-selection worlds (any letter case).
bool IsCharacterSelectionWorld(std::u16string_view path);

} // namespace native
