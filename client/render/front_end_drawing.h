#pragma once
// The front-end drawing of one scene renderer: the text layer and the screens drawn from the
// original artwork, answering the scene recording's front-end hooks. The application gives it
// the frame's front-end state before each frame and attaches it to the renderer it belongs to.

#include "client/render/front_end_artwork_screens.h"
#include "client/render/interface_canvas.h"
#include "client/render/front_end_draw_state.h"
#include "client/render/front_end_screen_hooks.h"
#include "client/render/front_end_text_layer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace native
{

struct CharacterScene;
class SceneRenderer;
class UploadedCharacterModel;

// The smoothed hover values of every modern screen's widgets, kept between frames.
class CanvasHoverStore
{
  public:
    // Moves the value of (window, widget) toward 1 while active, toward 0 otherwise, by the
    // frame time (0.06 s time constant); with snap it takes its target at once.
    float amount(std::uint32_t window, std::int64_t widget, bool active, float dt, bool snap);
    // The value as it stands, 0 for a widget never drawn.
    float value(std::uint32_t window, std::int64_t widget) const;

  private:
    std::map<std::pair<std::uint32_t, std::int64_t>, float> values_;
};

// What one modern screen draws with in one frame: the renderer and list it records into (the
// interface toolkit the application installed on the renderer draws it), the target's size, the
// screen's window id and its hover values.
struct ModernScreenFrame
{
    SceneRenderer& renderer;
    platform::gpu::CommandList& list;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t windowId = 0;
    CanvasHoverStore& hover;
    float dt = 0;
    bool snapHover = false;
};

// The modern look's screens, drawn through the interface toolkit over the screen they cover.
class ModernFrontEndScreens
{
  public:
    virtual ~ModernFrontEndScreens() = default;
    // The faction choice at the frame size.
    virtual void drawFaction(const ModernScreenFrame& frame, const UiFrameSnapshot& snapshot,
                             const FrontEndDrawState& state) = 0;
    // The roster's stage behind the characters (frame size) and its screen (interface size).
    virtual void drawRosterStage(const ModernScreenFrame& frame, const UiFrameSnapshot& snapshot,
                                 const FrontEndDrawState& state) = 0;
    virtual void drawRoster(const ModernScreenFrame& frame, const UiFrameSnapshot& snapshot,
                            const FrontEndDrawState& state) = 0;
    // The creation screen (interface size) and the class artwork it shows: pictures drawn under
    // the screen and thumbnails over it, each a class card of (body, class, state).
    virtual void drawCreation(const ModernScreenFrame& /*frame*/, const UiFrameSnapshot& /*snapshot*/,
                              const FrontEndDrawState& /*state*/)
    {
    }
    // The creation's stage behind the character (frame size).
    virtual void drawCreationStage(const ModernScreenFrame& /*frame*/, const UiFrameSnapshot& /*snapshot*/,
                                   const FrontEndDrawState& /*state*/)
    {
    }
    struct ClassArtQuad
    {
        std::int32_t body = 0, classId = 0, state = 0;
        float x = 0, y = 0, width = 0, height = 0;
        std::array<float, 4> uv{1, 1, 0, 0}; // scale u, scale v, offset u, offset v
        float alpha = 1;
        bool overCanvas = false;
    };
    virtual std::vector<ClassArtQuad> creationClassArt(const UiFrameSnapshot& /*snapshot*/,
                                                       const FrontEndDrawState& /*state*/,
                                                       std::uint32_t /*width*/, std::uint32_t /*height*/,
                                                       bool /*previewModel*/)
    {
        return {};
    }
    // The class icon the last roster screen placed beside the selected character's class: its
    // square and its cell of the class icons (scale u, scale v, offset u, offset v).
    struct RosterClassIcon
    {
        float x = 0, y = 0, size = 0;
        std::array<float, 4> uv{1, 1, 0, 0};
        float alpha = 1;
    };
    virtual std::optional<RosterClassIcon> rosterClassIcon() const { return std::nullopt; }

    // The roster's arc: where a slot at a carousel position stands (x, z) and its facing angle;
    // the slot shown for a selection; a slot's offset from another on the ring of five.
    struct ArcPlace
    {
        float x = 0, z = 0, facing = 0;
    };
    // The front end's modal dialog over the screen; false when this look leaves it to the artwork.
    virtual bool drawCharacterDialog(const ModernScreenFrame& /*frame*/, const UiFrameSnapshot& /*snapshot*/,
                                     const FrontEndDrawState& /*state*/)
    {
        return false;
    }
    virtual ArcPlace rosterArcPlace(float position) = 0;
    virtual std::int32_t shownRosterSlot(std::int32_t selected, const std::array<bool, 5>& occupied) = 0;
    virtual std::int32_t ringOffset(std::int32_t slot, std::int32_t from) = 0;
};

class FrontEndDrawing final : public FrontEndScreenHooks
{
  public:
    explicit FrontEndDrawing(SceneRenderer& renderer);
    ~FrontEndDrawing() override;

    // Makes this drawing the renderer's front-end hooks.
    void attach();
    // Readies the artwork of the creation, faction and box screens (see FrontEndArtworkTextures:
    // each set is read when a frame first shows its screen), and loads for a renderer built with
    // the roster the character screen's own artwork. With a selection scene the artwork is the
    // scene's (its loading decoded it; nothing is read here), and a renderer without a world gets
    // the options window's pictures too.
    void loadArtwork(const ArtworkReader& read, const ArtworkDiagnostic& diagnostic, std::int32_t faction,
                     const CharacterScene* selection = nullptr);
    // Where the Ostrel character screen's buttons stand (button id, width, height).
    using ButtonRects = std::function<ScreenRect(std::uint32_t, std::uint32_t, std::uint32_t)>;
    void setCharacterButtonRects(ButtonRects rects) { buttonRects_ = std::move(rects); }
    // The modern look: its screens take the place of the artwork's faction screen and draw the
    // roster over the character scene. Null: the original look.
    void setModernScreens(ModernFrontEndScreens* screens) { modern_ = screens; }
    // Hover values jump to their targets (reduced motion, and pictures that must not depend on
    // the frame time).
    void setSnapHover(bool snap) { snapHover_ = snap; }
    // The front-end state of the frame about to be recorded, copied into the drawing's own
    // (whose texts and lists keep their room).
    void setState(const FrontEndDrawState& state) { state_ = state; }
    const FrontEndDrawState& state() const { return state_; }
    const FrontEndTextLayer& textLayer() const { return textLayer_; }
    FrontEndArtworkTextures& artwork() { return artwork_; }

    void updateStatusTexts(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                           std::uint32_t frameSlot) override;
    void drawOriginalCreationScreen(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                    std::uint32_t frameSlot, std::uint32_t width,
                                    std::uint32_t height) override;
    void drawOriginalFactionSelection(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                      std::uint32_t width, std::uint32_t height) override;
    void drawCharacterDialog(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                             std::uint32_t frameSlot, std::int32_t width, std::int32_t height) override;
    // In the modern look with the snapshot's loading record on, the loading texts are drawn on
    // the toolkit's canvas over the whole screen (DrawModernLoadingTexts).
    bool drawsModernLoadingTexts(const UiFrameSnapshot& snapshot) override;
    void drawModernLoadingCaption(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                  std::uint32_t width, std::uint32_t height, float titleTop) override;
    bool shouldDrawCharacterSceneIdle(const UiFrameSnapshot& snapshot) override;
    bool shouldDrawCharacterScenePreview(const UiFrameSnapshot& snapshot) override;
    void drawCreationInterface(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                               std::uint32_t width, std::uint32_t height) override;
    // The roster scene: each slot's placement as the scene made it is kept on first sight; the
    // camera looks at the first kept slot; the carousel moves the models round the arc toward
    // the shown slot (at once on its first frame and with reduced motion).
    void prepareCharacterScene() override;
    void applyRosterCamera(std::array<float, 3>& eye, std::array<float, 3>& target) override;
    // The creation camera looks at the creation spot from 5.5 in front of it, at the height of
    // the first kept slot (0 while none is kept).
    void applyCreationCamera(std::array<float, 3>& eye, std::array<float, 3>& target) override;
    void drawCreationBackground(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                std::uint32_t width, std::uint32_t height) override;
    void updateRosterSlotMotions(const UiFrameSnapshot& snapshot, float dt) override;
    // Where a slot stands on the carousel now (0 at the front).
    float carouselPosition(std::size_t slot) const { return carousel_[slot]; }
    void drawRosterBackground(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                              std::uint32_t width, std::uint32_t height) override;
    ScreenRect ostrelCharacterButtonRect(std::uint32_t buttonId, std::uint32_t width,
                                         std::uint32_t height) override;
    // The roster characters other than the selected one, the outermost first: a character
    // pending deletion stands still, dimmed and translucent; the others keep their own time and
    // stand darker than the selected one.
    void drawRosterSceneExtras(platform::gpu::CommandList& list, const UiFrameSnapshot* snapshot,
                               const std::array<std::array<float, 4>, 4>& viewProjection,
                               std::uint32_t frameSlot, float dt) override;
    // A side slot's own time (seconds), and the motion its action table has it play.
    float slotTime(std::size_t slot) const { return slotTimes_[slot]; }
    std::int32_t slotMotion(std::size_t slot) const { return slotMotions_[slot]; }

    // The creation preview character: the model the creation flow built for the current choices,
    // with its race, class and body. A model it replaces waits for the frames that may still draw
    // it; the preview's motion goes on when race, class and body stay, else starts over.
    void setCreationPreviewModel(std::unique_ptr<UploadedCharacterModel> model,
                                 const std::array<std::uint8_t, 3>& identity);
    void clearCreationPreviewModel();
    bool hasCreationPreviewModel() const { return previewModel_ != nullptr; }
    float previewMotionTime() const { return previewTime_; }
    std::int32_t previewMotion() const { return previewMotion_; }
    // The preview stands on the creation spot (at the height of the first kept roster slot), at
    // its own body size and brightness.
    void drawCreationSceneExtras(platform::gpu::CommandList& list, const UiFrameSnapshot* snapshot,
                                 const std::array<std::array<float, 4>, 4>& viewProjection,
                                 std::uint32_t frameSlot, float dt) override;
    void drawRosterInterface(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                             std::uint32_t width, std::uint32_t height) override;

  private:
    ModernScreenFrame screenFrame(platform::gpu::CommandList& list, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t windowId);
    void draw(platform::gpu::CommandList& list, const std::vector<OverlayQuad>& quads, std::uint32_t width,
              std::uint32_t height);

    SceneRenderer& renderer_;
    FrontEndDrawState state_;
    FrontEndTextLayer textLayer_;
    FrontEndArtworkTextures artwork_;
    ModernFrontEndScreens* modern_ = nullptr;
    bool snapHover_ = false;
    std::uint32_t frameSlot_ = 0;
    CanvasHoverStore hover_;
    std::array<std::array<std::array<float, 4>, 4>, 5> baseTransforms_{};
    std::array<bool, 5> baseCaptured_{};
    std::array<float, 5> carousel_{};
    std::array<float, 5> slotTimes_{};
    // A posed side character's motion and its clock in clip frames.
    std::array<std::int32_t, 5> slotMotions_{19, 19, 19, 19, 19};
    std::array<float, 5> slotClocks_{};
    std::array<bool, 5> slotPoseLogged_{};
    bool classIconLogged_ = false;
    bool carouselStarted_ = false;
    ButtonRects buttonRects_;
    std::unique_ptr<UploadedCharacterModel> previewModel_;
    std::array<std::uint8_t, 3> previewIdentity_{};
    float previewTime_ = 0;
    std::int32_t previewMotion_ = 19;
};

} // namespace native
