#pragma once
// The front end's texts: drawn on the CPU into the scene renderer's 512 x 512 text surface,
// converted to texture pixels and uploaded into the frame slot's layer texture, from which the
// screens draw rectangles as quads. The box message goes the same way into the frame slot's
// 256 x 256 dialog texture. Which texts a frame holds follows the screen shown: the loading
// progress, the original world status (name, level, resources), the creation name, the
// character screen's roster, the server list, and (on the login panel) the two login fields
// with their caret and selection and the Show Password label. The modern look draws its
// loading texts on a canvas instead (DrawModernLoadingTexts).

#include "client/render/front_end_draw_state.h"
#include "platform/gpu/gpu.h"
#include "platform/text_surface.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct UiFrameSnapshot;
class SceneRenderer;
struct SceneDeviceResources;

inline constexpr std::int32_t kTextSurfaceSide = 512;

// Text drawing on a 512 x 512 surface of 0x00RRGGBB pixels, with the rectangle layouts the
// screens use (clipping, centring, one line with an end ellipsis, word wrap).
class TextSurfacePainter
{
  public:
    TextSurfacePainter(platform::TextDeviceContext& context, std::uint32_t* pixels)
        : context_(context), pixels_(pixels)
    {
    }

    struct Box
    {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    enum Flags : std::uint32_t
    {
        kCentre = 1,
        kMiddle = 2,
        kEllipsis = 4,
        kWordWrap = 8,
    };

    void clear();
    // Selects a font into the surface's context; throws "Cannot select original status font"
    // when the context refuses it.
    void selectFont(platform::TextFont& font);
    void setColour(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    std::int32_t width(std::u16string_view text);
    platform::TextExtent extent(std::u16string_view text);
    std::int32_t lineHeight();
    // The text with its top-left corner at (x, y), nothing outside the clip box.
    void write(std::int32_t x, std::int32_t y, std::u16string_view text, const Box& clip);
    // The text laid out in the box (single line unless kWordWrap; each text line of "\n").
    void drawInBox(const Box& box, std::u16string_view text, std::uint32_t flags);
    // Fills the box with one colour (0xRRGGBB), clipped to the surface.
    void fill(const Box& box, std::uint32_t rgb);

  private:
    platform::TextDeviceContext& context_;
    std::uint32_t* pixels_;
};

// Which screen's texts the surface holds and how many of its pixels are plain white text (the
// rest keep their colour).
struct TextLayerContent
{
    // 65536 (rows 0-127) for the world status, whose resource values keep their colour.
    std::uint32_t textPixels = kTextSurfaceSide * kTextSurfaceSide;
    // The start-up banner's measured width, when the surface holds it (its left half in rows
    // 0-31, its right half in rows 32-63).
    std::optional<std::uint32_t> bannerWidth;
};

// The one-line banner the Ostrel start-up screen shows under its logo.
inline constexpr std::u16string_view kStartupBanner =
    u"Quillmere welcomes you back to Korvan. The gates are opening; your journey continues in a moment...";

// The renderer's fonts: the default one and the three status fonts (cell heights 17, 12, 13),
// which exist only for a renderer made with the status HUD.
struct TextLayerFonts
{
    platform::TextFont* base = nullptr;
    std::array<platform::TextFont*, 3> status{};
    bool statusComplete() const { return status[0] && status[1] && status[2]; }
};

// "Lv.", a space below level 10, and the level.
std::u16string StatusLevelText(std::uint32_t level);
// The current value capped at the maximum, "/" and the maximum.
std::u16string StatusResourceValueText(std::uint32_t current, std::uint32_t maximum);

// The original world status stands on the surface this frame (no start-up banner or loading
// text before it, not suppressed).
bool WorldStatusTextsShown(const UiFrameSnapshot& snapshot, bool ostrelLayout);

// What the surface holds: for the world status its name, level and values; for every other
// screen the screen and the texts, values and caret phase that RasterizeFrontEndTexts draws on
// it; and the login fields' texts wherever they show, all separated by U+001F. None when the
// world status shows without its character or fonts (a frame that cannot be drawn).
std::optional<std::u16string> TextLayerContentKey(const UiFrameSnapshot& snapshot,
                                                  const FrontEndDrawState& state, bool ostrelLayout,
                                                  bool statusFonts, bool ostrelCharacterArt = false,
                                                  bool loadingTipInBox = false);

// loadingTipInBox: the loading screen's tip is a line of its text box (a renderer without the
// modern interface, which draws the tip in a box of its own).
// Draws the frame's texts into the cleared surface. ostrelLayout: the login and server screens
// use the Ostrel artwork; ostrelCharacterArt: the character screen does. Each frame starts in
// the base font; the world status leaves its last status font selected for the texts after it.
// Throws the fixed texts of the screens' failures.
TextLayerContent RasterizeFrontEndTexts(TextSurfacePainter& painter, const UiFrameSnapshot& snapshot,
                                        const FrontEndDrawState& state, bool ostrelLayout,
                                        bool ostrelCharacterArt, const TextLayerFonts& fonts = {},
                                        bool loadingTipInBox = false);

// The box message (or, with no box, the character screen's "Loading..." under its fade, when the
// snapshot shows the loading caption) into the cleared surface; false when the frame has neither.
bool RasterizeDialogTexts(TextSurfacePainter& painter, const UiFrameSnapshot& snapshot,
                          const FrontEndDrawState& state);

// The message of the box kind: the box's own text for the kinds that carry one, else the
// message id of the kind (or the creation's message id) looked up; "\\n" becomes a line break.
// Throws "Character dialog has no original message identifier" for a kind without one.
std::u16string CharacterDialogMessageText(std::int32_t kind, std::u16string_view boxText,
                                          std::uint32_t creationMessageId,
                                          const std::function<std::u16string(std::uint32_t)>& lookup);

// The status word of a server row and its colour (0xRRGGBB): "Full", a load word, "Lock",
// "Closed" or "Status n".
struct ServerStatusWord
{
    std::u16string text;
    std::uint32_t rgb = 0;
    bool loadWord = false;
};
ServerStatusWord ServerRowStatus(const FrontEndServerRowView& row,
                                 const std::array<std::u16string, 3>& words);

struct LoadingCaptionsView;
class InterfaceCanvas;

// The modern look's loading texts over the whole screen (window 76, no pointer): heading,
// subheading and stage word centred above the loading title (its top edge titleTop), and the
// tip in its panel near the bottom.
void DrawModernLoadingTexts(InterfaceCanvas& canvas, const LoadingCaptionsView& captions, std::uint32_t width,
                            std::uint32_t height, float titleTop);

// The per-renderer text layer: the surface is drawn and converted again only when its content
// key changes (a slot whose texture already holds the key records nothing, and one whose key
// another slot's texture holds shows that texture through its view: while the frames in flight
// show the same texts one texture serves them all), and the box's texture only when its message
// changes. A slot's texture takes its size with the first texts written to it. Otherwise a frame slot's
// texture (layer or dialog) is refreshed only when the converted pixels differ from what it
// holds, compared byte for byte against the copy kept of its last upload.
class FrontEndTextLayer
{
  public:
    // Called once per frame before any screen draws; frame slot 0..2.
    void update(SceneRenderer& renderer, platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                const FrontEndDrawState& state, std::uint32_t frameSlot);
    // How many texture refreshes were recorded (layer and dialog textures together).
    std::uint64_t uploadCount() const { return uploads_; }
    // How many times the surface was drawn from the frame's texts.
    std::uint64_t rasterCount() const { return rasters_; }
    // How many times the box's message was drawn.
    std::uint64_t dialogRasterCount() const { return dialogRasters_; }

  private:
    // One frame slot's texture: its staging buffer, rewritten only by frames of the same slot
    // after the previous one has completed, and the digest and side of the pixels it was last
    // given.
    struct Slot
    {
        std::uint64_t digest = 0;
        std::uint32_t side = 0;
        bool uploaded = false;
    };
    // Refreshes the texture from the surface's top-left side x side pixels when they differ from
    // what the slot holds; records nothing when they are the same.
    void upload(SceneRenderer& renderer, platform::gpu::CommandList& list, std::uint32_t textureIndex,
                std::uint32_t side, Slot& slot);
    // Gives the surface's memory back; its texts are drawn again when next needed.
    void releaseSurface(SceneDeviceResources& gpu);

    std::array<Slot, 3> layerSlots_;
    std::array<Slot, 3> dialogSlots_;
    std::uint64_t uploads_ = 0;
    std::uint64_t rasters_ = 0;
    std::uint64_t dialogRasters_ = 0;
    // What the surface and each slot's own layer texture hold (none: something without a key).
    std::optional<std::u16string> surfaceKey_;
    std::array<std::optional<std::u16string>, 3> slotKeys_;
    // Whose layer texture each slot's view shows.
    std::array<std::uint32_t, 3> shownTexture_{0, 1, 2};
    // What each slot's dialog texture holds.
    std::array<std::optional<std::u16string>, 3> dialogKeys_;
};

} // namespace native
