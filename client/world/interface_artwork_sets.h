#pragma once
// The fixed picture sets of three original windows (the skill window, the item mall, the quick
// slots), each picture appended to a built scene at the sprite size its window draws it at.
// Map loads call the three loaders once per fresh scene, skill window first, quick slots last.

#include <cstdint>
#include <string_view>

namespace native
{

class GameData;
struct WorldScene;

// Appends the picture at the sprite size and returns its index; a missing or broken picture
// stands in as a transparent sprite of that size. Outside the scene builder's budget.
std::uint32_t AddInterfaceArtwork(const GameData& gameData, WorldScene& scene, std::u16string_view path,
                                  std::uint32_t width, std::uint32_t height);

// Each throws "... were loaded more than once" for a scene that already holds its set.
void LoadSkillWindowTextures(const GameData& gameData, WorldScene& scene);
void LoadItemMallTextures(const GameData& gameData, WorldScene& scene);
void LoadQuickSlotTextures(const GameData& gameData, WorldScene& scene);

} // namespace native
