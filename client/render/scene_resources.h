#pragma once
// What a scene renderer builds for its scene and then only reads: the facts and tables copied
// from the scene, the roster's texture slots and models, the static geometry, the sky, water and
// extra meshes, the preview targets and the heap slots of the scene's artwork. The world drawing
// code's build hooks fill their parts of it while the renderer is created.

#include "client/render/front_end_overlays.h"
#include "client/render/dealer_models.h"
#include "client/render/gpu_utilities.h"
#include "client/render/shop_previews.h"
#include "client/render/static_scene_geometry.h"
#include "client/render/world_rendering_hooks.h"
#include "client/world/character_select_scene.h"
#include "client/world/world_scene.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace native
{

// A scrollbar thumb's place in its 128 x 64 atlas: (width, height, left, top) in texture units.
using ThumbRect = std::array<float, 4>;

struct SceneResources
{
    // The model clocks, taken when the renderer was built.
    std::chrono::steady_clock::time_point modelClockStart{};
    std::chrono::steady_clock::time_point textClockStart{};

    // The four model records of the world drawing code (the ground drops of kinds 0..3) and
    // the placed props by id.
    std::array<std::shared_ptr<UploadedCharacterModel>, 4> worldModels;
    std::map<std::uint32_t, std::shared_ptr<UploadedCharacterModel>> propModels;

    // The scene's lookup tables.
    std::array<SceneLookupTable, 3> lookupTables;

    // Roster model slots.
    std::array<std::unique_ptr<UploadedCharacterModel>, kRosterSlotCount> rosterModels;
    // The value each slot's character record gave with its dyes (its byte at offset 9).
    std::array<std::uint32_t, kRosterSlotCount> rosterSlotValues{};

    // Original status HUD assets.
    std::optional<StatusHudAssets> statusHud;

    // HUD texture tables.
    bool hasSkillWindowTextures = false;
    std::array<std::uint32_t, 11> skillWindowTextures{};
    bool modelPreview = false;
    bool hasQuickSlotTextures = false;
    std::array<std::uint32_t, 3> quickSlotTextures{};
    std::vector<std::uint32_t> furtherHudValues;
    bool extraHud = false; // a second framed piece list in the HUD

    // Status portrait, model preview, emblem and inspect previews.
    PreviewTargets statusPortraits;
    PreviewTargets modelPreviews;
    PreviewTargets emblemPreviews;
    PreviewTargets inspectPreviews;
    // The models those previews show: costume, entity and cape.
    ShopPreviewModels previewModels;
    // The gambling house's dealers.
    DealerModelList dealers;

    // Character-screen texture slots (roster artwork translated to heap slots).
    std::vector<std::uint32_t> rosterButtonSlots;
    std::vector<std::uint32_t> rosterPanelSlots;
    std::vector<std::uint32_t> rosterClassArtSlots;
    std::array<std::uint32_t, kRosterArtworkTableSize> rosterArtworkSlots{};
    std::vector<std::vector<std::uint32_t>> rosterFurtherSlots;

    // Message interface, text texture bases, roster presence.
    std::array<std::uint32_t, 3> messageInterface{};
    bool hasMessageInterface = false;
    std::uint32_t textTextureCBase = 0;
    std::uint32_t textTextureBBase = 0;
    bool hasRoster = false;
    bool ostrelCharacterArt = false; // the roster's original-artwork layout

    // Opaque static mesh and the static scene geometry (aggregate buffers, lightmap stream and
    // per-part draws).
    std::shared_ptr<const OpaqueStaticMesh> opaqueMesh;
    StaticSceneGeometry geometry;

    // Sky meshes: dome and two cloud planes.
    std::array<StaticMeshBuffers, 3> skyMeshes;
    SkyParameters skyParameters;
    bool skyLoaded = false; // the scene brought its sky meshes

    // Water resources, shadow silhouettes, unit and extra meshes.
    std::unique_ptr<platform::gpu::Resource> waterBumpTexture;
    StaticMeshBuffers waterPlane;
    ShadowSilhouetteTargets shadowSilhouettes;
    StaticMeshBuffers unitMesh;
    std::array<float, 2> unitMeshScale{};
    StaticMeshBuffers extraMesh;
    std::vector<std::uint32_t> extraMeshList;
    float extraMeshScale = 0;

    // Scene facts.
    std::array<std::uint32_t, 6> loginArtwork{};
    bool ostrelLayout = false; // the original-artwork profile flag
    std::array<std::uint32_t, 5> ostrelLoginArtwork{};
    std::array<ThumbRect, 2> scrollbarThumbs{};
    std::array<std::uint32_t, 5> furtherArtwork{};
    bool factionOrWorld = false;
    std::vector<SceneTerrainBlock> terrainBlocks;
    std::vector<SceneTerrainBlockLayers> terrainBlockLayers;     // how the static pass draws each block
    std::vector<std::vector<BoundingSphere>> terrainCellSpheres; // one list per block
    std::unique_ptr<OriginalTerrainLod> terrainLod;
    bool terrainLodActive = false;
    std::unique_ptr<ModernTerrainRenderer> modernTerrain;
    std::unique_ptr<ModernObjectRenderer> modernObjects;
    bool world = false;
    bool outdoorWorld = false;      // a world that is no faction scene
    bool secondEnvironment = false; // ... and carries its second environment record
    SceneEnvironmentEntry environmentEntry;
    SkyLayerRecord skyLayer;
    std::vector<SkyEntry> skyEntries;
    // World facts set outside the passes.
    bool dungeon = false;
    bool dungeonSky = false;
    bool outdoorFeature = false;

    // Login artwork sizes and text texture A.
    std::uint32_t serverPanelWidth = 0; // the second login artwork texture
    std::uint32_t serverPanelHeight = 0;
    std::array<std::array<float, 2>, 2> loginButtonScales{};
    std::uint32_t textTextureABase = 0;

    // Heap slots of the backgrounds and the start-up artwork, set where that artwork is loaded.
    std::uint32_t loginBackgroundTexture = 0;
    std::uint32_t ostrelBackgroundTexture = 0;
    std::uint32_t ostrelCharacterBackgroundTexture = 0;
    std::uint32_t startupLogoTexture = 0;
    std::uint32_t loadingBarFrameTexture = 0;
    std::uint32_t loadingBarFillTexture = 0;
    std::uint32_t loadingBarMarkerTexture = 0;
    // Heap slots of the front-end screens' artwork, set where that artwork is loaded (the measured
    // thumbs, button scales and text textures are read from the groups above).
    FrontEndArtwork frontEndArtwork;
};

} // namespace native
