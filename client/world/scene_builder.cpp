/*
 * Assembles one scene in a fixed sequence: field patches first, then placed models and environment
 * objects, all gathered in a single parts list. World lighting recolours those parts while their
 * vertices are still there, then a texture pass resolves names to indices through one shared
 * cache, and the parts are moved into the scene with their bounds and budgets checked. Sky, water,
 * shadow, interface or login artwork follow, depending on the mode. The patches stay at the front
 * of the parts list throughout, and much of the code relies on that position to tell terrain from
 * models.
 */
#include "client/world/scene_builder.h"

#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/field_terrain.h"
#include "client/world/interface_artwork.h"
#include "client/world/login_scene_artwork.h"
#include "client/world/scene_placement.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/server_map.h"
#include "client/world/sky_assets.h"
#include "client/world/sky_dome.h"
#include "client/world/world_labels.h"
#include "client/world/world_motion_scene.h"

#include <cmath>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace native
{
namespace
{

// Indexed by placement group number, so the order must match the groups of the world file. Groups
// 4 and 5 share a folder and are the two whose .VANI names are set aside in world mode.
constexpr std::array<std::u16string_view, 7> kGroupFolders = {
    u"Entity\\Building", u"Entity\\Shape", u"Entity\\Tree",   u"Entity\\Grass",
    u"Entity\\VAni",     u"Entity\\VAni",  u"World\\Dungeon",
};

// The field's patches in row order. Writing their vertices is bound by memory rather than by
// arithmetic, so a field of several patches has a second thread build the later half while this
// one builds the first: a second core adds its own memory bandwidth. A failure on either thread
// is raised here, the first half's first.
std::vector<ScenePart> BuildFieldPatches(const FieldTerrain& terrain, std::uint32_t patchesPerRow)
{
    const std::size_t count = std::size_t{patchesPerRow} * patchesPerRow;
    std::vector<ScenePart> parts(count);
    // Each index writes its own element of a vector already at full size, so the two threads need
    // no lock. Index 7 in a field of 3 patches per row is column 1, row 2.
    const auto build = [&](std::size_t begin, std::size_t end)
    {
        for (std::size_t i = begin; i < end; ++i)
            parts[i] = BuildFieldVertices(terrain, static_cast<std::uint32_t>(i % patchesPerRow),
                                          static_cast<std::uint32_t>(i / patchesPerRow));
    };
    if (count < 2 || std::thread::hardware_concurrency() < 2)
    {
        build(0, count);
        return parts;
    }
    // An odd count leaves the extra patch to the second thread: with 9 patches this thread builds
    // 0 to 3 and the other 4 to 8.
    const std::size_t half = count / 2;
    std::exception_ptr laterFailure;
    {
        std::jthread later(
            [&]
            {
                // An exception that left the thread's function would end the program, so it is
                // stored and carried over to the calling thread.
                try
                {
                    build(half, count);
                }
                catch (...)
                {
                    laterFailure = std::current_exception();
                }
            });
        build(0, half); // a failure here waits for the later half before it goes on up
    }
    // Read only after the block above has closed: the jthread joins in its destructor, so by now
    // the later half has finished writing both its parts and this pointer.
    if (laterFailure)
        std::rethrow_exception(laterFailure);
    return parts;
}

// An empty observer is allowed and simply gets no progress.
void Report(const SceneLoadObserver& observer, std::uint32_t stage, std::uint32_t done, std::uint32_t total)
{
    if (observer)
        observer({stage, done, total});
}

// The result keeps its dot, so "tree.vani" gives ".VANI", and a name without a dot gives an empty
// string. Only the letters a to z are raised, whatever the locale.
std::string UpperExtension(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : extension)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return extension;
}

// Folder of the world file (without the trailing separator) and its stem.
std::pair<std::u16string, std::u16string> SplitWorldPath(std::u16string_view path)
{
    // Either separator is accepted: World\Town\town.wld gives World\Town and town. A bare file
    // name gives an empty folder, and only the last extension is cut, so a.b.wld leaves a.b.
    const std::size_t slash = path.find_last_of(u"\\/");
    const std::u16string folder = slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
    std::u16string name(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
    const std::size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos)
        name.resize(dot);
    return {folder, name};
}

// An empty folder gives the bare name, without a leading separator.
std::u16string Join(const std::u16string& folder, std::u16string_view name)
{
    return folder.empty() ? std::u16string(name) : folder + u"\\" + std::u16string(name);
}

// Digits are plain ASCII, so widening them one by one gives the same text in UTF-16.
std::u16string Decimal(std::uint32_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// The samples move out of the description: the build reads them only through the terrain.
FieldTerrain TerrainOf(WorldFile& world, std::uint64_t endOffset)
{
    // Only the heights and materials are moved. The extent, layers and reference are copied
    // because the build still reads the extent and the terrain reference from the world
    // description for the interface artwork and the water.
    FieldTerrain terrain;
    terrain.extent = world.terrainExtent;
    terrain.side = world.terrainSize;
    terrain.heights = std::move(world.heights);
    terrain.layers = std::move(world.materials);
    terrain.slots = world.layers;
    terrain.finalReference = world.terrainReference;
    terrain.endOffset = endOffset;
    return terrain;
}

// Scene texture indices and layer masks gathered for one patch. The texture pass fills one for
// each patch in row order, and the end of the build turns them into terrain blocks.
struct PatchTextures
{
    std::uint32_t lightmap = 0;
    std::vector<SceneTerrainLayer> layers;
    std::vector<std::uint8_t> masks;
};

} // namespace

// The description is taken by value because its terrain samples are moved out. The steps depend on
// their order: placing adds parts, lighting needs their vertices, the texture pass needs their
// names, and the final move into the scene empties them. A failure at any step leaves by
// exception, so the caller never sees a half-built scene.
WorldScene BuildWorldScene(const GameData& gameData, std::u16string_view worldPath,
                           WorldDescription description, bool worldMode, const std::array<float, 3>& position,
                           const SceneLoadObserver& observer, const ServerMapSource& serverMap,
                           const std::vector<FieldPatchSummary>* patchSummaries)
{
    WorldScene scene;
    scene.worldMode = worldMode;
    scene.world = worldMode;
    scene.path = std::u16string(worldPath);
    scene.sourcePath = WideToUtf8(worldPath);
    WorldFile& world = description.world;
    scene.isField = world.isField;
    // A field world built for the screens is a character-selection background: the renderer
    // draws it as a faction scene, without the login screen's artwork.
    scene.factionScene = world.isField && !worldMode;

    std::vector<ScenePart> parts;
    FieldTerrain terrain;
    std::uint32_t patchesPerRow = 0;
    if (scene.isField)
    {
        const float extent = static_cast<float>(world.terrainExtent);
        // NaN fails every comparison, so the range tests alone would let it pass; the finite tests
        // stop it. The edges count as inside, and the height is tested for being finite but not
        // for range.
        if (worldMode && (!std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2]) ||
                          position[0] < 0 || position[2] < 0 || position[0] > extent || position[2] > extent))
            throw std::runtime_error("Authoritative spawn is outside the original field");
        // The division into patches must come out whole: an extent of 3072 gives 3 patches per row
        // and 9 in all, while 1500 is refused.
        if (world.terrainExtent % 1024 != 0)
            throw std::runtime_error("Field rendering requires complete 1024-unit source patches");
        if (!worldMode && world.terrainExtent != 1024)
            throw std::runtime_error("Character selection requires its original 1024-unit field");
        terrain = TerrainOf(world, description.terrainEndOffset);
        patchesPerRow = world.terrainExtent / 1024;
        // Checked once here, so the later passes can index the summaries by patch number without a
        // test. A field with 2 patches per row needs exactly 4.
        if (patchSummaries && patchSummaries->size() != std::size_t{patchesPerRow} * patchesPerRow)
            throw std::runtime_error("Stored field patches do not match the field");
        parts = BuildFieldPatches(terrain, patchesPerRow);
    }
    // Fixed before any model is placed. From here on a part index below this count is a terrain
    // patch and one at or above it belongs to a placed object, so nothing may be inserted in front
    // of the patches.
    const std::size_t patchCount = parts.size();
    // Dropped for a world without a field, so the passes below need to test only the pointer.
    if (!scene.isField)
        patchSummaries = nullptr;

    // The running totals start with what the patches and the world file already use, so placed
    // objects are counted on top of them. The products are widened to 64 bits before multiplying.
    SceneAssemblyContext context(gameData, scene, parts, worldMode);
    context.verticesUsed = std::uint64_t{kFieldPatchVertices} * patchCount;
    context.indicesUsed = std::uint64_t{kFieldPatchIndices} * patchCount;
    context.sourceBytesUsed = description.fileSize;

    if (!world.dungeonName.empty())
        PlaceSceneObject(context, SceneAssetPath(u"World\\Dungeon", world.dungeonName), std::nullopt, true,
                         std::nullopt);

    // Keyed by name, so a name placed many times gives one diagnostic with its count: 12 rows of
    // a.mani end as a single line saying 12 placements.
    std::map<std::string, std::uint32_t> unimplemented;
    AnimatedPlacements animated;
    for (std::size_t group = 0; group < world.placements.size(); ++group)
    {
        const WorldPlacementList& list = world.placements[group];
        const auto total = static_cast<std::uint32_t>(list.rows.size());
        for (std::uint32_t i = 0; i < total; ++i)
        {
            // Progress goes out every 128 rows: a list of 300 reports at 0, 128 and 256, and an
            // empty list reports nothing.
            if (i % 128 == 0)
                Report(observer, 2, i, total);
            const WorldPlacementRow& row = list.rows[i];
            // Tested before the name is read: with 5 names only 0 to 4 are accepted, and a single
            // bad row refuses the whole world.
            if (row.model < 0 || static_cast<std::size_t>(row.model) >= list.names.size())
                throw std::runtime_error("Login object reference outside name array");
            const std::string& name = list.names[static_cast<std::size_t>(row.model)];
            const std::string extension = UpperExtension(name);
            // Vertex-animated props of the two animated groups are posed by the world renderer;
            // other animated names have no drawing in this scene.
            if (worldMode && (group == 4 || group == 5) && extension == ".VANI")
            {
                // Groups 4 and 5 become lists 0 and 1. The entry holds the row's index into the
                // group's name list rather than the name itself, so that list has to stay
                // unchanged until the animated models are loaded.
                animated[group - 4].push_back(
                    {static_cast<std::uint32_t>(row.model), row.position, row.directionA, row.directionB});
                continue;
            }
            // Reached by .MANI in any group, and by .VANI outside world mode or outside the two
            // animated groups. These rows are counted and add no geometry.
            if (extension == ".VANI" || extension == ".MANI")
            {
                ++unimplemented[name];
                continue;
            }
            PlaceSceneObject(context, SceneAssetPath(kGroupFolders[group], name),
                             WorldObjectPlacement{row.position, row.directionA, row.directionB}, group != 3,
                             SceneKindOfGroup(group));
        }
    }
    for (const auto& [name, count] : unimplemented)
        scene.diagnostics.push_back("Animation not implemented: " + name + " (" + std::to_string(count) +
                                    " placements)");

    scene.unparsedWorldBytes = world.trailingBytes;
    if (!world.contents)
        throw std::runtime_error("World description has no environment");
    // The scene gets its own copy, and the reference below edits that copy: labels, sky names and
    // object boxes set from here on do not reach the description.
    scene.worldEnvironment = *world.contents;
    WorldEnvironment& environment = *scene.worldEnvironment;

    // Side files: the labels of the named boxes, the server map of a world, and the fixed sky
    // of the dungeons whose environment names none. A compiled world brings its own areas and
    // box flags; the side files beside its original name are not read for it.
    const auto [worldFolder, worldStem] = SplitWorldPath(worldPath);
    // The label file takes the world's stem, so World\Town\town.wld looks for World\Town\town.txt.
    // Its absence is normal and leaves the boxes as they were.
    const std::u16string labelPath = Join(worldFolder, worldStem + u".txt");
    if (serverMap.readServerMapFile && gameData.exists(labelPath))
    {
        std::vector<std::uint8_t> labels = gameData.read(labelPath);
        ApplyWorldLabels(labels, environment.namedBoxes);
        std::fill(labels.begin(), labels.end(), std::uint8_t{0});
    }
    if (worldMode)
        scene.serverMapAreas =
            serverMap.readServerMapFile ? LoadServerMapAreas(gameData, worldPath) : serverMap.areas;
    // Must come before the lighting and the dome below, since both test the first sky name to
    // decide whether this world has a sky.
    if (!scene.isField && environment.skyNames[0].empty())
    {
        if (const std::optional<OriginalSky> sky = OriginalSkySet(worldPath))
            environment.skyNames = sky->names;
    }

    // The box is looked up after placing, under the same path the object was placed with. An
    // object without an entry there keeps the box and flag it came with.
    for (WorldObjectRecord& object : environment.objects)
    {
        const std::u16string path = SceneAssetPath(u"Entity\\Object", object.name);
        PlaceSceneObject(context, path, object.placement, false, SceneObjectKind::Object);
        if (const auto box = context.modelBoxes.find(path); box != context.modelBoxes.end())
        {
            object.box = box->second;
            object.flag = 1;
        }
    }

    // Stays null outside world mode, and the texture pass for animated models tests for that.
    std::shared_ptr<AnimatedWorldModels> animatedModels;
    // World lighting: the shaded parts of placed models take the light of the world, grass
    // the second colour whole.
    if (worldMode)
    {
        // Six floats holding two colours: the first three relight the shaded parts, the last three
        // colour the grass. A field counts as having a sky here even when no sky is named.
        const std::array<float, 6> light = WorldLightColours(scene.isField || !environment.skyNames[0].empty());
        for (const PlacementShade& shade : context.partShades)
        {
            std::vector<SceneVertex>& vertices = parts.at(shade.part).vertices;
            // Stops at the shorter of the two lists, so vertices without a shade keep the colour
            // they have.
            for (std::size_t v = 0; v < vertices.size() && v < shade.shades.size(); ++v)
                vertices[v].colour = RelightColour(vertices[v].colour, shade.shades[v], {light[0], light[1], light[2]});
        }
        context.partShades.clear();
        // Runs after the relighting so that the flat colour replaces whatever the shades gave the
        // grass.
        const std::uint32_t grass = PackRgb(light[3], light[4], light[5]);
        for (const ScenePlacement& placement : scene.placements)
        {
            if (placement.kind != SceneObjectKind::Grass)
                continue;
            // A placement owns a consecutive run of parts: first part 40 with a count of 3 covers
            // 40, 41 and 42.
            for (std::uint32_t p = placement.firstPart; p < placement.firstPart + placement.partCount; ++p)
                for (SceneVertex& vertex : parts.at(p).vertices)
                    vertex.colour = grass;
        }
        std::uint64_t animatedSourceBytes = 0;
        animatedModels = std::make_shared<AnimatedWorldModels>(LoadAnimatedWorldModels(
            gameData, scene, world, environment, animated, animatedSourceBytes, light));
    }

    // Animated props set aside above are not in this list, so a world holding nothing else is
    // refused as well.
    if (parts.empty())
        throw std::runtime_error("Original login world contains no supported render geometry");

    // The box starts inside out so that the first vertex sets both ends: for x = 5 the minimum
    // falls from 1000000 to 5 and the maximum rises from -1000000 to 5.
    scene.boundsMin = {1000000.0f, 1000000.0f, 1000000.0f};
    scene.boundsMax = {-1000000.0f, -1000000.0f, -1000000.0f};
    Report(observer, 3, 0, 0);

    // Decodes the textures the passes below ask for on worker threads ahead of them, in the
    // order they ask; a reference refused here ends the list and is refused again below.
    const std::u16string patchFolder = Join(Join(worldFolder, u"Field"), worldStem);
    // A named copy of the stem: a lambda may not capture a structured binding before C++20.
    const std::u16string& stem = worldStem;
    // The row comes before the column: for World\Town\town.wld, row 0 and column 1 give
    // World\Town\Field\town\town_01, to which callers add _L.dds for the lightmap or _A2.dds for
    // the alpha of slot 2.
    const auto patchBase = [&](std::uint32_t row, std::uint32_t column) {
        return patchFolder + u"\\" + stem + u"_" + Decimal(row) + Decimal(column);
    };
    std::vector<std::u16string> prefetch;
    try
    {
        for (std::uint32_t row = 0; row < patchesPerRow; ++row)
        {
            for (std::uint32_t column = 0; column < patchesPerRow; ++column)
            {
                prefetch.push_back(patchBase(row, column) + u"_L.dds");
                for (std::size_t slot = 0; slot < terrain.slots.size(); ++slot)
                {
                    if (terrain.slots[slot].texture.empty())
                        continue;
                    prefetch.push_back(
                        SceneAssetPath(u"Terrain\\detail", WithDdsExtension(terrain.slots[slot].texture, 4)));
                    prefetch.push_back(patchBase(row, column) + u"_A" + Decimal(static_cast<std::uint32_t>(slot)) +
                                       u".dds");
                }
            }
        }
        // Starts after the patches, whose textures were listed above. Parts without a texture name
        // ask for nothing.
        for (std::size_t i = patchCount; i < parts.size(); ++i)
        {
            if (!parts[i].textureName.empty())
                prefetch.push_back(
                    SceneAssetPath(u"Entity\\Texture", WithDdsExtension(parts[i].textureName, 5)));
        }
    }
    catch (const std::exception&)
    {
    }

    std::uint64_t textureBytes = 0;
    SceneTextureIndexMap indices;
    PredecodedTextures predecoded = PrefetchSceneTextures(gameData, prefetch);
    // The mode picks the budget. One table and one cache serve every pass below, so field, model,
    // sky and interface textures share the scene's list and its indices.
    SceneTextureTable table{textureBytes, worldMode ? kWorldSceneTextureBudget : kLoginSceneTextureBudget, scene,
                            indices};
    SceneTextureLoader loader{predecoded, gameData};
    SceneTextureCache cache{indices, loader, scene, table};
    std::set<std::u16string> failed;
    WhiteTextureCache white;
    // For textures that must resolve to some index. Callers that drop the layer or draw untextured
    // on failure ask the cache directly and test the result.
    const auto entityOrWhite = [&](const std::u16string& path) {
        const std::optional<std::uint32_t> index = AcquireEntityTexture(cache, failed, path);
        return index ? *index : WhiteSceneTexture(white, table);
    };

    std::vector<PatchTextures> patches;
    if (scene.isField)
    {
        Report(observer, 3, 0, 0);
        for (std::uint32_t row = 0; row < patchesPerRow; ++row)
        {
            for (std::uint32_t column = 0; column < patchesPerRow; ++column)
            {
                const std::u16string base = patchBase(row, column);
                PatchTextures patch;
                patch.lightmap = entityOrWhite(base + u"_L.dds");
                // A slot without a texture name, or whose detail texture does not load, adds no
                // layer, so positions in the list can differ from slot numbers. With slot 1 empty,
                // slots 0 and 2 become layers 0 and 1, and each layer therefore carries its slot
                // number.
                for (std::size_t slot = 0; slot < std::min<std::size_t>(8, terrain.slots.size()); ++slot)
                {
                    const FieldMaterialSlot& material = terrain.slots[slot];
                    if (material.texture.empty())
                        continue;
                    const std::optional<std::uint32_t> detail = AcquireEntityTexture(
                        cache, failed, SceneAssetPath(u"Terrain\\detail", WithDdsExtension(material.texture, 4)));
                    if (!detail)
                        continue;
                    // The file is named by slot, not by position in the list. A missing alpha map
                    // becomes white instead of dropping the layer.
                    const std::uint32_t alpha = entityOrWhite(base + u"_A" +
                                                              Decimal(static_cast<std::uint32_t>(slot)) + u".dds");
                    patch.layers.push_back({*detail, alpha, material.tiling, static_cast<std::uint32_t>(slot)});
                }
                // Stored masks are found in row order: row 1, column 2 with 4 patches per row is
                // entry 6. Without them the masks are worked out from the terrain samples, so this
                // has to run before the samples move into the scene below.
                patch.masks = patchSummaries
                                  ? (*patchSummaries)[std::size_t{row} * patchesPerRow + column].layerMasks
                                  : ComputeFieldLayerMasks(terrain, column, row);
                patches.push_back(std::move(patch));
            }
        }
        // The height field stays with the scene: the character screen stands its figures on the
        // ground under the selection spot, and the world's terrain detail follows its heights.
        // Nothing further in the build reads the samples.
        scene.terrainField = {true, terrain.side, std::move(terrain.heights), std::move(terrain.layers)};
        // How the terrain is drawn differs from the original's on purpose: every patch is one
        // full-resolution grid. No note says water, sky, animated props or the gameplay interface
        // are missing: this scene and the game have them.
        scene.diagnostics.push_back(
            "Terrain uses original diffuse/alpha/lightmap assets; full-resolution grid "
            "replaces original adaptive LOD; diagonal/UV parity requires comparison");
    }

    const std::uint64_t vertexLimit = worldMode ? kWorldSceneVertexLimit : kLoginSceneVertexLimit;
    const std::uint64_t indexLimit = worldMode ? kWorldSceneIndexLimit : kLoginSceneIndexLimit;
    std::uint64_t vertices = 0;
    std::uint64_t indexCount = 0;
    std::uint32_t untextured = 0;
    std::uint32_t failedTextures = 0;
    const auto partCount = static_cast<std::uint32_t>(parts.size());
    for (std::uint32_t i = 0; i < partCount; ++i)
    {
        if (i % 128 == 0)
            Report(observer, 3, i, partCount);
        ScenePart& part = parts[i];
        // A field patch draws with the index list all patches share.
        const std::shared_ptr<const std::vector<std::uint32_t>>* shared =
            i < patchCount ? &FieldPatchIndices() : nullptr;
        vertices += part.vertices.size();
        // The shared list counts in full for each patch, although it is held once: four patches
        // add four times its length to the total.
        indexCount += shared ? (*shared)->size() : part.indices.size();
        if (vertices > vertexLimit || indexCount > indexLimit)
            throw std::runtime_error("Scene GPU geometry budget exceeded");
        // The bounds below read the part's vertices, so they must be taken before the vertices
        // move into the drawn part further down.
        StaticScenePart drawn;
        if (i < patchCount && patchSummaries)
        {
            // The stored box and spheres replace the pass over the patch's vertices. The scene's
            // box is still widened by each patch's own low and high corners.
            const FieldPatchSummary& summary = (*patchSummaries)[i];
            drawn.fieldBlock = true;
            drawn.fieldCellSpheres = summary.groupSpheres;
            for (int axis = 0; axis < 3; ++axis)
            {
                scene.boundsMin[axis] = std::min(scene.boundsMin[axis], summary.low[axis]);
                scene.boundsMax[axis] = std::max(scene.boundsMax[axis], summary.high[axis]);
            }
        }
        else if (i < patchCount)
        {
            // The group spheres' pass over the patch widens the scene's box as well.
            drawn.fieldBlock = true;
            drawn.fieldCellSpheres = ComputeFieldGroupBounds(part, scene.boundsMin, scene.boundsMax);
        }
        else
            for (const SceneVertex& v : part.vertices)
            {
                const std::array<float, 3> p{v.x, v.y, v.z};
                for (int axis = 0; axis < 3; ++axis)
                {
                    scene.boundsMin[axis] = std::min(scene.boundsMin[axis], p[axis]);
                    scene.boundsMax[axis] = std::max(scene.boundsMax[axis], p[axis]);
                }
            }
        std::uint32_t texture = 0;
        bool textured = true;
        // Every patch takes the first layer of patch 0 here, or white if that patch has no layers.
        // The textures belonging to each patch travel separately in its terrain block layers.
        if (i < patchCount)
            texture = !patches[0].layers.empty() ? patches[0].layers[0].texture : WhiteSceneTexture(white, table);
        else if (part.textureName.empty())
        {
            // Parts that never named a texture are counted apart from those whose texture failed
            // to load, and each count gets its own diagnostic at the end.
            ++untextured;
            textured = false;
        }
        else
        {
            const std::optional<std::uint32_t> index = AcquireEntityTexture(
                cache, failed, SceneAssetPath(u"Entity\\Texture", WithDdsExtension(part.textureName, 5)));
            if (index)
                texture = *index;
            else
            {
                part.textureName.clear();
                ++failedTextures;
                textured = false;
            }
        }
        // One entry for each part, textured or not, keeps this list in step with the scene's
        // parts. An untextured part stores 0, and its hasTexture flag tells that apart from a real
        // index 0.
        scene.partTextures.push_back(texture);

        // A patch's list goes back to the kept room when the scene lets it go.
        drawn.vertices =
            i < patchCount ? KeepFieldVertexList(std::move(part.vertices)) : std::move(part.vertices);
        // A patch passes on the shared list with a view over its whole length, while a placed part
        // gives up its own index list.
        if (shared)
            drawn.indices = SceneArray<std::uint32_t>(*shared, std::span<const std::uint32_t>(**shared));
        else
            drawn.indices = std::move(part.indices);
        drawn.hasTexture = textured;
        drawn.lightmapUvs = std::move(part.lightmapUv);
        scene.parts.push_back(std::move(drawn));
    }

    // Only parts with lightmap coordinates of their own are lightmapped; a terrain patch's
    // lightmap is the colour texture of its block.
    scene.lightmaps.assign(partCount, StaticSceneLightmap{});
    // Requests name parts by index, so the list was sized to the part count first. Parts without a
    // request keep the default entry, and a lightmap that fails to load turns white but still
    // counts as present.
    for (const auto& [part, path] : context.lightmapRequests)
        scene.lightmaps[part] = {entityOrWhite(path), true};
    // The block number is also the part number, because the patches lead the parts list and both
    // were built in row order.
    for (std::size_t p = 0; p < patches.size(); ++p)
    {
        scene.terrainBlocks.push_back({static_cast<std::uint32_t>(p),
                                       static_cast<std::uint32_t>(patches[p].layers.size())});
        scene.terrainBlockLayers.push_back({patches[p].lightmap, patches[p].layers, patches[p].masks});
    }

    // These models were loaded before the texture cache existed, so their names become scene
    // indices only now. A building gets one index for each of its parts, in the same order.
    if (animatedModels)
    {
        for (VaniModel& model : animatedModels->vaniModels)
            for (VaniMesh& mesh : model.meshes)
                mesh.textureIndex = AcquireNamedEntityTexture(cache, failed, mesh.texture);
        for (StandaloneModel& building : animatedModels->buildingModels)
            for (const ScenePart& part : building.parts)
                building.partTextures.push_back(AcquireNamedEntityTexture(cache, failed, part.textureName));
        scene.animatedModels = animatedModels;
    }

    if (untextured != 0)
        scene.diagnostics.push_back("Original diffuse-only untextured meshes: " + std::to_string(untextured));
    if (failedTextures != 0)
        scene.diagnostics.push_back("Meshes drawn untextured after Load False: " + std::to_string(failedTextures));

    // Uses the same cache as the parts, so it has to come before the final texture count.
    if (worldMode)
        LoadWorldInterfaceArtwork(gameData, cache, world.terrainExtent);

    // A world whose environment names a sky gets the dome and its four textures; the dome file
    // is required. An absent texture draws white.
    if (worldMode && !environment.skyNames[0].empty())
    {
        std::vector<std::uint8_t> domeBytes = gameData.read(u"Sky\\sky.3DO");
        try
        {
            scene.skyDome = ReadSkyDome(domeBytes);
        }
        catch (...)
        {
            // The failure path clears the buffer as well, then lets the same exception go on to
            // the caller.
            std::fill(domeBytes.begin(), domeBytes.end(), std::uint8_t{0});
            throw;
        }
        std::fill(domeBytes.begin(), domeBytes.end(), std::uint8_t{0});
        // Three names come from the environment and the fourth is fixed. Their order is the order
        // of the sky layer's texture slots.
        const std::array<std::string, 4> names = {environment.skyNames[0], environment.skyNames[1],
                                                  environment.skyNames[2], "sky_001.bmp"};
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            const std::optional<std::uint32_t> index = LoadOriginalSkyTexture(cache, gameData, names[i]);
            scene.skyLayer.textures[i] = index ? *index : WhiteSceneTexture(white, table);
        }
        scene.hasSky = true;
        // Loaded only for a world with a sky, since it sits inside the dome's branch.
        LoadEnvironmentTimelineInto(scene, cache, gameData, worldPath);
    }
    if (worldMode)
        scene.shadowTexture = LoadSceneTexture(cache, u"shadow.tga", false);
    // Needs a field that names a terrain reference; dungeons and fields with an empty reference
    // get no water.
    if (worldMode && scene.isField && !world.terrainReference.empty())
        LoadWaterInto(scene, cache, gameData, world.terrainReference);

    // The login world itself carries the login screens' artwork.
    if (!worldMode)
        LoadLoginTexts(gameData, scene);
    // A field in this mode is the character-selection background, which gets the login texts above
    // but not this artwork.
    if (!worldMode && !scene.isField)
        ApplyLoginSceneArtwork(scene, LoadLoginSceneArtwork(gameData, cache));

    // Taken last, after the loaders above have had their chance to add textures, so the counts
    // describe the finished scene.
    scene.sourceParts = scene.parts.size();
    scene.sourceTextures = scene.textures.size();
    return scene;
}

} // namespace native
