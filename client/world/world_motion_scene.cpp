/*
 * Loads the parts of a world that move or change with time: VANI models and their instances,
 * buildings driven by MANI records, the water sheet and the environment timeline with its sky
 * textures. The animated models come back as one bundle whose instances refer to models by index,
 * while water and timeline are written straight into the scene. An asset that did not load is kept
 * as an empty optional, so lists that run in parallel stay aligned. Missing water and a refused
 * timeline end as scene diagnostics, but an exceeded vertex budget throws.
 */
#include "client/world/world_motion_scene.h"

#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/animated_models.h"
#include "client/world/environment_timeline.h"
#include "client/world/scene_loader_support.h"
#include "client/world/scene_placement.h"
#include "client/world/sky_assets.h"
#include "client/world/world_water.h"

#include <map>
#include <stdexcept>

namespace native
{
namespace
{

// The dot and four letters make exactly five characters: in tree.vani the dot is at 4 and 9 - 4 =
// 5. Case is folded by hand for ASCII letters only, so the locale has no influence.
bool IsVaniName(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || name.size() - dot != 5)
        return false;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return extension == ".VANI";
}

} // namespace

// Runs in three steps: VANI models with their instances, MANI records, then the buildings. The
// buildings come last because their rows can only be resolved once it is known which MANI records
// loaded.
AnimatedWorldModels LoadAnimatedWorldModels(const GameData& gameData, WorldScene& scene, const WorldFile& world,
                                            const WorldEnvironment& environment,
                                            const AnimatedPlacements& placements, std::uint64_t& sourceBytes,
                                            const std::array<float, 6>& lightColours)
{
    AnimatedWorldModels models;
    models.lightColours = lightColours;
    // An empty value means the path was tried and gave no model, so a name that is repeated does
    // not try the load again.
    std::map<std::u16string, std::optional<std::uint32_t>> loaded;
    std::uint64_t frameVertices = 0;
    // Group g belongs to the world's placement list 4 + g, so g = 1 reads list 5. The at() call
    // throws if the world has no such list.
    for (std::size_t g = 0; g < placements.size(); ++g)
    {
        // Every VANI name of the group is loaded once (by path, across both groups), in name
        // order; then each kept placement whose name loaded becomes an instance.
        const WorldPlacementList& list = world.placements.at(4 + g);
        // Has the same positions as list.names, because placements refer to names by index. Names
        // of other kinds keep an empty slot.
        std::vector<std::optional<std::uint32_t>> byName(list.names.size());
        for (std::size_t n = 0; n < list.names.size(); ++n)
        {
            if (!IsVaniName(list.names[n]))
                continue;
            const std::u16string path = SceneAssetPath(u"Entity\\VAni", list.names[n]);
            auto cached = loaded.find(path);
            if (cached == loaded.end())
            {
                std::optional<std::uint32_t> index;
                if (std::optional<VaniModel> model =
                        LoadAnimatedModelSource(sourceBytes, gameData, scene, path,
                                                [](std::span<const std::uint8_t> bytes) { return ReadVaniModel(bytes); }))
                {
                    // The total runs over all frames of every mesh and over both groups, but a
                    // model shared by many placements counts once. It is checked before the model
                    // is stored.
                    for (const VaniMesh& mesh : model->meshes)
                        frameVertices += mesh.frameVertices.size();
                    if (frameVertices > kAnimatedFrameVertexBudget)
                        throw std::runtime_error("Animated world frame vertex budget exceeded");
                    // Taken before the push_back, so the old size is the new model's position.
                    index = static_cast<std::uint32_t>(models.vaniModels.size());
                    models.vaniModels.push_back(std::move(*model));
                }
                cached = loaded.emplace(path, index).first;
            }
            byName[n] = cached->second;
        }
        for (const AnimatedPlacement& placement : placements[g])
        {
            // A placement whose name index lies beyond the list, or whose model is absent, is
            // dropped without a diagnostic.
            if (placement.name < byName.size() && byName[placement.name])
                models.vaniInstances[g].push_back(
                    {*byName[placement.name], placement.position, placement.directionA, placement.directionB});
        }
    }

    // One load per MANI name, without a cache; a name that fails stays unloaded.
    std::vector<std::optional<std::uint32_t>> maniByName;
    for (const std::string& name : environment.maniAssets)
    {
        std::optional<std::uint32_t> index;
        if (std::optional<ManiAnimation> animation = LoadAnimatedModelSource(
                sourceBytes, gameData, scene, SceneAssetPath(u"Entity\\MAni", name),
                [](std::span<const std::uint8_t> bytes) { return ReadManiAnimation(bytes); }))
        {
            index = static_cast<std::uint32_t>(models.maniAnimations.size());
            models.maniAnimations.push_back(*animation);
        }
        // Pushed for failed names too, since rows refer to positions in maniAssets. If the second
        // of three names fails, the list is 0, empty, 1, and a row naming 2 still gets animation
        // 1.
        maniByName.push_back(index);
    }

    // Each row pairs a building of model group 0 with a loaded MANI record; a row naming
    // anything else is skipped. A building mesh is loaded once for all the rows that name it.
    const std::vector<std::string>& buildings = world.placements.at(0).names;
    std::map<std::int32_t, std::optional<std::uint32_t>> buildingByIndex;
    for (const WorldManiRow& row : environment.maniRows)
    {
        const std::int32_t building = row.value1;
        const std::int32_t mani = row.value2;
        // The signs are tested before the casts, which would turn -1 into a huge index. The MANI
        // record is checked here as well, so a building is not loaded for a row that has no
        // animation to play.
        if (building < 0 || static_cast<std::size_t>(building) >= buildings.size() || mani < 0 ||
            static_cast<std::size_t>(mani) >= maniByName.size() || !maniByName[static_cast<std::size_t>(mani)])
            continue;
        auto cached = buildingByIndex.find(building);
        if (cached == buildingByIndex.end())
        {
            const std::string& name = buildings[static_cast<std::size_t>(building)];
            std::optional<std::uint32_t> index;
            if (std::optional<StandaloneModel> model = LoadAnimatedModelSource(
                    sourceBytes, gameData, scene, SceneAssetPath(u"Entity\\Building", name),
                    [&name](std::span<const std::uint8_t> bytes) { return BuildStandaloneModel(name, bytes); }))
            {
                index = static_cast<std::uint32_t>(models.buildingModels.size());
                models.buildingModels.push_back(std::move(*model));
            }
            // A failed building is remembered too, so later rows that name it skip the load.
            cached = buildingByIndex.emplace(building, index).first;
        }
        if (cached->second)
            models.animatedBuildings.push_back(
                {*cached->second, *maniByName[static_cast<std::size_t>(mani)], row.vectors});
    }
    return models;
}

// The last three characters are replaced without looking at them: wall.tga becomes wall.dds. A
// name of four characters or fewer is looked up unchanged, and an empty one gives no texture.
std::optional<std::uint32_t> AcquireNamedEntityTexture(SceneTextureCache& cache, std::set<std::u16string>& failed,
                                                       const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    std::string file = name;
    if (file.size() > 4)
        file.replace(file.size() - 3, 3, "dds");
    return AcquireEntityTexture(cache, failed, SceneAssetPath(u"Entity\\Texture", file));
}

// The first candidate path that exists decides the outcome. If none exists, the scene is left as
// it was and nothing is reported.
void LoadEnvironmentTimelineInto(WorldScene& scene, SceneTextureCache& cache, const GameData& gameData,
                                 std::u16string_view worldPath)
{
    for (const std::u16string& path : EnvironmentTimelinePaths(worldPath, scene.isField))
    {
        if (!gameData.exists(path))
            continue;
        try
        {
            EnvironmentTimeline periods = ReadEnvironmentTimeline(gameData.read(path));
            // Periods often share sky names, so each name is loaded once per file. A name without
            // a texture is remembered as empty.
            std::map<std::string, std::optional<std::uint32_t>> skyTextures;
            for (const EnvironmentPeriod& period : periods)
            {
                // One record per period, in the same order, so a period's index also finds its
                // textures. The four slots have to cover all of skyNames.
                std::array<std::optional<std::uint32_t>, 4>& record = scene.timelineSkyTextures.emplace_back();
                for (std::size_t i = 0; i < period.skyNames.size(); ++i)
                {
                    auto known = skyTextures.find(period.skyNames[i]);
                    if (known == skyTextures.end())
                        known = skyTextures
                                    .emplace(period.skyNames[i],
                                             LoadOriginalSkyTexture(cache, gameData, period.skyNames[i]))
                                    .first;
                    record[i] = known->second;
                }
            }
            // Moved only after the loop, which still reads the periods.
            scene.environmentTimeline = std::move(periods);
        }
        catch (const std::exception& error)
        {
            // The failure may come after some records were added. Clearing both members keeps the
            // textures and the periods from disagreeing.
            scene.timelineSkyTextures.clear();
            scene.environmentTimeline.reset();
            scene.diagnostics.push_back("Environment timeline refused " + WideToUtf8(path) + ": " + error.what());
        }
        // Reached after a refusal as well, so a broken file does not fall back to the next path.
        return;
    }
}

// A missing file is only reported, and the sheet is then built from the default WaterFile. A file
// that exists but is refused throws to the caller, unlike a refused timeline.
void LoadWaterInto(WorldScene& scene, SceneTextureCache& cache, const GameData& gameData,
                   const std::string& waterName)
{
    const std::u16string path = SceneAssetPath(u"Entity\\Water", waterName);
    WaterFile water;
    if (gameData.exists(path))
        water = ReadWaterFile(gameData.read(path));
    else
        scene.diagnostics.push_back("Load False water " + waterName);
    scene.waterMesh = BuildWaterMesh(water, 1024.0f);
    scene.waterFrameDuration = water.frameDuration;
    // An empty name still adds an entry, so that a frame number keeps pointing at its own texture:
    // with the second of three names empty, the third stays at index 2.
    for (const std::string& name : water.textureNames)
        scene.waterTextures.push_back(name.empty() ? std::nullopt
                                                   : LoadSceneTexture(cache, SceneAssetPath(u"Entity\\Water", name),
                                                                      true));
}

} // namespace native
