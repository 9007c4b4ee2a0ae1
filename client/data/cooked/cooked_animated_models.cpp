/*
 * Turns cooked bytes into the records that the rest of the client data code uses. Both readers
 * verify the header for their own tag first and then copy the fields out of the verified table.
 * Missing required fields throw during the copy; the model also passes the shared model check
 * before it is returned.
 */
#include "client/data/cooked/cooked_animated_models.h"

#include "client/data/cooked/cooked_animated_models_generated.h"
#include "client/data/cooked/cooked_asset_fields.h"
#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_verify.h"

#include <bit>

namespace native
{
namespace
{

VaniMesh ReadMesh(const cooked::AnimatedMesh& stored)
{
    VaniMesh mesh;
    mesh.texture = CookedBytesToString(stored.texture());
    mesh.vertexCount = stored.vertexCount();
    // The indices are copied unchecked here; ValidateVaniModel compares them with vertexCount once
    // the whole model is read.
    const auto* indices = RequiredCookedField(stored.indices(), "VANI indices");
    mesh.indices.assign(indices->begin(), indices->end());
    // Each stored vertex holds both a frame vertex and its normal. Splitting them in one loop
    // keeps the two lists equal in length and order.
    const auto* frames = RequiredCookedField(stored.frames(), "VANI frames");
    mesh.frameVertices.reserve(frames->size());
    mesh.normals.reserve(frames->size());
    for (const cooked::AnimatedVertex* vertex : *frames)
    {
        // The colour is stored as the bits of a float. A numeric conversion would change it, so
        // the bits are taken over as they are.
        mesh.frameVertices.push_back({ToCookedVec3(vertex->first()),
                                      std::bit_cast<std::uint32_t>(vertex->value()), vertex->u(),
                                      vertex->v()});
        mesh.normals.push_back(ToCookedVec3(vertex->second()));
    }
    return mesh;
}

} // namespace

VaniModel ReadCookedAnimatedModel(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedAnimatedModel>(buffer.view(), CookedFourCc("VANI"), "NMSH");
    VaniModel model;
    model.vectorA = RequiredWorldVector(root->vectorA());
    // Here the bits go the other way: the stored integer 0x3FC00000 becomes 1.5f.
    model.value1 = std::bit_cast<float>(root->value1());
    model.vectorB = RequiredWorldVector(root->vectorB());
    model.vectorC = RequiredWorldVector(root->vectorC());
    model.frameCount = root->frameCount();
    model.value2 = root->value2();
    // An empty mesh list is fine, but an absent one throws.
    const auto* meshes = RequiredCookedField(root->meshes(), "VANI meshes");
    model.meshes.reserve(meshes->size());
    for (const cooked::AnimatedMesh* mesh : *meshes)
    {
        model.meshes.push_back(ReadMesh(*mesh));
    }
    model.vectorD = RequiredWorldVector(root->vectorD());
    model.vectorE = RequiredWorldVector(root->vectorE());
    // Runs last because it compares the frame count with the list lengths of each mesh. A frame
    // count left out of the file reads as 0 and is refused here if there are meshes.
    ValidateVaniModel(model);
    return model;
}

ManiAnimation ReadCookedModelMotion(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedModelMotion>(buffer.view(), CookedFourCc("MANI"), "NMOT");
    ManiAnimation motion;
    // An absent vector throws, while an absent number such as value01 reads as 0.
    motion.value03 = RequiredWorldVector(root->value03());
    motion.value09 = RequiredWorldVector(root->value09());
    motion.value13 = RequiredWorldVector(root->value13());
    motion.value17 = RequiredWorldVector(root->value17());
    motion.value01 = root->value01();
    motion.value02 = root->value02();
    motion.value04 = root->value04();
    motion.value05 = root->value05();
    motion.value06 = root->value06();
    motion.value07 = root->value07();
    motion.value08 = root->value08();
    motion.value10 = root->value10();
    motion.value11 = root->value11();
    motion.value12 = root->value12();
    motion.value14 = root->value14();
    // The cast keeps the low 16 bits, so a stored -15 becomes 0xFFF1.
    motion.value15 = static_cast<std::uint16_t>(root->value15());
    motion.value16 = static_cast<std::uint16_t>(root->value16());
    motion.value18 = root->value18();
    motion.value19 = root->value19();
    motion.value20 = root->value20();
    return motion;
}

} // namespace native
