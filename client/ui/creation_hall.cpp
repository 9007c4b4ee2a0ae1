/*
 * Lays out the character creation screen in two styles, decides which controls respond, finds the
 * control or class under a point, and turns the finished choices into the request bytes. The
 * rectangles are computed afresh from the window size on each call, so there is no stored layout
 * to keep up to date. The hit tests combine them with the creation state and answer 0 for no
 * control or -1 for no class. The enabled rules only govern the screen; the request builder checks
 * the whole state again and throws if anything is incomplete.
 */
#include "client/ui/creation_hall.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Indexed by faction, then class id: faction 0 with class 4 gives race 1.
constexpr std::uint8_t kRaces[2][6] = {{0, 0, 1, 1, 1, 0}, {3, 3, 2, 3, 2, 2}};
// Class ids by position on screen. Each row names ids 0 to 5 once, and its first and last three
// each share one race in kRaces, so the two groups on the panel are the faction's two races.
constexpr std::array<std::int32_t, 6> kClassOrder[2] = {{0, 1, 5, 2, 3, 4}, {0, 1, 3, 2, 4, 5}};
const char* const kNeedsFaction = "Echo Hall creation needs the account's faction";

// The order the hit test tries the controls in.
constexpr std::int32_t kHitOrder[] = {
    kCreationBack,      kCreationMale,      kCreationFemale,    kCreationFaceLeft,     kCreationFaceRight,
    kCreationHairLeft,  kCreationHairRight, kCreationSizeLeft,  kCreationSizeRight,    kCreationCheckName,
    kCreationNameField, kCreationContinue,  kCreationBasicMode, kCreationUltimateMode, kCreationCreate};

} // namespace

// Both arguments are unsigned, so a negative class id converted by a caller becomes a large number
// and is refused as well.
std::uint8_t RaceOfCreationClass(std::uint32_t faction, std::uint32_t classId)
{
    if (faction >= 2 || classId > 5)
    {
        throw std::runtime_error("Echo Hall creation race outside the faction table");
    }
    return kRaces[faction][classId];
}

std::array<std::int32_t, 6> CreationClassOrder(std::uint32_t faction)
{
    if (faction > 1)
    {
        throw std::runtime_error(kNeedsFaction);
    }
    return kClassOrder[faction];
}

// The mode page is tested first because it is step 3 whatever the class and name hold. Before it
// come 0 without a class, 1 without a name and 2 with both.
std::int32_t CreationStepIndex(const CreationState& state)
{
    if (state.modePageShown)
    {
        return 3;
    }
    if (state.classId < 0)
    {
        return 0;
    }
    return state.name.empty() ? 1 : 2;
}

EchoHallPanelRects EchoHallPanels(std::int32_t w, std::int32_t h)
{
    const std::int32_t m = InterfaceMargin(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    // A fifth of the width, held between 300 and 360: 1280 gives 300, 1600 gives 320 and 1920
    // gives 360.
    const std::int32_t pw = std::clamp(w / 5, 300, 360);
    return {{m, 140, pw, h < 900 ? 466 : 526}, {w - pw - m, 140, pw, 298}};
}

FrontEndRect EchoHallClassRow(std::int32_t classId, std::uint32_t faction, std::int32_t w, std::int32_t h)
{
    const std::array<std::int32_t, 6> order = CreationClassOrder(faction);
    const auto found = std::find(order.begin(), order.end(), classId);
    if (found == order.end())
    {
        throw std::runtime_error("Echo Hall creation class outside 0..5");
    }
    // The position in the faction's order, not the class id, decides where the row goes.
    const std::int32_t k = static_cast<std::int32_t>(found - order.begin());
    const FrontEndRect left = EchoHallPanels(w, h).left;
    // The same limit of 900 picks the left panel's height in EchoHallPanels, and the two must
    // change together: the last row ends 462 pixels into a panel of 466, or 522 into one of 526.
    const bool small = h < 900;
    // k % 3 is the row inside a group and k / 3 the group. Class 4 of faction 0 has k = 5, so at a
    // height of 1080 its top is 140 + 74 + 2 * 68 + 248 = 598.
    return {left.x, left.y + 74 + (k % 3) * (small ? 58 : 68) + (k / 3) * (small ? 218 : 248), left.width,
            small ? 54 : 64};
}

FrontEndRect EchoHallControlRect(std::int32_t control, std::int32_t w, std::int32_t h)
{
    const std::int32_t m = InterfaceMargin(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    const FrontEndRect right = EchoHallPanels(w, h).right;
    const std::int32_t rx = right.x;
    const std::int32_t ry = right.y;
    const std::int32_t rw = right.width;
    const std::int32_t cx = w / 2;
    const std::int32_t f = std::clamp(w / 4, 260, 420);
    // Centres the name field, a 12 pixel gap and the 120 pixel check button as one group. At a
    // width of 1920 the field is 420 wide and starts at 960 - 276 = 684.
    const std::int32_t r = cx - (f + 132) / 2;
    // Two equal buttons, with 20 pixels outside each and at least 8 between them.
    const std::int32_t u = (rw - 48) / 2;
    // A mode card fills the space from the margin to 190 pixels short of the centre, but is at
    // most 400 wide.
    const std::int32_t mw = std::min(cx - m - 190, 400);
    const std::int32_t mh = std::min(h * 40 / 100, 360);
    const std::int32_t my = h * 24 / 100;
    switch (control)
    {
    case kCreationMale:
        return {rx + 20, ry + 66, u, 44};
    case kCreationFemale:
        return {rx + rw - u - 20, ry + 66, u, 44};
    case kCreationBack:
        return {w - m - 150, 36, 150, 44};
    case kCreationContinue:
        return {w - m - 240, h - m - 56, 240, 56};
    case kCreationCreate:
        return {cx - 180, h - m - 60, 360, 60};
    case kCreationCheckName:
        return {r + f + 12, h - m - 56, 120, 56};
    case kCreationNameField:
        return {r, h - m - 56, f, 56};
    case kCreationBasicMode:
        return {cx - mw - 190, my, mw, mh};
    case kCreationUltimateMode:
        return {cx + 190, my, mw, mh};
    case kCreationFaceLeft:
    case kCreationHairLeft:
    case kCreationSizeLeft:
        // The row comes from the control number, so the left constants must run face, hair, size
        // in steps of two; each step moves down 60 pixels. The gap to the right arrow is 88
        // pixels.
        return {rx + rw - 196, ry + 126 + (control - kCreationFaceLeft) / 2 * 60, 44, 44};
    case kCreationFaceRight:
    case kCreationHairRight:
    case kCreationSizeRight:
        // Needs the same spacing of the right constants, so that both arrows of a pair land on one
        // row.
        return {rx + rw - 64, ry + 126 + (control - kCreationFaceRight) / 2 * 60, 44, 44};
    default:
        throw std::runtime_error("Expected an Echo Hall creation control");
    }
}

bool IsCreationControlEnabled(std::int32_t control, const CreationState& s)
{
    // A request under way or a message on screen locks every control, the back button included.
    if (!s.open || s.creating || s.messageId != 0)
    {
        return false;
    }
    // Decided before the pages part, because it works on both.
    if (control == kCreationBack)
    {
        return true;
    }
    if (s.modePageShown)
    {
        switch (control)
        {
        case kCreationCreate:
            // A mode must have been picked and must not exceed the highest one open to the player.
            return s.selectedMode >= 2 && s.selectedMode <= s.highestMode;
        case kCreationBasicMode:
            return s.highestMode >= 2;
        case kCreationUltimateMode:
            return s.highestMode >= 3;
        default:
            return false;
        }
    }
    const bool classChosen = s.classId >= 0;
    switch (control)
    {
    case kCreationMale:
    case kCreationFemale:
    // Enabled even without a class or name, so a true answer does not mean that the choices are
    // complete.
    case kCreationContinue:
    case kCreationCheckName:
    case kCreationNameField:
        return true;
    case kCreationFaceLeft:
    case kCreationFaceRight:
        // With fewer than two values there is nothing to step to.
        return classChosen && s.allowedFaces.size() >= 2;
    case kCreationHairLeft:
    case kCreationHairRight:
        return classChosen && s.allowedHair.size() >= 2;
    case kCreationSizeLeft:
    case kCreationSizeRight:
        return classChosen;
    default:
        return false;
    }
}

// EchoHallControlRect knows nothing of the page shown, so the enabled test is what keeps one
// page's controls from answering on the other. A disabled control is passed over, and an enabled
// one sharing the point can still be found.
std::int32_t HitTestEchoHallControl(std::int32_t px, std::int32_t py, const CreationState& state,
                                    std::int32_t w, std::int32_t h)
{
    for (const std::int32_t control : kHitOrder)
    {
        if (IsCreationControlEnabled(control, state) && EchoHallControlRect(control, w, h).contains(px, py))
        {
            return control;
        }
    }
    return 0;
}

// Throws for a faction above 1, through CreationClassOrder, instead of answering -1.
std::int32_t HitTestEchoHallClass(std::int32_t px, std::int32_t py, std::uint32_t faction, std::int32_t w,
                                  std::int32_t h)
{
    for (const std::int32_t classId : CreationClassOrder(faction))
    {
        if (EchoHallClassRow(classId, faction, w, h).contains(px, py))
        {
            return classId;
        }
    }
    return -1;
}

// Nothing means that the control has no place on this page. Continue and create share one
// rectangle, and the page decides which of them exists.
std::optional<FrontEndRect> OriginalCreationControlRect(std::int32_t control, bool modePage, std::int32_t w,
                                                        std::int32_t h)
{
    const std::int32_t cx = w / 2, cy = h / 2;
    switch (control)
    {
    case kCreationBack:
        return FrontEndRect{w - 132, h - 108, 128, 64};
    case kCreationContinue:
        return modePage ? std::nullopt : std::optional<FrontEndRect>(FrontEndRect{w - 132, h - 63, 128, 64});
    case kCreationCreate:
        return modePage ? std::optional<FrontEndRect>(FrontEndRect{w - 132, h - 63, 128, 64}) : std::nullopt;
    case kCreationMale:
        return modePage ? std::nullopt : std::optional<FrontEndRect>(FrontEndRect{cx + 251, h - 110, 64, 64});
    case kCreationFemale:
        return modePage ? std::nullopt : std::optional<FrontEndRect>(FrontEndRect{cx + 321, h - 110, 64, 64});
    case kCreationCheckName:
        return modePage ? std::nullopt
                        : std::optional<FrontEndRect>(FrontEndRect{cx + 265, h - 155, 128, 32});
    case kCreationNameField:
        // The name panel, which shows the name as it is typed.
        return modePage ? std::nullopt
                        : std::optional<FrontEndRect>(FrontEndRect{cx + 226, h - 222, 256, 64});
    case kCreationBasicMode:
        return modePage ? std::optional<FrontEndRect>(FrontEndRect{cx - 454, cy - 384, 512, 768})
                        : std::nullopt;
    case kCreationUltimateMode:
        return modePage ? std::optional<FrontEndRect>(FrontEndRect{cx + 80, cy - 384, 512, 768})
                        : std::nullopt;
    // The face, hair and size arrows end here, since this layout has no place for them.
    default:
        return std::nullopt;
    }
}

FrontEndRect OriginalCreationClassCard(std::int32_t classIndex, std::int32_t w, std::int32_t h)
{
    // Card sizes follow the width alone. At 1920 the scale is 1 and a card is 471 by 942 pixels.
    const double scale = static_cast<double>(w) / 1920.0;
    const double shrink = scale - static_cast<double>(0.08f);
    return {(w / 7) * classIndex + static_cast<std::int32_t>(90 * scale), h / 9,
            static_cast<std::int32_t>(shrink * 512), static_cast<std::int32_t>(shrink * 1024)};
}

namespace
{

// The original drawing's controls from the topmost down: the buttons over the name panel, all of
// them over the cards.
constexpr std::int32_t kOriginalTopFirst[] = {kCreationCheckName, kCreationFemale,       kCreationMale,
                                              kCreationCreate,    kCreationContinue,     kCreationBack,
                                              kCreationNameField, kCreationUltimateMode, kCreationBasicMode};

// The topmost drawn control under the point, enabled or not; 0 when none is.
std::int32_t OriginalControlUnder(std::int32_t px, std::int32_t py, bool modePage, std::int32_t w,
                                  std::int32_t h)
{
    // The first match wins where rectangles overlap. The back button reaches down to h - 44 while
    // the button below starts at h - 63, so the strip between belongs to create or continue.
    for (const std::int32_t control : kOriginalTopFirst)
    {
        const std::optional<FrontEndRect> r = OriginalCreationControlRect(control, modePage, w, h);
        if (r && r->contains(px, py))
        {
            return control;
        }
    }
    return 0;
}

} // namespace

std::int32_t HitTestOriginalCreationControl(std::int32_t px, std::int32_t py, const CreationState& state,
                                            std::int32_t w, std::int32_t h)
{
    const std::int32_t control = OriginalControlUnder(px, py, state.modePageShown, w, h);
    // A disabled control on top gives 0 and still covers what lies beneath, unlike in
    // HitTestEchoHallControl.
    return control != 0 && IsCreationControlEnabled(control, state) ? control : 0;
}

std::int32_t HitTestOriginalCreationClass(std::int32_t px, std::int32_t py, const CreationState& state,
                                          std::int32_t w, std::int32_t h)
{
    // The mode page has been ruled out by the time the second test runs, so it can pass false for
    // it.
    if (state.modePageShown || OriginalControlUnder(px, py, false, w, h) != 0)
    {
        return -1;
    }
    // Neighbouring cards overlap: at a width of 1920 they are 471 wide but only 274 apart.
    // Counting down lets the higher index win there.
    for (std::int32_t classIndex = 5; classIndex >= 0; --classIndex)
    {
        if (OriginalCreationClassCard(classIndex, w, h).contains(px, py))
        {
            return classIndex;
        }
    }
    return -1;
}

std::array<std::uint8_t, 7> BuildCreationRequest(const CreationState& s)
{
    const bool mode = (s.selectedMode == 2 || s.selectedMode == 3) && s.selectedMode <= s.highestMode;
    // The cast turns a class id of -1 into a large number, so "none chosen" fails the same test as
    // an id above 5. Comparing the two names refuses one edited after it was checked.
    if (!s.open || !s.modePageShown || s.slot >= 5 || s.faction > 1 ||
        static_cast<std::uint32_t>(s.classId) > 5 || s.body > 1 || !mode || s.name.empty() ||
        s.name != s.checkedName)
    {
        throw std::runtime_error("Creation requires verified class, name, faction, slot and difficulty");
    }
    // An empty list offers no choice, and then only the value 0 is accepted.
    const auto allowed = [](const std::vector<std::uint8_t>& list, std::uint8_t value)
    { return list.empty() ? value == 0 : std::find(list.begin(), list.end(), value) != list.end(); };
    if (!allowed(s.allowedFaces, s.face) || !allowed(s.allowedHair, s.hair) || s.size > 4)
    {
        throw std::runtime_error("Creation appearance outside the body's data");
    }
    // The order is the layout of the seven bytes, with hair before face. The faction enters only
    // through the race, and the slot and name are checked above but not written here.
    return {RaceOfCreationClass(s.faction, static_cast<std::uint32_t>(s.classId)),
            static_cast<std::uint8_t>(s.selectedMode),
            s.hair,
            s.face,
            s.size,
            static_cast<std::uint8_t>(s.classId),
            s.body};
}

// Moves through the list and wraps at both ends; a current value that is not listed counts as the
// first. An empty list leaves the value unchanged, which also avoids a division by zero.
std::uint8_t StepCreationChoice(const std::vector<std::uint8_t>& allowed, std::uint8_t current,
                                std::int32_t step)
{
    if (allowed.empty())
    {
        return current;
    }
    const auto n = static_cast<std::int64_t>(allowed.size());
    const auto found = std::find(allowed.begin(), allowed.end(), current);
    const std::int64_t i = found == allowed.end() ? 0 : found - allowed.begin();
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again. With {2, 5, 9}, current 2 and step -7, (3 + 0 - 7) % 3 is -1, which becomes index 2
    // and gives 9.
    return allowed[static_cast<std::size_t>(((n + i + step) % n + n) % n)];
}

} // namespace native
