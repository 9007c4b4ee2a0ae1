#pragma once
// The scene renderer: one object per loaded scene (the login scene, a faction's character
// background, or a world) that owns every GPU object the scene needs and through which all
// drawing code records. The application keeps two: one for the login and selection screens,
// one for the character background or the world, and replaces a renderer whole when its scene
// changes. Its state is split by lifetime: the device resources (heap, pools, pipelines,
// retire list, text surface), the scene resources create builds and then leaves alone, the
// frame state the recording writes each frame, and the state each pass keeps for itself.
// create fills them step by step and destroy releases them backwards.

#include "platform/gpu/gpu.h"
#include "platform/text_surface.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace native
{

struct CharacterSelectScene;
struct WorldScene;
struct TextureImage;
class WorldRenderingHooks;
class DialogWindowHooks;
class ModernInterfaceHooks;
struct SceneDeviceResources;
struct PendingTextureUpload;
struct SceneResources;
struct SceneFrameState;
struct LocalCharacterPassState;
struct OwnMotionValues;
struct NearbyActorPassState;
struct StaticScenePassState;
struct WorldOverlayPassState;

// S + n for a roster texture number n below the roster's texture count; otherwise throws
// "Character interface outside texture table".
std::uint32_t RosterTextureSlot(const CharacterSelectScene& roster, std::uint32_t firstRosterSlot,
                                std::uint32_t number);

// Measures thumb k (columns 48 + 16k .. 63 + 16k, rows 0..31) by its non-transparent texels:
// (width, height, left, top) in texture units. Throws "Unexpected Ostrel scrollbar atlas
// format" unless the atlas is 128 x 64 R8G8B8A8 and "Ostrel scrollbar thumb artwork is empty"
// for a thumb without a visible texel.
std::array<std::array<float, 4>, 2> MeasureScrollbarThumbs(const TextureImage& atlas);

// The hooks of the subsystems the renderer builds with; null members mean "do nothing".
struct SceneRendererServices
{
    WorldRenderingHooks* world = nullptr;
    DialogWindowHooks* dialogs = nullptr;
    ModernInterfaceHooks* modernInterface = nullptr;
    // The text surface's objects (tests substitute failing ones).
    std::function<std::unique_ptr<platform::TextDeviceContext>()> createTextContext;
    std::function<std::unique_ptr<platform::TextBitmap>(const platform::BitmapInfoHeader&, std::uint32_t)>
        createTextBitmap;
    std::function<std::unique_ptr<platform::TextFont>(const platform::FontDesc&)> createTextFont;
    // Called with a scene texture's index once the GPU holds its texels and the build reads
    // them no more, so that the owner can free its decoded copy before the next one goes up.
    std::function<void(std::size_t)> sceneTextureUploaded;
    // Slots of the pipeline table (LoginPipelineSlot) the first frames draw with, in the order
    // they are drawn: their states are made with the table and prepared one after another on a
    // worker while the build goes on, in place of the first draws (on a software adapter that
    // compiles their shaders). The table's other states are made when first drawn.
    std::vector<std::size_t> earlyPipelines;
};

// Makes the text surface's context, bitmap and fonts (the status fonts too when statusFonts) now
// and points the services' makers at them, so that a build that follows takes them ready made:
// a start makes them while its device is still being made. Each is handed out once; a maker
// asked for anything else, or again, makes it as it would have.
void PrepareTextSurface(SceneRendererServices& services, bool statusFonts);

class SceneRenderer
{
  public:
    SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    ~SceneRenderer();

    // Builds the renderer for the scene (and the roster scene of the character screens, which
    // needs a faction scene or a world). Every failure throws after releasing what was built.
    static std::unique_ptr<SceneRenderer> create(platform::gpu::Device& device, const WorldScene& scene,
                                                 const CharacterSelectScene* roster,
                                                 const SceneRendererServices& services = {});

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

    // The own character's last sit or stand as the local pass took it.
    const OwnMotionValues& ownMotionValues() const;

    // Nanoseconds of the model clock since the renderer was built.
    std::uint64_t modelClock() const;

    // The fog's target start and end as given (a GM's client command); the fog range moves
    // toward them, and the next change of the view distance level or scale replaces them.
    void setTargetFogStart(float distance);
    void setTargetFogEnd(float distance);

    // Drops every retired object whose frame number + 4 has been reached.
    void purgeRetired();
    void retireGpuObject(std::unique_ptr<platform::gpu::Resource> object);

    // The device resources: device, root signature, shaders, pipeline table, heap and pools,
    // textures, unit quad, retire list, character-only queries and the text surface.
    SceneDeviceResources& gpu() { return *gpu_; }
    const SceneDeviceResources& gpu() const { return *gpu_; }
    // What create built for the scene; the passes only read it.
    const SceneResources& resources() const { return *resources_; }
    // For the world drawing code's build hooks and the loaders of the scene's artwork.
    SceneResources& editResources() { return *resources_; }
    // What the frame recording writes each frame.
    SceneFrameState& frameState() { return *frameState_; }
    const SceneFrameState& frameState() const { return *frameState_; }
    // What each pass keeps for itself across frames.
    LocalCharacterPassState& localCharacterPass() { return *localCharacterPass_; }
    const LocalCharacterPassState& localCharacterPass() const { return *localCharacterPass_; }
    NearbyActorPassState& actorPass() { return *actorPass_; }
    const NearbyActorPassState& actorPass() const { return *actorPass_; }
    StaticScenePassState& staticScenePass() { return *staticScenePass_; }
    const StaticScenePassState& staticScenePass() const { return *staticScenePass_; }
    WorldOverlayPassState& worldOverlayPass() { return *worldOverlayPass_; }
    const WorldOverlayPassState& worldOverlayPass() const { return *worldOverlayPass_; }

  private:
    void build(platform::gpu::Device& device, const WorldScene& scene, const CharacterSelectScene* roster,
               const SceneRendererServices& services);
    void buildModernRenderers(const WorldScene& scene, WorldRenderingHooks& worldHooks);
    void copySceneFacts(const WorldScene& scene);
    void copyWorldFacts(const WorldScene& scene, const CharacterSelectScene* roster);
    void measureLoginArtwork(const WorldScene& scene);
    void createShadersAndPipelines(ModernInterfaceHooks& interfaceHooks, const std::vector<std::size_t>& earlyPipelines);
    void createHeap(std::uint32_t sceneTextureCount, std::uint32_t rosterTextureCount);
    void addTexture(const TextureImage& image);
    platform::gpu::CpuDescriptorHandle nextTextureView() const;
    void appendTexture(PendingTextureUpload upload, std::uint32_t width, std::uint32_t height,
                       platform::gpu::Format format);
    // A texture of zero texels at the next slot, cleared by the device.
    void addZeroedTexture(std::uint32_t width, std::uint32_t height, platform::gpu::Format format);
    void createSceneTextures(const WorldScene& scene, const std::function<void(std::size_t)>& uploaded);
    void createRosterResources(const CharacterSelectScene& roster, WorldRenderingHooks& worldHooks);
    void createOwnTextures();
    void createPreviewAndWorldTargets(const WorldScene& scene, WorldRenderingHooks& worldHooks,
                                      DialogWindowHooks& dialogHooks);
    void buildStaticGeometry(const WorldScene& scene, const std::vector<bool>& cutoutTextures);
    void createWorldMeshes(const WorldScene& scene, WorldRenderingHooks& worldHooks);
    void createSky(const WorldScene& scene);
    void createUnitQuad();
    void createTextSurface(const SceneRendererServices& services);
    void releaseTextSurface();

    std::unique_ptr<SceneDeviceResources> gpu_;
    std::unique_ptr<SceneResources> resources_;
    std::unique_ptr<SceneFrameState> frameState_;
    std::unique_ptr<LocalCharacterPassState> localCharacterPass_;
    std::unique_ptr<NearbyActorPassState> actorPass_;
    std::unique_ptr<StaticScenePassState> staticScenePass_;
    std::unique_ptr<WorldOverlayPassState> worldOverlayPass_;
    bool destroyed_ = false;
};

// The renderer's older name: "login" is this system's word for its scene renderer in its shader,
// pipeline and message names, whatever scene it draws.
using LoginRenderer = SceneRenderer;

// Binds the renderer's scene descriptors again after interface drawing bound its own; nothing
// without a renderer or a descriptor heap.
void RebindSceneDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list);

} // namespace native
