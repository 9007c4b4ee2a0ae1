/*
 * Draws the service manager, guild house and guild list dialogs from view structs filled in
 * elsewhere. Each public window function draws nothing and returns false when its view is closed
 * or the toolkit has no pipeline; otherwise it records its drawing into the command list and
 * returns true. The frame and controls go through a ModernCanvas whose origin is the window
 * corner, so layout numbers are window-relative while positions in the views are screen positions.
 * The two windows with service icons work in layers: one canvas, then the icons through the scene
 * renderer, then a second canvas for what must lie above them. Button states, rectangles and
 * widget ids are tied together by index.
 */
#include "client/ui/dialogs/guild_house_drawing.h"

#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace native
{
namespace
{

namespace gp = dialog_palette;

// Puts the scene renderer's descriptors back on the command list between canvas drawing and scene
// drawing. It does nothing without a renderer or before the renderer has a descriptor heap, so
// callers need not check first.
void BindSceneAgain(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

// Unpacks a colour with alpha in the top byte into floats from 0 to 1 in red, green, blue, alpha
// order. For example 0x80FF0000 becomes {1, 0, 0, 0.502}: alpha moves from first to last.
std::array<float, 4> Argb(std::uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// Texts of a record drawn relative to the canvas at (x, y), elided to what is left of the width.
void DrawTexts(ModernCanvas& canvas, const std::vector<DialogTextItem>& texts, std::int32_t x, std::int32_t y,
               std::uint8_t font, float windowWidth)
{
    for (const DialogTextItem& text : texts)
    {
        if (text.text.empty())
            continue;
        // Item positions are on the screen and the canvas starts at (x, y), hence the subtraction.
        // The room left keeps 8 pixels free at the right edge: with a width of 245 and tx of 20
        // the text is elided to 217. The clamp to zero covers items that start beyond that edge,
        // where the width would turn negative.
        const float tx = static_cast<float>(text.x - x), ty = static_cast<float>(text.y - y);
        canvas.drawText(font, canvas.elideText(font, text.text, std::max(0.0f, windowWidth - tx - 8)), tx, ty,
                        ModernTextColour(text.colour));
    }
}

// The 586-pixel NPC dialog window of the kit: the header with the NPC's picture and name, the
// description panel and its bar at the left, the window's title at the right.
void DrawItemListWindow(ModernCanvas& canvas, SceneRenderer* renderer,
                        const OriginalInterfaceTextures* textures, float height, std::int32_t titleSprite,
                        const std::vector<DialogTextItem>& outlined, const std::vector<DialogTextItem>& texts,
                        std::int32_t closeState, const NpcScrollBarView& bar, std::u16string_view title,
                        std::uint32_t widgetBase, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // The window struct keeps pointers to the caller's text lists and scroll bar rather than
    // copies, so they must stay alive until the draw call below returns.
    ItemListWindow window;
    window.width = 586;
    window.height = height;
    window.sprite = titleSprite;
    window.subtitles = &outlined;
    window.texts = &texts;
    window.close = DialogRect{555, 12, 22, 22};
    window.closeState = closeState;
    window.scrollBar = &bar;
    window.title = title;
    window.widgetBase = widgetBase;
    DrawModernItemListWindow(canvas, renderer, textures, window, uiWidth, uiHeight);
}

// The captions and boxes of the guild's merit figures (the figures are the view's text items).
void DrawMeritFeeFields(ModernCanvas& canvas)
{
    float x = 272;
    for (const std::u16string_view label : {std::u16string_view(u"Guild's Merit"), std::u16string_view(u"Available Merit")})
    {
        // drawText returns the width it drew, so each box follows its caption whatever the font
        // measures. A caption 80 wide at 272 puts the box at 358 and the next caption at 428,
        // which is the 58-pixel box plus a gap of 12.
        x += static_cast<float>(canvas.drawText(4, label, x, 49, gp::Gold)) + 6;
        canvas.fillGradientRect(x, 43, 58, 18, gp::Ink, gp::Ink, gp::RuleStrong);
        x += 70;
    }
    canvas.drawText(4, u"Total Maintenance Fee", 494, 431, gp::Gold, 'r');
    canvas.fillGradientRect(501, 425, 70, 18, gp::Ink, gp::Ink, gp::RuleStrong);
}

// Sizes the panel from the scroll bar so that the two stay together when the view moves the bar.
// The panel begins at 268 and ends 2 pixels left of the bar: a bar at window x 555 gives a width
// of 285 and a right edge at 553. It reaches 4 pixels above and below the bar.
void DrawListPanel(ModernCanvas& canvas, const NpcScrollBarView& bar, std::int32_t x, std::int32_t y,
                   std::uint32_t widgetBase)
{
    canvas.fillGradientRect(268, static_cast<float>(bar.y - y - 4), static_cast<float>(bar.x - x - 270),
                            static_cast<float>(bar.height + 8), gp::Ink60, gp::Ink60, gp::Rule);
    DrawModernScrollBar(canvas, static_cast<float>(bar.x - x), static_cast<float>(bar.y - y), bar.height,
                        bar.thumbOffset, bar.thumbLength, bar.upState, bar.downState, widgetBase);
}

} // namespace

// Turns a section's pieces into quads in the same order, still in screen coordinates. The result
// can be shorter than the input, because pieces of an unknown kind are dropped.
std::vector<ServiceQuad> ServiceSectionQuads(const ServiceSection& section)
{
    std::vector<ServiceQuad> quads;
    for (const ServicePiece& p : section.pieces)
    {
        ServiceQuad q;
        q.x = static_cast<float>(p.x);
        q.y = static_cast<float>(p.y);
        q.width = static_cast<float>(p.width);
        q.height = static_cast<float>(p.height);
        q.colour = Argb(p.colour);
        switch (p.kind)
        {
        case 0:
        case 1:
            q.source = p.kind;
            // The uv holds the extent first and the start second. For kind 1 the start is reduced
            // to its fraction while the extent still comes from the unreduced values: uLeft 2.25
            // and uRight 2.75 give an extent of 0.5 starting at 0.25.
            q.uv = {p.uRight - p.uLeft, p.vBottom - p.vTop,
                    p.kind == 1 ? static_cast<float>(FractionalPart(p.uLeft)) : p.uLeft, p.vTop};
            break;
        case 2:
            q.source = 2;
            // Replaces the plain conversion made above the switch; this kind sets no uv and so
            // keeps the default of ServiceQuad.
            q.colour = ArgbToColourSquaredAlpha(p.colour);
            break;
        default:
            // This continues the loop, not the switch, so the push below is skipped for the piece.
            continue;
        }
        quads.push_back(q);
    }
    return quads;
}

// Finishes one section before starting the next, quads first and texts after, so a section's texts
// lie over its own icons and a later section lies over an earlier one. The scene descriptors must
// be bound before the call.
void DrawServiceIconSections(SceneRenderer& renderer, platform::gpu::CommandList& list,
                             const std::vector<ServiceSection>& sections, std::uint32_t uiWidth,
                             std::uint32_t uiHeight)
{
    for (const ServiceSection& section : sections)
    {
        DrawServiceQuads(renderer, list, ServiceSectionQuads(section), uiWidth, uiHeight);
        std::vector<TextPiece> pieces;
        for (const DialogTextItem& text : section.texts)
            pieces.push_back({text.text, text.x, text.y, text.colour, 0, 0});
        DrawPieceList(renderer, list, pieces, uiWidth, uiHeight);
    }
}

// Draws in three layers, and their order matters: the frame, panel and buttons, then the service
// icons over the panel, then the service and footer texts over the icons. Without a renderer the
// icon layer is left out, but the window still counts as drawn.
bool DrawModernServiceManagerWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                    const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                    const ServiceManagerView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    {
        // The block ends this canvas before the scene descriptors are bound again, so the two
        // kinds of drawing do not interleave in the list.
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kServiceManagerCanvasId);
        DrawItemListWindow(canvas, renderer, textures, 512, view.titleSprite, view.outlinedTexts, view.texts,
                           view.closeState, view.scrollBar,
                           view.page != 0 ? u"Service Info" : u"Service Manager", 34944, uiWidth, uiHeight);
        DrawMeritFeeFields(canvas);
        DrawListPanel(canvas, view.servicesScrollBar, view.x, view.y, 34960);
        DrawModernStateButton(canvas, DialogRect{26, 308, 90, 27}, u"Service Info", 0, view.serviceInfoState, 34945);
        DrawModernStateButton(canvas, DialogRect{140, 308, 90, 27}, u"Manager", 0, view.managerState, 34946);
    }
    BindSceneAgain(renderer, list);
    if (renderer != nullptr)
        DrawServiceIconSections(*renderer, list, view.serviceSections, uiWidth, uiHeight);
    BindSceneAgain(renderer, list);
    {
        // This canvas carries text and no widgets, so it gets -1, -1 in place of the mouse
        // position. Its id differs from the first canvas's because both are used in the same call.
        ModernCanvas canvas(toolkit, list, view.x, view.y, -1, -1, uiWidth, uiHeight, kServiceManagerCanvasId + 20);
        DrawTexts(canvas, view.serviceTexts, view.x, view.y, 10, 586);
        // The width of 245 keeps the footer texts inside the left column, short of the list panel
        // that begins at 268.
        DrawTexts(canvas, view.footerTexts, view.x, view.y, 10, 245);
    }
    return true;
}

// Draws the frame with one of three pages at the right: 0 is the ranking, 1 the services, and any
// other value the purchase rules. The page buttons at the left come last, on a second canvas,
// whatever the page.
bool DrawModernGuildHouseWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                const GuildHouseView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    // The index is shared with view.buttonStates and the widget ids, so entries cannot be
    // reordered on their own. 0 to 3 are the page buttons at the left, 4 to 7 the ranking's column
    // heads, 8 the purchase button and 9 the close box, which matches the rectangle set in
    // DrawItemListWindow.
    static constexpr std::array<DialogRect, 10> kButtons{{{140, 289, 90, 27},
                                                          {26, 327, 90, 27},
                                                          {26, 289, 90, 27},
                                                          {140, 327, 90, 27},
                                                          {269, 60, 25, 29},
                                                          {296, 60, 115, 29},
                                                          {412, 60, 61, 29},
                                                          {474, 60, 100, 29},
                                                          {371, 387, 90, 27},
                                                          {555, 12, 22, 22}}};
    // One index picks the rectangle, the state and the widget id, so button 8 gets id 34984.
    const auto button = [&](ModernCanvas& canvas, std::size_t i, std::u16string_view label, std::uint8_t style)
    { DrawModernStateButton(canvas, kButtons[i], label, style, view.buttonStates[i], 34976 + static_cast<std::uint32_t>(i)); };
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kGuildHouseCanvasId);
        DrawItemListWindow(canvas, renderer, textures, 512, view.titleSprite, view.outlinedTexts, view.texts,
                           view.buttonStates[9] == 2 ? 2 : 0, view.scrollBar,
                           view.page == 0   ? u"Guild List"
                           : view.page == 1 ? u"Service Info"
                                            : u"Buy House",
                           35008, uiWidth, uiHeight);
        if (view.page == 0)
        {
            DrawGuildRankingColumns(
                canvas, view.rankingScrollBar, {kButtons[4], kButtons[5], kButtons[6], kButtons[7]},
                {view.buttonStates[4], view.buttonStates[5], view.buttonStates[6], view.buttonStates[7]},
                35040);
            DrawTexts(canvas, view.rankingTexts, view.x, view.y, 10, 586);
        }
        else if (view.page == 1)
        {
            DrawMeritFeeFields(canvas);
            DrawListPanel(canvas, view.servicesScrollBar, view.x, view.y, 35056);
        }
        else
        {
            canvas.fillGradientRect(268, 50, 302, 330, gp::Ink60, gp::Ink60, gp::Rule);
            static constexpr std::array<std::u16string_view, 6> kRules{
                u"1. Only the leader can purchase Guild house.",
                u"2. Must have Guild house payment in inventory.",
                u"3. Must be within 30th rank in order to enter Guild house.",
                u"4. Able to enter Guild house after 5 days of admission.",
                u"5. 2000Merit per week for Guild house Maintenance fee will be paid automatically.",
                u"6. Maintenance fee increase as the Guild House upgrades."};
            // Each line advances 16 and each rule adds 14 more, so a rule on one line takes 30 and
            // one wrapped to two lines takes 46. If the first rule fits on one line, the second
            // starts at 100. The panel ends at 380, just above the button at 387.
            float ty = 70;
            for (const std::u16string_view rule : kRules)
            {
                for (const std::u16string& line : canvas.wrapText(10, rule, 270))
                {
                    canvas.drawText(10, line, 288, ty, gp::Gold);
                    ty += 16;
                }
                ty += 14;
            }
            button(canvas, 8, u"Buy House", 1);
        }
    }
    // Page 1 is the one page with scene icons; the others go straight from the first canvas to the
    // second and need no rebinding.
    if (view.page == 1)
    {
        BindSceneAgain(renderer, list);
        if (renderer != nullptr)
            DrawServiceIconSections(*renderer, list, view.serviceSections, uiWidth, uiHeight);
        BindSceneAgain(renderer, list);
    }
    {
        // Unlike the service manager's second canvas, this one holds buttons, so it is given the
        // real mouse position.
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kGuildHouseCanvasId + 20);
        DrawTexts(canvas, view.serviceTexts, view.x, view.y, 10, 586);
        DrawTexts(canvas, view.footerTexts, view.x, view.y, 10, 245);
        // The calls follow the layout, not the index: 2 and 0 form the upper row, 1 and 3 the
        // lower. This button and number 8 share a caption but have separate states and ids.
        button(canvas, 2, u"Buy House", 0);
        button(canvas, 0, u"Service Info", 0);
        button(canvas, 1, u"Info", 0);
        button(canvas, 3, u"Merit", 0);
    }
    return true;
}

// Draws the guild list and, over it, a small box for creating a guild or showing a message. No
// scene icons are involved, so the scene descriptors are not rebound here.
bool DrawModernGuildListWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                               const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                               const GuildListView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    // The widget base is a parameter because the main window and the box use different ranges:
    // button 4 gets 34820 from base 34816, and button 10 gets 34922 from base 34912.
    const auto button = [&](ModernCanvas& canvas, std::size_t i, std::u16string_view label,
                            std::uint8_t style, std::uint32_t widgetBase)
    {
        // Rows 10-12 are relative to the box's corner, and so is the canvas they are drawn on.
        DrawModernStateButton(canvas, GuildListButtonRect(static_cast<std::int32_t>(i)).rect, label, style,
                              view.buttonStates[i], widgetBase + static_cast<std::uint32_t>(i));
    };
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kGuildListCanvasId);
        // The window takes a single text list, so the footer texts are appended to a local copy
        // and the view stays untouched. The copy has to outlive the call below, which passes it on
        // by pointer.
        std::vector<DialogTextItem> texts = view.texts;
        texts.insert(texts.end(), view.footerTexts.begin(), view.footerTexts.end());
        DrawItemListWindow(canvas, renderer, textures, 500, view.titleSprite, view.outlinedTexts, texts,
                           view.buttonStates[8] == 2 ? 2 : 0, view.scrollBar, u"Guild List", 34848, uiWidth,
                           uiHeight);
        DrawGuildRankingColumns(
            canvas, view.rankingScrollBar,
            {GuildListButtonRect(0).rect, GuildListButtonRect(1).rect, GuildListButtonRect(2).rect,
             GuildListButtonRect(3).rect},
            {view.buttonStates[0], view.buttonStates[1], view.buttonStates[2], view.buttonStates[3]}, 34880);
        DrawTexts(canvas, view.rankingTexts, view.x, view.y, 10, 586);
        button(canvas, 4, u"Create Guild", 1, 34816);
        button(canvas, 6, u"Join Guild", 0, 34816);
        button(canvas, 7, u"Quit Guild", 0, 34816);
        button(canvas, 5, u"Disband Guild", 2, 34816);
        button(canvas, 9, u"Message", 0, 34816);
    }
    if (view.createOpen || view.messageOpen)
    {
        // The box has its own canvas with its corner at (160, 140) inside the window, and is drawn
        // after the main canvas has closed so that it covers it. If both flags are set, the create
        // form wins: it sets the taller frame, the texts and the buttons.
        const std::int32_t bx = view.x + 160, by = view.y + 140;
        ModernCanvas canvas(toolkit, list, bx, by, view.mouseX, view.mouseY, uiWidth, uiHeight, kGuildListBoxCanvasId);
        canvas.drawWindowFrame(256, view.createOpen ? 252 : 152, 160);
        if (view.createOpen)
        {
            canvas.drawText(4, u"Guild name", 20, 50, gp::Muted);
            canvas.fillGradientRect(36, 66, 190, 22, gp::Ink60, gp::Ink60, gp::RuleStrong);
            canvas.drawText(4, u"Introduction", 20, 116, gp::Muted);
            canvas.fillGradientRect(30, 132, 200, 40, gp::Ink60, gp::Ink60, gp::RuleStrong);
        }
        // Subtracts the box's corner, not the window's, to match this canvas, and elides to the
        // frame's width of 256. Coming after the field boxes, the typed values stay visible over
        // their fill.
        DrawTexts(canvas, view.createOpen ? view.createTexts : view.messageTexts, bx, by, 10, 256);
        if (view.createOpen)
        {
            button(canvas, 10, u"OK", 1, 34912);
            button(canvas, 11, u"Cancel", 0, 34912);
        }
        else
            button(canvas, 12, u"OK", 1, 34912);
    }
    return true;
}

} // namespace native
