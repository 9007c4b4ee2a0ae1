/*
 * Fills a scene's texture list and a character's part list from game files. A body part goes from
 * its table entry to a mesh and texture path, has its bones checked against the character's clips,
 * gets its texture and perhaps a dye mask, and is charged to the counters before it is appended.
 * Textures are referred to by their index in the scene's list, so the code here only appends to
 * it. Screen artwork is either decoded at once or given a blank slot and decoded later from its
 * bytes. The character's motions must be in place before its parts are loaded.
 */
#include "client/world/character_part_loading.h"

#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/data/tables/option_window_artwork.h"
#include "client/world/character_mesh_files.h"
#include "client/world/character_tables.h"
#include "client/world/texture_decode.h"
#include "client/world/texture_operations.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::size_t kDyeMaskSceneTextureLimit = 48;
// 48 * 1024 * 1024 bytes, compared with the character's whole byte counter and not just its
// textures.
constexpr std::uint64_t kDyeMaskCharacterByteLimit = 50331648;

// Prefix "humf" and kind "face" name the table humf_face.MLT in the given folder.
std::u16string PartTablePath(std::u16string_view folder, std::string_view prefix, std::string_view kind)
{
    return JoinGamePath(folder, GameTextToWide(std::string(prefix) + "_" + std::string(kind) + ".MLT"));
}

// The names of a part table entry that point inside the table's name lists.
const std::string* PartTableName(const std::vector<std::string>& names, std::int32_t index)
{
    // A negative or too large index means the entry has no such name, which callers treat as
    // absent and not as an error. The pointer leads into the table's own list, so the table must
    // outlive it.
    return index >= 0 && static_cast<std::size_t>(index) < names.size() ? &names[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

} // namespace

namespace
{

// Interface artwork at exactly width x height: a transparent picture of that size when the bytes
// are missing or cannot be decoded.
TextureImage CharacterInterfacePicture(const std::vector<std::uint8_t>* bytes, std::u16string_view name,
                                       std::uint32_t width, std::uint32_t height)
{
    TextureImage image;
    try
    {
        // Thrown only to reach the handler below, so a missing file and an undecodable one end in
        // the same blank picture.
        if (bytes == nullptr)
            throw std::runtime_error("missing");
        image = DecodeLoginTexture(*bytes, false);
    }
    catch (const std::runtime_error&)
    {
        // Missing or unreadable artwork keeps the layout: a transparent picture of its size.
        image = ClearInterfaceSprite(width, height);
    }
    image = FitOriginalSpriteSize(std::move(image), width, height);
    // Stands outside the try block on purpose: a picture that still has the wrong size after
    // fitting must reach the caller instead of turning into a blank.
    if (image.width != width || image.height != height)
        throw std::runtime_error("Original character interface texture dimensions differ from verified layout: " +
                                 WideToUtf8(name) + " (" + std::to_string(image.width) + "x" +
                                 std::to_string(image.height) + ")");
    return image;
}

} // namespace

std::uint32_t LoadCharacterInterfaceTexture(const GameData& data, CharacterScene& scene, std::u16string_view name,
                                            std::uint32_t width, std::uint32_t height)
{
    std::optional<WipedAssetBytes> file;
    try
    {
        // A failed read leaves the optional empty, which becomes the null pointer that stands for
        // missing artwork below.
        file.emplace(data.read(JoinGamePath(u"interface", name)));
    }
    catch (const std::runtime_error&)
    {
    }
    TextureImage image = CharacterInterfacePicture(file ? &file->bytes() : nullptr, name, width, height);
    // Counts the base level's bytes against a total shared by all of the scene's interface
    // pictures. The test comes before the append, so a picture that breaks the budget never enters
    // the texture list.
    scene.interfaceTextureBytes += image.base.bytes.size();
    if (scene.interfaceTextureBytes > kCharacterInterfaceTextureBudget)
        throw std::runtime_error("Original character interface exceeds its 256 MiB decoded texture budget");
    scene.textures.push_back(std::move(image));
    return static_cast<std::uint32_t>(scene.textures.size() - 1);
}

TextureImage DecodeDeferredScreenPicture(const DeferredScreenPicture& picture,
                                         std::optional<std::vector<std::uint8_t>> bytes)
{
    // Moving the vector out leaves the optional engaged, so the later tests of `bytes` still tell
    // a missing file from one that is present but empty.
    const WipedAssetBytes file(bytes ? std::move(*bytes) : std::vector<std::uint8_t>());
    if (!picture.options)
        return CharacterInterfacePicture(bytes ? &file.bytes() : nullptr, GameTextToWide(picture.name), picture.width,
                                         picture.height);
    OptionArtworkServices<TextureImage> services;
    // The picture's bytes are already in memory, so these callbacks ignore the path they are
    // given. Throwing here is how a missing file is reported to the options loader. The lambdas
    // refer to locals and must not be kept beyond this call.
    services.size = [&](std::u16string_view) -> std::uint64_t
    {
        if (!bytes)
            throw std::runtime_error("missing");
        return file.bytes().size();
    };
    services.read = [&](std::u16string_view) { return file.bytes(); };
    services.decode = [](std::span<const std::uint8_t> data) { return DecodeInterfaceImage(data); };
    services.blank = [](std::uint32_t w, std::uint32_t h) { return ClearInterfaceSprite(w, h); };
    services.fit = [](TextureImage image, std::uint32_t w, std::uint32_t h)
    { return FitOriginalSpriteSize(std::move(image), w, h); };
    const std::u16string path = u"interface\\" + GameTextToWide(picture.name);
    return LoadOptionWindowPicture(services, OptionArtworkSlot{path, picture.width, picture.height});
}

// The blank reserves the picture's final index, so textures appended afterwards keep theirs and
// screens can use the index straight away. The map entry under that index records which picture
// belongs there.
std::uint32_t DeferCharacterInterfaceTexture(CharacterScene& scene, DeferredScreenPicture picture)
{
    const auto index = static_cast<std::uint32_t>(scene.textures.size());
    // Must come before the move below, which gives away the picture whose size is read here.
    scene.textures.push_back(ClearInterfaceSprite(picture.width, picture.height));
    scene.deferredPictures.emplace(static_cast<std::int32_t>(index), std::move(picture));
    return index;
}

std::uint32_t LoadCharacterTexture(const GameData& data, CharacterScene& scene, AssemblyCounters& counters,
                                   const std::optional<std::u16string>& path)
{
    if (path && data.exists(*path))
    {
        // A path already loaded returns its first index and charges nothing, so a texture shared
        // by several parts or characters counts only for the one that loaded it.
        if (const auto cached = scene.textureCache.find(*path); cached != scene.textureCache.end())
            return cached->second;
        const WipedAssetBytes file(data.read(*path));
        // All the decoding is done before the scene is touched; if it throws, the texture list,
        // cache and counters are unchanged.
        TextureImage image = LimitOriginalTextureSize(BuildMipChain(DecodeLoginTexture(file.bytes(), true)));
        const auto index = static_cast<std::uint32_t>(scene.textures.size());
        const std::uint64_t imageBytes = TextureByteSize(image);
        scene.textures.push_back(std::move(image));
        scene.textureCache.emplace(*path, index);
        // Charges both the file and the decoded image with its mip levels. No limit is tested
        // here; the total is checked when AddCharacterPart next runs.
        counters.bytes += file.bytes().size() + imageBytes;
        return index;
    }
    // Reached without a path or when the file does not exist. Every such part shares one white
    // texture, whose index is remembered on first use.
    if (scene.defaultTexture)
        return *scene.defaultTexture;
    scene.defaultTexture = static_cast<std::uint32_t>(scene.textures.size());
    scene.textures.push_back(WhitePlaceholderTexture());
    return *scene.defaultTexture;
}

void LoadDyeMaskTexture(const GameData& data, CharacterScene& scene, AssemblyCounters& counters, CharacterPart& part,
                        const std::optional<std::u16string>& texturePath)
{
    if (!texturePath)
        return;
    // The mask is looked for beside the part's texture. With 30 screen textures, a scene of 78 has
    // 78 - 30 = 48 character textures and takes no more masks. Both limits look at what is held
    // before the load, so the mask's own size is not part of the test.
    const std::u16string dyePath = DyeTexturePath(*texturePath);
    // The limit counts the characters' textures: the screen artwork ahead of them takes none of it.
    if (!data.exists(dyePath) || scene.textures.size() - scene.screenTextureCount >= kDyeMaskSceneTextureLimit ||
        counters.bytes > kDyeMaskCharacterByteLimit)
        return;
    try
    {
        const std::uint32_t index = LoadCharacterTexture(data, scene, counters, dyePath);
        part.dyeTextureIndex = index;
        part.dyeChannels = DyeChannelMask(scene.textures.at(index));
        // Set last, so it is 1 only once the index and channels are both filled in. When the
        // channel scan throws, the texture stays loaded and charged but the part does not use it.
        part.dyeTexturePresent = 1;
    }
    catch (const std::exception&)
    {
        // A broken mask costs the part its dye, not the character.
        part.dyeTexturePresent = 0;
    }
}

void LoadCharacterPart(const GameData& data, CharacterScene& scene, CharacterAssembly& character,
                       AssemblyCounters& counters, std::u16string_view folder, std::string_view prefix,
                       std::string_view kind, std::optional<std::uint32_t> entry, std::uint32_t role,
                       std::uint8_t equipmentIndex)
{
    const std::u16string tablePath = PartTablePath(folder, prefix, kind);
    // No entry, no table, an entry past the end, an unnamed mesh and a missing mesh file all
    // return quietly, before the scene or the counters have changed.
    if (!entry || !data.exists(tablePath))
        return;
    const WipedAssetBytes tableFile(data.read(tablePath));
    const ModelEntryTable table = ReadModelPartTable(tableFile.bytes());
    if (*entry >= table.entries.size())
        return;
    const ModelEntryRecord& record = table.entries[*entry];
    const std::string* meshName = PartTableName(table.meshNames, record.mesh);
    if (meshName == nullptr)
        return;
    const std::u16string meshPath = JoinGamePath(JoinGamePath(folder, u"3DC"), GameTextToWide(*meshName));
    if (!data.exists(meshPath))
        return;
    std::optional<std::u16string> texturePath;
    // A record without a valid texture name leaves the path empty, and LoadCharacterTexture then
    // gives the part the white texture.
    if (const std::string* textureName = PartTableName(table.textureNames, record.texture))
        texturePath = JoinGamePath(JoinGamePath(folder, u"DDS"), GameTextToWide(*textureName));

    const WipedAssetBytes meshFile(data.read(meshPath));
    CharacterPart part;
    part.mesh = ReadCharacterMesh(meshFile.bytes());
    part.alphaMode = static_cast<std::uint32_t>(record.scalar);
    part.role = role;
    part.equipmentIndex = equipmentIndex;

    // One more than the highest bone index in use: a mesh whose vertices reach bone 12 needs 13
    // bones. Slots without weight keep bone 0 and so never raise it.
    std::uint32_t requiredBones = 0;
    for (const SkinnedMeshVertex& vertex : part.mesh.vertices)
        requiredBones = std::max<std::uint32_t>(
            requiredBones, std::max({vertex.bones[0], vertex.bones[1], vertex.bones[2]}) + 1u);
    // Every clip must cover the bones of every part, or a vertex would follow a bone the clip does
    // not have. The check sees only the motions loaded so far, so one added after this call is not
    // compared with this part.
    for (const auto& [action, motion] : character.motions)
        if (motion.clip.boneCount() < requiredBones)
            throw std::runtime_error("Character action " + std::to_string(action) + " has " +
                                     std::to_string(motion.clip.boneCount()) + " bones; vertices in " +
                                     WideToUtf8(meshPath) + " require " + std::to_string(requiredBones));
    // Keeps just the matrices the vertices refer to; a file with 40 bones whose highest index in
    // use is 12 ends up with 13.
    part.mesh.inverseBind.resize(requiredBones);

    // Textures are loaded before the part is added so that their bytes are already in the counter
    // when the budget is tested.
    part.textureIndex = LoadCharacterTexture(data, scene, counters, texturePath);
    // Parts that are not equipment never look for a dye mask.
    if (equipmentIndex != kNoEquipmentIndex)
        LoadDyeMaskTexture(data, scene, counters, part, texturePath);
    AddCharacterPart(counters, character.parts, std::move(part), tableFile.bytes().size() + meshFile.bytes().size());
}

void AddCharacterPart(AssemblyCounters& counters, std::vector<CharacterPart>& parts, CharacterPart part,
                      std::uint64_t fileBytes)
{
    counters.vertices += part.mesh.vertices.size();
    counters.triangles += part.mesh.indices.size() / 3;
    counters.bytes += fileBytes;
    // A total exactly at a limit still passes. The sums cover all the character's parts so far, so
    // the part that throws may be small itself. Textures it brought into the scene stay there.
    if (counters.bytes > kCharacterAssemblyByteBudget || counters.vertices > kCharacterAssemblyVertexLimit ||
        counters.triangles > kCharacterAssemblyTriangleLimit)
        throw std::runtime_error("Character assembly exceeds verified resource budget");
    parts.push_back(std::move(part));
}

std::vector<std::uint8_t> ListAvailablePartModels(const GameData& data, std::u16string_view folder,
                                                  std::string_view prefix, std::string_view kind)
{
    const std::u16string tablePath = PartTablePath(folder, prefix, kind);
    std::vector<std::uint8_t> available;
    if (!data.exists(tablePath))
        return available;
    const WipedAssetBytes tableFile(data.read(tablePath));
    const ModelEntryTable table = ReadModelPartTable(tableFile.bytes());
    // Entry numbers are returned as bytes, so the scan stops after entry 255; without the cap,
    // entry 256 would be listed as 0.
    const std::size_t count = std::min<std::size_t>(table.entries.size(), 256);
    for (std::size_t entry = 0; entry < count; ++entry)
    {
        const std::string* meshName = PartTableName(table.meshNames, table.entries[entry].mesh);
        // Only the file's existence is tested, the mesh is not parsed. Entries keep their table
        // numbers, so if entry 1 of three has no mesh the result is 0 and 2.
        if (meshName != nullptr && data.exists(JoinGamePath(JoinGamePath(folder, u"3DC"), GameTextToWide(*meshName))))
            available.push_back(static_cast<std::uint8_t>(entry));
    }
    return available;
}

CreationAppearanceChoices ListCreationAppearanceChoices(const GameData& data, CharacterAppearanceBytes appearance)
{
    // Throws for a race, class, sex or body size outside the supported ranges, before any file is
    // read. For the body that maps to "Human" and "humf", the choices come from humf_face.MLT and
    // humf_hair.MLT in Character\Human.
    const CharacterModelName names = CharacterModelNames(appearance);
    const std::u16string folder = JoinGamePath(u"Character", GameTextToWide(names.raceFolder));
    CreationAppearanceChoices choices;
    choices.faces = ListAvailablePartModels(data, folder, names.modelCode, "face");
    choices.hairs = ListAvailablePartModels(data, folder, names.modelCode, "hair");
    return choices;
}

} // namespace native
