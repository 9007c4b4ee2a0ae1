/*
 * Carries a visit from the map into the gambling house: StepGamblingTransition drives the fades
 * and the wait for the load, and LoadGamblingHouseScene builds the scene, dealer models, panel
 * artwork and navigation as one result. The transition learns of the load only through its loaded
 * flag, so the two can run apart. Load failures come back as texts in the result instead of
 * exceptions: a dealer failure leaves the scene usable, any other drops it.
 */
#include "client/features/shop/gambling_visit.h"

#include "client/world/entity_model_loading.h"
#include "client/world/login_scene_artwork.h"
#include "client/world/scene_loader_support.h"
#include "client/world/scene_texture_cache.h"

#include "client/data/game_data.h"
#include "client/world/navigation.h"
#include "client/world/world_entry_load.h"
#include "client/world/world_scene.h"

#include <algorithm>
#include <stdexcept>

namespace native
{

// clamp returns the bound itself at the end, so the exact comparison holds: from 0.99 a step of
// 0.05 upward gives 1.
bool StepFade(GamblingTransition& t, float dt)
{
    t.value = std::clamp(t.value + (t.fadeUp ? dt : -dt), 0.0f, 1.0f);
    return t.value == (t.fadeUp ? 1.0f : 0.0f);
}

// States run 0 to 4 in order: fade to black, fade back over the loading screen, wait, fade to
// black again, entered. 2 and 3 are each returned once, on the step that changes the state, so a
// caller that ignores them gets no second notice.
std::int32_t StepGamblingTransition(GamblingTransition& t, float dt, bool loaded)
{
    switch (t.state)
    {
    case 0:
        if (!StepFade(t, dt))
            return 1;
        t.state = 1;
        t.fading = true;
        t.fadeUp = false;
        t.value = 1;
        return 2;
    case 1:
        if (StepFade(t, dt))
        {
            t.state = 2;
            t.fading = false;
        }
        return 0;
    case 2:
        // The loaded flag counts only here, so a load that ends early still lets the loading
        // screen fade in fully.
        if (loaded)
        {
            t.state = 3;
            t.fading = true;
            t.fadeUp = true;
            t.value = 0;
        }
        return 0;
    case 3:
        if (!StepFade(t, dt))
            return 1;
        t.state = 4;
        t.fading = false;
        return 3;
    default:
        return 0;
    }
}

GamblingLoadResult LoadGamblingHouseScene(GamblingLoadInput input)
{
    GamblingLoadResult result;
    try
    {
        if (!input.gameData)
            throw std::runtime_error("The gambling house requires the game data");
        const GameData& data = *input.gameData;
        const std::u16string path = u"world\\strip.wld";
        if (!data.exists(path))
            throw std::runtime_error("Original map asset missing: world\\strip.wld");
        const std::array<float, 3> table = kGamblingTablePoint;
        std::shared_ptr<WorldLoadProgress> progress = input.progress;
        result.scene = LoadWorldScene(
            data, path, true,
            [progress](const SceneLoadProgress& p)
            {
                if (progress)
                    progress->set(p.stage, p.done, p.total);
            },
            table);
        // The world renderer is made only for a scene with the status HUD's asset record, as a
        // map's load gives it: the house draws no HUD, so an empty one.
        if (!result.scene->statusHud)
            result.scene->statusHud.emplace();
        if (input.dealer.name[0] != '\0')
        {
            // The dealer may fail alone: the game runs without its clips.
            try
            {
                auto models = std::make_shared<std::vector<std::optional<EntityModel>>>(
                    LoadDealerModels(data, input.dealer.name));
                // Must come before the move below, which empties models.
                result.dealerClips = DealerClipsOf(*models);
                result.dealerModels = std::move(models);
            }
            catch (const std::exception& failure)
            {
                result.warningText = failure.what();
            }
        }
        LoadInterfaceArtworkSet(data, result);
        result.navigation = BuildNavigation(*result.scene, table);
    }
    catch (const std::exception& failure)
    {
        result.errorText = failure.what();
        // An error raised after the scene was loaded, in the artwork or navigation, must not leave
        // a half-prepared scene behind.
        result.scene.reset();
    }
    return result;
}

void LoadInterfaceArtworkSet(const GameData& data, GamblingLoadResult& result)
{
    if (!result.scene)
        return;
    WorldScene& scene = *result.scene;
    // Textures already in the scene count against the budget, so the table starts from their total
    // and not from 0.
    std::uint64_t bytesUsed = 0;
    for (const TextureImage& texture : scene.textures)
        bytesUsed += TextureByteSize(texture);
    SceneTextureIndexMap indices;
    PredecodedTextures predecoded;
    SceneTextureLoader loader{predecoded, data};
    SceneTextureTable table{bytesUsed, kWorldSceneTextureBudget, scene, indices};
    SceneTextureCache cache{indices, loader, scene, table};
    if (!scene.interfaceArtwork)
        scene.interfaceArtwork = std::make_shared<WorldInterfaceArtwork>();
    for (std::int32_t art = 0; art < kArtCount; ++art)
    {
        const std::u16string name = GamblingArtName(art);
        const std::array<std::uint32_t, 2> size = GamblingArtSize(art);
        scene.interfaceArtwork->pictures[name] = LoadInterfaceArtwork(cache, name, size[0], size[1]);
    }
}

std::vector<std::optional<EntityModel>> LoadDealerModels(const GameData& data, const std::string& modelName)
{
    // Each char is widened by itself, which suits ASCII names.
    const std::u16string path = u"Strip\\" + std::u16string(modelName.begin(), modelName.end());
    if (!data.exists(path))
        throw std::runtime_error("Dealer model missing: Strip\\" + modelName);
    return LoadStripModels(data, modelName);
}

// Keeps one entry per model, with valid false for a missing one, so an index means the same record
// in both lists. A slot beyond either array's size is ignored.
std::vector<DealerClips> DealerClipsOf(const std::vector<std::optional<EntityModel>>& models)
{
    std::vector<DealerClips> out;
    out.reserve(models.size());
    for (const std::optional<EntityModel>& model : models)
    {
        DealerClips clips;
        clips.valid = model.has_value();
        if (model)
            for (std::size_t slot = 0; slot < clips.frames.size() && slot < model->clips.size(); ++slot)
                if (model->clips[slot])
                {
                    clips.present[slot] = true;
                    clips.frames[slot] = model->clips[slot]->lastFrame;
                }
        out.push_back(clips);
    }
    return out;
}

} // namespace native
