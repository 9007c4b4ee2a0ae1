/*
 * Turns the client's character records into cooked containers. Each public function fills the
 * generated object type for its kind of record, field by field, and passes it to the matching
 * writer with default options, which gives back the container's bytes. The helpers in the unnamed
 * namespace convert the parts that several records share: texts, name lists, matrices and vectors.
 * Entries are appended in the order of the record, and no state is kept between calls, so the
 * functions can be used in any order.
 */
#include "tools/cooked/cooked_character_twins.h"

#include "client/data/cooked/cooked_animations_generated.h"
#include "client/data/cooked/cooked_characters_generated.h"
#include "client/data/cooked/cooked_skinned_meshes_generated.h"
#include "tools/cooked/cooked_asset_writer_world.h"

#include <memory>
#include <string>

namespace native::cooked_writer
{
namespace
{

// Copies the characters as raw bytes, with no terminator and no change of encoding; an empty text
// gives an empty vector. The braces hold two iterators, which can't convert to bytes, so the range
// constructor is chosen rather than a two-element list.
std::vector<std::uint8_t> TwinText(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<std::unique_ptr<cooked::CookedNameT>> TwinNames(const auto& names)
{
    std::vector<std::unique_ptr<cooked::CookedNameT>> result;
    for (const std::string& name : names)
    {
        auto stored = std::make_unique<cooked::CookedNameT>();
        stored->name = TwinText(name);
        result.push_back(std::move(stored));
    }
    return result;
}

cooked::CookedMat4 TwinMatrix(const CookedMat4& matrix)
{
    // The span has a fixed length, so the record's array must hold 16 floats; they are taken in
    // stored order, without transposing.
    return cooked::CookedMat4(flatbuffers::span<const float, 16>(matrix.m.data(), 16));
}

cooked::CookedVec3 TwinVector(const CookedVec3& v)
{
    return cooked::CookedVec3(v.x, v.y, v.z);
}

} // namespace

std::vector<std::uint8_t> WriteCookedActionTwin(const std::vector<CharacterActionEntry>& actions)
{
    cooked::CookedActionTableT table;
    for (const CharacterActionEntry& entry : actions)
    {
        auto action = std::make_unique<cooked::CharacterActionT>();
        action->name = TwinText(entry.name);
        action->mode = entry.completion;
        action->next = entry.nextAction;
        action->scalarA = entry.scalar0;
        action->scalarB = entry.scalar1;
        table.actions.push_back(std::move(action));
    }
    return WriteCookedActionTable(table);
}

std::vector<std::uint8_t> WriteCookedAnimationTwin(const CharacterAnimation& clip)
{
    cooked::CookedAnimationT animation;
    // The frame limits travel under other field names: a clip from frame 10 to frame 40 stores
    // value 10 and frameRange 40, which is the last frame itself and not the difference of 30.
    animation.value = clip.firstFrame;
    animation.frameRange = clip.lastFrame;
    animation.keyMode = clip.keyLead;
    for (const AnimationBone& bone : clip.bones)
    {
        auto stored = std::make_unique<cooked::AnimationBoneT>();
        stored->parent = bone.parent;
        stored->bind = std::make_unique<cooked::CookedMat4>(TwinMatrix(bone.bindMatrix));
        stored->localBind = std::make_unique<cooked::CookedMat4>(TwinMatrix(bone.localBindMatrix));
        for (const RotationKey& key : bone.rotationKeys)
        {
            // The four parts are gathered in x, y, z, w order because the key's constructor takes
            // a span; the array only has to live until emplace_back has built the key.
            const float rotation[4] = {key.x, key.y, key.z, key.w};
            stored->rotationKeys.emplace_back(key.frame, flatbuffers::span<const float, 4>(rotation, 4));
        }
        for (const PositionKey& key : bone.positionKeys)
        {
            stored->positionKeys.emplace_back(key.frame, TwinVector(key.position));
        }
        animation.bones.push_back(std::move(stored));
    }
    return WriteCookedAnimation(animation);
}

std::vector<std::uint8_t> WriteCookedMeshTwin(const SkinnedMeshRecord& mesh, bool isAttachment)
{
    cooked::CookedSkinnedMeshT stored;
    stored.isAttachment = isAttachment;
    for (const CookedMat4& matrix : mesh.inverseBind)
    {
        stored.inverseBind.push_back(TwinMatrix(matrix));
    }
    for (const SkinnedMeshVertex& vertex : mesh.vertices)
    {
        // A vertex is copied as three runs: 4 words, 4 single bytes and 7 words, so 16 + 4 + 28 =
        // 48 bytes. The words pass as 32-bit patterns, and nothing is converted or rounded here.
        stored.vertices.emplace_back(flatbuffers::span<const std::uint32_t, 4>(vertex.head.data(), 4),
                                     flatbuffers::span<const std::uint8_t, 4>(vertex.bones.data(), 4),
                                     flatbuffers::span<const std::uint32_t, 7>(vertex.tail.data(), 7));
    }
    stored.indices = mesh.indices;
    stored.value = mesh.value;
    for (const SkinnedMeshFrame& frame : mesh.frames)
    {
        auto storedFrame = std::make_unique<cooked::MeshFrameT>();
        storedFrame->value = frame.value;
        // Positions and normals have separate loops, so a frame keeps its own number of each, and
        // either list may be empty.
        for (const CookedVec3& position : frame.positions)
        {
            storedFrame->positions.push_back(TwinVector(position));
        }
        for (const CookedVec3& normal : frame.normals)
        {
            storedFrame->normals.push_back(TwinVector(normal));
        }
        stored.frames.push_back(std::move(storedFrame));
    }
    return WriteCookedSkinnedMesh(stored);
}

std::vector<std::uint8_t> WriteCookedPartTableTwin(const ModelEntryTable& table, bool isItemTable)
{
    cooked::CookedModelEntryTableT stored;
    stored.meshes = TwinNames(table.meshNames);
    stored.textures = TwinNames(table.textureNames);
    for (const ModelEntryRecord& entry : table.entries)
    {
        auto storedEntry = std::make_unique<cooked::ModelEntryT>();
        storedEntry->mesh = entry.mesh;
        storedEntry->texture = entry.texture;
        storedEntry->scalar = entry.scalar;
        storedEntry->value = entry.value;
        // The record's number becomes a bool, so 1 and 2 are both stored as true. The colour and
        // its two scalars are copied whatever the flag says.
        storedEntry->hasColour = entry.hasColour != 0;
        storedEntry->colour = entry.colour;
        storedEntry->colourScalarA = entry.colourScalarA;
        storedEntry->colourScalarB = entry.colourScalarB;
        stored.entries.push_back(std::move(storedEntry));
    }
    return WriteCookedModelEntryTable(stored, isItemTable);
}

std::vector<std::uint8_t> WriteCookedCatalogTwin(const std::vector<MonsterModelRecord>& records)
{
    cooked::CookedMonsterModelTableT table;
    for (const MonsterModelRecord& record : records)
    {
        auto model = std::make_unique<cooked::MonsterModelT>();
        model->kind = record.kind;
        model->clips = TwinNames(record.clips);
        model->sounds = TwinNames(record.sounds);
        // The flag keeps a missing override apart from an empty one, since both give an empty
        // overrideText on the next line.
        model->hasOverride = record.overrideText.has_value();
        model->overrideText = TwinText(record.overrideText.value_or(std::string()));
        for (const MonsterModelPart& part : record.parts)
        {
            auto storedPart = std::make_unique<cooked::ModelPartT>();
            storedPart->first = TwinText(part.first);
            storedPart->second = TwinText(part.second);
            model->parts.push_back(std::move(storedPart));
        }
        model->value = record.value;
        for (const auto& [first, second] : record.events)
        {
            model->events.emplace_back(first, second);
        }
        table.records.push_back(std::move(model));
    }
    return WriteCookedMonsterModels(table);
}

} // namespace native::cooked_writer
