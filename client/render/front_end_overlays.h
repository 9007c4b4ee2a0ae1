#pragma once
// The 2D screens of the front end: the login form, the server selection and the character
// selection, each as textured quads in back-buffer pixels over the background, in the Ostrel
// layout (artwork at fixed offsets from the bottom and the centre of the screen) or the older
// layout (centred panels). The screens' texts are rendered into the frame slot's text texture
// beforehand; the quads here only place it.

#include "client/render/scene_utilities.h"
#include "client/render/textured_quad.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <vector>

namespace native
{

struct UiFrameSnapshot;
class FrontEndScreenHooks;
class InterfaceWindowHooks;

// Front-end button ids as the snapshot's hovered and pressed ids name them.
namespace front_end_button
{
inline constexpr std::int32_t kLogin = 1;
inline constexpr std::int32_t kExit = 2;
inline constexpr std::int32_t kRememberId = 3;
inline constexpr std::int32_t kEnterServer = 4;
inline constexpr std::int32_t kCancelServer = 5;
inline constexpr std::int32_t kStart = 6;
inline constexpr std::int32_t kBack = 7;
inline constexpr std::int32_t kFirstSlot = 8; // slots 0..4 are buttons 8..12
inline constexpr std::int32_t kScrollUp = 13;
inline constexpr std::int32_t kScrollDown = 14;
inline constexpr std::int32_t kScrollThumb = 15;
inline constexpr std::int32_t kDelete = 16;
inline constexpr std::int32_t kFirstExtra = 19;
inline constexpr std::int32_t kSecondExtra = 20;
inline constexpr std::int32_t kSecondCheckBox = 38;
} // namespace front_end_button

inline constexpr std::array<float, 4> kQuadWholeTexture{1, 1, 0, 0};
inline constexpr std::array<float, 4> kQuadWhite{1, 1, 1, 1};

// One quad of a front-end screen.
struct OverlayQuad
{
    std::uint32_t texture = 0; // descriptor slot of the scene renderer
    float x = 0, y = 0, width = 0, height = 0;
    std::array<float, 4> uvTransform = kQuadWholeTexture;
    std::array<float, 4> colour = kQuadWhite;

    bool operator==(const OverlayQuad&) const = default;
};

// The texture slots of the front-end artwork (heap slots of the scene renderer) and the values
// measured from it when the renderer was made.
struct FrontEndArtwork
{
    std::uint32_t white = 0;
    std::uint32_t textTextureBase = 0; // the renderer's texture count; + frame slot
    // Login renderer.
    std::uint32_t loginPanel = 0;
    std::uint32_t loginPanelWidth = 256; // texture size, for the older layout's source rectangle
    std::uint32_t loginPanelHeight = 256;
    std::uint32_t loginButton = 0;                          // button 1
    std::uint32_t exitButton = 0;                           // button 2
    std::array<float, 4> loginButtonUv = kQuadWholeTexture; // older layout: stored source rectangles
    std::array<float, 4> exitButtonUv = kQuadWholeTexture;
    std::uint32_t checkMark = 0;
    std::uint32_t title = 0;
    std::uint32_t serverPanel = 0;
    std::uint32_t serverHighlight = 0;
    std::uint32_t enterServerButton = 0;  // button 4
    std::uint32_t cancelServerButton = 0; // button 5
    std::array<std::uint32_t, 2> enterServerButtonSize{128, 64};
    std::array<std::uint32_t, 2> cancelServerButtonSize{128, 64};
    std::uint32_t scrollParts = 0;
    std::array<float, 4> thumbRect = kQuadWholeTexture; // scale u, scale v, offset u, offset v
    std::array<float, 4> pressedThumbRect = kQuadWholeTexture;
    // Second renderer, Ostrel character art.
    std::uint32_t slotFrame = 0;
    std::uint32_t ostrelStartButton = 0;
    std::uint32_t firstExtraButton = 0;  // 19
    std::uint32_t deleteButton = 0;      // 16
    std::uint32_t secondExtraButton = 0; // 20
    std::uint32_t backButton = 0;        // 7
    // Second renderer, older layout.
    std::uint32_t sideFrame = 0;
    std::uint32_t slotPanel = 0;
    std::uint32_t slotButton = 0;
    std::uint32_t olderStartButton = 0;
    std::uint32_t smallButtons = 0;
};

struct ScreenPoint
{
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Button strip frame of a roster slot: 2 pressed, else 1 hovered or selected, else 0.
inline std::uint32_t SlotButtonFrame(bool hovered, bool pressed, bool selected)
{
    if (pressed)
        return 2;
    return (hovered || selected) ? 1 : 0;
}

// Hit rectangles of the Ostrel login buttons 1, 2 and 3; any other id throws
// "Expected Ostrel login button".
ScreenRect OstrelLoginButtonRect(std::int32_t id, std::uint32_t width, std::uint32_t height);
// Rectangles of the Ostrel server-selection buttons 4, 5 (enter, cancel), 13 and 14 (scroll up,
// down); any other id throws "Expected Ostrel server button".
ScreenRect OstrelServerButtonRect(std::int32_t id, std::uint32_t width, std::uint32_t height);

ScreenPoint LoginPanelOrigin(bool ostrel, std::uint32_t width, std::uint32_t height);
ScreenPoint ServerPanelOrigin(bool ostrel, std::uint32_t width, std::uint32_t height);
ScreenRect OlderServerRowRect(std::uint32_t row, std::uint32_t width, std::uint32_t height);
ScreenPoint OlderCharacterSelectionOrigin(std::uint32_t width, std::uint32_t height);

inline constexpr std::uint32_t kVisibleServerRows = 13;

// The Ostrel scroll thumb of a server list with `rows` rows whose first shown row is `first`.
std::int32_t ServerThumbHeight(std::size_t rows);
std::int32_t ServerThumbOffset(std::size_t rows, std::int32_t first);

// Whether the selected server can be entered now.
bool ServerEnterable(const UiFrameSnapshot& snapshot);

std::vector<OverlayQuad> BuildServerSelectionQuads(const FrontEndArtwork& art,
                                                   const UiFrameSnapshot& snapshot, bool ostrel,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t frameSlot);
std::vector<OverlayQuad> BuildLoginScreenQuads(const FrontEndArtwork& art, const UiFrameSnapshot& snapshot,
                                               bool ostrel, bool rememberId, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t frameSlot);
OverlayQuad TitleQuad(const FrontEndArtwork& art, std::uint32_t width, std::uint32_t height);

// Character selection over the roster scene; rosterLoaded: the roster slot holds a loaded model.
// buttonRect gives the Ostrel button rectangles (interface units).
std::vector<OverlayQuad> BuildOstrelCharacterSelectionQuads(const FrontEndArtwork& art,
                                                            const UiFrameSnapshot& snapshot,
                                                            const std::array<bool, 5>& rosterLoaded,
                                                            FrontEndScreenHooks& screens, std::uint32_t width,
                                                            std::uint32_t height, std::uint32_t frameSlot);
std::vector<OverlayQuad> BuildOlderCharacterSelectionQuads(const FrontEndArtwork& art,
                                                           const UiFrameSnapshot& snapshot,
                                                           const std::array<bool, 5>& rosterLoaded,
                                                           std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t frameSlot);

// Draws the quads with the given (login overlay) pipeline, viewport width x height.
void DrawOverlayQuads(QuadRenderer& renderer, platform::gpu::CommandList& list,
                      platform::gpu::PipelineState* pipeline, const std::vector<OverlayQuad>& quads,
                      std::uint32_t width, std::uint32_t height);

// The login renderer's screen: the server selection while the snapshot shows it, else the login
// form; the older layout ends with the title.
void RecordLoginOverlays(QuadRenderer& renderer, platform::gpu::CommandList& list,
                         platform::gpu::PipelineState* pipeline, const FrontEndArtwork& art,
                         const UiFrameSnapshot& snapshot, bool ostrel, bool rememberId, std::uint32_t width,
                         std::uint32_t height, std::uint32_t frameSlot);

// The second renderer's character selection outside the world. With the Ostrel art the size is
// first turned into interface units; the roster or creation screen draws its own modern
// interface when its scene is shown; the settings window follows in every Ostrel case.
void RecordCharacterSelectionOverlays(QuadRenderer& renderer, platform::gpu::CommandList& list,
                                      platform::gpu::PipelineState* pipeline, const FrontEndArtwork& art,
                                      const UiFrameSnapshot& snapshot,
                                      const std::array<bool, 5>& rosterLoaded, bool ostrelArt,
                                      float interfaceScale, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t frameSlot, FrontEndScreenHooks& screens,
                                      InterfaceWindowHooks& windows);

class SceneRenderer;
struct SceneDeviceResources;
struct SceneResources;
struct ScenePassFrame;

// The renderer's front-end artwork with what it measured: the scrollbar thumbs, the older login
// buttons' source rectangles, its white texture and its per-slot text textures.
FrontEndArtwork FrontEndArtworkOf(const SceneDeviceResources& gpu, const SceneResources& scene);

// The pipeline the login and character screens draw their quads with: the current table's
// filtered overlay pipeline (their quads are never point sampled), else the quad's own overlay.
platform::gpu::PipelineState* LoginOverlayPipelineOf(SceneRenderer& renderer);

// The login renderer's screens as the scene recording calls them (Ostrel layout flag of the
// renderer), with the login overlay pipeline.
void DrawLoginScreens(SceneRenderer& renderer, platform::gpu::CommandList& list,
                      const UiFrameSnapshot& snapshot, const ScenePassFrame& frame, std::uint8_t rememberId);

// The second renderer's character selection outside the world (its Ostrel character art flag,
// its front-end hooks and loaded roster models).
void DrawCharacterSelectionOverlays(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                    const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                    InterfaceWindowHooks& windows);

} // namespace native
