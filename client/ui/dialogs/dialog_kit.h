#pragma once
// The pieces the original-layout dialogs share in the modern look: the palette they name, their
// text items in that palette, buttons that follow the original button states, scroll bars, item
// slots, marker and sprite boxes, the dialog and NPC headers and the message box. Everything is
// drawn through a dialog's ModernCanvas; coordinates are relative to the canvas unless a
// parameter says absolute.

#include "client/ui/modern/modern_canvas.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class SceneRenderer;
struct OriginalInterfaceTextures;

namespace dialog_palette
{
inline constexpr UiColour Ink{5 / 255.0f, 3 / 255.0f, 4 / 255.0f, 1};
inline constexpr UiColour Ink60{5 / 255.0f, 3 / 255.0f, 4 / 255.0f, 0.6f};
inline constexpr UiColour Deep{29 / 255.0f, 15 / 255.0f, 19 / 255.0f, 1};
inline constexpr UiColour DeepLight{40 / 255.0f, 20 / 255.0f, 26 / 255.0f, 1};
inline constexpr UiColour SlotBottom{18 / 255.0f, 10 / 255.0f, 12 / 255.0f, 0.95f};
inline constexpr UiColour Crimson{122 / 255.0f, 8 / 255.0f, 22 / 255.0f, 1};
inline constexpr UiColour DarkRed{90 / 255.0f, 14 / 255.0f, 25 / 255.0f, 1};
inline constexpr UiColour Accent{1, 59 / 255.0f, 82 / 255.0f, 1};
inline constexpr UiColour Accent70{1, 59 / 255.0f, 82 / 255.0f, 0.7f};
inline constexpr UiColour Gold{230 / 255.0f, 200 / 255.0f, 138 / 255.0f, 1};
inline constexpr UiColour White{244 / 255.0f, 238 / 255.0f, 236 / 255.0f, 1};
inline constexpr UiColour Muted{163 / 255.0f, 145 / 255.0f, 143 / 255.0f, 1};
inline constexpr UiColour Faint{110 / 255.0f, 95 / 255.0f, 96 / 255.0f, 1};
inline constexpr UiColour Rule{230 / 255.0f, 140 / 255.0f, 150 / 255.0f, 0.13f};
inline constexpr UiColour RuleStrong{230 / 255.0f, 140 / 255.0f, 150 / 255.0f, 0.28f};
inline constexpr UiColour Clear{0, 0, 0, 0};
} // namespace dialog_palette

// The original button states of view records.
inline constexpr std::int32_t kButtonNormal = 0;
inline constexpr std::int32_t kButtonHovered = 1;
inline constexpr std::int32_t kButtonPressed = 2;
inline constexpr std::int32_t kButtonDisabled = 3;

// A rectangle (x, y, width, height), absolute or relative as its user says.
struct DialogRect
{
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// The scroll bar of a view record.
struct DialogScrollBarView
{
    std::int32_t x = 0, y = 0, height = 0;
    std::int32_t upState = 0, downState = 0;
    std::int32_t thumbOffset = 0, thumbLength = 0;
};

// The text cut at every line feed; the piece after the last one is always kept.
std::vector<std::u16string> SplitTextLines(std::u16string_view text);

// The original interface's disabled grey, highlight yellow and white become the modern faint,
// gold and white; any other colour is taken channel by channel.
UiColour ModernTextColour(std::uint32_t argb);
// The same for a text item's colour (rounded to bytes first).
UiColour ModernTextColour(const UiColour& colour);
std::uint32_t ArgbOfColour(const UiColour& colour);

// Whether the item's position falls in the rectangle (or its y plus half the rectangle's height
// does: a label up to half a button above it still belongs to it).
bool TextItemInRect(const UiTextItem& item, const DialogRect& rect);
// The text of the first non-empty item in the absolute rectangle; empty when none.
std::u16string FindTextInRect(const std::vector<UiTextItem>& items, const DialogRect& rect);

// Draws the view's text items left-aligned in the font, skipping those in any skip rectangle,
// each elided to the room left in a window of windowWidth (none when 0).
void DrawModernTextItems(ModernCanvas& canvas, const std::vector<UiTextItem>& items,
                         const std::vector<DialogRect>& skip, std::uint8_t font, float windowWidth);

// A button of the original state: enabled unless disabled, pressed when pressed.
void DrawModernStateButton(ModernCanvas& canvas, const DialogRect& rect, std::u16string_view label,
                           std::uint8_t style, std::int32_t state, std::uint32_t widgetId);

void DrawModernScrollBar(ModernCanvas& canvas, float x, float y, std::int32_t height, std::int32_t thumbOffset,
                         std::int32_t thumbLength, std::int32_t upState, std::int32_t downState,
                         std::uint32_t widgetBase);

// The guild ranking list of the guild house and guild list: the panel round the list and its bar
// (absolute), the bar and the four column heads "Rank", "Name", "Point" and "Master" at their
// rectangles (relative to the window) in their states; the bar's widgets follow widgetBase + 16.
void DrawGuildRankingColumns(ModernCanvas& canvas, const NpcScrollBarView& bar,
                             const std::array<DialogRect, 4>& columns,
                             const std::array<std::int32_t, 4>& states, std::uint32_t widgetBase);

// The 36 x 36 frame around a 32 x 32 icon whose top-left is (x, y).
void DrawDialogItemSlot(ModernCanvas& canvas, float x, float y, bool selected, std::uint32_t widgetId);
void DrawModernMarkerBox(ModernCanvas& canvas, float x, float y, float size);
void FillDialogCircle(ModernCanvas& canvas, float cx, float cy, float radius, const UiColour& fill,
                      const UiColour& stroke);

// A framed box with an original sprite in it (the NPC's picture).
void DrawModernSpriteBox(SceneRenderer& renderer, const OriginalInterfaceTextures& textures, ModernCanvas& canvas,
                         std::int32_t spriteId, float x, float y, float size, std::uint32_t uiWidth,
                         std::uint32_t uiHeight);

// The view records' texts (original ARGB colours) as the kit's text items.
std::vector<UiTextItem> TextItemsOf(const std::vector<DialogTextItem>& texts);

// The header of an NPC's window: its picture, the service title lines centred over the
// header's box (x, width), the NPC's name under them and the close button.
struct NpcHeader
{
    std::int32_t sprite = 0;
    const std::vector<DialogTextItem>* subtitles = nullptr;
    std::u16string title;
    float x = 65;
    float width = 155;
    DialogRect close;
    std::int32_t closeState = 0;
    std::uint32_t closeWidget = 0;
};
void DrawModernNpcHeader(ModernCanvas& canvas, SceneRenderer* renderer,
                         const OriginalInterfaceTextures* textures, const NpcHeader& header,
                         std::uint32_t uiWidth, std::uint32_t uiHeight);

// The NPC dialog window of the modern look: the header and the NPC's text list at the left,
// the window's title and its item slots at the right. The NPC's name is the first gold text
// above y 80 of the window; it becomes the header's title and is not drawn again.
struct ItemListSlot
{
    float x = 0, y = 0;
    std::u16string caption;
};
struct ItemListWindow
{
    float width = 0, height = 0;
    std::int32_t sprite = 0;
    const std::vector<DialogTextItem>* subtitles = nullptr;
    const std::vector<DialogTextItem>* texts = nullptr;
    DialogRect close;
    std::int32_t closeState = 0;
    const NpcScrollBarView* scrollBar = nullptr;
    std::u16string_view title;
    std::vector<ItemListSlot> slots;
    std::uint32_t widgetBase = 0;
};
void DrawModernItemListWindow(ModernCanvas& canvas, SceneRenderer* renderer,
                              const OriginalInterfaceTextures* textures, const ItemListWindow& window,
                              std::uint32_t uiWidth, std::uint32_t uiHeight);

void DrawModernDialogHeader(ModernCanvas& canvas, float windowWidth, std::u16string_view title,
                            std::u16string_view subtitle, const DialogRect& close, std::int32_t closeState,
                            std::uint32_t closeWidgetId);

// The 253 x 215 message box of the item dialogs at the absolute box position.
struct ModernMessageBoxView
{
    std::int32_t x = 0, y = 0;
    bool twoButtons = false;
    std::int32_t okState = 0, cancelState = 0;
    std::vector<UiTextItem> texts;
};
void DrawModernMessageBox(ModernToolkit& toolkit, platform::gpu::CommandList& list, const ModernMessageBoxView& view,
                          std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
// Where the message box's buttons lie (relative to the box): OK first, Cancel second (empty
// width when the box has one button).
std::pair<DialogRect, DialogRect> ModernMessageBoxButtons(bool twoButtons);

} // namespace native
