// Fuzz targets for the original effect files and their cooked twins: 3DE effect meshes (with a
// sample of the mesh read), EFT effect libraries and .Keff effect-group sets.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/cooked/cooked_effects_generated.h"
#include "client/world/effect_files.h"
#include "tools/cooked/cooked_asset_writer_effects.h"
#include "tools/fixtures/effect_writers.h"

namespace fuzz
{

// Sampling follows the read so that the parsed mesh is also used, not just built; a read that
// throws never reaches it.
void FuzzEffectMesh(std::span<const std::uint8_t> input)
{
    const native::EffectMesh mesh = native::ReadEffectMesh(input);
    (void)native::SampleEffectMesh(mesh, 15.0f, 2.0f);
}

void FuzzEftEffect(std::span<const std::uint8_t> input)
{
    (void)native::ReadEftEffect(input);
}

void FuzzEffectGroups(std::span<const std::uint8_t> input)
{
    (void)native::ReadEffectGroups(input);
}

// Seeds are chosen by target name, and each set pairs files in the original format with one cooked
// twin. A name this group does not own gets an empty list.
std::vector<Bytes> EffectFileSeeds(std::string_view target)
{
    if (target == "effect_mesh")
    {
        native::cooked::CookedEffectMeshT cooked;
        // One default frame keeps the cooked mesh's frame list from being empty.
        cooked.frames.push_back(std::make_unique<native::cooked::EffectMeshFrameT>());
        const native::EffectMesh ring = fixtures::DemoEffectRing();
        Bytes still = fixtures::WriteEffectMeshFile(ring, 0);
        // Cuts 3 * 324 = 972 bytes off the end. The file must be at least that long, or the
        // unsigned subtraction wraps and resize throws.
        still.resize(still.size() - 3 * (4 + 16 * 20)); // ends inside the lenient tail
        return {fixtures::WriteEffectMeshFile(ring), still, fixtures::WriteEffectMeshFile(ring, 151),
                native::cooked_writer::WriteCookedEffectMesh(cooked)};
    }
    if (target == "eft_effect")
    {
        native::EffectLibrary library = fixtures::DemoEffectLibrary();
        Bytes ef3 = fixtures::WriteEftFile(library);
        // The same library is written twice with only the signature changed, so the first file has
        // to be written before this assignment.
        library.signature = "EF2";
        Bytes ef2 = fixtures::WriteEftFile(library);
        native::cooked::CookedEffectT cooked;
        cooked.signature = {'E', 'F', 'T'};
        return {ef3, ef2, native::cooked_writer::WriteCookedEffect(cooked)};
    }
    if (target == "effect_groups")
    {
        native::cooked::CookedEffectGroupSetT cooked;
        cooked.timestamp.assign(6, 0);
        return {fixtures::WriteKeffFile(fixtures::DemoEffectGroups(2, 0)),
                fixtures::WriteKeffFile(fixtures::DemoEffectGroups(6, 4)),
                native::cooked_writer::WriteCookedEffectGroupSet(cooked)};
    }
    return {};
}

} // namespace fuzz
