/*
 * Builds drawable characters from fixed-layout slot records, either for the selection screen with
 * its artwork or for one character in the world. BuildCharacterScene samples the ground and loads
 * the artwork when a screen is wanted, then has AssembleRosterCharacter fill a scene entry for
 * each occupied slot. The motions are loaded first there, because hand items and cloaks are
 * checked against the bone counts of those motions. Textures gather in the shared scene, while
 * byte counts are kept per character. A hand item without a usable model is skipped, but a joint
 * or bone outside the skeleton throws.
 */
#include "client/world/roster_assembly.h"

#include "client/data/game_data.h"
#include "client/data/tables/character_name_words.h"
#include "client/data/tables/item_definitions.h"
#include "client/data/tables/option_window_artwork.h"
#include "client/data/tables/item_sets_clothes.h"
#include "client/foundation/game_text.h"
#include "client/world/actor_motion.h"
#include "client/world/character_animation_file.h"
#include "client/world/character_attachments.h"
#include "client/world/character_mesh_files.h"
#include "client/world/character_placement.h"
#include "client/world/character_tables.h"
#include "client/world/cloak_assets.h"
#include "client/world/item_models.h"
#include "client/world/nearby_players.h"
#include "client/world/roster_creature.h"
#include "client/world/texture_decode.h"
#include "client/world/texture_operations.h"
#include "client/world/wing_models.h"
#include "client/world/world_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace native
{

namespace
{

// The item's model type: the attachment category of its type.
std::uint8_t RosterItemModelType(std::uint8_t itemType)
{
    return ItemAttachmentCategory(itemType);
}

// Gives nullptr for an index outside the table and for an empty name alike. The pointer leads into
// names, so the table must outlive it.
const std::string* RosterItemTableName(const std::vector<std::string>& names, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= names.size() || names[index].empty())
        return nullptr;
    return &names[index];
}

// Type 0 marks an empty slot and has no model. The byte from the item definitions is widened
// because it serves as an index into a model table.
std::optional<std::uint32_t> RosterItemModelNumber(ItemDefinitionHandle& items, std::uint8_t type, std::uint8_t id)
{
    if (type == 0)
        return std::nullopt;
    const std::optional<std::uint8_t> number = items.LookupItemModelNumber(type, id);
    if (!number)
        return std::nullopt;
    return *number;
}

// The ITM entry of an item that can be drawn: its table and entry exist and its mesh file is
// there. Nothing otherwise.
struct DrawableItemEntry
{
    ModelEntryTable table;
    ModelEntryRecord entry;
    std::u16string meshPath;
    // Kept because the table's bytes are gone by the time the part is added, and its size counts
    // towards the part's cost.
    std::uint64_t tableBytes = 0;
};

// Goes from model type to table file, from model number to entry, and from the entry's mesh name
// to the mesh file, giving up at the first gap. Nothing is cached here: a hand item whose
// appearance item is tested first reads a table twice.
std::optional<DrawableItemEntry> FindDrawableItemEntry(const GameData& data, std::uint8_t modelType,
                                                       std::uint32_t modelNumber)
{
    const std::u16string tablePath = ItemPartTablePath(modelType);
    if (!data.exists(tablePath))
        return std::nullopt;
    const WipedAssetBytes tableFile(data.read(tablePath));
    DrawableItemEntry found;
    found.table = ReadItemPartTable(tableFile.bytes());
    found.tableBytes = tableFile.bytes().size();
    if (modelNumber >= found.table.entries.size())
        return std::nullopt;
    // The whole table is returned along with the entry, because the entry holds only an index for
    // its texture name and the caller still has to look that up.
    found.entry = found.table.entries[modelNumber];
    const std::string* meshName = RosterItemTableName(found.table.meshNames, found.entry.mesh);
    if (meshName == nullptr)
        return std::nullopt;
    // The file is checked here so that a caller can fall back to another item before it reads the
    // mesh.
    found.meshPath = JoinGamePath(u"Item\\3DO", GameTextToWide(*meshName));
    if (!data.exists(found.meshPath))
        return std::nullopt;
    return found;
}

// A joint must exist in whichever motion is playing, so the smallest skeleton sets the limit:
// clips of 40 and 38 bones allow joints 0 to 37. Without motions the result is the largest 32-bit
// value, which limits nothing, so the motions must be loaded before this is called.
std::uint32_t LowestMotionBoneCount(const CharacterAssembly& character)
{
    std::size_t lowest = SIZE_MAX;
    for (const auto& [action, motion] : character.motions)
        lowest = std::min(lowest, motion.clip.boneCount());
    return static_cast<std::uint32_t>(std::min<std::size_t>(lowest, UINT32_MAX));
}

// The character's name: the game text of the name field's 19 bytes up to the first NUL (the
// pending-deletion and rename flags follow at 99 and 100).
std::u16string RosterDisplayName(const CharacterSlotRecord& record)
{
    constexpr std::size_t kNameOffset = 80;
    constexpr std::size_t kNameField = 19;
    const auto* first = record.bytes.data() + kNameOffset;
    // A name that fills the field has no NUL; the search then ends at the field's end, 80 + 19 =
    // 99, just before the flags.
    const auto* end = std::find(first, first + kNameField, std::uint8_t{0});
    const std::string bytes(first, end);
    // An unnamed record is accepted and gives an empty text. Bytes that are present but cannot be
    // decoded are an error instead, so a damaged name does not pass for a missing one.
    if (bytes.empty())
        return {};
    std::u16string name;
    try
    {
        name = GameTextToWide(bytes);
    }
    catch (const std::exception&)
    {
        // Turns a failed conversion into the same empty result as a conversion to nothing, so both
        // reach the one error below.
        name.clear();
    }
    if (name.empty())
        throw std::runtime_error("Cannot decode original character display name");
    return name;
}

// Adds up to two parts, the main hand in pass 0 and the off hand in pass 1. The motions must
// already be in the character, since the joints are checked against them.
void AssembleHandItems(const GameData& data, CharacterScene& scene, ItemDefinitionHandle& items,
                       const CharacterSlotRecord& record, CharacterAssembly& character, AssemblyCounters& counters)
{
    // Equipment slot 5 is the main hand and slot 6 the off hand. An item of model type 5 or 15 in
    // slot 5 is drawn in both hands, and slot 6 is then not looked at.
    const std::uint8_t mainType = record.itemType(5);
    const bool twoHandedLike =
        mainType != 0 && (RosterItemModelType(mainType) == 5 || RosterItemModelType(mainType) == 15);
    const std::uint32_t lowestBones = LowestMotionBoneCount(character);
    for (std::uint32_t pass = 0; pass < 2; ++pass)
    {
        // With such an item both passes read slot 5; otherwise they read 5 and then 6.
        const std::size_t e = twoHandedLike ? 5 : 5 + pass;
        std::uint8_t type = record.itemType(e);
        std::uint8_t id = record.itemId(e);
        if (type == 0)
            continue;
        // The attachment comes from the real item, before an appearance item can replace the type,
        // so a changed look stays on the joint of the item it covers.
        const ItemAttachment attachment = EquippedAttachmentPoint(record.appearance(), type, pass == 1);
        if (attachment.joint >= lowestBones)
            throw std::runtime_error("Item attachment joint outside source character action");

        // An appearance item is drawn in place of the real one when it is of the same model type
        // (or the 19/34 pair) and can itself be drawn.
        const std::size_t k = twoHandedLike ? 0 : e - 5;
        // Index k is 0 for the main hand and 1 for the off hand. An item drawn in both hands uses
        // entry 0 twice, so both halves get the same look.
        const std::uint8_t appearanceType = record.appearanceType(k);
        if (appearanceType != 0)
        {
            const std::uint8_t realModel = RosterItemModelType(type);
            const std::uint8_t lookModel = RosterItemModelType(appearanceType);
            const bool sameKind = realModel == lookModel ||
                                  ((realModel == 19 || realModel == 34) && IsAppearanceTwinType(lookModel));
            const std::optional<std::uint32_t> lookNumber =
                sameKind ? RosterItemModelNumber(items, appearanceType, record.appearanceId(k)) : std::nullopt;
            // The look is tried out before type and id are overwritten. Replacing them first would
            // leave the hand empty whenever the look's table or mesh is missing, although the real
            // item could be drawn.
            if (lookNumber && FindDrawableItemEntry(data, lookModel, *lookNumber))
            {
                type = appearanceType;
                id = record.appearanceId(k);
            }
        }

        // From here on type and id name whatever is drawn, real item or look, so the model number
        // is looked up anew.
        const std::optional<std::uint32_t> modelNumber = RosterItemModelNumber(items, type, id);
        if (!modelNumber)
            continue;
        const std::uint8_t modelType = RosterItemModelType(type);
        // An item that cannot be drawn leaves this hand empty and the character goes on without
        // it.
        std::optional<DrawableItemEntry> found = FindDrawableItemEntry(data, modelType, *modelNumber);
        if (!found)
            continue;
        // A missing texture name does not drop the item; the path stays empty and is passed on
        // like that.
        std::optional<std::u16string> texturePath;
        if (const std::string* textureName = RosterItemTableName(found->table.textureNames, found->entry.texture))
            texturePath = JoinGamePath(u"Item\\DDS", GameTextToWide(*textureName));
        const WipedAssetBytes meshFile(data.read(found->meshPath));
        CharacterPart part;
        part.mesh = ReadItemAttachmentMesh(meshFile.bytes());
        CookedMat4 bone;
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t column = 0; column < 4; ++column)
                bone.m[row * 4 + column] = attachment.matrix[row][column];
        // The item mesh gets a single inverse bind matrix, and it holds the attachment's offset.
        // Together with attachJoint this places the item on the character's joint.
        part.mesh.inverseBind.assign(1, bone);
        part.textureIndex = LoadCharacterTexture(data, scene, counters, texturePath);
        LoadDyeMaskTexture(data, scene, counters, part, texturePath);
        part.alphaMode = static_cast<std::uint32_t>(found->entry.scalar);
        part.partValue = static_cast<std::uint32_t>(found->entry.value);
        part.role = pass == 0 ? kPartRoleMainHand : kPartRoleOffHand;
        // For an item drawn in both hands this is 5 on both parts, so the role is what tells them
        // apart.
        part.equipmentIndex = static_cast<std::uint8_t>(e);
        part.attachJoint = static_cast<std::int32_t>(attachment.joint);
        part.modelType = modelType;
        const ItemDefinitionMap& definitions = items.definitions();
        // The key has the model type in its high byte and the id in its low byte: 5 and 3 give
        // 0x0503. Without a row the trait is 0.
        const auto trait = definitions.find(static_cast<std::uint16_t>((modelType << 8) | id));
        part.itemTrait = trait != definitions.end() ? trait->second.itemTrait : 0;
        part.trail = BuildSwingTrail(modelType, found->entry, attachment.alternate);
        // The type may be that of the appearance item by now, so the look decides whether the
        // reflection texture is loaded.
        if (IsReflectiveItemType(type) && data.exists(u"Item\\DDS\\reflection.dds"))
            part.reflectionTexture =
                static_cast<std::int32_t>(LoadCharacterTexture(data, scene, counters, u"Item\\DDS\\reflection.dds"));
        AddCharacterPart(counters, character.parts, std::move(part), found->tableBytes + meshFile.bytes().size());
    }
}

// Dresses the character either wholly from a costume row or part by part from the equipment slots,
// the two never mixed.
void AssembleBodyParts(const GameData& data, CharacterScene& scene, ItemDefinitionHandle& items,
                       const CharacterSlotRecord& record, CharacterAssembly& character, AssemblyCounters& counters,
                       const std::u16string& folder, const std::string& code)
{
    // A costume whose row is missing (or whose item has no model number) shows the regular
    // parts: an unknown costume never takes the body away.
    std::optional<DualLayerPart> costume;
    const std::uint8_t costumeType = record.itemType(kCostumeEquipmentIndex);
    // The costume stays unset if its slot is empty, its item has no model number or the clothes
    // table is not there. The code below then loads the regular parts.
    if (costumeType != 0)
        if (const auto number = RosterItemModelNumber(items, costumeType, record.itemId(kCostumeEquipmentIndex)))
        {
            const std::shared_ptr<const DualLayerClothes> clothes = LoadDualLayerClothes(data);
            // The lookup key has 1 in its upper 32 bits and the model number in the lower ones, so
            // number 7 becomes 0x100000007.
            if (clothes)
                costume = FindDualLayerPart(*clothes, true, (std::uint64_t{1} << 32) | *number).part;
        }
    // The two arrays run in parallel: the hands come from slot 3 and the lower body from slot 2.
    // The costume's parts 0 to 3 follow the order of the kinds as well, so a change to that order
    // must be made with both in mind.
    static constexpr std::array<const char*, 4> kKinds{"upper", "hand", "lower", "foot"};
    static constexpr std::array<std::uint8_t, 4> kEquipment{1, 3, 2, 4};
    for (std::size_t i = 0; i < kKinds.size(); ++i)
    {
        // An empty slot still gets its call, with no model number, unlike the helmet below, which
        // is left out when its slot is empty.
        if (costume)
            LoadCharacterPart(data, scene, character, counters, folder, code, kKinds[i], costume->parts[i],
                              kPartRoleBody, kCostumeEquipmentIndex);
        else
            LoadCharacterPart(data, scene, character, counters, folder, code, kKinds[i],
                              RosterItemModelNumber(items, record.itemType(kEquipment[i]),
                                                    record.itemId(kEquipment[i])),
                              kPartRoleBody, kEquipment[i]);
    }
    // Parts 4 and 5 of the costume row are face and helmet. The early return means that no hair
    // and no equipped helmet are added under a costume.
    if (costume)
    {
        LoadCharacterPart(data, scene, character, counters, folder, code, "face", costume->parts[4], kPartRoleBody,
                          kCostumeEquipmentIndex);
        LoadCharacterPart(data, scene, character, counters, folder, code, "helmet", costume->parts[5],
                          kPartRoleHelmet, kCostumeEquipmentIndex);
        return;
    }
    LoadCharacterPart(data, scene, character, counters, folder, code, "face", record.face(), kPartRoleBody,
                      kNoEquipmentIndex);
    LoadCharacterPart(data, scene, character, counters, folder, code, "hair", record.hair(), kPartRoleHair,
                      kNoEquipmentIndex);
    // Slot 0 holds the helmet. The hair is loaded above in either case, so a helmet does not
    // replace it here.
    if (record.itemType(0) != 0)
        LoadCharacterPart(data, scene, character, counters, folder, code, "helmet",
                          RosterItemModelNumber(items, record.itemType(0), record.itemId(0)), kPartRoleHelmet, 0);
}

// Adds the cloth, its emblem and, where the asset has one, a static mesh. It needs the motions
// loaded, because the static mesh is checked against their bones.
void AssembleCloak(const GameData& data, CharacterScene& scene, ItemDefinitionHandle& items,
                   const CharacterSlotRecord& record, CharacterAssembly& character, AssemblyCounters& counters)
{
    // Without a valid asset the character is left as it was, with no cloak set.
    const CloakAsset asset = LoadCloakAsset(data, record, items.definitions());
    if (!asset.valid)
        return;
    CharacterCloak cloak;
    cloak.profile = asset.profile;
    cloak.bodyKind = asset.bodyKind;
    // The cloth keeps its mesh file's bytes for the cloth simulation.
    cloak.clothBytes = data.read(asset.clothMeshPath);
    counters.bytes += cloak.clothBytes.size();
    cloak.texture = static_cast<std::int32_t>(LoadCharacterTexture(data, scene, counters, asset.clothTexturePath));
    const std::array<std::uint8_t, 3> emblem = record.emblem();          // front, back, emblem
    const std::array<std::uint8_t, 3> colours = record.emblemColours(); // in the same order
    // The test is made on the three pattern bytes, not on their colours. If they count as unset,
    // the emblem set is not loaded at all.
    if (ColorIsSet(emblem[0], emblem[1], emblem[2]))
    {
        const std::shared_ptr<const EmblemSet> set = SharedCloakEmblemSet(data);
        // Back pattern, front pattern, emblem.
        static constexpr std::array<std::size_t, 3> kLayerByte{1, 0, 2};
        // Layer 0 takes byte 1, layer 1 takes byte 0 and layer 2 takes byte 2. The same index
        // picks the pattern and its colour, so the pair stays together through the reordering.
        for (std::size_t layer = 0; layer < 3; ++layer)
        {
            const std::size_t b = kLayerByte[layer];
            if (const std::optional<std::u16string> path =
                    LoadEmblemTextures(*set, static_cast<std::uint8_t>(layer), emblem[b]))
                cloak.emblemTextures[layer] =
                    static_cast<std::int32_t>(LoadCharacterTexture(data, scene, counters, *path));
            // The colour is set even if the pattern has no texture; the layer's texture index then
            // keeps its initial value.
            cloak.emblemColours[layer] = PaletteColor(colours[b]);
        }
        cloak.hasEmblem = true;
    }
    if (asset.staticMeshPath)
    {
        const WipedAssetBytes meshFile(data.read(*asset.staticMeshPath));
        CharacterPart part;
        part.mesh = ReadCharacterMesh(meshFile.bytes());
        // The number of bones needed is the highest index in use plus one: a vertex on bones 3, 7
        // and 0 needs 8.
        std::uint32_t requiredBones = 0;
        for (const SkinnedMeshVertex& vertex : part.mesh.vertices)
            requiredBones = std::max<std::uint32_t>(
                requiredBones, std::max({vertex.bones[0], vertex.bones[1], vertex.bones[2]}) + 1u);
        // Compared with the smallest skeleton, so that the mesh's bones exist in all of the
        // character's motions.
        if (requiredBones > LowestMotionBoneCount(character))
            throw std::runtime_error("Cloak static mesh uses bones outside the character action");
        // Brings the list to one matrix for each bone index up to the highest in use, to match the
        // count just checked.
        part.mesh.inverseBind.resize(requiredBones);
        part.role = kPartRoleCloak;
        part.equipmentIndex = kCloakEquipmentIndex;
        // The static mesh shares the cloth's texture, which is already loaded.
        part.textureIndex = static_cast<std::uint32_t>(cloak.texture);
        AddCharacterPart(counters, character.parts, std::move(part), meshFile.bytes().size());
    }
    character.cloak = std::move(cloak);
}

// Reads the ground height at the fixed spot where the selection screen places its characters.
// Faction 1 has its own world file; every other value gets the first one.
float SelectionSpotGround(const GameData& data, std::uint8_t faction)
{
    const std::u16string path = faction == 1 ? u"world\\select_B.wld" : u"world\\select_A.wld";
    WorldFile world;
    {
        // The inner scope lets go of the file's bytes as soon as the world is parsed, before the
        // sampling.
        const WipedAssetBytes bytes(data.read(path));
        world = ReadWorldFile(bytes.bytes(), false);
    }
    // The heights must form a full square, so a size of 64 needs 4096 of them. Multiplying as
    // size_t keeps a large size from overflowing a narrower type, which could let a wrong count
    // through.
    if (!world.isField || world.terrainSize <= 4 ||
        world.heights.size() != std::size_t{world.terrainSize} * world.terrainSize)
        throw std::runtime_error("Invalid character ground sample");
    return SampleGroundHeight(FieldHeightGrid(world.heights, world.terrainSize), kSelectionSpotX, kSelectionSpotZ);
}

// The first index is the faction, the second the class. The words go straight into texture file
// names, so spellings such as "worrior" have to match the files and must not be corrected here
// alone.
constexpr const char* kSceneClassWords[2][6] = {{"fighter", "defender", "ranger", "archer", "mage", "priest"},
                                                {"worrior", "guarian", "assassin", "hunter", "pagan", "oracle"}};
// The order gives the last index of the button arrays: 0 normal, 1 over, 2 select.
constexpr const char* kSceneStateWords[3] = {"normal", "over", "select"};

// Loads the picture at once, unlike LaterScreenArt. The name is widened character by character,
// which suits plain ASCII names only.
std::int32_t ScreenArt(const GameData& data, CharacterScene& scene, std::string_view name, std::uint32_t width,
                       std::uint32_t height)
{
    return static_cast<std::int32_t>(
        LoadCharacterInterfaceTexture(data, scene, std::u16string(name.begin(), name.end()), width, height));
}

// A picture of a screen the character screen opens later, left for that screen to decode.
std::int32_t LaterScreenArt(CharacterScene& scene, std::string_view name, std::uint32_t width, std::uint32_t height)
{
    return static_cast<std::int32_t>(
        DeferCharacterInterfaceTexture(scene, DeferredScreenPicture{std::string(name), width, height, false}));
}

// The creation screens of a faction (0 or 1): the words new names may not hold, the backgrounds
// and buttons, each class's picture and cards, and the two mode cards (decoded when the creation
// screen first shows).
CreationArtwork LoadCreationArtwork(const GameData& data, CharacterScene& scene, std::uint8_t faction)
{
    CreationArtwork art;
    for (const std::string& word : LoadCharacterNameFilter(data))
        art.creationNames.push_back(GameTextToWide(word));
    const auto load = [&](std::string_view name, std::uint32_t w, std::uint32_t h)
    { return LaterScreenArt(scene, name, w, h); };
    // Loaded in the screens' order; kept as background, name box, overlap, previous, next, make,
    // mode background, mode point, man, woman.
    art.screens[0] = load("TA_2D_character_createBG.tga", 1920, 1200);
    art.screens[1] = load("TA_2D_character_name.tga", 256, 64);
    art.screens[2] = load("TA_2D_character_overlapBtn.tga", 128, 128);
    art.screens[3] = load("TA_2D_Btn_prev.tga", 128, 256);
    art.screens[4] = load("TA_2D_Btn_next.tga", 128, 256);
    art.screens[5] = load("TA_2D_Btn_make.tga", 128, 256);
    // The places jump to 8 and 9 here and back to 6 and 7 below. The index is where a picture is
    // kept, while the order of the calls is the order in which the pictures are entered into the
    // scene.
    art.screens[8] = load("TA_2D_character_sexM_button.tga", 64, 256);
    art.screens[9] = load("TA_2D_character_sexW_button.tga", 64, 256);
    art.screens[6] = load("TA_2D_ModeBG.tga", 1920, 1200);
    art.screens[7] = load("TA_2D_Mode_point.tga", 256, 128);
    // The faction is used as an index without a check, so the caller must let only 0 and 1
    // through.
    const auto& words = kSceneClassWords[faction];
    for (std::size_t c = 0; c < 6; ++c)
    {
        // Faction 0 and class 0 give TA_2D_character_fighter_Info.tga.
        art.classInformation[c] = load(std::string("TA_2D_character_") + words[c] + "_Info.tga", 1920, 1200);
        // The array is indexed by sex, class and state, while the file name puts the class first:
        // sex 1, class 0 and state 1 of faction 0 give TA_2D_character_fighterW_over.tga. The
        // loops enter 36 buttons in all.
        for (std::size_t sex = 0; sex < 2; ++sex)
            for (std::size_t state = 0; state < 3; ++state)
                art.classButtons[sex][c][state] = load(std::string("TA_2D_character_") + words[c] +
                                                           (sex == 0 ? "M_" : "W_") + kSceneStateWords[state] + ".tga",
                                                       512, 1024);
    }
    // Mode 0 with state 0 gives TA_2D_Mode_basic_normal.tga.
    for (std::size_t mode = 0; mode < 2; ++mode)
        for (std::size_t state = 0; state < 3; ++state)
            art.modeButtons[mode][state] = load(std::string("TA_2D_Mode_") + (mode == 0 ? "basic_" : "ultimate_") +
                                                    kSceneStateWords[state] + ".tga",
                                                512, 768);
    return art;
}

// The selection, faction and creation screens' artwork at their verified sizes, then the
// options window's.
void LoadSelectionScreenArtwork(const GameData& data, CharacterScene& scene, std::uint8_t faction)
{
    const auto load = [&](std::string_view name, std::uint32_t w, std::uint32_t h)
    { return ScreenArt(data, scene, name, w, h); };
    std::array<std::int32_t, 12>& screen = scene.screenTextures;
    // The layout flag must be set before this call. The same index holds different pictures in the
    // two layouts: the background is at 1 here, and places 3 and 4 are filled only in the other
    // branch, as 5 to 8 are only in this one.
    if (scene.ep64Layout)
    {
        screen[1] = load("TA_2D_character_selectBG.tga", 1920, 1200);
        screen[0] = load("TA_2D_character_selectBtn.tga", 512, 512);
        screen[2] = load("TA_2D_character_select_startBtn.tga", 256, 256);
        screen[5] = load("TA_2D_Btn_character_selectBtn_01.tga", 128, 256);
        // File numbers and places do not run in step: 03 goes to place 6 and 02 to place 7.
        screen[6] = load("TA_2D_Btn_character_selectBtn_03.tga", 128, 256);
        screen[7] = load("TA_2D_Btn_character_selectBtn_02.tga", 128, 256);
        screen[8] = load("TA_2D_Btn_character_selectBtn_04.tga", 128, 256);
        scene.partyIcon = load("party_icon.tga", 256, 32);
        // The faction choice and the creation screens decode their pictures when they first show.
        const auto later = [&](std::string_view name, std::uint32_t w, std::uint32_t h)
        { return LaterScreenArt(scene, name, w, h); };
        FactionArtwork factionArt;
        factionArt.textures[0] = later("TA_2D_CountryBG.tga", 1920, 1200);
        factionArt.textures[1] = later("TA_2D_Country_revav_over.tga", 1920, 1200);
        factionArt.textures[2] = later("TA_2D_Country_revav_select.tga", 1920, 1200);
        factionArt.textures[3] = later("TA_2D_Country_ozur_over.tga", 1920, 1200);
        factionArt.textures[4] = later("TA_2D_Country_ozur_select.tga", 1920, 1200);
        factionArt.textures[5] = later("TA_2D_Btn_next.tga", 128, 256);
        factionArt.textures[6] = later("TA_2D_Btn_prev.tga", 128, 256);
        scene.faction = factionArt;
        // Any other faction value gets no creation artwork, which also keeps the class word table
        // from being read out of range.
        if (faction == 0 || faction == 1)
            scene.creation = LoadCreationArtwork(data, scene, faction);
    }
    else
    {
        screen[0] = load("character_select_button2.tga", 256, 128);
        screen[1] = load("character_select.tga", 253, 1024);
        screen[2] = load("character_select_start.tga", 256, 256);
        screen[3] = load("character_select_button.tga", 512, 256);
        screen[4] = load("character_chain.tga", 32, 256);
    }
    // Places 9 to 11 and the second message picture are the same in both layouts.
    screen[9] = load("message.tga", 256, 256);
    screen[10] = load("ok_button.tga", 128, 128);
    screen[11] = load("cancel_button.tga", 128, 128);
    scene.message2Texture = load("message2.tga", 256, 256);

    // The options window's pictures, decoded when the options window first opens.
    const auto& options = OptionWindowArtworkSlots();
    constexpr std::u16string_view folder = u"interface\\";
    for (std::size_t i = 0; i < options.size(); ++i)
    {
        // The deferred picture is named relative to the interface folder, so "interface\a.tga" is
        // passed on as "a.tga". A path outside that folder cannot be expressed this way and
        // throws.
        std::u16string_view path = options[i].path;
        if (!path.starts_with(folder))
            throw std::runtime_error("Options window picture outside the interface folder");
        path.remove_prefix(folder.size());
        scene.optionsTextures[i] = static_cast<std::int32_t>(DeferCharacterInterfaceTexture(
            scene, DeferredScreenPicture{WideToUtf8(path), options[i].width, options[i].height, true}));
    }
    // Taken after the last screen picture and before any character is assembled, so the count
    // takes in the screen's textures and none of a character's.
    scene.screenTextureCount = scene.textures.size();
}

} // namespace

// Actions every character must have. LoadCharacterActionGraph does not test them first, so one
// that the table cannot select makes the whole load fail.
const std::vector<std::uint32_t>& CharacterRequiredActions()
{
    static const std::vector<std::uint32_t> actions{19,  0,   1,   2,   3,   4,   5,   8,   9,
                                                    10,  11,  12,  13,  14,  15,  116, 117, 118,
                                                    119, 120, 121, 122, 123, 124, 125};
    return actions;
}

// Actions that are welcome but may be missing: a common list, then those of the weapon in the main
// hand. Repeats do no harm, since the graph loader skips an action it already has.
std::vector<std::uint32_t> CharacterOptionalActions(std::uint8_t mainHandType)
{
    std::vector<std::uint32_t> actions{6, 7, 18, 85, 87, 88, 90, 91, 16, 17, 20, 21, 22, 97, 98, 93, 114};
    // Both ends are included, which adds eleven actions.
    for (std::uint32_t a = 100; a <= 110; ++a)
        actions.push_back(a);
    if (mainHandType == 0)
        return actions;
    const std::uint8_t category = ItemAttachmentCategory(mainHandType);
    // A category outside 1 to 15 has no weapon actions, so the lookups below are asked only about
    // that range.
    if (category < 1 || category > 15)
        return actions;
    const std::uint32_t basic = BasicCombatAction(category);
    actions.push_back(basic);
    actions.push_back(DamageActionForWeapon(category));
    actions.push_back(StandingStanceAction(category));
    actions.push_back(MovingStanceAction(category));
    // Categories 1 to 10 and 15 have three further attacks numbered right after the basic one.
    // Category 12 has one, and 11, 13 and 14 have none.
    if (category < 11 || category > 14)
        actions.insert(actions.end(), {basic + 1, basic + 2, basic + 3});
    else if (category == 12)
        actions.push_back(basic + 1);
    return actions;
}

// Loads the clips of the starting actions and of the actions these lead to, using a work list
// instead of recursion. The size of the clips is added to animationBytes without resetting it, so
// whatever the caller passes in counts against the budget.
std::map<std::uint32_t, CharacterMotion>
LoadCharacterActionGraph(const ParsedActionTable& table, std::uint8_t mainHandType,
                         const std::function<std::vector<std::uint8_t>(const std::string&)>& readClip,
                         std::uint64_t& animationBytes)
{
    std::vector<std::uint32_t> work = CharacterRequiredActions();
    for (const std::uint32_t action : CharacterOptionalActions(mainHandType))
    {
        // The entry is thrown away; the call only shows whether the table can play the action.
        try
        {
            table.select(action);
        }
        catch (const std::exception&)
        {
            continue; // an optional action the table cannot play is left out
        }
        // Work is taken from the back, so optional actions put at the front come after the
        // required ones and whatever those lead to.
        work.insert(work.begin(), action);
    }
    std::map<std::uint32_t, CharacterMotion> motions;
    while (!work.empty())
    {
        const std::uint32_t action = work.back();
        work.pop_back();
        // Besides sparing repeated loads, this ends cycles: two actions that lead to each other
        // would otherwise be queued for ever.
        if (motions.contains(action))
            continue;
        // Checked only for an action not yet loaded, so a graph that exactly fills the limit is
        // accepted.
        if (motions.size() >= kCharacterMotionLimit)
            throw std::runtime_error("Character action graph exceeds 128 motions");
        const CharacterActionEntry entry = table.select(action);
        const WipedAssetBytes clipFile(readClip(entry.name));
        // The budget is checked before the clip is parsed, so an oversized graph stops at the
        // first clip that goes over.
        animationBytes += clipFile.bytes().size();
        if (animationBytes > kCharacterAnimationByteBudget)
            throw std::runtime_error("Character action graph exceeds animation budget");
        CharacterMotion motion;
        motion.clip = ReadCharacterAnimation(clipFile.bytes());
        motion.completion = entry.completion;
        motion.nextAction = static_cast<std::uint32_t>(entry.nextAction);
        motion.scalar0 = entry.scalar0;
        motion.scalar1 = entry.scalar1;
        // The next action is stored for every motion but followed only for completion 2. It is not
        // tried out beforehand, so one that the table cannot select fails the load even if an
        // optional action led to it.
        if (entry.completion == 2)
            work.push_back(motion.nextAction);
        motions.emplace(action, std::move(motion));
    }
    return motions;
}

// Fills in the plain record values first, then the motions, then the parts. The motions have to
// come before hand items and cloak, which take their bone limit from them.
CharacterAssembly AssembleRosterCharacter(const GameData& data, CharacterScene& scene, ItemDefinitionHandle& items,
                                          const CharacterSlotRecord& record, float groundHeight)
{
    const CharacterModelName names = CharacterModelNames(record.appearance());
    const std::u16string folder = JoinGamePath(u"Character", GameTextToWide(names.raceFolder));

    CharacterAssembly character;
    character.slotRecord = record;
    character.bodySize = record.bodySize();
    character.race = record.race();
    character.classIndex = record.classIndex();
    character.mode = record.mode();
    // Two bytes, low byte first: 0x2C and 0x01 at offsets 12 and 13 give 300.
    character.levelValue = static_cast<std::uint16_t>(record.bytes[12] | (record.bytes[13] << 8));
    character.mapValue = static_cast<std::uint16_t>(record.bytes[22] | (record.bytes[23] << 8));
    // Modes 0 to 3 are known. The check comes before the character's files are read, so a bad
    // record fails early.
    if (character.mode > 3)
        throw std::runtime_error("Unsupported roster difficulty mode");
    character.placement = PlaceSelectionCharacter(groundHeight, character.bodySize);
    character.displayName = RosterDisplayName(record);

    // Created anew in each call, so the counts of one character do not run on into the next.
    AssemblyCounters counters;
    {
        // The scope drops the action file and its parsed table once the motions are built.
        const WipedAssetBytes actionFile(data.read(JoinGamePath(folder, GameTextToWide(names.modelCode + "_action.alt"))));
        counters.bytes += actionFile.bytes().size();
        const ParsedActionTable table(actionFile.bytes());
        const std::u16string clipFolder = JoinGamePath(folder, u"ANI");
        // Kept apart from the total so that the size of the action file does not use up the
        // animation budget; it is added to the total afterwards.
        std::uint64_t animationBytes = 0;
        character.motions = LoadCharacterActionGraph(
            table, record.itemType(5),
            [&](const std::string& name) { return data.read(JoinGamePath(clipFolder, GameTextToWide(name))); },
            animationBytes);
        counters.bytes += animationBytes;
    }
    AssembleBodyParts(data, scene, items, record, character, counters, folder, names.modelCode);
    AssembleHandItems(data, scene, items, record, character, counters);
    // A costume without its row shows the regular outfit, so the cloak is always asked for.
    AssembleCloak(data, scene, items, record, character, counters);
    // Creature and wing put their textures into the same scene list but are not given the
    // counters, so their bytes are not counted here.
    character.creature = LoadRosterCreatureModel(data, record, items, scene.textures);
    character.wing = LoadWingModel(data, record, items, scene.textures);
    return character;
}

// Serves both uses. Without a screen the ground height stays 0, no artwork is loaded and the
// faction is not read.
CharacterScene BuildCharacterScene(const GameData& data, const CharacterSlotRoster& roster, bool withScreen)
{
    CharacterScene scene;
    float ground = 0.0f;
    if (withScreen)
    {
        ground = SelectionSpotGround(data, roster.faction);
        // The presence of the newer background picture decides the layout. This has to come before
        // the artwork is loaded, which branches on it.
        scene.ep64Layout = !data.findByBaseName(u"TA_2D_character_selectBG.tga").empty();
        LoadSelectionScreenArtwork(data, scene, roster.faction);
    }
    // One handle serves all characters of the scene.
    ItemDefinitionHandle items(data);
    for (std::size_t i = 0; i < kCharacterSceneSlots; ++i)
    {
        const CharacterSlotRecord& record = roster.slots[i];
        // An empty slot keeps its untouched entry, so characters stay at their roster index and
        // are not moved together.
        if (record.empty())
            continue;
        // A record must name the slot it is stored in; a mismatch means a mixed-up roster and ends
        // the build.
        if (record.slot() != i)
            throw std::runtime_error("Character roster slot mismatch");
        scene.characters[i] = AssembleRosterCharacter(data, scene, items, record, ground);
        // The value is negative until the first occupied slot is met, so it ends as the lowest
        // such index, or stays negative for an empty roster.
        if (scene.firstCharacter < 0)
            scene.firstCharacter = static_cast<std::int32_t>(i);
    }
    return scene;
}

CharacterScene LoadCharacterSelectScene(const GameData& data, const CharacterSlotRoster& roster)
{
    return BuildCharacterScene(data, roster, true);
}

// Writes a nearby player into the slot record layout, so that the code for roster characters can
// draw him too. The offsets must stay in line with those the record is read by.
CharacterSlotRecord NearbyPlayerSlotRecord(const NearbyPlayer& player)
{
    CharacterSlotRecord record;
    // The id goes to bytes 4 to 7, low byte first: 0x01020304 is stored as 4, 3, 2, 1.
    for (std::size_t i = 0; i < 4; ++i)
        record.bytes[4 + i] = static_cast<std::uint8_t>(player.id >> (8 * i));
    // The first three appearance bytes are left out; the record's block starts with the fourth.
    for (std::size_t i = 0; i < kSlotRecordAppearanceBytes; ++i)
        record.bytes[kSlotRecordAppearanceOffset + i] = player.appearance[3 + i];
    for (std::size_t e = 0; e < kSlotRecordEquipmentSlots; ++e)
    {
        // Types start at 42 and ids at 59, which leaves room for 17 slots; more would run the
        // types into the ids.
        record.bytes[42 + e] = player.slots[e].itemType;
        record.bytes[59 + e] = player.slots[e].itemTypeId;
    }
    // Cut to the 19 bytes that RosterDisplayName reads, because a longer name would run into the
    // flags at 99 and 100.
    std::copy_n(player.name.begin(), std::min<std::size_t>(player.name.size(), 19), record.bytes.begin() + 80);
    // The cloak bytes follow directly after the two flags and are copied whole, so they must fit
    // into the rest of the record.
    std::copy(player.cloak.begin(), player.cloak.end(), record.bytes.begin() + 101);
    return record;
}

// Puts the record into a roster of its own, so the result is always found in the scene's first
// entry.
CharacterScene BuildWorldCharacter(const GameData& data, const CharacterSlotRecord& record)
{
    // BuildCharacterScene would take an empty record for a free slot and return a scene without a
    // character, so it is refused here.
    if (record.empty())
        throw std::runtime_error("World character requires a real identity");
    CharacterSlotRoster roster;
    roster.faction = 0;
    roster.slots[0] = record;
    // The record now sits at index 0 whatever slot it came from, and BuildCharacterScene insists
    // that the two agree. Only the copy is changed.
    roster.slots[0].bytes[0] = 0;
    return BuildCharacterScene(data, roster, false);
}

} // namespace native
