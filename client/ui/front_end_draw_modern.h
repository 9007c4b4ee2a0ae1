#pragma once
// The modern front-end screens and the pieces they share: the faction-tinted backdrop, the
// front-end button, the section panel, the selector's position text and the ground ring that
// marks a spot of the character-selection scene; the faction choice, and the roster's stage
// and screen. Everything is drawn through the interface toolkit; the hover values live in
// the front-end drawing's store, nothing else is kept between frames.

#include "client/render/front_end_drawing.h"
#include "client/ui/front_end_draw_canvas.h"
#include "client/ui/front_end_layout.h"
#include "client/ui/roster_carousel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

namespace front_end_palette
{
inline const CanvasColour kInk = CanvasRgb(244, 238, 236);
inline const CanvasColour kSecondary = CanvasRgb(217, 206, 204);
inline const CanvasColour kMuted = CanvasRgb(163, 145, 143);
inline const CanvasColour kDim = CanvasRgb(110, 95, 96);
inline const CanvasColour kAccent = CanvasRgb(224, 27, 53);
inline const CanvasColour kBrightAccent = CanvasRgb(255, 59, 82);
inline const CanvasColour kDeepAccent = CanvasRgb(122, 8, 22);
inline const CanvasColour kRose = CanvasRgb(230, 140, 150);
inline const CanvasColour kHairline = CanvasRgb(230, 140, 150, 0.28f);
inline const CanvasColour kMint = CanvasRgb(95, 242, 166);
inline const CanvasColour kAmber = CanvasRgb(255, 195, 90);
inline const CanvasColour kRevav = CanvasRgb(230, 200, 138);
inline const CanvasColour kOzurBackdrop = CanvasRgb(255, 122, 82);
// The race names the creation views print, by race index.
inline constexpr const char16_t* kRaceNames[4] = {u"Human", u"Elf", u"Nereth", u"Duskborn"};
// Layout rectangles are whole pixels; the canvas draws in floats.
inline float AsFloat(std::int32_t v)
{
    return static_cast<float>(v);
}
} // namespace front_end_palette

// Whole screen: the faction's backdrop (ozur: Rovov ez Ozur) with its cone, pillars and floor.
void DrawFrontEndBackdrop(FrontEndScreenCanvas& canvas, bool ozur, float width, float height);
// Styles: 1 primary, 2 warning, any other plain. Returns the label's width.
float DrawFrontEndButton(FrontEndScreenCanvas& canvas, const FrontEndRect& rect, std::u16string_view label,
                         std::int32_t style, bool enabled, bool hovered, bool pressed, std::int64_t widget);
// Returns the title's width.
float DrawFrontEndPanel(FrontEndScreenCanvas& canvas, const FrontEndRect& rect, std::u16string_view title);
// "-" for an empty list, else "<position> of <count>" (position 1 when the value is absent).
std::u16string OptionPositionText(const std::vector<std::int32_t>& allowed, std::int32_t current);
// The screen image of a horizontal circle of the roster scene (fixed projection) as a ring.
void DrawGroundRing(FrontEndScreenCanvas& canvas, const std::array<float, 3>& centre, float radius,
                    const CanvasColour& colour, float strokeWidth, float glowRadius);

// The creation flow's state as the drawing state carries it (the hall's rules read this form).
struct CreationState;
CreationState CreationStateOf(const FrontEndCreationView& view);

struct FactionText
{
    std::u16string name;
    std::u16string quote;
    std::u16string question;
    std::u16string races;
};
// The Rovov ez Ozur for 1, the Ruruvivu za Revav otherwise.
FactionText FactionDescription(std::int32_t faction);

class ModernFrontEndScreenPainter final : public ModernFrontEndScreens
{
  public:
    void drawFaction(const ModernScreenFrame& frame, const UiFrameSnapshot& snapshot,
                     const FrontEndDrawState& state) override;
    void drawRosterStage(const ModernScreenFrame& frame, const UiFrameSnapshot& snapshot,
                         const FrontEndDrawState& state) override;
    void drawRoster(const ModernScreenFrame& frame, const UiFrameSnapshot& snapshot,
                    const FrontEndDrawState& state) override;
    void drawCreation(const ModernScreenFrame& frame, const UiFrameSnapshot& snapshot,
                      const FrontEndDrawState& state) override;
    void drawCreationStage(const ModernScreenFrame& frame, const UiFrameSnapshot& snapshot,
                           const FrontEndDrawState& state) override;
    std::vector<ClassArtQuad> creationClassArt(const UiFrameSnapshot& snapshot, const FrontEndDrawState& state,
                                               std::uint32_t width, std::uint32_t height,
                                               bool previewModel) override;
    bool drawCharacterDialog(const ModernScreenFrame& frame, const UiFrameSnapshot& snapshot,
                             const FrontEndDrawState& state) override;
    std::optional<RosterClassIcon> rosterClassIcon() const override { return rosterIcon_; }
    ArcPlace rosterArcPlace(float position) override;
    std::int32_t shownRosterSlot(std::int32_t selected, const std::array<bool, 5>& occupied) override;
    std::int32_t ringOffset(std::int32_t slot, std::int32_t from) override;

    // The screens on a canvas already open.
    void paintFaction(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& snapshot, const FrontEndDrawState& state);
    void paintRosterStage(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& snapshot,
                          const FrontEndDrawState& state);
    void paintRoster(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& snapshot, const FrontEndDrawState& state);
    void paintCreation(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& snapshot,
                       const FrontEndDrawState& state);
    void paintCreationStage(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& snapshot,
                            const FrontEndDrawState& state);

  private:
    std::optional<RosterClassIcon> rosterIcon_;
};

} // namespace native
