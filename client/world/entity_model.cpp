/*
 * Builds one model in memory from a catalog record. The clips are read first, then each named part
 * gets its mesh, an index into the model's one texture list and, where a mask file exists, the
 * index of a dye mask in that same list. One byte counter runs through the whole assembly, and
 * vertices and triangles are summed over all parts. A broken limit throws, and the half-built
 * local model goes with it. The monster record, nameplate, NPC actor, sounds and events are left
 * for the caller to fill in.
 */
#include "client/world/entity_model.h"

#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/character_animation_file.h"
#include "client/world/character_mesh_files.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/texture_decode.h"
#include "client/world/texture_operations.h"

#include <bit>
#include <map>
#include <stdexcept>

namespace native
{
namespace
{

// Charges n bytes to the model: the counter may reach the budget exactly.
void ChargeEntityBytes(std::uint64_t& counter, std::uint64_t bytes)
{
    // Comparing with what is left, not with counter + bytes, keeps a huge size from wrapping the
    // sum, and the min keeps the subtraction from going below zero. With 100 bytes left, a charge
    // of 100 passes and 101 throws.
    if (kEntityModelByteBudget - std::min(counter, kEntityModelByteBudget) < bytes)
        throw std::runtime_error("Entity model exceeds 64 MiB CPU budget");
    counter += bytes;
}

// A model texture from its file: decoded as DDS, its chain completed and held to the
// process-wide texture limit. The file's bytes are wiped once decoded.
TextureImage DecodeEntityTexture(std::vector<std::uint8_t> fileBytes)
{
    const WipedAssetBytes bytes(std::move(fileBytes));
    return LimitOriginalTextureSize(BuildMipChain(DecodeLoginTexture(bytes.bytes(), true)));
}

// Kept by texture name, so that a later part with the same texture takes the mask already loaded.
struct EntityDyeMask
{
    std::uint32_t position = 0;
    std::uint8_t channels = 0;
};

} // namespace

bool EntityClipSlotUsable(std::string_view name)
{
    return !name.empty() && name != "LOAD";
}

bool EntityModel::isReady(bool requireMotion) const
{
    if (!clips[kEntityIdleClip])
        return false;
    // A model without a monster record fails here even when it has both clips.
    return !requireMotion || (monster && clips[kEntityWalkClip] && clips[kEntityRunClip]);
}

EntityModel AssembleEntityModel(const GameData& data, std::u16string_view root, const ModelCatalogRecord& record)
{
    // Counts entries before unnamed ones are skipped: ten unnamed parts pass here and throw at the
    // end.
    if (record.parts.empty() || record.parts.size() > kEntityMaxParts)
        throw std::runtime_error("Entity model must have 1-10 original parts");
    EntityModel model;
    model.kind = record.kind;
    // The same 32 bits read as a float, not converted: 0x3F800000 gives 1.0. NaN can come out too.
    model.nameHeight = std::bit_cast<float>(record.value);
    std::uint64_t bytes = 0;
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    std::map<std::string, std::uint32_t> textureByName;
    std::map<std::string, EntityDyeMask> dyeByName;

    // Clips first, so that every mesh is checked against all of them.
    for (std::size_t slot = 0; slot < kEntityClipSlots; ++slot)
    {
        // A skipped slot stays empty and the others keep their numbers, which the walk, run and
        // idle constants rely on.
        if (!EntityClipSlotUsable(record.clips[slot]))
            continue;
        const WipedAssetBytes file(ReadEntityAsset(data, root, u"ANI", record.clips[slot], bytes));
        CharacterAnimation clip = ReadCharacterAnimation(file.bytes());
        // A bone with 10 rotation keys and 5 position keys costs 184 + 200 + 80 = 464 bytes.
        for (const AnimationBone& bone : clip.bones)
            ChargeEntityBytes(bytes, 184 + 20 * std::uint64_t{bone.rotationKeys.size()} +
                                         16 * std::uint64_t{bone.positionKeys.size()});
        model.clips[slot] = std::move(clip);
    }

    for (const MonsterModelPart& source : record.parts)
    {
        const std::string& meshName = source.first;
        const std::string& textureName = source.second;
        if (meshName.empty())
            continue;
        CharacterPart part;
        {
            const WipedAssetBytes file(ReadEntityAsset(data, root, u"3DC", meshName, bytes));
            part.mesh = ReadCharacterMesh(file.bytes());
        }
        const SkinnedMeshRecord& mesh = part.mesh;
        vertices += mesh.vertices.size();
        triangles += mesh.indices.size() / 3;
        if (vertices > kCharacterAssemblyVertexLimit || triangles > kCharacterAssemblyTriangleLimit)
            throw std::runtime_error("Entity geometry exceeds assembly limits");
        ChargeEntityBytes(bytes, 64 * std::uint64_t{mesh.inverseBind.size()} + 48 * std::uint64_t{mesh.vertices.size()} +
                                     2 * std::uint64_t{mesh.indices.size()});

        // Indices follow the order of loading, masks included. For textures a, b, a where only a
        // has a mask, a is 0, its mask 1 and b 2, and the third part takes 0 and 1 again.
        if (const auto known = textureByName.find(textureName); known != textureByName.end())
            part.textureIndex = known->second;
        else
        {
            TextureImage image = DecodeEntityTexture(ReadEntityAsset(data, root, u"DDS", textureName, bytes));
            ChargeEntityBytes(bytes, TextureByteSize(image));
            part.textureIndex = static_cast<std::uint32_t>(model.textures.size());
            textureByName.emplace(textureName, part.textureIndex);
            model.textures.push_back(std::move(image));
        }

        // At most four masks are loaded. After that a new texture name gets no dye, while names
        // already in the map still do. A name without a mask file takes none of the four places.
        if (const auto known = dyeByName.find(textureName); known != dyeByName.end())
        {
            part.dyeTextureIndex = known->second.position;
            part.dyeChannels = known->second.channels;
            part.dyeTexturePresent = 1;
        }
        else if (dyeByName.size() < 4)
        {
            const std::u16string dyePath =
                DyeTexturePath(JoinGamePath(JoinGamePath(root, u"DDS"), GameTextToWide(textureName)));
            if (data.exists(dyePath))
            {
                // The mask's file is not charged; its decoded levels are.
                TextureImage image = DecodeEntityTexture(data.read(dyePath));
                ChargeEntityBytes(bytes, TextureByteSize(image));
                // The position is the list's size before the push, and the channels must be read
                // before the image is moved away.
                const EntityDyeMask mask{static_cast<std::uint32_t>(model.textures.size()), DyeChannelMask(image)};
                part.dyeTextureIndex = mask.position;
                part.dyeChannels = mask.channels;
                part.dyeTexturePresent = 1;
                dyeByName.emplace(textureName, mask);
                model.textures.push_back(std::move(image));
            }
        }

        // A clip may have more bones than the mesh has bind matrices, but not fewer: for a mesh of
        // 38, a clip of 40 passes and one of 37 throws.
        for (const std::optional<CharacterAnimation>& clip : model.clips)
            if (clip && clip->boneCount() < mesh.inverseBind.size())
                throw std::runtime_error("Entity animation has fewer bones than its mesh");
        model.parts.push_back(std::move(part));
    }
    if (model.parts.empty())
        throw std::runtime_error("Entity definition has no renderable original meshes");
    return model;
}

} // namespace native
