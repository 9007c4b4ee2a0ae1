/*
 * Turns the object section of a map into meshes, instances and hiding circles. ReadWorldObjects
 * walks the section with one FieldReader, and for each mesh record it gets one mesh file and three
 * texture files through FetchCheckedWorldFile, which compares the hash before ReadNmesh or
 * ReadCompiledTexture parses the bytes. Input that breaks a rule throws out of the whole read, so
 * the caller receives complete objects or an exception. HideReplacedPlacements is a separate step
 * that applies the decoded circles to a scene.
 */
#include "client/world/compiled_assets.h"

#include "client/data/content_source.h"
#include "client/world/compiled_fields.h"
#include "client/world/world_scene.h"

#include <cmath>
#include <cstring>

namespace native
{
namespace
{

constexpr std::uint32_t kMaxMeshVertices = 4'000'000;
constexpr std::uint32_t kMaxMeshIndices = 12'000'000;
constexpr std::uint32_t kMaxTextureSize = 8192;
// A full chain at the largest size: 8192 halves 13 times to reach 1, which makes 14 levels.
constexpr std::uint32_t kMaxTextureLevels = 14;
// Level 0 at the largest size: 8192 * 8192 * 4 bytes.
constexpr std::uint32_t kMaxLevelBytes = 268'435'456;
constexpr std::uint32_t kMaxObjectMeshes = 256;
constexpr std::uint32_t kMaxObjectInstances = 100'000;
constexpr std::uint32_t kMaxHiddenPlacements = 4096;

std::array<float, 3> ReadVector(FieldReader& in)
{
    std::array<float, 3> value{};
    for (float& v : value)
        v = in.readF32();
    return value;
}

std::string MapFolder(std::uint32_t map, std::string_view leaf)
{
    return "Worlds/Map" + std::string(map < 10 ? "0" : "") + std::to_string(map) + "/" + std::string(leaf);
}

} // namespace

void ReadNmesh(std::span<const std::uint8_t> bytes, WorldObjectMesh& mesh)
{
    FieldReader in(bytes, "NMESH");
    for (const char expected : {'N', 'M', 'S', 'H'})
        if (in.readU8() != static_cast<std::uint8_t>(expected))
            RaiseNworldError("NMESH: bad magic");
    if (in.readU32() != 1)
        RaiseNworldError("NMESH: unsupported version");
    const std::uint32_t vertexCount = in.readU32();
    const std::uint32_t indexCount = in.readU32();
    // Indices form whole triangles, so their count must divide by 3; zero counts pass and give an
    // empty mesh.
    if (vertexCount > kMaxMeshVertices || indexCount > kMaxMeshIndices || indexCount % 3 != 0)
        RaiseNworldError("NMESH: counts out of range");
    // The bounds are kept as the file states them and are not compared with the vertices.
    const std::array<float, 3> boundsMin = ReadVector(in);
    const std::array<float, 3> boundsMax = ReadVector(in);
    // The space test comes before anything is sized for the counts.
    in.require((static_cast<std::uint64_t>(indexCount) + 8ull * vertexCount) * 4);

    // A vertex is eight 32-bit floats (3 + 3 + 2), so 24 vertices and 36 indices need (36 + 8 *
    // 24) * 4 = 912 bytes to get this far.
    std::vector<NmeshVertex> vertices(vertexCount);
    for (NmeshVertex& vertex : vertices)
    {
        vertex.position = ReadVector(in);
        vertex.normal = ReadVector(in);
        // Braced initialisers run left to right, so the two reads keep the order of the file.
        vertex.uv = {in.readF32(), in.readF32()};
    }
    std::vector<std::uint32_t> indices(indexCount);
    for (std::uint32_t& index : indices)
    {
        index = in.readU32();
        // With no vertices this refuses the first index, so a mesh with triangles must have
        // vertices too.
        if (index >= vertexCount)
            RaiseNworldError("NMESH: index out of range");
    }
    in.expectEnd();
    // The mesh is written only after the whole file has passed, so a throw above leaves its
    // geometry as it was.
    mesh.vertices = std::move(vertices);
    mesh.indices = std::move(indices);
    mesh.boundsMin = boundsMin;
    mesh.boundsMax = boundsMax;
}

CompiledTexture ReadCompiledTexture(std::span<const std::uint8_t> bytes)
{
    // The length test comes first because memcmp reads four bytes.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "NTX1", 4) != 0)
        RaiseNworldError("not a compiled texture");
    FieldReader in(bytes.subspan(4), "NTX");
    CompiledTexture texture;
    texture.width = in.readU32();
    texture.height = in.readU32();
    // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
    // Zero would pass that test, so it is refused on its own.
    if (texture.width == 0 || texture.width > kMaxTextureSize || texture.height != texture.width ||
        (texture.width & (texture.width - 1)) != 0)
        RaiseNworldError("NTX: invalid size");
    // Each level starts with a four-byte length, hence the element size of 4. A count of zero is
    // accepted.
    const std::uint32_t levelCount = in.readCount(kMaxTextureLevels, 4);
    // The edge of the current level. A width of 4 expects 64, 16 and 4 bytes, and any further
    // level also expects 4, since the edge stops at 1.
    std::uint64_t size = texture.width;
    for (std::uint32_t level = 0; level < levelCount; ++level)
    {
        const std::uint32_t byteCount = in.readU32();
        if (byteCount > kMaxLevelBytes || byteCount > in.remaining())
            in.fail(": count out of range");
        if (byteCount != size * size * 4)
            RaiseNworldError("NTX: mip size mismatch");
        const std::span<const std::uint8_t> texels = in.readBytes(byteCount);
        // The texels are copied because the span only views the caller's file buffer.
        texture.levels.emplace_back(texels.begin(), texels.end());
        size = std::max<std::uint64_t>(1, size / 2);
    }
    in.expectEnd();
    return texture;
}

std::string MapTextureFolder(std::uint32_t map)
{
    return MapFolder(map, "Textures");
}

std::string MapMeshFolder(std::uint32_t map)
{
    return MapFolder(map, "Meshes");
}

std::vector<std::uint8_t> FetchCheckedWorldFile(const ContentSource& source, std::string_view folder,
                                                std::string_view name, std::string_view hash)
{
    // The name is joined to the folder below, so separators, colons and dot names are refused
    // before anything is read; they could lead the path elsewhere.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string_view::npos)
        RaiseNworldError("MOBJ: file name must be a bare file name");
    std::vector<std::uint8_t> bytes = source.read(std::string(folder) + "/" + std::string(name));
    // The texts must match exactly, so a digest written in upper case is a mismatch.
    if (Sha256Hex(bytes) != hash)
        RaiseNworldError("MOBJ: hash mismatch for " + std::string(name));
    return bytes;
}

std::shared_ptr<WorldObjects> ReadWorldObjects(std::span<const std::uint8_t> section, const ContentSource& source,
                                               std::uint32_t map, std::uint32_t version)
{
    FieldReader in(section, "MOBJ");
    auto objects = std::make_shared<WorldObjects>();
    const std::string meshFolder = MapMeshFolder(map);
    const std::string textureFolder = MapTextureFolder(map);

    // 8 is only a lower bound for a mesh record, enough to refuse an absurd count before memory is
    // reserved.
    const std::uint32_t meshCount = in.readCount(kMaxObjectMeshes, 8);
    objects->meshes.reserve(meshCount);
    for (std::uint32_t m = 0; m < meshCount; ++m)
    {
        WorldObjectMesh mesh;
        mesh.name = in.readString(64);
        const std::string meshFile = in.readString(128);
        const std::string meshHash = in.readString(64);
        // Six floats are stepped over without being kept, though a non-finite one still throws.
        // The mesh takes its bounds from its own file.
        for (int i = 0; i < 6; ++i)
            (void)in.readF32();
        if (version != 1 && version != 2)
            RaiseNworldError("MOBJ: unsupported version");
        // Version 1 records go straight on to the texture names, so the defaults of
        // WorldObjectMesh stay and pass the tests below.
        if (version == 2)
        {
            mesh.grime = in.readF32();
            mesh.moss = in.readF32();
            const std::uint8_t rotating = in.readU8();
            if (rotating > 1)
                RaiseNworldError("MOBJ: invalid mesh material settings");
            mesh.rotating = rotating == 1;
        }
        if (mesh.grime < 0 || mesh.grime > 1 || mesh.moss < 0 || mesh.moss > 1)
            RaiseNworldError("MOBJ: invalid mesh material settings");
        // These seven floats are present only when the flag is set; reading them otherwise would
        // shift every later field.
        if (mesh.rotating)
        {
            mesh.pivot = ReadVector(in);
            mesh.axis = ReadVector(in);
            mesh.speed = in.readF32();
            // The axis need not be of unit length and is stored as read. (0.3, 0.3, 0.3) is about
            // 0.52 long and passes, (0.2, 0.2, 0.2) is about 0.35 and fails. Speed may have either
            // sign.
            const float length = std::sqrt(mesh.axis[0] * mesh.axis[0] + mesh.axis[1] * mesh.axis[1] +
                                           mesh.axis[2] * mesh.axis[2]);
            if (length < 0.5f || std::fabs(mesh.speed) > 50.0f)
                RaiseNworldError("MOBJ: invalid rotating part");
        }
        ReadNmesh(FetchCheckedWorldFile(source, meshFolder, meshFile, meshHash), mesh);
        for (CompiledTexture& texture : mesh.textures)
        {
            const std::string textureFile = in.readString(128);
            const std::string textureHash = in.readString(64);
            texture = ReadCompiledTexture(FetchCheckedWorldFile(source, textureFolder, textureFile, textureHash));
        }
        objects->meshes.push_back(std::move(mesh));
    }

    // An instance is exactly six four-byte fields: mesh index, three coordinates, fifthValue and
    // scale.
    const std::uint32_t instanceCount = in.readCount(kMaxObjectInstances, 24);
    objects->instances.reserve(instanceCount);
    for (std::uint32_t i = 0; i < instanceCount; ++i)
    {
        WorldObjectInstance instance;
        instance.mesh = in.readU32();
        // This test needs the meshes to be decoded already, which the order of the section
        // provides.
        if (instance.mesh >= objects->meshes.size())
            RaiseNworldError("MOBJ: instance names an unknown mesh");
        instance.position = ReadVector(in);
        instance.fifthValue = in.readF32();
        instance.scale = in.readF32();
        if (instance.scale <= 0)
            RaiseNworldError("MOBJ: invalid instance scale");
        objects->instances.push_back(instance);
    }

    // A hidden record is one byte and three floats, 13 bytes in all.
    const std::uint32_t hiddenCount = in.readCount(kMaxHiddenPlacements, 13);
    objects->hidden.reserve(hiddenCount);
    for (std::uint32_t h = 0; h < hiddenCount; ++h)
    {
        HiddenLegacyPlacement hidden;
        hidden.modelClass = in.readU8();
        hidden.centreX = in.readF32();
        hidden.centreZ = in.readF32();
        hidden.radius = in.readF32();
        // Both upper limits are inclusive: class 6 and radius 64 pass.
        if (hidden.modelClass > 6 || hidden.radius <= 0 || hidden.radius > 64)
            RaiseNworldError("MOBJ: invalid hidden legacy placement");
        objects->hidden.push_back(hidden);
    }
    in.expectEnd();
    return objects;
}

std::size_t HideReplacedPlacements(const WorldObjects& objects, WorldScene& scene)
{
    std::size_t covered = 0;
    for (ScenePlacement& placement : scene.placements)
    {
        for (const HiddenLegacyPlacement& hidden : objects.hidden)
        {
            if (static_cast<std::uint8_t>(placement.kind) != hidden.modelClass)
                continue;
            // Distance is measured on the ground from x and z, leaving out height. The edge
            // belongs to the circle: a placement at (3, 4) is covered by radius 5 around the
            // origin.
            if (std::hypot(placement.position[0] - hidden.centreX, placement.position[2] - hidden.centreZ) <=
                hidden.radius)
            {
                placement.hidden = true;
                ++covered;
                // One covering circle is enough; going on would count the placement again for each
                // overlapping circle.
                break;
            }
        }
    }
    return covered;
}

} // namespace native
