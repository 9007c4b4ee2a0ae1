#include "client/render/player_character_models.h"

#include "client/render/character_cloak.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/world/actor_motion.h"
#include "client/world/entity_model.h"
#include "client/world/wing_models.h"

#include <algorithm>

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

// A character part as a mesh of the entity model: its skeleton, joint, material and dye mask,
// with its textures numbered by `texture` (the model's own texture list).
template <typename TextureIndex>
EntityMeshData PlayerPartMeshData(const CharacterPart& part, TextureIndex&& texture)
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
    return mesh;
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
        EntityMeshData mesh = PlayerPartMeshData(part, texture);
        mesh.equipmentIndex = part.equipmentIndex;
        if (part.reflectionTexture && *part.reflectionTexture >= 0)
            mesh.reflection = texture(static_cast<std::uint32_t>(*part.reflectionTexture));
        mesh.cloak = part.role == kPartRoleCloak;
        mesh.sheathJoint = part.sheathJoint;
        mesh.sheathMatrix = part.sheathMatrix;
        out.meshes.push_back(std::move(mesh));
    }
    if (character.cloak)
    {
        // The cloth's texture and its emblems join the model's textures.
        auto cloak = std::make_shared<CharacterCloak>(*character.cloak);
        cloak->texture = static_cast<std::int32_t>(texture(static_cast<std::uint32_t>(character.cloak->texture)));
        for (std::optional<std::int32_t>& emblem : cloak->emblemTextures)
            if (emblem && *emblem >= 0)
                emblem = static_cast<std::int32_t>(texture(static_cast<std::uint32_t>(*emblem)));
        out.cloak = std::move(cloak);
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

EntityModelData WingModelData(const CharacterScene& scene, std::size_t slot)
{
    if (slot >= scene.characters.size() || !scene.characters[slot] || !scene.characters[slot]->wing)
        throw std::runtime_error("Character scene slot holds no character wings");
    const WingModel& wing = *scene.characters[slot]->wing;
    EntityModelData out;
    std::map<std::uint32_t, std::uint32_t> remap;
    const auto texture = [&](std::uint32_t index)
    {
        const auto [it, added] = remap.emplace(index, static_cast<std::uint32_t>(out.textures.size()));
        if (added)
            out.textures.push_back(scene.textures.at(index));
        return it->second;
    };
    for (const CharacterPart& part : wing.parts)
    {
        EntityMeshData mesh = PlayerPartMeshData(part, texture);
        out.meshes.push_back(std::move(mesh));
    }
    auto actions = std::make_shared<CharacterActionTable>();
    CharacterActionEntry idle;
    idle.completion = kActionLoops;
    idle.nextAction = static_cast<std::int32_t>(kEntityIdleClip);
    actions->add(static_cast<std::int32_t>(kEntityIdleClip), idle, std::make_shared<const CharacterAnimation>(wing.idleClip));
    out.actions = std::move(actions);
    return out;
}

std::unique_ptr<UploadedEntityModel> UploadPlayerCharacter(SceneRenderer& renderer, const CharacterScene& scene,
                                                           std::size_t slot, const Matrix4& placement)
{
    const EntityModelData data = PlayerCharacterModelData(scene, slot);
    std::unique_ptr<UploadedEntityModel> model = UploadDynamicWorldModel(renderer, data);
    const CharacterAssembly& character = *scene.characters[slot];
    if (data.cloak)
    {
        SceneDeviceResources& gpu = renderer.gpu();
        model->cloak = CreateCloakState(*gpu.device, gpu.cloakRing, *data.cloak, model->descriptorBase);
    }
    if (character.wing)
    {
        // The wings take a descriptor block of their own; a character whose wings are refused
        // (a budget) is not drawn without them silently: the whole upload fails with the text.
        std::unique_ptr<UploadedEntityModel> wing = UploadDynamicWorldModel(renderer, WingModelData(scene, slot));
        model->byteSize += wing->byteSize;
        model->attachment = std::move(wing);
        model->attachmentBone = static_cast<std::uint32_t>(std::max(character.wing->attachment.bone, 0));
        model->attachmentOffset = character.wing->attachment.matrix;
    }
    model->bodySize = character.bodySize;
    model->perches = character.perches;
    model->perchUsable = character.perchUsable != 0;
    model->race = character.slotRecord.race();
    model->sex = character.slotRecord.sex();
    model->characterId = character.slotRecord.characterId();
    model->model.world = placement;
    model->model.material = 1.0f;
    return model;
}

void SetSelectionSlotDye(SceneRenderer& renderer, std::size_t position, const DyeRecord& dye, std::uint32_t value)
{
    SceneResources& resources = renderer.editResources();
    if (position >= resources.rosterModels.size() || !resources.rosterModels[position])
        return;
    resources.rosterModels[position]->model.dyes = dye;
    resources.rosterSlotValues[position] = value;
}

void DrawCharacterAttachments(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                              UploadedCharacterModel& model, const Pose& pose, std::uint32_t frameSlot,
                              platform::gpu::DescriptorHeap& heap, float factor, float dt, bool advance)
{
    if (!model.attachment || !model.attachment->actions)
        return;
    UploadedCharacterModel& wing = *model.attachment;
    const CharacterActionRow& idle = wing.actions->rows.at(static_cast<std::int32_t>(kEntityIdleClip));
    if (advance)
        model.attachmentTime = WingClipTime(model.attachmentTime, idle.lastFrame(), dt);
    if (model.attachmentBone >= pose.size() || !(factor > 0.0f) || !idle.clip || idle.clip->bones.empty())
        return;
    Pose wingPose = idle.clip->sample(model.attachmentTime);
    const Matrix4 carrier = MultiplyMatrices(model.attachmentOffset, pose[model.attachmentBone]);
    for (Matrix4& bone : wingPose)
        bone = MultiplyMatrices(bone, carrier);
    wing.model.world = model.model.world;
    UploadPendingTexture(list, wing);
    DrawCharacterModel(drawing, list, wing.model, wingPose, frameSlot, 0, heap, std::min(factor, 1.0f), false, {});
}

} // namespace native
