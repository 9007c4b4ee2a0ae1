#pragma once
// The scene renderer: one object per loaded scene (the login scene, a faction's character
// background, or a world) that owns every GPU object the scene needs and through which all
// drawing code records. The application keeps two: one for the login and selection screens,
// one for the character background or the world, and replaces a renderer whole when its scene
// changes. The passes read and write the members directly; create fills them group by group
// and destroy releases the groups backwards.

#include "client/render/actor_passes.h"
#include "client/render/descriptor_pool.h"
#include "client/render/dialog_window_hooks.h"
#include "client/render/eft_renderer.h"
#include "client/render/front_end_overlays.h"
#include "client/render/front_end_screen_hooks.h"
#include "client/render/gpu_utilities.h"
#include "client/render/local_character_pass.h"
#include "client/render/login_pipelines.h"
#include "client/render/modern_interface_hooks.h"
#include "client/render/retire_list.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/static_scene_geometry.h"
#include "client/render/textured_quad.h"
#include "client/render/view_culling.h"
#include "client/render/visibility_readback.h"
#include "client/render/world_rendering_hooks.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/character_select_scene.h"
#include "client/world/world_scene.h"
#include "platform/gpu/gpu.h"
#include "platform/text_surface.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace native
{

// Heap layout: the fixed groups after the scene's and the roster's textures.
inline constexpr std::uint32_t kSingleSlotPoolSize = 8192;
inline constexpr std::uint32_t kBlockPoolBlocks = 1024;
inline constexpr std::uint32_t kBlockPoolBlockSize = 64;
inline constexpr std::uint32_t kRendererOwnSlots = 56; // white .. inspect previews
inline constexpr std::uint32_t kFrameSlotCount = 3;
inline constexpr std::uint32_t kTextTextureSide = 512;
inline constexpr std::uint32_t kSmallTextTextureSide = 256;
inline constexpr std::uint32_t kCharacterOnlyQueries = 21;
inline constexpr std::uint64_t kCharacterOnlyReadbackBytes = 168;

// Where each group of the shader-visible heap starts, for S scene and R roster textures.
struct LoginHeapLayout
{
    std::uint32_t sceneTextures = 0;  // S
    std::uint32_t rosterTextures = 0; // R
    std::uint32_t rosterBase = 0;     // S
    std::uint32_t white = 0;
    std::uint32_t corner = 0;
    std::uint32_t textA = 0;
    std::uint32_t textB = 0;
    std::uint32_t textC = 0;
    std::uint32_t statusPortraits = 0;
    std::uint32_t modelPreviews = 0;
    std::uint32_t shadowSilhouettes = 0;
    std::uint32_t waterBump = 0;
    std::uint32_t emblemPreviews = 0;
    std::uint32_t inspectPreviews = 0;
    std::uint32_t frameTextures = 0; // F: two textures handed in by each frame
    std::uint32_t singleSlotPool = 0;
    std::uint32_t blockPool = 0;
    std::uint32_t total = 0;
};

LoginHeapLayout ComputeLoginHeapLayout(std::uint32_t sceneTextures, std::uint32_t rosterTextures);

// S + n for a roster texture number n below the roster's texture count; otherwise throws
// "Character interface outside texture table".
std::uint32_t RosterTextureSlot(const CharacterSelectScene& roster, std::uint32_t firstRosterSlot,
                                std::uint32_t number);

// A scrollbar thumb's place in its 128 x 64 atlas: (width, height, left, top) in texture units.
using ThumbRect = std::array<float, 4>;

// Measures thumb k (columns 48 + 16k .. 63 + 16k, rows 0..31) by its non-transparent texels.
// Throws "Unexpected Ostrel scrollbar atlas format" unless the atlas is 128 x 64 R8G8B8A8 and
// "Ostrel scrollbar thumb artwork is empty" for a thumb without a visible texel.
std::array<ThumbRect, 2> MeasureScrollbarThumbs(const TextureImage& atlas);

// One texture the renderer made: the resource, its upload staging and where its view sits.
struct LoginTexture
{
    std::unique_ptr<platform::gpu::Resource> resource;
    std::unique_ptr<platform::gpu::Resource> staging; // moved to the retire list once uploaded
    std::vector<platform::gpu::PlacedSubresourceFootprint> footprints;
    std::uint32_t slot = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    platform::gpu::Format format = platform::gpu::Format::Unknown;
};

// The per-frame record of one text texture upload (initialised flag and the pixels last sent).
struct TextUploadRecord
{
    bool initialised = false;
    std::vector<std::uint32_t> lastPixels;
};

// The environment values the world passes read; the defaults stand until a timeline sets them.
struct RendererEnvironmentState
{
    std::array<float, 6> values{255, 255, 255, 255, 255, 255};
    std::array<std::uint32_t, 2> colours{};
    std::array<float, 13> factors{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// A model held by id with its resident byte size (the retire list's eviction reads it).
struct ResidentModel
{
    std::shared_ptr<UploadedCharacterModel> model;
    std::uint64_t byteSize = 0;
    std::uint8_t flag = 0;
};

// A 128-byte transform record of a drawn model (two 4 x 4 matrices).
using ModelTransformRecord = std::array<float, 32>;

// The hooks of the subsystems the renderer builds with; null members mean "do nothing".
struct LoginRendererServices
{
    WorldRenderingHooks* world = nullptr;
    DialogWindowHooks* dialogs = nullptr;
    ModernInterfaceHooks* modernInterface = nullptr;
    // The text surface's objects (tests substitute failing ones).
    std::function<std::unique_ptr<platform::TextDeviceContext>()> createTextContext;
    std::function<std::unique_ptr<platform::TextBitmap>(const platform::BitmapInfoHeader&, std::uint32_t)>
        createTextBitmap;
    std::function<std::unique_ptr<platform::TextFont>(const platform::FontDesc&)> createTextFont;
};

class LoginRenderer
{
  public:
    LoginRenderer() = default;
    LoginRenderer(const LoginRenderer&) = delete;
    LoginRenderer& operator=(const LoginRenderer&) = delete;
    ~LoginRenderer() { destroy(); }

    // Builds the renderer for the scene (and the roster scene of the character screens, which
    // needs a faction scene or a world). Every failure throws after releasing what was built.
    static std::unique_ptr<LoginRenderer> create(platform::gpu::Device& device, const WorldScene& scene,
                                                 const CharacterSelectScene* roster,
                                                 const LoginRendererServices& services = {});

    // Restores the text surface's previous objects and deletes the surface, then releases
    // every group backwards. The owner has drained the GPU queue. Safe to call twice.
    void destroy();

    // Switches the pipeline table to the key (sample count in the low 16 bits, bit 16 clip
    // plane, bit 17 floating-point target, bit 18 wireframe); tables of earlier keys are kept.
    void updatePipelines(std::uint32_t key);

    // Root signature, triangle-list topology and the renderer's own descriptor tables.
    void bindSceneRoot(platform::gpu::CommandList& list);
    // The fog constants at offset 28 of root parameter 0.
    void setRendererSettings(platform::gpu::CommandList& list);

    // Nanoseconds of the model clock since the renderer was built.
    std::uint64_t modelClock() const;

    // Drops every retired object whose frame number + 4 has been reached.
    void purgeRetired() { retireList.releaseCompleted(frameNumber); }
    void retireGpuObject(std::unique_ptr<platform::gpu::Resource> object);

    // --- 1. Descriptor pools -----------------------------------------------------------------
    DescriptorPool singleSlotPool;
    DescriptorPool blockPool;

    // --- 2. The passes' two hash maps ------------------------------------------------------
    std::unordered_map<std::uint32_t, ModelTransformRecord> transformMap;
    std::unordered_map<std::uint32_t, std::uint32_t>
        entityMotionCache; // key: entity id | bit 31 for monsters

    // --- 3. Display values -------------------------------------------------------------------
    float interfaceScale = 1.0f; // set each frame by DrawScene
    float displayScaleX = 1.0f;
    float displayScaleY = 1.0f;
    float displayScaleZ = 1.0f;
    bool displayFlag = true;
    std::uint32_t displayValueA = 100;
    std::uint32_t displayValueB = 96;

    // --- 4. Model clock and animation state ------------------------------------------------
    std::chrono::steady_clock::time_point modelClockStart{};
    std::uint64_t lastClockReading = 0; // nanoseconds
    double animationSeconds = 0;
    float frameDt = 0;
    std::uint32_t frameMilliseconds = 0;
    float swayAngle = 0;
    bool swayDirection = false;

    // --- 5. Character model records and the character screens' draw state -----------------
    std::array<std::shared_ptr<UploadedCharacterModel>, 3> characterModels; // [0]: the local player's
    std::int32_t focusSlot = -1;
    std::int32_t lastFocusSlot = -1;
    std::array<std::uint8_t, 3> characterDrawingOptions{}; // copies of the options window's values
    std::array<bool, 3> optionDependentFlags{};            // cleared when the first option changes
    std::uint32_t lastViewportWidth = 0;
    std::uint32_t lastViewportHeight = 0;

    // --- 6. Four model records of the world drawing code ----------------------------------
    std::array<std::shared_ptr<UploadedCharacterModel>, 4> worldModels;

    // --- 7. The scene's lookup tables ------------------------------------------------------
    std::array<SceneLookupTable, 3> lookupTables;

    // --- 8. Roster model slots ---------------------------------------------------------------
    std::array<std::unique_ptr<UploadedCharacterModel>, kRosterSlotCount> rosterModels;

    // --- 9. Original status HUD assets -------------------------------------------------------
    std::optional<StatusHudAssets> statusHud;

    // --- 10. HUD texture tables --------------------------------------------------------------
    bool hasSkillWindowTextures = false;
    std::array<std::uint32_t, 11> skillWindowTextures{};
    bool modelPreview = false;
    bool hasQuickSlotTextures = false;
    std::array<std::uint32_t, 3> quickSlotTextures{};
    std::vector<std::uint32_t> furtherHudValues;
    bool extraHud = false; // a second framed piece list in the HUD

    // --- 11. Status portrait, model preview, emblem and inspect previews ---------------------
    PreviewTargets statusPortraits;
    PreviewTargets modelPreviews;
    PreviewTargets emblemPreviews;
    PreviewTargets inspectPreviews;

    // --- 12. Character skin pipelines: slots kCharacterSkinPipeline and kInvisibleSkinPipeline
    //         of the pipeline table (group 16) -----------------------------------------------

    // --- 13. Character-screen texture slots (roster artwork translated to heap slots) -------
    std::vector<std::uint32_t> rosterButtonSlots;
    std::vector<std::uint32_t> rosterPanelSlots;
    std::vector<std::uint32_t> rosterClassArtSlots;
    std::array<std::uint32_t, kRosterArtworkTableSize> rosterArtworkSlots{};
    std::vector<std::vector<std::uint32_t>> rosterFurtherSlots;

    // --- 14. Message interface, text texture bases, roster presence ------------------------
    std::array<std::uint32_t, 3> messageInterface{};
    bool hasMessageInterface = false;
    std::uint32_t textTextureCBase = 0;
    std::uint32_t textTextureBBase = 0;
    bool hasRoster = false;
    // The cloak cloth pipeline is slot kCloakClothPipeline of the pipeline table.

    // --- 15. Character-only occlusion queries (roster scenes) -------------------------------
    std::unique_ptr<platform::gpu::QueryHeap> characterQueries;
    // The queries' readback buffer (visibility.buffer) with the pending and expected flags and
    // the statistics the fenced readers keep; the character and actor passes resolve into it.
    VisibilityReadback visibility;

    // --- 16. Device, root signature, shaders and pipelines ----------------------------------
    platform::gpu::Device* device = nullptr;
    std::unique_ptr<platform::gpu::RootSignature> rootSignature;
    std::optional<LoginShaders> shaders;         // every entry point and clip-plane variant
    std::unique_ptr<PipelineVariants> pipelines; // current table of 31 and the cache by key
    InterfacePipelineFactory interfacePipelineFactory;

    // --- 17. Heap size, opaque static mesh, pipeline key ------------------------------------
    std::uint32_t fixedSlotCount = 0; // F: the slots before the two pools
    std::shared_ptr<const OpaqueStaticMesh> opaqueMesh;
    std::uint32_t pipelineKey = 1; // one sample, no clip plane, 8-bit target, solid fill

    // --- 18. Sky meshes: dome and two cloud planes ------------------------------------------
    std::array<StaticMeshBuffers, 3> skyMeshes;
    SkyParameters skyParameters;

    // --- 19. Water resources, shadow silhouettes, unit and extra meshes ---------------------
    std::unique_ptr<platform::gpu::Resource> waterBumpTexture;
    std::unique_ptr<platform::gpu::Resource> waterBumpStaging;
    StaticMeshBuffers waterPlane;
    ShadowSilhouetteTargets shadowSilhouettes;
    StaticMeshBuffers unitMesh;
    std::array<float, 2> unitMeshScale{};
    StaticMeshBuffers extraMesh;
    std::vector<std::uint32_t> extraMeshList;
    float extraMeshScale = 0;

    // --- 20. Heap, static geometry, textures, retire list -----------------------------------
    std::unique_ptr<platform::gpu::DescriptorHeap> heap;
    LoginHeapLayout layout;
    StaticSceneGeometry geometry; // aggregate buffers, lightmap stream and per-part draws
    std::vector<LoginTexture> textures;
    RetireList retireList;
    std::uint64_t frameNumber = 0;
    std::uint32_t descriptorIncrement = 0;
    platform::gpu::CpuDescriptorHandle heapCpuStart{};

    // --- 21. Unit quad; quad.descriptors is the renderer's descriptor binding state ---------
    std::unique_ptr<platform::gpu::Resource> quadVertices; // 96 bytes
    std::unique_ptr<platform::gpu::Resource> quadIndices;  // 24 bytes
    QuadRenderer quad;

    // --- 22. Scene facts ---------------------------------------------------------------------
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
    std::unique_ptr<ModernTerrainRenderer> modernTerrain;
    std::unique_ptr<ModernObjectRenderer> modernObjects;
    bool world = false;
    bool outdoorWorld = false;      // a world that is no faction scene
    bool secondEnvironment = false; // ... and carries its second environment record
    SceneEnvironmentEntry environmentEntry;
    SkyLayerRecord skyLayer;
    std::vector<SkyEntry> skyEntries;
    RendererEnvironmentState environment;

    // --- 23. Login artwork sizes and text texture A ----------------------------------------
    std::uint32_t serverPanelWidth = 0; // the second login artwork texture
    std::uint32_t serverPanelHeight = 0;
    std::array<std::array<float, 2>, 2> loginButtonScales{};
    std::uint32_t textTextureABase = 0;

    // --- 24. GDI text surface ----------------------------------------------------------------
    std::unique_ptr<platform::TextDeviceContext> textContext;
    std::unique_ptr<platform::TextBitmap> textBitmap;
    std::uint32_t* textPixels = nullptr;
    std::unique_ptr<platform::TextFont> textFont;                       // "Arial", -12
    std::array<std::unique_ptr<platform::TextFont>, 3> statusTextFonts; // "arial" 17, 12, 13
    platform::TextObject* previousBitmap = nullptr;
    platform::TextObject* previousFont = nullptr;
    std::array<TextUploadRecord, kFrameSlotCount> textUploads;

    // --- 25. Second model clock, interface scale of the text passes ------------------------
    std::chrono::steady_clock::time_point textClockStart{};
    float textInterfaceScale = 0; // 0: no text cache made yet

    // --- Per-frame state written by DrawScene and the passes --------------------------------
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    bool modernShadowsAvailable = false;
    bool rayTracingActive = false;
    bool frameEffectFlag = false;
    bool finishPending = false;
    bool modernObjectsActive = false;
    bool texturesUploaded = false;
    bool reuploadBackground = false;
    std::uint32_t selectedBackgroundTexture = 0;
    std::uint32_t statusLineWidth = 0;
    std::uint32_t fadeTexture = 0;
    std::uint32_t effectTextureBase = 0; // F: the two textures handed in by each frame
    bool sceneViewsWritten = false;
    bool modernShadowsPresent = false;
    bool sceneDepthSwitch = false;
    RendererFog fog;
    std::array<float, 16> viewMatrix{};
    std::array<float, 16> projectionMatrix{};
    std::array<float, 16> viewProjection{};
    std::array<float, 16> cullingViewProjection{};
    FrustumPlanes cullingFrustum;
    std::array<float, 48> lightingRecord{}; // twelve rows of four
    float viewDistance = 0;
    float actorDrawDistance = 0;
    std::int32_t shadowIndex = -1;
    // Character-screen and world facts set outside the passes.
    bool ostrelCharacterArt = false;
    bool characterSceneReady = false;
    bool terrainLodActive = false;
    bool skyLoaded = false; // set when the scene brought its sky meshes
    bool dungeon = false;
    bool dungeonSky = false;
    bool outdoorFeature = false;
    // Pending buffer copies (destination, source) recorded at the start of the next frame.
    std::vector<std::pair<platform::gpu::Resource*, std::unique_ptr<platform::gpu::Resource>>> pendingCopies;
    // Statistics counters of the passes.
    std::uint64_t visibleTerrainCells = 0;
    std::uint64_t totalTerrainCells = 0;
    std::uint64_t drawnNearbyPlayers = 0;
    std::array<std::uint64_t, 4> drawnEntities{};
    // Dynamic models by id and their resident bytes.
    std::map<std::uint32_t, ResidentModel> entityModels;
    std::map<std::uint32_t, ResidentModel> playerModels;
    std::map<std::uint32_t, ResidentModel> seatedPlayerModels;
    std::map<std::uint32_t, ResidentModel> objectModels; // the third model map
    std::optional<ResidentModel> previewEntityModel;
    std::uint64_t entityResidentBytes = 0;
    std::uint64_t playerResidentBytes = 0;
    // The scene recording's state of the frame: its copies of the snapshot's lights and
    // environment, the view frustum of the static passes, and the hooks of the pieces it calls
    // (none: they do nothing).
    std::vector<UiSceneLight> frameLights;
    UiEnvironmentTimeline environmentTimeline;
    std::string skyTextureName;
    FrustumPlanes viewFrustum;
    ScenePassHooks* passHooks = nullptr;
    FrontEndScreenHooks* frontEndHooks = nullptr;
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
    // The local character's motion state: kept across frames and screens of this renderer.
    LocalMotionState localMotion;
    // The local character's equipment record by character id.
    std::map<std::uint32_t, std::array<std::uint32_t, 16>> appearanceMap;
    // Skinned meshes drawn this frame that the modern shadow pass draws again.
    std::vector<SkinnedShadowCaster> skinnedShadowCasters;
    // The frame's copies of the HELMET and CLOAK options.
    bool helmetOption = false;
    bool cloakOption = false;
    // The original sky's motion: the weather's blend factor and the two cloud scrolls.
    float skyBlendFactor = 0;
    std::array<float, 2> cloudScrolls{};
    // Ground drops: the models of kinds 0..3 are worldModels; the drops drawn this frame (their
    // labels read them). Placed props by id.
    std::vector<UiGroundDrop> visibleDrops;
    std::map<std::uint32_t, std::shared_ptr<UploadedCharacterModel>> propModels;
    // The frame's rendererSettings constants (24..27), kept for the passes that restore them.
    std::array<float, 4> frameRendererSettings{1, 0, 0, 0};
    // The frame's effect lists: emitters of drawn characters (cleared each frame) and the effect
    // records of monsters and players by entity id.
    std::vector<CharacterEffect> characterEffects;
    EntityEffectMap entityEffects;
    // The status portrait's draw record and the hover label's place, stored by the world's
    // interface for the portrait pass and cleared at its end.
    struct StatusPortraitDraw
    {
        std::shared_ptr<UploadedCharacterModel> model;
        platform::gpu::DescriptorHeap* heap = nullptr;
        std::uint32_t frameSlot = 0;
        platform::gpu::CpuDescriptorHandle outputTarget{};
        float dt = 0;
    };
    std::optional<StatusPortraitDraw> statusPortraitDraw;
    std::array<std::int32_t, 2> statusPortraitHoverLabel{};
    // The nearby actors: what the renderer keeps of each nearby player, the monsters and NPCs by
    // kind and id, and the frame's projected-shadow list that the actor passes fill.
    std::map<std::uint32_t, NearbyPlayerState> nearbyPlayerStates;
    NearbyEntityMap nearbyEntities;
    std::vector<ProjectedShadow> projectedShadows;

  private:
    void build(platform::gpu::Device& device, const WorldScene& scene, const CharacterSelectScene* roster,
               const LoginRendererServices& services);
    void createTextSurface(const LoginRendererServices& services);
    void releaseTextSurface();
    bool destroyed_ = false;
};

} // namespace native
