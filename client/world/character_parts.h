#pragma once
// One drawable part of a character or an entity model (a body part, hair, helmet, weapon or
// cloak, or one mesh of a monster or NPC), and what loading parts shares: the budgets that bound
// one assembled model, the dye mask beside a texture, and the checked read of one entity asset.

#include "client/data/cooked/character_asset_records.h"
#include "client/foundation/matrix_math.h"
#include "client/world/character_attachments.h"
#include "client/world/texture_image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;

// One assembled player character: its files and decoded textures, vertices and triangles.
inline constexpr std::uint64_t kCharacterAssemblyByteBudget = 67108864;
inline constexpr std::uint64_t kCharacterAssemblyVertexLimit = 200000;
inline constexpr std::uint64_t kCharacterAssemblyTriangleLimit = 300000;
// One entity model (monster, NPC, mount, item): its files, clips, geometry and textures.
inline constexpr std::uint64_t kEntityModelByteBudget = 67108864;
// The decoded artwork of the character screens.
inline constexpr std::uint64_t kCharacterInterfaceTextureBudget = 268435456;

// The part's role in a character.
inline constexpr std::uint32_t kPartRoleBody = 0;
inline constexpr std::uint32_t kPartRoleHair = 1;
inline constexpr std::uint32_t kPartRoleHelmet = 2;
inline constexpr std::uint32_t kPartRoleMainHand = 3;
inline constexpr std::uint32_t kPartRoleOffHand = 4;
inline constexpr std::uint32_t kPartRoleCloak = 5;
inline constexpr std::uint8_t kNoEquipmentIndex = 255;

// The field order, widths and defaults are what the renderer's upload copies.
struct CharacterPart
{
    SkinnedMeshRecord mesh;                   // its inverse bind matrices are the skeleton matrices
    std::uint32_t textureIndex = 0;           // position in the owner's texture list
    std::uint32_t alphaMode = 0;              // blend mode of the part table entry
    std::optional<std::int32_t> attachJoint;  // bone an attached item hangs on
    std::uint32_t role = kPartRoleBody;
    std::uint8_t equipmentIndex = kNoEquipmentIndex; // 0..16, 255 none
    std::uint32_t dyeTextureIndex = 0;
    std::uint8_t dyeTexturePresent = 0;
    std::uint8_t dyeChannels = 0; // bit 0 red, bit 1 green, bit 2 blue of the mask
    std::optional<std::int32_t> reflectionTexture;
    std::uint8_t modelType = 0;
    std::uint16_t itemTrait = 0;
    std::uint32_t partValue = 0xFFFFFFFFu; // the ITM entry's part value for item parts
    SwingTrail trail;                      // disabled unless the assembly builds one
    std::optional<std::uint32_t> sheathJoint;
    Matrix4 sheathMatrix{};
};

// The mask beside a texture: the same folder, the file name's stem (without its last
// extension; "." and ".." have none, a ':' ends the name) followed by "_dye.dds".
std::u16string DyeTexturePath(std::u16string_view path);
// Which colour channels a mask uses: 7 for a mask that is not 8-bit colour
// (B8G8R8A8 or R8G8B8A8) or whose pixels are short; else, over every pixel, bit 0 for a
// non-zero red, bit 1 for green and bit 2 for blue (alpha is ignored; all black gives 0).
std::uint8_t DyeChannelMask(const TextureImage& image);

// The bytes of folder\subFolder\name, charged to an entity model's byte counter. Throws "Entity
// model reference must be a nonempty basename" for a name that is empty, "." or "..", or holds
// '\', '/' or ':'; "Entity asset <path>: <reason>" when the read fails; "Entity model exceeds 64
// MiB CPU budget" when the bytes do not fit (the counter is then unchanged).
std::vector<std::uint8_t> ReadEntityAsset(const GameData& data, std::u16string_view folder,
                                          std::u16string_view subFolder, std::string_view name,
                                          std::uint64_t& byteCounter);

// Joins game path elements with the game's separator.
std::u16string JoinGamePath(std::u16string_view folder, std::u16string_view name);

// A file's bytes that are overwritten with zeros when they are released.
class WipedAssetBytes
{
  public:
    explicit WipedAssetBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ~WipedAssetBytes();
    WipedAssetBytes(const WipedAssetBytes&) = delete;
    WipedAssetBytes& operator=(const WipedAssetBytes&) = delete;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace native
