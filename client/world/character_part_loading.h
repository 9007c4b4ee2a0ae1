#pragma once
// Loading a player character's parts into the selection (or world) scene: the screen artwork
// at its verified size, each texture path read and decoded once per scene, dye masks beside
// part textures, one body part from its model folder's part table (MLT) with its 3DC mesh and
// DDS texture, the budget that bounds one assembled character, and the hair and face choices
// the creation screen may offer. Everything here touches the scene and the character it is
// given, never shared state.

#include "client/world/character_assembly.h"
#include "client/world/character_parts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;

// One assembled character's charges. The byte counter starts with its action table and clip
// files and receives its part files and the textures it adds to the scene.
struct AssemblyCounters
{
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    std::uint64_t bytes = 0;
};

// A new texture: "interface\<name>" at exactly width x height (a transparent image of that size
// when it cannot be read or decoded). Throws "Original character interface texture dimensions
// differ from verified layout: <name> (<w>x<h>)" and "Original character interface exceeds its
// 256 MiB decoded texture budget" (the counter keeps the bytes).
std::uint32_t LoadCharacterInterfaceTexture(const GameData& data, CharacterScene& scene, std::u16string_view name,
                                            std::uint32_t width, std::uint32_t height);
// The picture a screen shows from its file's bytes (none: the file is missing), as the scene's
// loading would have decoded it: character interface artwork as LoadCharacterInterfaceTexture
// makes it (and with its failure texts), an options window picture as the options window's
// loader makes it (a transparent picture for anything that goes wrong).
TextureImage DecodeDeferredScreenPicture(const DeferredScreenPicture& picture,
                                         std::optional<std::vector<std::uint8_t>> bytes);
// Appends a transparent stand-in for the picture and notes it in the scene's deferred pictures.
std::uint32_t DeferCharacterInterfaceTexture(CharacterScene& scene, DeferredScreenPicture picture);
// The index of a texture file, read once per scene (the first load charges the character); no
// path or no such file gives the scene's white texture, made once and never charged.
std::uint32_t LoadCharacterTexture(const GameData& data, CharacterScene& scene, AssemblyCounters& counters,
                                   const std::optional<std::u16string>& path);
// Gives the part the dye mask beside its texture when there is one, the scene holds fewer than
// 48 textures and the character stays within 48 MiB; a mask that fails to load is left out.
void LoadDyeMaskTexture(const GameData& data, CharacterScene& scene, AssemblyCounters& counters, CharacterPart& part,
                        const std::optional<std::u16string>& texturePath);
// One body part: entry `entry` of folder\<prefix>_<kind>.MLT with its mesh from folder\3DC and
// texture from folder\DDS, appended to the character's parts. A missing table, entry or mesh
// loads nothing. Throws "Character action <a> has <n> bones; vertices in <path> require <m>"
// when one of the character's clips has too few bones, the budget's text, and the readers'.
void LoadCharacterPart(const GameData& data, CharacterScene& scene, CharacterAssembly& character,
                       AssemblyCounters& counters, std::u16string_view folder, std::string_view prefix,
                       std::string_view kind, std::optional<std::uint32_t> entry, std::uint32_t role,
                       std::uint8_t equipmentIndex);
// Charges the part and appends it. Throws "Character assembly exceeds verified resource
// budget" (the part is dropped, the counters keep the amounts) above 64 MiB, 200,000 vertices
// or 300,000 triangles.
void AddCharacterPart(AssemblyCounters& counters, std::vector<CharacterPart>& parts, CharacterPart part,
                      std::uint64_t fileBytes);
// The entry numbers (ascending, below 256) of folder\<prefix>_<kind>.MLT whose mesh file exists.
std::vector<std::uint8_t> ListAvailablePartModels(const GameData& data, std::u16string_view folder,
                                                  std::string_view prefix, std::string_view kind);

// The faces and hairs the creation screen may offer a race, class and sex: the models of its
// body folder's face and hair tables whose meshes exist.
struct CreationAppearanceChoices
{
    std::vector<std::uint8_t> faces;
    std::vector<std::uint8_t> hairs;
};
CreationAppearanceChoices ListCreationAppearanceChoices(const GameData& data, CharacterAppearanceBytes appearance);

} // namespace native
