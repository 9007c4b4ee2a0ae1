/*
 * Checks the quad lists built for the character creation, faction selection and dialog screens,
 * and the list of artwork file names, without rendering anything. A fixture supplies art whose
 * texture numbers are distinct, and each test changes the snapshot or draw state, calls a quad
 * builder and looks up the result by texture or by position. Button states are read back from the
 * vertical texture offset. Several tests change the same state step by step, so later expectations
 * depend on what earlier steps left set.
 */
#include "client/render/front_end_artwork_screens.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// Every texture its own number, so a quad names the element it draws.
FrontEndScreenArt NumberedArt()
{
    FrontEndScreenArt art;
    // Counting starts at 100 so that the text bases below, 10 and 20, stay clear of it: a text
    // quad is looked up as base plus slot, such as 10 + 1 = 11, and must not match an artwork
    // number.
    std::uint32_t n = 100;
    art.creationLoaded = art.factionLoaded = art.dialogLoaded = art.message2Loaded = true;
    for (std::uint32_t* slot :
         {&art.createBackground, &art.namePanel, &art.checkNameButton, &art.backButton, &art.nextButton,
          &art.makeButton, &art.maleButton, &art.femaleButton, &art.modeBackground, &art.modePanel,
          &art.factionBackground, &art.dialogPanel, &art.okButton, &art.cancelButton, &art.message2Panel})
        *slot = n++;
    for (auto& picture : art.classPictures)
        picture = n++;
    for (auto& body : art.classCards)
        for (auto& card : body)
            for (auto& state : card)
                state = n++;
    for (auto& card : art.modeCards)
        for (auto& state : card)
            state = n++;
    for (auto& faction : art.factionPictures)
        for (auto& picture : faction)
            picture = n++;
    art.layerText = 10;
    art.dialogText = 20;
    return art;
}

// Returns the first quad with this texture, or null when it is not drawn, which the tests also use
// to prove an element absent. The pointer goes into the vector, so it dangles once that vector is
// reassigned or destroyed.
const OverlayQuad* Find(const std::vector<OverlayQuad>& quads, std::uint32_t texture)
{
    for (const OverlayQuad& q : quads)
        if (q.texture == texture)
            return &q;
    return nullptr;
}

// Button textures hold four states stacked vertically, each a quarter of the height, so the v
// offset divided by 0.25 is the state: 0.25 gives 1 (hovered), 0.5 gives 2 (pressed or chosen),
// 0.75 gives 3 (disabled).
float State(const OverlayQuad& q)
{
    return q.uvTransform[3] / 0.25f;
}

// Gives each test fresh numbered art, an untouched snapshot and a draw state with both the
// creation and faction screens open on faction 0, so a test sets just the fields it is about.
class OriginalScreens : public ::testing::Test
{
  protected:
    OriginalScreens()
    {
        state.creation.open = true;
        state.creation.faction = 0;
        state.factionOpen = true;
    }
    FrontEndScreenArt art = NumberedArt();
    UiFrameSnapshot snapshot;
    FrontEndDrawState state;
};

TEST_F(OriginalScreens, CreationCardsAndPictureFollowTheScreenWidth)
{
    // Nothing chosen, the pointer on the third card: class 2's picture and its "over" card.
    state.creation.hoveredClass = 2;
    // The fourth argument is the text slot: passing 1 makes the builder use texture layerText + 1
    // = 11 for the name.
    const auto quads = OriginalCreationQuads(art, snapshot, state, 1, 1920, 1080);
    const OverlayQuad* picture = Find(quads, art.classPictures[2]);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ((OverlayQuad{art.classPictures[2], 18, -120, 1920, 1200}), *picture);
    for (int i = 0; i < 6; ++i)
    {
        // Indexed by body, class and state; the hovered third card is expected in state 1 and the
        // others in state 0.
        const OverlayQuad* card = Find(quads, art.classCards[0][static_cast<std::size_t>(i)][i == 2 ? 1 : 0]);
        ASSERT_NE(nullptr, card) << i;
        // Cards step by 274 but are 471 wide, so neighbours overlap: card 0 spans 90 to 561 and
        // card 1 starts at 364.
        EXPECT_EQ(90.0f + 274.0f * static_cast<float>(i), card->x);
        EXPECT_EQ(120.0f, card->y);
        EXPECT_EQ(471.0f, card->width);
        EXPECT_EQ(942.0f, card->height);
    }
    // The name text: the slot's text texture, its top-left 137 x 20.
    const OverlayQuad* name = Find(quads, art.layerText + 1);
    ASSERT_NE(nullptr, name);
    // The uv scale crops a 512 x 512 text texture to 137 x 20 texels, the same size as the quad,
    // so the text is drawn unscaled.
    EXPECT_EQ((OverlayQuad{11, 1206, 893, 137, 20, {137.0f / 512, 20.0f / 512, 0, 0}}), *name);
    EXPECT_EQ(nullptr, Find(quads, art.makeButton)); // no create button on the first step
}

TEST_F(OriginalScreens, CreationButtonStatesFollowTheStepAndTheRequest)
{
    state.creation.body = 1;
    // Button 24 is the "next" button, as its state 1 below shows.
    snapshot.hoveredButton = 24;
    auto quads = OriginalCreationQuads(art, snapshot, state, 0, 1920, 1080);
    EXPECT_EQ(2.0f, State(*Find(quads, art.femaleButton)));
    EXPECT_EQ(0.0f, State(*Find(quads, art.maleButton)));
    EXPECT_EQ(1.0f, State(*Find(quads, art.nextButton)));

    // While a request is in flight every button shows its disabled state.
    state.creation.creating = true;
    quads = OriginalCreationQuads(art, snapshot, state, 0, 1920, 1080);
    for (std::uint32_t b :
         {art.backButton, art.nextButton, art.maleButton, art.femaleButton, art.checkNameButton})
        EXPECT_EQ(3.0f, State(*Find(quads, b)));

    // The mode page with mode 2 allowed: create stays disabled until a mode within it is chosen;
    // the ultimate card is still drawn.
    state.creation.creating = false;
    state.creation.modePage = true;
    state.creation.highestMode = 2;
    // Mode 3 lies above the highest allowed mode 2, so it counts as no valid choice for the create
    // button although its card still shows as selected.
    state.creation.selectedMode = 3;
    snapshot.hoveredButton = 29;
    quads = OriginalCreationQuads(art, snapshot, state, 0, 1920, 1080);
    EXPECT_EQ(3.0f, State(*Find(quads, art.makeButton)));
    EXPECT_NE(nullptr, Find(quads, art.modeCards[1][2]));
    EXPECT_EQ(nullptr, Find(quads, art.maleButton));
    state.creation.selectedMode = 2;
    quads = OriginalCreationQuads(art, snapshot, state, 0, 1920, 1080);
    EXPECT_EQ(0.0f, State(*Find(quads, art.makeButton)));
    // The second index is the card's state. With mode 2 chosen, the first card takes state 2,
    // while the second, no longer selected but still under hovered button 29, falls back to state
    // 1.
    EXPECT_NE(nullptr, Find(quads, art.modeCards[0][2]));
    EXPECT_NE(nullptr, Find(quads, art.modeCards[1][1]));
}

TEST_F(OriginalScreens, FailuresCarryTheirTexts)
{
    // Runs the call and returns the text of its runtime_error, or an empty string if nothing was
    // thrown. An exception of another type passes through and fails the test.
    const auto message = [](auto&& call)
    {
        try
        {
            call();
        }
        catch (const std::runtime_error& e)
        {
            return std::string(e.what());
        }
        return std::string();
    };
    state.creation.body = 2;
    EXPECT_EQ("Original creation sex is outside its two original cards",
              message([&] { OriginalCreationQuads(art, snapshot, state, 0, 800, 600); }));
    // The body goes back to a valid value first, so that the oversized viewport is the one thing
    // left for the builder to reject.
    state.creation.body = 0;
    EXPECT_EQ("Invalid original creation card or viewport",
              message([&] { OriginalCreationQuads(art, snapshot, state, 0, 40000, 600); }));
    FrontEndScreenArt empty;
    EXPECT_EQ("Original character creation interface was not loaded",
              message([&] { OriginalCreationQuads(empty, snapshot, state, 0, 800, 600); }));
    EXPECT_EQ("Original faction-selection interface was not loaded",
              message([&] { OriginalFactionQuads(empty, snapshot, state, 800, 600); }));
    snapshot.characterDialogKind = 12;
    EXPECT_EQ("Original message2.tga box panel was not loaded",
              message([&] { CharacterDialogQuads(empty, snapshot, state, 0, 800, 600); }));
    // Uses the loaded art again, so the missing-panel check cannot fire before the viewport check.
    snapshot.characterDialogKind = 1;
    EXPECT_EQ("Character dialog viewport exceeds signed coordinate range",
              message([&] { CharacterDialogQuads(art, snapshot, state, 0, -1, 600); }));
}

TEST_F(OriginalScreens, FactionPicturesAndButtons)
{
    state.chosenFaction = 0;
    state.hoveredFaction = 1;
    snapshot.pressedButton = 31;
    auto quads = OriginalFactionQuads(art, snapshot, state, 1280, 800);
    // Background, two faction pictures, then two buttons. A picture is drawn just for a chosen or
    // hovered faction, so the button positions in the list shift with the number of pictures.
    ASSERT_EQ(5u, quads.size());
    EXPECT_EQ(art.factionBackground, quads[0].texture);
    EXPECT_EQ(art.factionPictures[0][1], quads[1].texture); // revav chosen
    EXPECT_EQ(art.factionPictures[1][0], quads[2].texture); // ozur hovered
    EXPECT_EQ((OverlayQuad{art.nextButton, 1148, 692, 128, 64, {1, 0.25f, 0, 0}}), quads[3]);
    EXPECT_EQ(2.0f, State(quads[4]));

    // Waiting for the request, or nothing chosen: "next" disabled.
    state.chosenFaction = -1;
    quads = OriginalFactionQuads(art, snapshot, state, 1280, 800);
    // With no faction chosen one picture drops out, and "next" moves from index 3 to index 2.
    EXPECT_EQ(3.0f, State(quads[2]));
    state.factionWaiting = true;
    quads = OriginalFactionQuads(art, snapshot, state, 1280, 800);
    // Index 3 is now the second button. It is still marked as pressed, yet waiting takes
    // precedence and shows it disabled.
    EXPECT_EQ(3.0f, State(quads[3]));
}

TEST_F(OriginalScreens, DialogButtonsByBoxKind)
{
    struct Case
    {
        std::uint8_t kind;
        std::vector<float> buttonXs;
    };
    // The 256-pixel panel is centred in 800 x 600, giving x = (800 - 256) / 2 = 272 and y = 172.
    // Button positions are offsets from that corner, so one button sits at 95 + 272 = 367 and a
    // pair at 320 and 415.
    for (const Case& c : {Case{7, {95 + 272}}, Case{1, {48 + 272, 143 + 272}}})
    {
        snapshot.characterDialogKind = c.kind;
        const auto quads = CharacterDialogQuads(art, snapshot, state, 2, 800, 600);
        // The two extra quads are the panel, which comes first, and the text, which comes last so
        // that it lies on top.
        ASSERT_EQ(c.buttonXs.size() + 2, quads.size()) << int(c.kind);
        EXPECT_EQ((OverlayQuad{art.dialogPanel, 272, 172, 256, 256}), quads.front());
        for (std::size_t i = 0; i < c.buttonXs.size(); ++i)
        {
            EXPECT_EQ(c.buttonXs[i], quads[1 + i].x);
            EXPECT_EQ(286.0f, quads[1 + i].y);
        }
        EXPECT_EQ(art.dialogText + 2, quads.back().texture);
    }
    state.boxBusy = true;
    // The snapshot still holds kind 1 from the loop's last round, so index 1 is the first of that
    // box's two buttons.
    EXPECT_EQ(3.0f, State(CharacterDialogQuads(art, snapshot, state, 0, 800, 600)[1]));

    // The message panel: its opacity alone, the close button and the text fully opaque.
    snapshot.characterDialogKind = 12;
    state.messagePanelOpacity = 0.5f;
    const auto quads = CharacterDialogQuads(art, snapshot, state, 0, 800, 600);
    ASSERT_EQ(3u, quads.size());
    EXPECT_EQ((OverlayQuad{art.message2Panel, 273, 192, 256, 256, {1, 1, 0, 0}, {1, 1, 1, 0.5f}}), quads[0]);
    // boxBusy is still set here, yet the close button is expected in state 0: the message panel
    // does not take its disabled state from that flag.
    EXPECT_EQ((OverlayQuad{art.cancelButton, 368, 367, 128, 32, {1, 0.25f, 0, 0}}), quads[1]);
    EXPECT_EQ(1.0f, quads[2].colour[3]);
}

TEST(FrontEndArtworkFiles, NamesFollowTheFactionsClassWords)
{
    const auto revav = CreationArtworkFiles(0);
    // Ten shared files, six class pictures, 6 classes x 2 bodies x 3 states = 36 cards, then 2
    // mode cards x 3 states = 6. Cards therefore fill indices 16 to 51 and the mode cards 52 to
    // 57.
    ASSERT_EQ(10u + 6 + 36 + 6, revav.size());
    EXPECT_EQ("TA_2D_character_fighter_Info.tga", revav[10].name);
    EXPECT_EQ("TA_2D_character_fighterM_normal.tga", revav[16].name);
    EXPECT_EQ("TA_2D_character_priestW_select.tga", revav[51].name);
    EXPECT_EQ("TA_2D_Mode_ultimate_select.tga", revav.back().name);
    // The spelling is part of the file name being looked up, so it must stay as it is.
    EXPECT_EQ("TA_2D_character_worriorM_over.tga", CreationArtworkFiles(1)[17].name);
    EXPECT_TRUE(CreationArtworkFiles(2).empty());
}

} // namespace
} // namespace native
