#include "client/render/player_character_models.h"

#include "client/world/actor_motion.h"

#include <map>
#include <stdexcept>

namespace native
{

namespace
{

Matrix4 PlayerBoneMatrixOf(const CookedMat4& cooked)
{
    Matrix4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            out[r][c] = cooked.m[r * 4 + c];
    return out;
}

} // namespace

EntityModelData PlayerCharacterModelData(const CharacterScene& scene, std::size_t slot)
{
    if (slot >= scene.characters.size() || !scene.characters[slot])
        throw std::runtime_error("Character scene slot holds no character");
    const CharacterAssembly& character = *scene.characters[slot];
    EntityModelData out;
    out.kind = 0xFF;
    std::map<std::uint32_t, std::uint32_t> remap;
    const auto texture = [&](std::uint32_t index)
    {
        const auto [it, added] = remap.emplace(index, static_cast<std::uint32_t>(out.textures.size()));
        if (added)
            out.textures.push_back(scene.textures.at(index));
        return it->second;
    };
    for (const CharacterPart& part : character.parts)
    {
        EntityMeshData mesh = EntityMeshDataOf(part.mesh, texture(part.textureIndex));
        mesh.materialIndex = static_cast<std::int32_t>(part.alphaMode);
        for (const CookedMat4& matrix : part.mesh.inverseBind)
            mesh.skeleton.push_back(PlayerBoneMatrixOf(matrix));
        if (part.attachJoint && *part.attachJoint >= 0)
            mesh.attachJoint = static_cast<std::uint32_t>(*part.attachJoint);
        if (part.dyeTexturePresent != 0)
        {
            mesh.dyeMask = texture(part.dyeTextureIndex);
            mesh.dyeChannels = part.dyeChannels;
        }
        mesh.equipmentIndex = part.equipmentIndex;
        if (part.reflectionTexture && *part.reflectionTexture >= 0)
            mesh.reflection = texture(static_cast<std::uint32_t>(*part.reflectionTexture));
        mesh.cloak = part.role == kPartRoleCloak;
        mesh.sheathJoint = part.sheathJoint;
        mesh.sheathMatrix = part.sheathMatrix;
        out.meshes.push_back(std::move(mesh));
    }
    auto actions = std::make_shared<CharacterActionTable>();
    for (const auto& [action, motion] : character.motions)
    {
        CharacterActionEntry entry;
        entry.completion = motion.completion;
        entry.nextAction = static_cast<std::int32_t>(motion.nextAction);
        entry.scalar0 = motion.scalar0;
        entry.scalar1 = motion.scalar1;
        actions->add(static_cast<std::int32_t>(action), entry, std::make_shared<const CharacterAnimation>(motion.clip));
    }
    if (!actions->rows.empty())
        out.actions = std::move(actions);
    return out;
}

std::unique_ptr<UploadedEntityModel> UploadPlayerCharacter(SceneRenderer& renderer, const CharacterScene& scene,
                                                           std::size_t slot, const Matrix4& placement)
{
    std::unique_ptr<UploadedEntityModel> model =
        UploadDynamicWorldModel(renderer, PlayerCharacterModelData(scene, slot));
    const CharacterAssembly& character = *scene.characters[slot];
    model->bodySize = character.bodySize;
    model->characterId = character.slotRecord.characterId();
    model->model.world = placement;
    model->model.material = 1.0f;
    return model;
}

} // namespace native
