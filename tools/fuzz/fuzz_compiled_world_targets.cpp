// Fuzz targets for the converted world formats of single assets: NMESH, NTX1 and the MOBJ
// section (read against game data that holds nothing, so every named file is missing).
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/asset_source.h"
#include "client/data/content_source.h"
#include "client/world/compiled_assets.h"
#include "tools/fixtures/compiled_asset_writers.h"

#include <stdexcept>

namespace fuzz
{
namespace
{

class EmptyAssetSource final : public native::AssetSource
{
  public:
    std::vector<std::uint8_t> read(std::u16string_view) const override { throw std::runtime_error("no asset"); }
    bool exists(std::u16string_view) const override { return false; }
    std::uint64_t size(std::u16string_view) const override { throw std::runtime_error("no asset"); }
    std::vector<std::u16string> findByBaseName(std::u16string_view) const override { return {}; }
    std::uint64_t entryCount() const override { return 0; }
    std::vector<std::u16string> list() const override { return {}; }
};

} // namespace

void FuzzNmeshFile(std::span<const std::uint8_t> input)
{
    native::WorldObjectMesh mesh;
    native::ReadNmesh(input, mesh);
}

void FuzzCompiledTexture(std::span<const std::uint8_t> input)
{
    (void)native::ReadCompiledTexture(input);
}

// Input: the section version (1 or 2 by its low bit), then the section.
void FuzzWorldObjects(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    static const native::ContentSource source(std::make_shared<EmptyAssetSource>(), "EMPTY", "empty", "no ");
    (void)native::ReadWorldObjects(input.subspan(1), source, 7, 1 + (input[0] & 1u));
}

std::vector<Bytes> CompiledWorldSeeds(std::string_view target)
{
    if (target == "nmesh_file")
        return {fixtures::WriteNmesh(fixtures::SampleCubeMesh()), fixtures::WriteNmesh({})};
    if (target == "compiled_texture")
        return {fixtures::SampleCompiledTexture(4, 3, 1), fixtures::SampleCompiledTexture(1, 1, 2)};
    if (target == "world_objects")
    {
        fixtures::MobjSection section;
        section.hidden = {{2, 1, 1, 8}};
        Bytes empty{1};
        const Bytes body = fixtures::WriteMobjSection(section, 2);
        empty.insert(empty.end(), body.begin(), body.end());
        fixtures::MobjSection named;
        fixtures::MobjMesh cube;
        cube.name = "cube";
        cube.mesh = {"cube.nmesh", std::string(64, 'a')};
        named.meshes.push_back(cube);
        Bytes withMesh{0};
        const Bytes meshBody = fixtures::WriteMobjSection(named, 2);
        withMesh.insert(withMesh.end(), meshBody.begin(), meshBody.end());
        return {empty, withMesh};
    }
    return {};
}

} // namespace fuzz
