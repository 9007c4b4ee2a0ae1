#pragma once
// The values a scene renderer's frame recording writes and its passes read: the frame's size,
// clock and animation values, camera matrices, culling, fog and lighting, the snapshot's copies
// the passes share, the frame's flags and the hooks of the pieces the recording calls. State
// that only one pass keeps lives in that pass's own state record instead.

#include "client/render/character_model_drawing.h"
#include "client/render/eft_renderer.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_background_cache.h"
#include "client/render/view_culling.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_scene.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace native
{

class ScenePassHooks;
class FrontEndScreenHooks;

// A 128-byte transform record of a drawn model (two 4 x 4 matrices).
using ModelTransformRecord = std::array<float, 32>;

// The environment values the world passes read; the defaults stand until a timeline sets them.
struct RendererEnvironmentState
{
    std::array<float, 6> values{255, 255, 255, 255, 255, 255};
    std::array<std::uint32_t, 2> colours{};
    std::array<float, 13> factors{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

struct SceneFrameState
{
    // Transform records of the models drawn.
    std::unordered_map<std::uint32_t, ModelTransformRecord> transformMap;

    // Display values.
    float interfaceScale = 1.0f; // set each frame by DrawScene
    // Multiplied into every colour of the modern interface; a window that fades a part of itself
    // lowers it and restores the value it found.
    float interfaceOpacity = 1.0f;
    float displayScaleX = 1.0f;
    float displayScaleY = 1.0f;
    float displayScaleZ = 1.0f;
    bool displayFlag = true;
    std::uint32_t displayValueA = 100;
    std::uint32_t displayValueB = 96;

    // Model clock reading and animation state.
    std::uint64_t lastClockReading = 0; // nanoseconds
    double animationSeconds = 0;
    float frameDt = 0;
    std::uint32_t frameMilliseconds = 0;
    // The seconds the clock really moved since the last frame (no cap): timings the server
    // gives in real time (a companion's marks) follow it, not the capped animation step.
    double realFrameSeconds = 0;
    float swayAngle = 0;
    bool swayDirection = false;

    // The character screens' copies of the options window's values.
    std::array<std::uint8_t, 3> characterDrawingOptions{};
    std::array<bool, 3> optionDependentFlags{}; // cleared when the first option changes
    bool characterSceneReady = false;

    // Interface scale of the text passes (0: no text cache made yet).
    float textInterfaceScale = 0;

    // The frame's size, flags and texture choices.
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    bool modernShadowsAvailable = false;
    bool rayTracingActive = false;
    bool frameEffectFlag = false;
    bool finishPending = false;
    bool modernObjectsActive = false;
    bool texturesUploaded = false;
    // The selected background's slot holds a new texture (the map's own loading picture,
    // LoadWorldLoadingImage): the next frame uploads that slot alone.
    bool backgroundReplaced = false;
    // Other slots that hold a new texture (a picture read when its screen first showed): the
    // next frame uploads them.
    std::vector<std::uint32_t> replacedTextures;
    // The login scene's pictures left for the first frame that shows their screen, what reads
    // one (throws std::runtime_error for one that cannot be had) and what hears why one stays
    // transparent (LoadShownLaterPictures).
    std::vector<LaterLoginPicture> laterPictures;
    std::function<TextureImage(const LaterLoginPicture&)> loadLaterPicture;
    std::function<void(const std::string&)> laterPictureDiagnostic;
    // The login screen's background picture as the frames copy it.
    SceneBackgroundCache backgroundCache;
    std::uint32_t selectedBackgroundTexture = 0;
    std::uint32_t statusLineWidth = 0;
    std::uint32_t fadeTexture = 0;
    std::uint32_t effectTextureBase = 0; // F: the two textures handed in by each frame
    bool sceneViewsWritten = false;      // this frame wrote the two textures
    bool modernLightingFrame = false;    // this frame lights through the modern scene
    std::array<float, 3> modernSun{};    // its light's direction, toward it
    bool modernShadowsPresent = false;
    bool sceneDepthSwitch = false;

    // Camera, culling, fog and lighting.
    RendererFog fog;
    bool modernFogMarkerLogged = false; // the session log has told that the marker came on
    std::array<float, 16> viewMatrix{};
    std::array<float, 16> projectionMatrix{};
    std::array<float, 16> viewProjection{};
    std::array<float, 16> cullingViewProjection{};
    FrustumPlanes cullingFrustum;
    std::array<float, 48> lightingRecord{}; // twelve rows of four
    float viewDistance = 0;
    float actorDrawDistance = 0;
    std::int32_t shadowIndex = -1;
    RendererEnvironmentState environment;

    // The scene recording's copies of the snapshot's lights and environment, the view frustum of
    // the static passes, and the hooks of the pieces it calls (none: they do nothing).
    std::vector<UiSceneLight> frameLights;
    // The effect renderer's lights of the last frame's effects (its brightest 32), taken at the
    // start of each frame; the scene recording adds them to the snapshot's lights.
    std::vector<UiSceneLight> effectLights;
    UiEnvironmentTimeline environmentTimeline;
    std::string skyTextureName;
    FrustumPlanes viewFrustum;
    ScenePassHooks* passHooks = nullptr;
    FrontEndScreenHooks* frontEndHooks = nullptr;

    // Skinned meshes drawn this frame that the modern shadow pass draws again.
    std::vector<SkinnedShadowCaster> skinnedShadowCasters;
    // The characters drawn this frame that the reflective water draws again.
    ReflectionModelQueue reflectionModels;
    // The frame's copies of the HELMET and CLOAK options.
    bool helmetOption = false;
    bool cloakOption = false;
    // The frame's rendererSettings constants (24..27), kept for the passes that restore them.
    std::array<float, 4> frameRendererSettings{1, 0, 0, 0};
    // The surface sampling the frame's settings pick (LoginSurfaceSampling), part of the key of
    // the pipelines the frame uses.
    std::uint32_t surfaceSampling = 0;
    // Emitters of the characters drawn this frame (cleared each frame).
    std::vector<EftBatch> characterEffects; // the scene batches, drawn before the frame's list
};

} // namespace native
