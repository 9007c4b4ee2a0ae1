/*
 * Pins the creation rules to worked numbers: races and card order by faction, rectangles at chosen
 * client sizes, which controls answer in a given state, and the stepping through a choice list.
 * The tests that need a state build it from one shared first page and then change fields one after
 * another, so a later check rests on the fields set above it. Two screens are covered, the hall
 * and the one drawn from the original artwork; they have their own rectangles and hit tests but
 * share the state and the control numbers.
 */
#include "client/ui/creation_hall.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// The first page with no class, no name and no mode chosen. A highest mode of 3 lets both mode
// cards answer, so a test that wants the ultimate card disabled must lower it to 2.
CreationState FirstStep()
{
    CreationState state;
    state.open = true;
    state.highestMode = 3;
    return state;
}

TEST(CreationHall, RacesAndClassOrderFollowTheFaction)
{
    EXPECT_EQ(RaceOfCreationClass(0, 2), 1);
    EXPECT_EQ(RaceOfCreationClass(0, 5), 0);
    EXPECT_EQ(RaceOfCreationClass(1, 0), 3);
    EXPECT_EQ(RaceOfCreationClass(1, 4), 2);
    EXPECT_THROW(RaceOfCreationClass(2, 0), std::runtime_error);
    // A class id of -1 means no class in the state; cast to unsigned it becomes 4294967295 and
    // must be refused like any number above 5.
    EXPECT_THROW(RaceOfCreationClass(0, static_cast<std::uint32_t>(-1)), std::runtime_error);
    EXPECT_EQ(CreationClassOrder(1), (std::array<std::int32_t, 6>{0, 1, 3, 2, 4, 5}));
    // EXPECT_THROW checks the type alone, so the message text needs a catch of its own; FAIL
    // covers the case where nothing is thrown.
    try
    {
        CreationClassOrder(2);
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Echo Hall creation needs the account's faction");
    }
    EXPECT_THROW(EchoHallClassRow(6, 0, 1280, 800), std::runtime_error);
    // 30 lies in the gap of the control numbers between 29 and 32, so being inside the overall
    // range is not enough.
    EXPECT_THROW(EchoHallControlRect(30, 1280, 800), std::runtime_error);

    // The fields pile up without being cleared, which also checks precedence: with class and name
    // still set, the mode page gives 3.
    CreationState state = FirstStep();
    EXPECT_EQ(CreationStepIndex(state), 0);
    state.classId = 2;
    EXPECT_EQ(CreationStepIndex(state), 1);
    state.name = u"Nova";
    EXPECT_EQ(CreationStepIndex(state), 2);
    state.modePageShown = true;
    EXPECT_EQ(CreationStepIndex(state), 3);
}

TEST(CreationHall, PanelsCardsAndControlsFollowTheClientSize)
{
    struct Case
    {
        std::int32_t w, h, panelWidth, margin, leftHeight;
    };
    // The widths fit a fifth of the client width, cut to a whole number and held within 300 to
    // 360: 1280 gives 300, 1599 gives 319, 1700 gives 340 and 2560 gives 360. The margin grows
    // between 1599 and 1700, the left panel between heights 800 and 900.
    for (const Case c : {Case{1280, 800, 300, 40, 466}, Case{2560, 1440, 360, 56, 526},
                         Case{1700, 900, 340, 56, 526}, Case{1599, 1200, 319, 40, 526}})
    {
        const EchoHallPanelRects panels = EchoHallPanels(c.w, c.h);
        EXPECT_EQ(panels.left.width, c.panelWidth) << c.w;
        EXPECT_EQ(panels.left.x, c.margin) << c.w;
        EXPECT_EQ(panels.left.height, c.leftHeight) << c.w;
        EXPECT_EQ(panels.right.x, c.w - c.panelWidth - c.margin) << c.w;
    }
    // Cards: each race's three cards, then the second group one group pitch lower.
    EXPECT_EQ(EchoHallClassRow(0, 0, 1280, 899).y, 140 + 74);
    // Heights 899 and 900 sit on either side of the change in card size: 54 high at a pitch of 58
    // below it, 64 at 68 from it on. The second group starts three pitches plus 44 lower, 218 or
    // 248.
    EXPECT_EQ(EchoHallClassRow(5, 0, 1280, 899).y, 140 + 74 + 2 * 58);
    EXPECT_EQ(EchoHallClassRow(2, 0, 1280, 899).y, 140 + 74 + 218);
    EXPECT_EQ(EchoHallClassRow(2, 0, 1280, 899).height, 54);
    EXPECT_EQ(EchoHallClassRow(4, 0, 1280, 900).y, 140 + 74 + 2 * 68 + 248);
    EXPECT_EQ(EchoHallClassRow(4, 0, 1280, 900).height, 64);
    // Faction 1: position 2 is class 3 and position 3 is class 2.
    EXPECT_EQ(EchoHallClassRow(3, 1, 1280, 900).y, 140 + 74 + 2 * 68);
    EXPECT_EQ(EchoHallClassRow(2, 1, 1280, 900).y, 140 + 74 + 248);

    // 1280 x 800: right panel x 940, width 300; name field 320 wide.
    EXPECT_EQ(EchoHallControlRect(kCreationMale, 1280, 800).x, 960);
    EXPECT_EQ(EchoHallControlRect(kCreationMale, 1280, 800).width, 126);
    EXPECT_EQ(EchoHallControlRect(kCreationFemale, 1280, 800).x, 940 + 300 - 126 - 20);
    // The field and the check button are centred as one strip: 320 + 132 is 452, half of it is
    // 226, and 640 - 226 gives 414. The 132 includes the gap of 12.
    EXPECT_EQ(EchoHallControlRect(kCreationNameField, 1280, 800).x, 640 - (320 + 132) / 2);
    EXPECT_EQ(EchoHallControlRect(kCreationCheckName, 1280, 800).x, 414 + 320 + 12);
    EXPECT_EQ(EchoHallControlRect(kCreationHairRight, 1280, 800).y, 140 + 186);
    EXPECT_EQ(EchoHallControlRect(kCreationSizeLeft, 1280, 800).y, 140 + 246);
    EXPECT_EQ(EchoHallControlRect(kCreationBasicMode, 1280, 800).width, 400);
    EXPECT_EQ(EchoHallControlRect(kCreationUltimateMode, 1280, 800).height, 320);
    EXPECT_EQ(EchoHallControlRect(kCreationContinue, 1280, 800).y, 800 - 40 - 56);
}

TEST(CreationHall, EnabledControlsAndHitTests)
{
    CreationState state = FirstStep();
    EXPECT_TRUE(IsCreationControlEnabled(kCreationCheckName, state));
    EXPECT_FALSE(IsCreationControlEnabled(kCreationSizeLeft, state)); // no class yet
    state.classId = 1;
    state.allowedFaces = {4};
    state.allowedHair = {1, 2};
    // One allowed face leaves nothing to step to, so its arrows are disabled, while two hair
    // styles enable theirs. The size arrows need a class but no list.
    EXPECT_FALSE(IsCreationControlEnabled(kCreationFaceLeft, state));
    EXPECT_TRUE(IsCreationControlEnabled(kCreationHairRight, state));
    EXPECT_TRUE(IsCreationControlEnabled(kCreationSizeRight, state));
    const FrontEndRect face = EchoHallControlRect(kCreationFaceLeft, 1280, 800);
    EXPECT_EQ(HitTestEchoHallControl(face.x, face.y, state, 1280, 800), 0);
    const FrontEndRect hair = EchoHallControlRect(kCreationHairLeft, 1280, 800);
    EXPECT_EQ(HitTestEchoHallControl(hair.x, hair.y, state, 1280, 800), kCreationHairLeft);
    EXPECT_EQ(HitTestEchoHallControl(hair.x + hair.width, hair.y, state, 1280, 800), 0); // right edge outside

    state.modePageShown = true;
    state.highestMode = 2;
    EXPECT_TRUE(IsCreationControlEnabled(kCreationBasicMode, state));
    EXPECT_FALSE(IsCreationControlEnabled(kCreationUltimateMode, state));
    EXPECT_FALSE(IsCreationControlEnabled(kCreationCreate, state));
    state.selectedMode = 2;
    EXPECT_TRUE(IsCreationControlEnabled(kCreationCreate, state));
    // Mode 3 is above the account's highest mode of 2, so having some mode selected does not
    // enable Create by itself.
    state.selectedMode = 3;
    EXPECT_FALSE(IsCreationControlEnabled(kCreationCreate, state));
    EXPECT_FALSE(IsCreationControlEnabled(kCreationMale, state));

    // While a message is shown even Back does not hit.
    const FrontEndRect back = EchoHallControlRect(kCreationBack, 1280, 800);
    EXPECT_EQ(HitTestEchoHallControl(back.x, back.y, state, 1280, 800), kCreationBack);
    state.messageId = 5581;
    EXPECT_EQ(HitTestEchoHallControl(back.x, back.y, state, 1280, 800), 0);
    // The message is cleared first so that the next check sees the effect of the running request
    // alone.
    state.messageId = 0;
    state.creating = true;
    EXPECT_FALSE(IsCreationControlEnabled(kCreationBack, state));

    const FrontEndRect card = EchoHallClassRow(3, 1, 1280, 800);
    // At height 800 a card is 54 high and the pitch is 58, so the last row that hits is y + 53 and
    // the next 4 rows belong to no card.
    EXPECT_EQ(HitTestEchoHallClass(card.x, card.y + card.height - 1, 1, 1280, 800), 3);
    EXPECT_EQ(HitTestEchoHallClass(card.x, card.y + card.height, 1, 1280, 800), -1); // the gap below
    EXPECT_THROW(HitTestEchoHallClass(card.x, card.y, 2, 1280, 800), std::runtime_error);
}

// The screen drawn from the original artwork answers at its drawn places (1280 x 720: cards
// 300 x 600 from x = 60, 182 apart, at y = 80; name panel at 866, 498; check name at 905, 565;
// male and female at 891 and 961, 610; back at 1148, 612 and next or create at 1148, 657).
TEST(CreationHall, TheOriginalScreenAnswersWhereItDraws)
{
    const std::int32_t w = 1280, h = 720;
    CreationState state = FirstStep();
    // Turns a rectangle into an array so that one EXPECT_EQ compares its four numbers and prints
    // them on failure.
    const auto place = [](const FrontEndRect& r) {
        return std::array<std::int32_t, 4>{r.x, r.y, r.width, r.height};
    };
    EXPECT_EQ(place(OriginalCreationClassCard(0, w, h)), (std::array<std::int32_t, 4>{60, 80, 300, 600}));
    EXPECT_EQ(place(OriginalCreationClassCard(5, w, h)), (std::array<std::int32_t, 4>{970, 80, 300, 600}));
    // Not the smaller layout times 1.5, which would give 363, 120, 450 and 900; card sizes must
    // come from the function, not from scaling these numbers.
    EXPECT_EQ(place(OriginalCreationClassCard(1, 1920, 1080)),
              (std::array<std::int32_t, 4>{364, 120, 471, 942}));
    struct Case
    {
        std::int32_t x, y;
        std::int32_t control;
        std::int32_t classIndex;
    };
    // Each point is asked of both hit tests, and at most one of them answers. At (880, 530) the
    // fifth card, 788 to 1087 wide, lies under the name panel, yet the class test gives -1 because
    // the control covers it.
    const Case firstStep[] = {
        {70, 300, 0, 0},
        {300, 300, 0, 1}, // the second card lies over the first's right part
        {1200, 300, 0, 5},
        {880, 530, kCreationNameField, -1},
        {960, 580, kCreationCheckName, -1},
        {920, 640, kCreationMale, -1},
        {990, 640, kCreationFemale, -1},
        {1200, 630, kCreationBack, -1},
        {1200, 690, kCreationContinue, -1},
        {20, 700, 0, -1},
        {574, 652, 0, 2}, // where the modern screen's name field stands: a card here
    };
    for (const Case& c : firstStep)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(HitTestOriginalCreationControl(c.x, c.y, state, w, h), c.control);
        EXPECT_EQ(HitTestOriginalCreationClass(c.x, c.y, state, w, h), c.classIndex);
    }

    // The mode page: the two mode cards and Create, which covers the card under it while no mode
    // is chosen.
    state.modePageShown = true;
    EXPECT_EQ(HitTestOriginalCreationControl(300, 300, state, w, h), kCreationBasicMode);
    EXPECT_EQ(HitTestOriginalCreationControl(900, 300, state, w, h), kCreationUltimateMode);
    EXPECT_EQ(HitTestOriginalCreationControl(1200, 690, state, w, h), 0);
    EXPECT_EQ(HitTestOriginalCreationClass(300, 300, state, w, h), -1);
    state.selectedMode = 2;
    EXPECT_EQ(HitTestOriginalCreationControl(1200, 690, state, w, h), kCreationCreate);
    state.highestMode = 2;
    EXPECT_EQ(HitTestOriginalCreationControl(900, 300, state, w, h), 0);
    // Nothing answers while a request runs or a message is shown.
    state.creating = true;
    // This point answered Back on the first page, so the 0 comes from the running request.
    EXPECT_EQ(HitTestOriginalCreationControl(1200, 630, state, w, h), 0);
}

TEST(CreationHall, SteppingThroughAChoiceList)
{
    const std::vector<std::uint8_t> faces = {3, 5, 9};
    EXPECT_EQ(StepCreationChoice(faces, 5, 1), 9);
    EXPECT_EQ(StepCreationChoice(faces, 9, 1), 3);
    EXPECT_EQ(StepCreationChoice(faces, 3, -1), 9);
    // A value not in the list counts as the first entry.
    EXPECT_EQ(StepCreationChoice(faces, 7, 1), 5);
    // 7 counts as the first entry, 3, and one step back from there wraps to the last, 9.
    EXPECT_EQ(StepCreationChoice(faces, 7, -1), 9);
    EXPECT_EQ(StepCreationChoice({4}, 7, 1), 4);
    // An empty list has no first entry to fall back on, so the current value comes back unchanged.
    EXPECT_EQ(StepCreationChoice({}, 7, 1), 7);
}

} // namespace
} // namespace native
