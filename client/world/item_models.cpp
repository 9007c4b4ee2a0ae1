/*
 * Assembles one-part, one-texture models for items out of the game data. The table route turns a
 * model type into a table file, picks an entry there, and follows its mesh and texture indices to
 * names and then to files. The basename route skips the table and expects a mesh and a texture
 * file that share one name. Both meet again in the same mesh reader and texture decoding. The
 * table route tests for absent data before each read, while the basename route reads straight away
 * and leaves a failure to the exception.
 */
#include "client/world/item_models.h"

#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/character_mesh_files.h"
#include "client/world/character_tables.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/texture_decode.h"
#include "client/world/texture_operations.h"

#include <stdexcept>

namespace native
{

namespace
{

TextureImage DecodeItemModelTexture(const std::vector<std::uint8_t>& bytes)
{
    return LimitOriginalTextureSize(BuildMipChain(DecodeLoginTexture(bytes, true)));
}

const std::string* ItemTableName(const std::vector<std::string>& names, std::int32_t index)
{
    // An empty string counts as having no name, the same as an index out of range. The pointer
    // returned leads into the table's own list, so it is good only while that table lives.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size() || names[index].empty())
        return nullptr;
    return &names[index];
}

} // namespace

std::u16string ItemPartTablePath(std::uint8_t modelType)
{
    // The 8-bit number is promoted to int here, so it becomes digits and not a character: 7 gives
    // "7", then "07" and Item\07.ITM, while 123 stays Item\123.ITM.
    std::string name = std::to_string(modelType);
    if (modelType < 10)
        name.insert(name.begin(), '0');
    return u"Item\\" + GameTextToWide(name + ".ITM");
}

std::optional<EntityModel> LoadItemModel(const GameData& data, std::uint8_t modelType, std::uint8_t entry)
{
    const std::u16string tablePath = ItemPartTablePath(modelType);
    if (!data.exists(tablePath))
        return std::nullopt;
    const WipedAssetBytes tableFile(data.read(tablePath));
    const ModelEntryTable table = ReadItemPartTable(tableFile.bytes());
    if (entry >= table.entries.size())
        return std::nullopt;
    const ModelEntryRecord& record = table.entries[entry];
    const std::string* meshName = ItemTableName(table.meshNames, record.mesh);
    if (meshName == nullptr)
        return std::nullopt;
    const std::u16string meshPath = JoinGamePath(u"Item\\3DO", GameTextToWide(*meshName));
    if (!data.exists(meshPath))
        return std::nullopt;
    const WipedAssetBytes meshFile(data.read(meshPath));
    EntityModel model;
    CharacterPart part;
    part.mesh = ReadItemAttachmentMesh(meshFile.bytes());
    // Index 0 is the single texture pushed further down; both branches there push exactly one, so
    // the index holds with or without a texture file.
    part.textureIndex = 0;
    part.alphaMode = static_cast<std::uint32_t>(record.scalar);
    model.parts.push_back(std::move(part));
    std::optional<std::u16string> texturePath;
    if (const std::string* textureName = ItemTableName(table.textureNames, record.texture))
        texturePath = JoinGamePath(u"Item\\DDS", GameTextToWide(*textureName));
    if (texturePath && data.exists(*texturePath))
    {
        const WipedAssetBytes textureFile(data.read(*texturePath));
        model.textures.push_back(DecodeItemModelTexture(textureFile.bytes()));
    }
    else
    {
        model.textures.push_back(WhitePlaceholderTexture());
    }
    return model;
}

EntityModel LoadItemDropModel(const GameData& data, std::string_view baseName)
{
    // The name is set between a folder and an extension, so it must bring neither: "a.3DO" would
    // turn into Item\3DO\a.3DO.3DO.
    if (baseName.empty() || baseName.find_first_of("\\/:.") != std::string_view::npos)
        throw std::runtime_error("Drop model reference must be an original basename");
    const std::u16string name = GameTextToWide(baseName);
    const WipedAssetBytes meshFile(data.read(u"Item\\3DO\\" + name + u".3DO"));
    const WipedAssetBytes textureFile(data.read(u"Item\\DDS\\" + name + u".DDS"));
    EntityModel model;
    CharacterPart part;
    part.mesh = ReadItemAttachmentMesh(meshFile.bytes());
    part.textureIndex = 0;
    model.parts.push_back(std::move(part));
    model.textures.push_back(DecodeItemModelTexture(textureFile.bytes()));
    return model;
}

} // namespace native
