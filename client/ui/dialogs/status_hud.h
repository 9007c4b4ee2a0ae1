#pragma once
// The status HUD: the local character's face in a small portrait beside the status bars. The
// portrait is a live render of the character's own model in its idle pose into a 64 x 64 target
// per frame slot, made again only when the local character's model record changes (one render
// in each of the three slots); the modern status window then draws that target.

#include "client/ui/modern/modern_canvas.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace native
{

class SceneRenderer;
class UploadedCharacterModel;
struct CharacterModel;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kStatusPortraitSize = 64;

struct StatusPortraitView
{
    std::array<float, 3> eye{};
    std::array<float, 3> target{}; // z is always 0
};

// The portrait's camera in model space for race 0..3, class 0..5 and sex 0..1; throws "Invalid
// original status portrait appearance" for any other.
StatusPortraitView StatusPortraitCamera(std::uint8_t race, std::uint8_t characterClass, std::uint8_t sex);

// Left-handed look-at view (row vectors) and the portrait's view-projection: 45 degrees,
// aspect 1, near 0.1, far 400.
std::array<std::array<float, 4>, 4> StatusPortraitViewProjection(const StatusPortraitView& view);

// The three 64 x 64 colour targets (their shader views at the renderer's portrait slots) and the
// shared depth target. Throws "<step> failed; HRESULT=<hex>" for the step that failed.
void CreateStatusPortraitTargets(SceneRenderer& renderer);

// A preview's own copy of a model: the same vertices, indices and textures, and bone palette
// buffers of its own, so the preview's pose never overwrites the palette the world's draw of
// the same frame slot reads.
std::shared_ptr<CharacterModel> CopyPreviewCharacterModel(platform::gpu::Device& device, const CharacterModel& source);

// A preview's copies of what hangs on a model: its wings and the creature kept beside it, each
// with palettes of its own and the source's clips, carried on the same bone with the same offset,
// and its cloak with a cloth of its own. The holder's own model stays empty: it only carries
// them. None when the model has none of the three.
std::shared_ptr<UploadedCharacterModel> CopyPreviewAttachments(platform::gpu::Device& device,
                                                               const UploadedCharacterModel& source);

// After a preview drew into its own target: the back buffer again over the whole client, the
// scene's root signature and descriptors.
void RestoreInterfaceTarget(SceneRenderer& renderer, platform::gpu::CommandList& list,
                            platform::gpu::CpuDescriptorHandle backBuffer, std::uint32_t uiWidth, std::uint32_t uiHeight);
// The previews draw with the character pipelines of the frame's table, which fit a target of
// one sample in the 8-bit format only.
bool PreviewPipelinesFit(const SceneRenderer& renderer);

// What the status HUD keeps per renderer between frames.
struct StatusHudState
{
    std::shared_ptr<UploadedCharacterModel> source; // compared by identity
    std::shared_ptr<CharacterModel> portrait;       // the copy with its own bone palettes
    std::shared_ptr<UploadedCharacterModel> hung;   // copies of its cloak, wings and creature, or none
    std::array<bool, 3> rendered{};
    std::array<float, 3> barTrails{};               // HP, MP, SP in 1/128ths
    // Race, class and sex of the local character, which choose the portrait's camera.
    std::array<std::uint8_t, 3> appearance{};
    std::uint64_t renders = 0;                      // portrait renders so far
    float pulsePhase = 0;                           // the ring's pulse while in combat, 0..1
    bool inCombat = false;                          // as the last frame drew the ring
};

// The ring's pulse runs two cycles a second: the phase plus twice the step, 0 once past 1.
float AdvanceHudPulse(float phase, float timeStep);
// The phase (at most 1) as a level 0..255.
std::uint32_t HudPulseLevel(float phase);

// The portrait ring: it pulses with the phase while the character fights, else it glows softly
// with the shader's own slow pulse.
struct StatusRingLook
{
    float strokeAlpha = 0;
    float glowAlpha = 0;
    float glowRadius = 0;
    float pulseDepth = 0;
};
StatusRingLook StatusRing(bool inCombat, float phase);

// Takes the own character's race, class and sex for the portrait's camera; a change renders the
// portrait again in every slot. Values outside the camera table keep the camera it had (the
// world goes on with the portrait rather than ending on a bad roster byte). True when changed.
bool FollowPortraitAppearance(StatusHudState& state, const std::array<std::uint8_t, 3>& appearance);

// Everything of the frame the status HUD draws with.
struct StatusHudFrame
{
    std::shared_ptr<UploadedCharacterModel> localModel;
    platform::gpu::DescriptorHeap* modelHeap = nullptr;
    std::uint32_t frameSlot = 0;
    platform::gpu::CpuDescriptorHandle backBuffer{};
    float frameTime = 0;
};

// The modern status window (window id 2, 300 x 84) at the status position with the portrait
// texture of the slot, when there is one.
void DrawStatusWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const UiFrameSnapshot& snapshot, std::optional<std::uint32_t> portraitSlot,
                      StatusHudState& state, std::uint32_t uiWidth, std::uint32_t uiHeight, float frameTime,
                      bool inCombat = false);

// The handler: renders the portrait when the slot's copy is out of date, puts the back buffer
// back and draws the status window. Throws "Invalid original status HUD render target/frame"
// without the artwork, a back buffer or for a frame slot of 3 or more.
void DrawStatusHud(ModernToolkit& toolkit, SceneRenderer& renderer, platform::gpu::CommandList& list,
                   const OriginalInterfaceTextures& textures, const UiFrameSnapshot& snapshot,
                   const StatusHudFrame& frame, StatusHudState& state, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
