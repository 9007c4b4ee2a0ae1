// Fuzz targets for the converted world formats: NMESH, NTX1, the MOBJ section and the modern
// terrain (read against content that holds nothing, so every named file is missing), the
// NWORLD container, each of its section readers on its own, and the world registry.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/asset_source.h"
#include "client/data/content_source.h"
#include "client/world/compiled_assets.h"
#include "client/world/modern_terrain.h"
#include "client/world/nworld_file.h"
#include "client/world/world_registry.h"
#include "tools/fixtures/compiled_asset_writers.h"
#include "tools/fixtures/nworld_writers.h"
#include "tools/fixtures/world_writers.h"

#include <stdexcept>

namespace fuzz
{
namespace
{

// Stands for content with no files, and its answers agree with each other: lookups find nothing,
// the count is zero, and asking for the bytes or size of a file throws.
class EmptyAssetSource final : public native::AssetSource
{
  public:
    // A missing file is reported by an exception and not by an empty buffer, which a reader could
    // take for a file of zero bytes.
    std::vector<std::uint8_t> read(std::u16string_view) const override
    {
        throw std::runtime_error("no asset");
    }
    bool exists(std::u16string_view) const override { return false; }
    std::uint64_t size(std::u16string_view) const override { throw std::runtime_error("no asset"); }
    std::vector<std::u16string> findByBaseName(std::u16string_view) const override { return {}; }
    std::uint64_t entryCount() const override { return 0; }
    std::vector<std::u16string> list() const override { return {}; }
};

// Built on the first call and then shared by later runs, which saves setting it up for each input.
// It is const and holds no files, so one run leaves nothing behind for the next.
const native::ContentSource& EmptyContent()
{
    static const native::ContentSource source(std::make_shared<EmptyAssetSource>(), "EMPTY", "empty", "no ");
    return source;
}

// A field world small enough for a seed: a 3 x 3 heightfield.
native::WorldFile SmallFieldWorld()
{
    // Starts from the dungeon sample, so whatever is not replaced below is carried over from it.
    // The dungeon name is cleared because the world is now a field.
    native::WorldFile world = fixtures::SampleDungeonWorld();
    world.isField = true;
    world.dungeonName.clear();
    world.terrainExtent = 4;
    // Three points on a side need 3 x 3 = 9 heights and 9 materials, so the size and both lists
    // must change together.
    world.terrainSize = 3;
    world.heights = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    world.materials = {0, 0, 1, 1, 0, 0, 1, 1, 0};
    world.layers = {{"grass.bmp", 8.0f, "grass.ref"}};
    world.terrainReference = "final.bmp";
    return world;
}

// Compiles the dungeon and the small field and keeps the sections with the given tag, so a reader
// gets one seed from each world that has such a section. A tag that neither world writes gives an
// empty list.
std::vector<Bytes> SectionSeeds(const std::string& tag)
{
    std::vector<Bytes> seeds;
    for (const native::WorldFile& world : {fixtures::SampleDungeonWorld(), SmallFieldWorld()})
    {
        fixtures::WorldCompileOptions options;
        options.areas = {{1, 2, 3, 4, {5, 6}}};
        for (const fixtures::NworldSectionSpec& section : fixtures::CompileWorldSections(world, options))
            if (section.tag == tag)
                seeds.push_back(section.bytes);
    }
    return seeds;
}

// The section reader is a template argument, so each target below is one line. The world is new on
// every run, which means a reader sees default values for anything another section would have
// filled in.
template <void (*Read)(native::FieldReader&, native::NworldWorld&)>
void FuzzWorldSection(std::span<const std::uint8_t> input, const char* tag)
{
    native::FieldReader in(input, tag);
    native::NworldWorld world;
    Read(in, world);
}

} // namespace

void FuzzNworldFile(std::span<const std::uint8_t> input)
{
    (void)native::ReadNworldFile(input);
}

void FuzzNworldMeta(std::span<const std::uint8_t> input)
{
    FuzzWorldSection<native::ReadMetaSection>(input, "META");
}

void FuzzNworldGsrf(std::span<const std::uint8_t> input)
{
    FuzzWorldSection<native::ReadGsrfSection>(input, "GSRF");
}

void FuzzNworldLtrn(std::span<const std::uint8_t> input)
{
    FuzzWorldSection<native::ReadLtrnSection>(input, "LTRN");
}

void FuzzNworldLplc(std::span<const std::uint8_t> input)
{
    FuzzWorldSection<native::ReadLplcSection>(input, "LPLC");
}

void FuzzNworldLmon(std::span<const std::uint8_t> input)
{
    FuzzWorldSection<native::ReadLmonSection>(input, "LMON");
}

// This section is read into a WorldEnvironment and not an NworldWorld, so its reader does not fit
// the template above.
void FuzzNworldLenv(std::span<const std::uint8_t> input)
{
    native::FieldReader in(input, "LENV");
    native::WorldEnvironment environment;
    native::ReadLenvSection(in, environment);
}

// The compile report is also a type of its own, so the reader and its target are set up by hand
// here.
void FuzzNworldCmpt(std::span<const std::uint8_t> input)
{
    native::FieldReader in(input, "CMPT");
    native::NworldCompileReport report;
    native::ReadCmptSection(in, report);
}

// The stored patch summaries of a 1024-unit field.
void FuzzNworldFblk(std::span<const std::uint8_t> input)
{
    // The reader gets the world as already described by other sections, so those values are set by
    // hand first. A side of 513 points leaves 512 steps, of 2 units each over the extent of 1024.
    native::NworldWorld world;
    world.description.world.isField = true;
    world.surface.extent = 1024;
    world.surface.side = 513;
    native::FieldReader in(input, "FBLK");
    native::ReadFblkSection(in, world);
}

// The texture folder is only a name here: whatever the section refers to is looked up in the empty
// content and not found.
void FuzzModernTerrain(std::span<const std::uint8_t> input)
{
    (void)native::ReadModernTerrain(input, EmptyContent(), "Worlds/Map07/Textures");
}

void FuzzWorldRegistry(std::span<const std::uint8_t> input)
{
    (void)native::ReadWorldRegistry(input);
}

// The reader fills a mesh given by the caller, so a new one is made for each run and nothing is
// left over from an earlier input.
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
    // The version byte must be present before input[0] and subspan(1) can be used.
    if (input.empty())
        return;
    (void)native::ReadWorldObjects(input.subspan(1), EmptyContent(), 7, 1 + (input[0] & 1u));
}

// Returns the starting inputs for one target by name. Each target has its own branch, apart from
// the seven section readers that share the loop near the end, and an unknown name gives an empty
// list.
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
        // The leading 1 selects version 2, since 1 + (1 & 1) = 2, which is the version the body is
        // written in.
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
    if (target == "nworld_file")
    {
        fixtures::WorldCompileOptions options;
        options.map = 7;
        options.areas = {{1, 2, 3, 4, {5}}};
        options.mobj = fixtures::WriteMobjSection({}, 2);
        // The 1024-unit field stores its patch summaries (FBLK).
        return {fixtures::CompileWorld(fixtures::SampleDungeonWorld(), options),
                fixtures::CompileWorld(SmallFieldWorld(), {}),
                fixtures::CompileWorld(fixtures::SampleFieldWorld(), {}), fixtures::WriteNworldFile({}, {})};
    }
    if (target == "nworld_fblk")
    {
        // Uses the 1024-unit field, the same extent that FuzzNworldFblk sets up before reading.
        const native::WorldFile field = fixtures::SampleFieldWorld();
        // The summary is dereferenced without a check, so the sample field must remain one for
        // which a summary is made.
        return {fixtures::WriteFblkSection(1, *fixtures::SummarizeStoredField(field))};
    }
    // The target is a string_view, so the comparison is by text and not by pointer. FBLK is not in
    // the list because it has its own branch above.
    for (const auto& [name, tag] : {std::pair{"nworld_meta", "META"}, std::pair{"nworld_gsrf", "GSRF"},
                                    std::pair{"nworld_ltrn", "LTRN"}, std::pair{"nworld_lplc", "LPLC"},
                                    std::pair{"nworld_lenv", "LENV"}, std::pair{"nworld_lmon", "LMON"},
                                    std::pair{"nworld_cmpt", "CMPT"}})
        if (target == name)
            return SectionSeeds(tag);
    if (target == "modern_terrain")
    {
        fixtures::MterSpec terrain;
        // Written before the layer is added, so the first seed is a terrain with no layers and the
        // second names three textures.
        const Bytes plain = fixtures::WriteMterSection(terrain);
        fixtures::MterLayer layer;
        layer.name = "grass";
        layer.textures = {{{"colour.ntx", std::string(64, 'a')}, {"normal.ntx", ""}, {"packed.ntx", ""}}};
        terrain.layers = {layer};
        return {plain, fixtures::WriteMterSection(terrain)};
    }
    if (target == "world_registry")
        return {
            // An empty registry, then one with three entries, of which the second has no file
            // name.
            fixtures::WriteWorldRegistry({}),
            fixtures::WriteWorldRegistry({{7, 1, 3, "Map07.nworld"}, {8, 0, 0, ""}, {9, 1, 1, "b.nworld"}})};
    return {};
}

} // namespace fuzz
