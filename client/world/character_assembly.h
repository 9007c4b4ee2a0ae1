#pragma once
// The assembled player character and the selection scene that holds up to five of them, as
// the upload, the nearby sets, the back-weapon placement, the motion rules and the previews read
// them, with the one query every drawing user applies: which parts are drawn (helmets, hair and
// cloak by the player's switches) and which of them show weapon effects.

#include "client/data/cooked/character_asset_records.h"
#include "client/data/cooked/cloak_records.h"
#include "client/foundation/matrix_math.h"
#include "client/net/character_slot_record.h"
#include "client/world/character_parts.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/screen_picture.h"
#include "client/world/texture_image.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct EntityModel;
struct RosterCreatureModel;
struct WingModel;

inline constexpr std::uint8_t kCloakEquipmentIndex = 7;
inline constexpr std::uint8_t kCostumeEquipmentIndex = 15;

struct CharacterMotion
{
    CharacterAnimation clip;
    std::int32_t completion = 0; // 0 hold at the end, 1 loop, 2 continue with nextAction
    std::uint32_t nextAction = 0;
    float scalar0 = 0.0f;
    float scalar1 = 0.0f;
};

struct CharacterCloak
{
    CloakProfile profile;
    std::uint32_t bodyKind = 0;
    std::vector<std::uint8_t> clothBytes; // the cloth mesh file
    std::int32_t texture = 0;
    std::array<std::optional<std::int32_t>, 3> emblemTextures; // back pattern, front pattern, emblem
    std::array<std::uint32_t, 3> emblemColours{};               // 0xAARRGGBB
    bool hasEmblem = false;
};

// Where a shoulder companion sits; the +x side first.
struct ShoulderPerch
{
    std::uint32_t joint = 0;
    Matrix4 inverseBind{};
    std::array<float, 3> armPosition{};
    float top = 0.0f;
    float side = 0.0f;
    std::uint8_t ok = 0;
};

struct CharacterAssembly
{
    CharacterSlotRecord slotRecord;
    std::map<std::uint32_t, CharacterMotion> motions; // by action number
    std::vector<CharacterPart> parts;
    std::uint8_t bodySize = 0;
    std::uint8_t race = 0;
    std::uint8_t classIndex = 0;
    std::uint8_t mode = 0;
    std::uint16_t levelValue = 0; // the slot record's u16 at 12, copied unread
    std::uint16_t mapValue = 0;   // the slot record's u16 at 22, copied unread
    std::u16string displayName;
    Matrix4 placement{};
    std::optional<CharacterCloak> cloak;
    std::shared_ptr<const WingModel> wing;                   // equipment index 16
    std::shared_ptr<const RosterCreatureModel> creature;     // equipment index 14
    std::array<ShoulderPerch, 2> perches{};
    std::uint8_t perchUsable = 0;

    // Works out where a shoulder companion sits on this model: cleared first, then solved from
    // the skeleton, the two hand anchors of the attachment rule and the vertices of every part.
    // A model without a skeleton or anchors, or one the solver finds no perch on, keeps none.
    void refreshCompanionPerch();
};

struct CreationArtwork
{
    std::array<std::int32_t, 10> screens{};
    std::array<std::int32_t, 6> classInformation{};
    std::array<std::array<std::array<std::int32_t, 3>, 6>, 2> classButtons{}; // [sex][class][state]
    std::array<std::array<std::int32_t, 3>, 2> modeButtons{};                 // [mode][state]
    std::vector<std::u16string> creationNames;
};

struct FactionArtwork
{
    std::array<std::int32_t, 7> textures{};
};

inline constexpr std::size_t kCharacterSceneSlots = 5;

// Owned by the front end; moved, never copied. Every index is a position in `textures`.
struct CharacterScene
{
    bool ep64Layout = false;
    std::array<std::optional<CharacterAssembly>, kCharacterSceneSlots> characters;
    std::vector<TextureImage> textures;
    std::int32_t firstCharacter = -1;
    std::array<std::int32_t, 12> screenTextures{};
    std::optional<std::int32_t> message2Texture;
    std::optional<CreationArtwork> creation;
    std::optional<FactionArtwork> faction;
    std::array<std::int32_t, 46> optionsTextures{};
    std::int32_t partyIcon = 0;
    // The pictures above left undecoded, by texture index: their textures are transparent
    // stand-ins of the right size until a screen that shows them decodes them from the file.
    std::map<std::int32_t, DeferredScreenPicture> deferredPictures;

    // The part loading's working state, kept as long as the scene: each texture path's index,
    // the white default texture once made, the decoded screen artwork's bytes, and how many of
    // the first textures are screen and options artwork (they leave the characters' textures
    // their room).
    SceneTextureIndexMap textureCache;
    std::optional<std::uint32_t> defaultTexture;
    std::uint64_t interfaceTextureBytes = 0;
    std::size_t screenTextureCount = 0;

    CharacterScene() = default;
    CharacterScene(CharacterScene&&) = default;
    CharacterScene& operator=(CharacterScene&&) = default;
    CharacterScene(const CharacterScene&) = delete;
    CharacterScene& operator=(const CharacterScene&) = delete;
};

struct WeaponEffectEntry
{
    std::uint64_t part = 0;
    std::uint8_t equipmentIndex = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemId = 0;
    bool operator==(const WeaponEffectEntry&) const = default;
};

struct CloakIdentity
{
    std::uint8_t itemType = 0;
    std::uint8_t itemId = 0;
    std::array<std::uint8_t, 3> emblem{};
    std::array<std::uint8_t, 3> emblemColours{};
    bool operator==(const CloakIdentity&) const = default;
};

struct PartSelection
{
    std::vector<std::uint64_t> drawn;
    std::vector<WeaponEffectEntry> weaponEffects;
    std::optional<CloakIdentity> cloak;
};

// Helmets show with showHelmets or as a costume headpiece (equipment index 15), hair unless a
// helmet is shown over it, cloaks with showCloak, everything else always. With
// collectWeaponEffects, a drawn weapon part (role 3 or 4) whose item is equipped and not of
// category 19 yields a weapon effect entry; one whose equipment index is 17 or more throws
// "Weapon effect part has an invalid equipment slot".
PartSelection SelectCharacterParts(const CharacterAssembly& character, bool showCloak, bool showHelmets,
                                   bool collectWeaponEffects);

} // namespace native
