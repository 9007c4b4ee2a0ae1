/*
 * Builds the textured quads of the character creation, faction choice and dialog screens, and
 * loads the pictures those quads name. The quad functions are pure: they read texture slots from
 * FrontEndScreenArt and pointer state from the frame snapshot, and return a list with the
 * background first. FrontEndArtworkTextures fills those slots by one of two routes: load notes
 * which file sets are pending, while loadScene takes over textures from a decoded scene and
 * reserves slots for its deferred ones. In both cases loadShown must run before a screen is drawn,
 * and recordUploads after it, so that the new textures are copied in the same frame.
 */
#include "client/render/front_end_artwork_screens.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/data/tables/option_window_artwork.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/character_assembly.h"
#include "client/world/character_part_loading.h"
#include "client/world/texture_decode.h"
#include "client/world/texture_operations.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

namespace
{

// Control numbers of the creation and faction screens and of the boxes.
constexpr std::int32_t kMale = 21, kFemale = 22, kCreationBack = 23, kContinue = 24, kCreate = 25, kCheckName = 26;
// The second card's control is this number plus one: the mode page compares hoveredButton with
// kBasicCard + k, so the two cards answer to 28 and 29.
constexpr std::int32_t kBasicCard = 28;
constexpr std::int32_t kFactionNext = 30, kFactionBack = 31;
constexpr std::int32_t kBoxOk = 17, kBoxCancel = 18;

// Indexed by faction, then class. The words are pasted into file names, so changing a spelling
// here changes which file is asked for.
constexpr const char* kClassWords[2][6] = {{"fighter", "defender", "ranger", "archer", "mage", "priest"},
                                           {"worrior", "guarian", "assassin", "hunter", "pagan", "oracle"}};
constexpr const char* kStateWords[3] = {"normal", "over", "select"};

// Texture scale and offset for one of four frames stacked in a button sheet. State 2 gives offset
// 0.5, the third quarter; state 3 is the frame the screens use for a button that cannot be used.
std::array<float, 4> Sheet(std::uint32_t state)
{
    return {1.0f, 0.25f, 0.0f, 0.25f * static_cast<float>(state)};
}

// Leaves the quad's remaining members at their defaults; callers that need a sheet frame or a tint
// set those themselves.
OverlayQuad Whole(std::uint32_t texture, double x, double y, double w, double h)
{
    return {texture, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
            static_cast<float>(h)};
}

// 2 pressed (or selected), 1 hovered, else 0.
std::uint32_t PointerState(const UiFrameSnapshot& s, std::int32_t id, bool selected = false)
{
    // Tested before hover, so a pressed or selected control keeps frame 2 while the pointer is
    // over it.
    if (s.pressedButton == id || selected)
        return 2;
    return s.hoveredButton == id ? 1 : 0;
}

// The frame slots' text textures the screens draw their words from.
void SetTextSlots(FrontEndScreenArt& art, const SceneRenderer& renderer)
{
    // These are base slots. The quad functions add frameSlot to them, so each frame in flight
    // reads its own text texture.
    const SceneDeviceResources& gpu = renderer.gpu();
    art.layerText = gpu.layout.textA;
    art.dialogText = gpu.layout.textC;
}

} // namespace

// The order is a contract with loadCreation, which walks this list with a running index: 10 screen
// pictures, 6 class pictures, 36 class cards and 6 mode cards, 58 in total. Insert or move an
// entry only together with the matching assignment there.
std::vector<ArtworkFile> CreationArtworkFiles(std::int32_t faction)
{
    // Guards the kClassWords lookup below. The empty list also tells load that there is no
    // creation set to wait for.
    if (faction != 0 && faction != 1)
        return {};
    std::vector<ArtworkFile> files = {{"TA_2D_character_createBG.tga", 1920, 1200},
                                      {"TA_2D_character_name.tga", 256, 64},
                                      {"TA_2D_character_overlapBtn.tga", 128, 128},
                                      {"TA_2D_Btn_prev.tga", 128, 256},
                                      {"TA_2D_Btn_next.tga", 128, 256},
                                      {"TA_2D_Btn_make.tga", 128, 256},
                                      {"TA_2D_character_sexM_button.tga", 64, 256},
                                      {"TA_2D_character_sexW_button.tga", 64, 256},
                                      {"TA_2D_ModeBG.tga", 1920, 1200},
                                      {"TA_2D_Mode_point.tga", 256, 128}};
    const auto words = kClassWords[faction];
    for (int c = 0; c < 6; ++c)
        files.push_back({std::string("TA_2D_character_") + words[c] + "_Info.tga", 1920, 1200});
    // Body, class, state, with state changing fastest, as in classCards. For faction 0, body 1,
    // class 2, state 1 the name is TA_2D_character_rangerW_over.tga, at index 16 + 18 + 6 + 1 =
    // 41.
    for (int body = 0; body < 2; ++body)
        for (int c = 0; c < 6; ++c)
            for (int state = 0; state < 3; ++state)
                files.push_back({std::string("TA_2D_character_") + words[c] + (body == 0 ? "M_" : "W_") +
                                     kStateWords[state] + ".tga",
                                 512, 1024});
    for (int card = 0; card < 2; ++card)
        for (int state = 0; state < 3; ++state)
            files.push_back({std::string("TA_2D_Mode_") + (card == 0 ? "basic_" : "ultimate_") +
                                 kStateWords[state] + ".tga",
                             512, 768});
    return files;
}

// Read by position: 0 is the background, 1 to 4 are the over and select pictures of each faction,
// and 5 and 6 are the buttons loadForwardAndBack takes for both screens.
std::vector<ArtworkFile> FactionArtworkFiles()
{
    return {{"TA_2D_CountryBG.tga", 1920, 1200},
            {"TA_2D_Country_revav_over.tga", 1920, 1200},
            {"TA_2D_Country_revav_select.tga", 1920, 1200},
            {"TA_2D_Country_ozur_over.tga", 1920, 1200},
            {"TA_2D_Country_ozur_select.tga", 1920, 1200},
            {"TA_2D_Btn_next.tga", 128, 256},
            {"TA_2D_Btn_prev.tga", 128, 256}};
}

// loadDialog picks these by position, so the order matters.
std::vector<ArtworkFile> DialogArtworkFiles()
{
    return {{"message.tga", 256, 256},
            {"ok_button.tga", 128, 128},
            {"cancel_button.tga", 128, 128},
            {"message2.tga", 256, 256}};
}

// loadRoster assigns the resulting slots by position, with a different meaning for each layout. It
// passes on the names alone; the sizes do not reach loadFile.
std::vector<ArtworkFile> RosterArtworkFiles(bool ostrelLayout)
{
    if (ostrelLayout)
        return {{"TA_2D_character_selectBG.tga", 1920, 1200},
                {"TA_2D_character_selectBtn.tga", 512, 512},
                {"TA_2D_character_select_startBtn.tga", 256, 256},
                {"TA_2D_Btn_character_selectBtn_01.tga", 128, 256},
                {"TA_2D_Btn_character_selectBtn_03.tga", 128, 256},
                {"TA_2D_Btn_character_selectBtn_02.tga", 128, 256},
                {"TA_2D_Btn_character_selectBtn_04.tga", 128, 256}};
    return {{"character_select_button2.tga", 256, 128},
            {"character_select.tga", 253, 1024},
            {"character_select_start.tga", 256, 256},
            {"character_select_button.tga", 512, 256},
            {"character_chain.tga", 32, 256}};
}

// Draws one of two pages. The class page has the class picture, six cards, the name field and its
// buttons; the mode page has two cards with Back and Create. Cards and backgrounds come before the
// buttons in the returned list.
std::vector<OverlayQuad> OriginalCreationQuads(const FrontEndScreenArt& art, const UiFrameSnapshot& s,
                                               const FrontEndDrawState& state, std::uint32_t frameSlot,
                                               std::uint32_t width, std::uint32_t height)
{
    // Slots start at 0, so without this check the quads would quietly name heap slot 0 instead of
    // their pictures.
    if (!art.creationLoaded)
        throw std::runtime_error("Original character creation interface was not loaded");
    const FrontEndCreationView& c = state.creation;
    const double W = width, H = height;
    // Whole-pixel centre, beside the fractional hx and hy. At width 1921 cx is 960 and hx is
    // 960.5, so swapping one for the other can move an element by half a pixel.
    const std::int64_t cx = width / 2, cy = height / 2;
    const double hx = W * 0.5, hy = H * 0.5;
    // Taken from the width alone, so pictures scaled by it keep their proportions whatever the
    // viewport's height.
    const double scale = W / 1920.0;
    std::vector<OverlayQuad> quads;
    quads.push_back(Whole(c.modePage ? art.modeBackground : art.createBackground, 0, 0, W, H));

    if (!c.modePage)
    {
        // A chosen class wins over a hovered one. With neither, the value falls outside 0 to 5 and
        // no class picture is added.
        const std::int32_t picture = c.classId >= 0 ? c.classId : c.hoveredClass;
        // Anchored to the bottom edge. At 1280 by 1024 the scale is 2/3, so the picture is 800
        // high and starts at y = 224 and x = 12.
        if (picture >= 0 && picture <= 5)
            quads.push_back(Whole(art.classPictures[static_cast<std::size_t>(picture)], 18 * scale,
                                  H - 1200 * scale, W, 1200 * scale));
        // The body is an index into classCards below, which has two entries.
        if (c.body != 0 && c.body != 1)
            throw std::runtime_error("Original creation sex is outside its two original cards");
        if (width < 1 || width > 32768 || height < 1 || height > 32768)
            throw std::runtime_error("Invalid original creation card or viewport");
        // Cards are drawn a little smaller than the screen's scale. At width 1920 the factor is
        // 0.92, and 512 by 1024 becomes 471 by 942 after truncation.
        const double shrink = scale - static_cast<double>(0.08f);
        const auto cardWidth = static_cast<std::int64_t>(shrink * 512);
        const auto cardHeight = static_cast<std::int64_t>(shrink * 1024);
        for (std::int32_t i = 0; i < 6; ++i)
        {
            const std::uint32_t cardState = i == c.classId ? 2 : (i == c.hoveredClass ? 1 : 0);
            // The division happens in whole pixels before multiplying, so the spacing is the same
            // between all cards. At width 1920 the step is 274 and the margin 90, which puts card
            // 2 at x = 638.
            const std::int64_t x =
                static_cast<std::int64_t>(width / 7) * i + static_cast<std::int64_t>(90 * scale);
            quads.push_back(Whole(
                art.classCards[static_cast<std::size_t>(c.body)][static_cast<std::size_t>(i)][cardState],
                static_cast<double>(x), static_cast<double>(height / 9), static_cast<double>(cardWidth),
                static_cast<double>(cardHeight)));
        }
        quads.push_back(Whole(art.namePanel, hx + 226, H - 222, 256, 64));
        // The typed name, 20 right of and 35 below the name panel's corner. Scaling by 137/512 and
        // 20/512 takes the top left corner of the text texture, which keeps a 512 texel square
        // texture at one texel per pixel.
        quads.push_back({art.layerText + frameSlot,
                         static_cast<float>(hx + 246),
                         static_cast<float>(H - 187),
                         137,
                         20,
                         {137.0f / 512.0f, 20.0f / 512.0f, 0, 0}});
    }
    else
    {
        quads.push_back(Whole(art.modePanel, hx - 80, hy - 80, 256, 128));
        for (std::int32_t k = 0; k < 2; ++k)
        {
            // Modes are numbered from 2, so card 0 stands for mode 2 and card 1 for mode 3.
            // Selection is tested first and hides the hover picture.
            const std::uint32_t cardState =
                c.selectedMode == 2 + k ? 2 : (s.hoveredButton == kBasicCard + k ? 1 : 0);
            // At width 1920 the left card covers x 506 to 1018 and the right one 1040 to 1552,
            // leaving 22 pixels between them.
            quads.push_back(Whole(art.modeCards[static_cast<std::size_t>(k)][cardState],
                                  static_cast<double>(k == 0 ? cx - 454 : cx + 80),
                                  static_cast<double>(cy - 384), 512, 768));
        }
    }

    // While a creation request, a message or a dialog is up, every button on the page falls back
    // to frame 3, even one that would otherwise be enabled.
    const bool idle = c.open && !c.creating && !c.messageShown && s.characterDialogKind == 0;
    struct Button
    {
        std::int32_t id;
        std::uint32_t texture;
        double x, y, w, h;
    };
    // Continue and Create share one position, and the loop below keeps the one that belongs to the
    // page. Each height is a quarter of its sheet's, since a sheet holds four frames: 256 gives
    // 64, 128 gives 32.
    const Button buttons[] = {
        {kCreationBack, art.backButton, W - 132, H - 108, 128, 64},
        {kContinue, art.nextButton, W - 132, H - 63, 128, 64},
        {kCreate, art.makeButton, W - 132, H - 63, 128, 64},
        {kMale, art.maleButton, static_cast<double>(cx + 251), H - 110, 64, 64},
        {kFemale, art.femaleButton, static_cast<double>(cx + 321), H - 110, 64, 64},
        {kCheckName, art.checkNameButton, static_cast<double>(cx + 265), H - 155, 128, 32}};
    for (const Button& b : buttons)
    {
        if (!c.modePage && b.id == kCreate)
            continue;
        if (c.modePage && b.id != kCreationBack && b.id != kCreate)
            continue;
        bool enabled = b.id == kCreationBack;
        if (!c.modePage && (b.id == kMale || b.id == kFemale || b.id == kContinue || b.id == kCheckName))
            enabled = true;
        // Create needs a chosen card that the account may use: with highestMode 2, selecting mode
        // 3 leaves the button in frame 3.
        if (c.modePage && b.id == kCreate)
            enabled = (c.selectedMode == 2 || c.selectedMode == 3) && c.selectedMode <= c.highestMode;
        std::uint32_t buttonState = 3;
        // The button of the current body counts as selected, so it stays in frame 2 without being
        // pressed.
        if (idle && enabled)
            buttonState =
                PointerState(s, b.id, (b.id == kMale && c.body == 0) || (b.id == kFemale && c.body == 1));
        quads.push_back({b.texture, static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.w),
                         static_cast<float>(b.h), Sheet(buttonState)});
    }
    return quads;
}

// Layers full-screen pictures over the background: the chosen faction's select picture, then the
// hovered faction's over picture, then the two buttons. Throws when the faction set is not loaded.
std::vector<OverlayQuad> OriginalFactionQuads(const FrontEndScreenArt& art, const UiFrameSnapshot& s,
                                              const FrontEndDrawState& state, std::uint32_t width,
                                              std::uint32_t height)
{
    if (!art.factionLoaded)
        throw std::runtime_error("Original faction-selection interface was not loaded");
    const double W = width, H = height;
    std::vector<OverlayQuad> quads;
    quads.push_back(Whole(art.factionBackground, 0, 0, W, H));
    const std::int32_t chosen = state.chosenFaction;
    const std::int32_t hovered = state.hoveredFaction;
    if (chosen == 0 || chosen == 1)
        quads.push_back(Whole(art.factionPictures[static_cast<std::size_t>(chosen)][1], 0, 0, W, H));
    // Skipped when the pointer is on the chosen faction, so that its over picture does not cover
    // its select picture. With faction 0 chosen and 1 hovered, both are drawn.
    if ((hovered == 0 || hovered == 1) && hovered != chosen)
        quads.push_back(Whole(art.factionPictures[static_cast<std::size_t>(hovered)][0], 0, 0, W, H));
    for (const std::int32_t id : {kFactionNext, kFactionBack})
    {
        std::uint32_t buttonState = 3;
        // Next waits for a valid choice; Back needs just an open screen that is not waiting.
        const bool blocked =
            !state.factionOpen || state.factionWaiting || (id == kFactionNext && chosen != 0 && chosen != 1);
        if (!blocked)
            buttonState = PointerState(s, id);
        // Next sits above Back here, the reverse of the creation screen, where Back is at H - 108
        // and Continue at H - 63.
        quads.push_back({id == kFactionNext ? art.nextButton : art.backButton, static_cast<float>(W - 132),
                         static_cast<float>(id == kFactionNext ? H - 108 : H - 63), 128, 64,
                         Sheet(buttonState)});
    }
    return quads;
}

// Picks the box by the snapshot's dialog kind: 0 draws nothing, 12 goes to Message2BoxQuads, and
// other kinds get the 256 pixel panel with OK and perhaps Cancel. The dialog set must be loaded
// before a kind other than 0 is drawn.
std::vector<OverlayQuad> CharacterDialogQuads(const FrontEndScreenArt& art, const UiFrameSnapshot& s,
                                              const FrontEndDrawState& state, std::uint32_t frameSlot,
                                              std::int64_t width, std::int64_t height)
{
    const std::int32_t kind = s.characterDialogKind;
    if (kind == 0)
        return {};
    if (kind == 12)
        return Message2BoxQuads(art, s, state, frameSlot, width, height);
    if (width < 0 || height < 0)
        throw std::runtime_error("Character dialog viewport exceeds signed coordinate range");
    // Centres the panel in whole pixels. A viewport narrower than 256 gives a negative left edge:
    // width 200 starts at -28.
    const std::int64_t px = width / 2 - 128, py = height / 2 - 128;
    std::vector<OverlayQuad> quads;
    quads.push_back(Whole(art.dialogPanel, static_cast<double>(px), static_cast<double>(py), 256, 256));
    // Kinds that offer a choice. A kind that is not listed gets a lone OK button, so a new
    // two-button dialog has to be added here.
    static constexpr std::int32_t kWithCancel[] = {1, 2, 8, 9, 10, 13, 14, 15, 16, 17, 19, 20, 21};
    const bool cancel =
        std::find(std::begin(kWithCancel), std::end(kWithCancel), kind) != std::end(kWithCancel);
    const auto button = [&](std::int32_t id, std::uint32_t texture, std::int64_t x)
    {
        // A busy box shows both buttons in frame 3 and ignores the pointer.
        const std::uint32_t buttonState = state.boxBusy ? 3 : PointerState(s, id);
        quads.push_back(
            {texture, static_cast<float>(x), static_cast<float>(py + 114), 128, 32, Sheet(buttonState)});
    };
    // Beside Cancel the button moves left to 48; alone it stands at 95, about midway between the
    // two positions.
    button(kBoxOk, art.okButton, cancel ? px + 48 : px + 95);
    if (cancel)
        button(kBoxCancel, art.cancelButton, px + 143);
    // The text texture has the panel's size and position, so words are laid out in panel
    // coordinates. It is added last to come after the panel and buttons.
    quads.push_back(
        Whole(art.dialogText + frameSlot, static_cast<double>(px), static_cast<double>(py), 256, 256));
    return quads;
}

// The box of dialog kind 12: a panel that can fade, a single Cancel button and the text. It has
// its own loaded flag because a scene may come without this panel.
std::vector<OverlayQuad> Message2BoxQuads(const FrontEndScreenArt& art, const UiFrameSnapshot& s,
                                          const FrontEndDrawState& state, std::uint32_t frameSlot,
                                          std::int64_t width, std::int64_t height)
{
    if (!art.message2Loaded)
        throw std::runtime_error("Original message2.tga box panel was not loaded");
    if (width >= (std::int64_t{1} << 31) || height >= (std::int64_t{1} << 31))
        throw std::runtime_error("Message box viewport exceeds signed coordinate range");
    // Centring uses 253 by 215 although the quad is 256 by 256, and the cast drops the half pixel.
    // At 1920 by 1080 the corner is 833, 432 (from 833.5 and 432.5).
    const auto x0 = static_cast<std::int64_t>(static_cast<double>(width - 253) * 0.5);
    const auto y0 = static_cast<std::int64_t>(static_cast<double>(height - 215) * 0.5);
    std::vector<OverlayQuad> quads;
    OverlayQuad panel = Whole(art.message2Panel, static_cast<double>(x0), static_cast<double>(y0), 256, 256);
    // The opacity is applied to the panel alone; the button and text keep their default colour
    // while it fades.
    panel.colour = {1, 1, 1, std::clamp(state.messagePanelOpacity, 0.0f, 1.0f)};
    quads.push_back(panel);
    quads.push_back({art.cancelButton, static_cast<float>(x0 + 95), static_cast<float>(y0 + 175), 128, 32,
                     Sheet(PointerState(s, kBoxCancel))});
    quads.push_back(
        Whole(art.dialogText + frameSlot, static_cast<double>(x0), static_cast<double>(y0), 256, 256));
    return quads;
}

namespace
{

// The returned handle owns its slot. An exhausted pool throws, since there is no slot number to
// give back.
DescriptorSlotHandle AcquireArtworkSlot(SceneRenderer& renderer)
{
    std::optional<DescriptorSlotHandle> slot = renderer.gpu().singleSlotPool.acquire();
    if (!slot)
        throw std::runtime_error("No descriptor slot left for front-end artwork");
    return std::move(*slot);
}

} // namespace

std::uint32_t FrontEndArtworkTextures::add(SceneRenderer& renderer, const TextureImage& image)
{
    return addAt(renderer, AcquireArtworkSlot(renderer), image);
}

// Creates the texture with its view in the given slot and keeps both in textures_, so the slot
// stays taken while this object holds the texture. The pixel copy waits for recordUploads.
std::uint32_t FrontEndArtworkTextures::addAt(SceneRenderer& renderer, DescriptorSlotHandle slot,
                                             const TextureImage& image)
{
    SceneDeviceResources& gpu = renderer.gpu();
    // Descriptors lie at a fixed stride from the heap's start: slot 5 with an increment of 32 is
    // 160 bytes in.
    const platform::gpu::CpuDescriptorHandle handle{gpu.heapCpuStart.ptr +
                                                    std::uintptr_t{slot.slot()} * gpu.descriptorIncrement};
    Texture texture;
    texture.upload = CreateSceneTexture(*gpu.device, image, handle);
    texture.slot = std::move(slot);
    // Read from the stored handle, because the parameter has been moved from by now.
    const std::uint32_t number = texture.slot.slot();
    textures_.push_back(std::move(texture));
    return number;
}

// Reads and decodes the set's pictures into the slots loadScene gave them.
void FrontEndArtworkTextures::loadLater(SceneRenderer& renderer, LaterSet set)
{
    // The list is taken out and cleared before any decoding, so a set is handled once. loadShown
    // also relies on the emptied list to see that nothing is left.
    std::vector<LaterPicture> pictures = std::move(later_[set]);
    later_[set].clear();
    if (pictures.empty())
        return;
    static constexpr const char* kSetNames[LaterSetCount] = {"the creation screens", "the faction choice",
                                                             "the forward and back buttons", "the options window"};
    if (diagnostic_)
        diagnostic_("front-end artwork: " + std::to_string(pictures.size()) + " pictures of " + kSetNames[set] +
                    " decoded as they first show");
    for (LaterPicture& later : pictures)
    {
        TextureImage image;
        try
        {
            // Stays empty both when no reader was given and when the file is missing; either way
            // the decoder is still called and the picture is reported as missing.
            std::optional<std::vector<std::uint8_t>> bytes;
            if (read_)
                bytes = read_(later.picture.name);
            if (!bytes && diagnostic_)
                diagnostic_("front-end artwork: " + later.picture.name + " is missing; drawn transparent");
            image = DecodeDeferredScreenPicture(later.picture, std::move(bytes));
        }
        catch (const std::runtime_error& error)
        {
            // A picture that cannot be had costs its screen that picture, not the frame.
            if (diagnostic_)
                diagnostic_("front-end artwork: " + later.picture.name + " cannot be decoded: " + error.what() +
                            "; drawn transparent");
            // A clear picture of the expected size takes the place of the failed one. The slot
            // still has to be filled, because art_ already refers to it.
            image = ClearInterfaceSprite(later.picture.width, later.picture.height);
        }
        // Uses the slot reserved by loadScene, not a new one, so the numbers handed out earlier
        // become valid without touching art_.
        addAt(renderer, std::move(later.slot), image);
    }
}

// Returns a usable slot for a file in either outcome: its own texture, or the shared transparent
// one after a report. The try covers add as well, so a failed upload takes the same route as a bad
// picture.
std::uint32_t FrontEndArtworkTextures::loadFile(SceneRenderer& renderer, const ArtworkReader& read,
                                                const ArtworkDiagnostic& diagnostic, const std::string& name)
{
    std::string fault;
    if (std::optional<std::vector<std::uint8_t>> bytes = read ? read(name) : std::nullopt)
    {
        try
        {
            return add(renderer, DecodeLoginTexture(*bytes, false));
        }
        catch (const std::exception& e)
        {
            fault = name + " cannot be decoded: " + e.what();
        }
    }
    else
    {
        fault = name + " is missing";
    }
    if (diagnostic)
        diagnostic("front-end artwork: " + fault + "; drawn transparent");
    // Made on the first failure and reused for each later one, so many absent files cost a single
    // descriptor. It is one RGBA texel: four zero bytes in one row.
    if (!standIn_)
    {
        TextureImage clear;
        clear.width = clear.height = 1;
        clear.format = platform::gpu::Format::R8G8B8A8Unorm;
        clear.base.rowBytes = 4;
        clear.base.rowCount = 1;
        clear.base.bytes.assign(4, 0);
        standIn_ = add(renderer, clear);
    }
    return *standIn_;
}

// Reads no files. It keeps copies of the reader and diagnostic, because the sets are read in later
// frames, and marks which sets are outstanding.
void FrontEndArtworkTextures::load(SceneRenderer& renderer, const ArtworkReader& read,
                                   const ArtworkDiagnostic& diagnostic, std::int32_t faction)
{
    SetTextSlots(art_, renderer);
    read_ = read;
    diagnostic_ = diagnostic;
    faction_ = faction;
    // A faction outside 0 and 1 has no files, so its creation set is never pending and
    // creationLoaded is not set by this route.
    creationPending_ = !CreationArtworkFiles(faction).empty();
    factionPending_ = true;
    dialogPending_ = true;
}

// Cheap to call each frame: a set's flag or list is cleared the first time it is loaded. The
// pending flags serve load, and the later_ lists serve loadScene.
void FrontEndArtworkTextures::loadShown(SceneRenderer& renderer, const ShownArtworkScreens& shown)
{
    if (shown.creation && creationPending_)
        loadCreation(renderer);
    if (shown.faction && factionPending_)
        loadFaction(renderer);
    if (shown.dialog && dialogPending_)
        loadDialog(renderer);
    if (shown.creation)
        loadLater(renderer, LaterCreation);
    if (shown.faction)
        loadLater(renderer, LaterFaction);
    // Both screens show these buttons, so either one triggers them; the second request finds an
    // empty list.
    if (shown.creation || shown.faction)
        loadLater(renderer, LaterForwardAndBack);
    if (shown.options)
        loadLater(renderer, LaterOptions);
    const bool laterLeft =
        std::any_of(later_.begin(), later_.end(), [](const auto& pictures) { return !pictures.empty(); });
    // With nothing left to read, the callbacks are dropped along with whatever they captured.
    // Until then they must stay callable, even if a screen is first shown much later.
    if (!creationPending_ && !factionPending_ && !dialogPending_ && !laterLeft)
    {
        read_ = nullptr;
        diagnostic_ = nullptr;
    }
}

// TA_2D_Btn_next.tga and TA_2D_Btn_prev.tga, which both the creation screen and the faction choice
// show.
void FrontEndArtworkTextures::loadForwardAndBack(SceneRenderer& renderer)
{
    if (forwardAndBackLoaded_)
        return;
    // Positions 5 and 6 are Next and Back. The creation list holds the same two names, which is
    // why loadCreation skips them.
    const std::vector<ArtworkFile> files = FactionArtworkFiles();
    art_.nextButton = loadFile(renderer, read_, diagnostic_, files[5].name);
    art_.backButton = loadFile(renderer, read_, diagnostic_, files[6].name);
    forwardAndBackLoaded_ = true;
}

void FrontEndArtworkTextures::loadCreation(SceneRenderer& renderer)
{
    // Cleared before the work starts, so an exception part way through does not repeat the whole
    // load each frame; creationLoaded then stays false.
    creationPending_ = false;
    const std::vector<ArtworkFile> creation = CreationArtworkFiles(faction_);
    std::size_t n = 0;
    // Each call consumes the next file name, so the assignments below must keep the order of
    // CreationArtworkFiles.
    const auto next = [&] { return loadFile(renderer, read_, diagnostic_, creation[n++].name); };
    art_.createBackground = next();
    art_.namePanel = next();
    art_.checkNameButton = next();
    // Three names are used by now, so this moves from index 3 to 5, the Create button's file.
    n += 2; // the back and forward buttons
    loadForwardAndBack(renderer);
    art_.makeButton = next();
    art_.maleButton = next();
    art_.femaleButton = next();
    art_.modeBackground = next();
    art_.modePanel = next();
    for (auto& picture : art_.classPictures)
        picture = next();
    for (auto& body : art_.classCards)
        for (auto& card : body)
            for (auto& stateTexture : card)
                stateTexture = next();
    for (auto& card : art_.modeCards)
        for (auto& stateTexture : card)
            stateTexture = next();
    // Set last, since it is what lets OriginalCreationQuads use the slots.
    art_.creationLoaded = true;
}

void FrontEndArtworkTextures::loadFaction(SceneRenderer& renderer)
{
    factionPending_ = false;
    const std::vector<ArtworkFile> files = FactionArtworkFiles();
    const auto file = [&](std::size_t k) { return loadFile(renderer, read_, diagnostic_, files[k].name); };
    art_.factionBackground = file(0);
    // Each pair is over, then select. OriginalFactionQuads reads entry 0 for a hovered faction and
    // entry 1 for the chosen one.
    art_.factionPictures[0] = {file(1), file(2)};
    art_.factionPictures[1] = {file(3), file(4)};
    loadForwardAndBack(renderer);
    art_.factionLoaded = true;
}

void FrontEndArtworkTextures::loadDialog(SceneRenderer& renderer)
{
    dialogPending_ = false;
    const std::vector<ArtworkFile> dialog = DialogArtworkFiles();
    const auto file = [&](std::size_t k) { return loadFile(renderer, read_, diagnostic_, dialog[k].name); };
    art_.dialogPanel = file(0);
    art_.okButton = file(1);
    art_.cancelButton = file(2);
    art_.dialogLoaded = true;
    art_.message2Panel = file(3);
    art_.message2Loaded = true;
}

// Loads at once with the reader passed in, not the stored one, and writes to the renderer's
// resources instead of art_. The fields of the other layout are left untouched.
void FrontEndArtworkTextures::loadRoster(SceneRenderer& renderer, const ArtworkReader& read,
                                         const ArtworkDiagnostic& diagnostic, bool ostrelLayout)
{
    const std::vector<ArtworkFile> files = RosterArtworkFiles(ostrelLayout);
    std::vector<std::uint32_t> slots;
    for (const ArtworkFile& f : files)
        slots.push_back(loadFile(renderer, read, diagnostic, f.name));
    SceneResources& scene = renderer.editResources();
    FrontEndArtwork& art = scene.frontEndArtwork;
    if (ostrelLayout)
    {
        // The background has its own field in the scene resources; the remaining six slots go to
        // the roster artwork.
        scene.ostrelCharacterBackgroundTexture = slots[0];
        art.slotFrame = slots[1];
        art.ostrelStartButton = slots[2];
        art.firstExtraButton = slots[3];
        art.deleteButton = slots[4];
        art.secondExtraButton = slots[5];
        art.backButton = slots[6];
        return;
    }
    art.smallButtons = slots[0];
    art.slotPanel = slots[1];
    art.olderStartButton = slots[2];
    art.slotButton = slots[3];
    art.sideFrame = slots[4];
}

// Maps scene texture indices to descriptor slots and files them under the fields the screens read.
// Decoded textures are created now; deferred ones get just a slot, to be filled by loadShown.
// Without characterScreen it stops after the dialog artwork and text slots.
void FrontEndArtworkTextures::loadScene(SceneRenderer& renderer, const CharacterScene& scene, bool characterScreen,
                                        const ArtworkReader& read, const ArtworkDiagnostic& diagnostic)
{
    read_ = read;
    diagnostic_ = diagnostic;
    // Scene index to slot, for this call. An index used by several fields is uploaded once, and if
    // it is deferred, its first use decides which set it waits in.
    std::map<std::int32_t, std::uint32_t> uploaded;
    const auto slotIn = [&](std::int32_t index, LaterSet set)
    {
        if (const auto found = uploaded.find(index); found != uploaded.end())
            return found->second;
        if (index < 0 || static_cast<std::size_t>(index) >= scene.textures.size())
            throw std::runtime_error("Character scene artwork outside its texture list");
        std::uint32_t number = 0;
        if (const auto later = scene.deferredPictures.find(index); later != scene.deferredPictures.end())
        {
            // The slot is reserved now so that art_ can hold its final number. Nothing is written
            // to it here, so loadShown must run before the screen is drawn.
            DescriptorSlotHandle handle = AcquireArtworkSlot(renderer);
            // Taken before the handle moves into the list.
            number = handle.slot();
            later_[set].push_back({std::move(handle), later->second});
        }
        else
        {
            number = add(renderer, scene.textures[static_cast<std::size_t>(index)]);
        }
        uploaded.emplace(index, number);
        return number;
    };
    // The helpers differ in which screen brings in a deferred picture. Dialog and roster pictures
    // go through slot as well, so a deferred one among them would wait for the creation screen.
    const auto slot = [&](std::int32_t index) { return slotIn(index, LaterCreation); };
    const auto factionSlot = [&](std::int32_t index) { return slotIn(index, LaterFaction); };
    const auto eitherSlot = [&](std::int32_t index) { return slotIn(index, LaterForwardAndBack); };
    const auto optionsSlot = [&](std::int32_t index) { return slotIn(index, LaterOptions); };
    if (characterScreen && scene.creation)
    {
        // The order of screens differs from CreationArtworkFiles after entry 5: the mode
        // background and panel come at 6 and 7, before the male and female buttons at 8 and 9.
        const CreationArtwork& c = *scene.creation;
        art_.createBackground = slot(c.screens[0]);
        art_.namePanel = slot(c.screens[1]);
        art_.checkNameButton = slot(c.screens[2]);
        art_.backButton = eitherSlot(c.screens[3]);
        art_.nextButton = eitherSlot(c.screens[4]);
        art_.makeButton = slot(c.screens[5]);
        art_.modeBackground = slot(c.screens[6]);
        art_.modePanel = slot(c.screens[7]);
        art_.maleButton = slot(c.screens[8]);
        art_.femaleButton = slot(c.screens[9]);
        for (std::size_t k = 0; k < art_.classPictures.size(); ++k)
            art_.classPictures[k] = slot(c.classInformation[k]);
        for (std::size_t body = 0; body < 2; ++body)
            for (std::size_t k = 0; k < 6; ++k)
                for (std::size_t state = 0; state < 3; ++state)
                    art_.classCards[body][k][state] = slot(c.classButtons[body][k][state]);
        for (std::size_t card = 0; card < 2; ++card)
            for (std::size_t state = 0; state < 3; ++state)
                art_.modeCards[card][state] = slot(c.modeButtons[card][state]);
        art_.creationLoaded = true;
    }
    if (characterScreen && scene.faction)
    {
        const std::array<std::int32_t, 7>& f = scene.faction->textures;
        art_.factionBackground = factionSlot(f[0]);
        art_.factionPictures[0] = {factionSlot(f[1]), factionSlot(f[2])};
        art_.factionPictures[1] = {factionSlot(f[3]), factionSlot(f[4])};
        // When the scene has creation artwork, the two buttons were set from it above; the
        // faction's own entries serve a scene without it.
        if (!scene.creation)
        {
            art_.nextButton = eitherSlot(f[5]);
            art_.backButton = eitherSlot(f[6]);
        }
        art_.factionLoaded = true;
    }
    // One table for several screens: 9 to 11 are the dialog's pictures, and the lower entries are
    // roster pictures whose meaning depends on the layout.
    const std::array<std::int32_t, 12>& screen = scene.screenTextures;
    art_.dialogPanel = slot(screen[9]);
    art_.okButton = slot(screen[10]);
    art_.cancelButton = slot(screen[11]);
    art_.dialogLoaded = true;
    if (scene.message2Texture)
    {
        art_.message2Panel = slot(*scene.message2Texture);
        art_.message2Loaded = true;
    }
    art_.classIconsLoaded = characterScreen && scene.ep64Layout;
    if (art_.classIconsLoaded)
        art_.classIcons = slot(scene.partyIcon);
    SetTextSlots(art_, renderer);

    if (!characterScreen)
        return;
    // A renderer built without the roster skips its slots but still gets the options pictures
    // below.
    if (renderer.resources().hasRoster)
    {
        SceneResources& resources = renderer.editResources();
        FrontEndArtwork& roster = resources.frontEndArtwork;
        if (scene.ep64Layout)
        {
            // The frame is entry 0 and the background entry 1, the opposite of RosterArtworkFiles.
            // This layout takes nothing from entries 3 and 4.
            resources.ostrelCharacterBackgroundTexture = slot(screen[1]);
            roster.slotFrame = slot(screen[0]);
            roster.ostrelStartButton = slot(screen[2]);
            roster.firstExtraButton = slot(screen[5]);
            roster.deleteButton = slot(screen[6]);
            roster.secondExtraButton = slot(screen[7]);
            roster.backButton = slot(screen[8]);
        }
        else
        {
            roster.smallButtons = slot(screen[0]);
            roster.slotPanel = slot(screen[1]);
            roster.olderStartButton = slot(screen[2]);
            roster.slotButton = slot(screen[3]);
            roster.sideFrame = slot(screen[4]);
        }
    }
    // optionsTextures runs parallel to this table, so entry i of both must describe the same
    // picture.
    const auto& options = OptionWindowArtworkSlots();
    constexpr std::u16string_view folder = u"interface\\";
    for (std::size_t i = 0; i < options.size(); ++i)
    {
        std::u16string name(options[i].path);
        // Keys are bare file names: a path of interface\option_help_button.tga is stored as
        // option_help_button.tga. A path outside that folder keeps its full text.
        if (name.starts_with(folder))
            name.erase(0, folder.size());
        optionsPictures_[name] = optionsSlot(scene.optionsTextures[i]);
    }
}

// Records each texture's copy once, tracked by its uploaded flag. Textures added after this call
// wait for the next one, which is why loadShown has to come first in a frame.
void FrontEndArtworkTextures::recordUploads(platform::gpu::CommandList& list)
{
    for (Texture& texture : textures_)
    {
        if (texture.uploaded)
            continue;
        RecordTextureCopies(list, texture.upload);
        texture.uploaded = true;
    }
}

} // namespace native
