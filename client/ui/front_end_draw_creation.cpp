// The modern creation screen (the Echo Hall): its header and step track, the class page (class
// list, body, face, hair and size selectors, the name field and its check) and the mode page
// (the two mode cards and the create button). The hall's rectangles and enabled rules are the
// creation flow's; this only paints what the state says.

#include "client/ui/creation_hall.h"
#include "client/ui/front_end_draw_modern.h"
#include "client/ui/roster_carousel.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <algorithm>
#include <cmath>

namespace native
{

using namespace front_end_palette;

namespace
{

// Indexed by the step number, 0 to 3, so the order here is the order of the stops on the track.
constexpr const char16_t* kStepNames[4] = {u"Class", u"Appearance", u"Name", u"Mode"};
// Indexed by class id, not by the row a class has in the list; that order depends on the faction.
constexpr const char16_t* kClassDescriptions[6] = {u"Close combat, heavy weapons",
                                                   u"Shield and armour, holds the line",
                                                   u"Stealth and quick strikes",
                                                   u"Bows at long range",
                                                   u"Magic at range",
                                                   u"Healing and protection"};

// One card of the mode page. The control id gives its rectangle, its enabled rule and its hover
// and press state, while the mode number is what the view's selected mode is compared with.
struct ModeCard
{
    std::int32_t control;
    std::int32_t mode;
    const char16_t* name;
    std::array<const char16_t*, 3> points;
    const char16_t* footer;
};
// The mode numbers do more than mark the selection: DrawModePage picks the heading and the locked
// text by them and adds them to 112 for the hover fade, giving 114 and 115.
const ModeCard kModeCards[2] = {
    {kCreationBasicMode,
     2,
     u"Auto Level",
     {u"Custom commands: !setlevel (15, 30, 80)", u"Buy your gear and start farming",
      u"Get ready for PvP and PvE boss hunting"},
     u"9 stat and 11 skill points per level"},
    {kCreationUltimateMode,
     3,
     u"Grinding",
     {u"The full Korvan experience: level with friends and questing",
      u"Rewards for taking it all the way to level 80",
      u"Auto Level commands open after a character reaches 80"},
     u"11 stat and 15 skill points per level"},
};

// The creation camera with the character at the origin.
constexpr Vec3f kCreationEye{0.0f, 0.78f, -5.5f};
// At the same height as the eye, so the camera looks level along positive z; a point with a
// negative z is nearer to the viewer. The stage and the class picture share this camera and so
// meet at the same feet.
constexpr Vec3f kCreationTarget{0.0f, 0.78f, 0.0f};

// Any faction other than 1 gets the gold accent, so an unset one still has a colour.
CanvasColour FactionAccent(std::int32_t faction)
{
    return faction == 1 ? CanvasRgb(255, 154, 122) : CanvasRgb(230, 200, 138);
}

FrontEndRect Control(std::int32_t control, std::int32_t w, std::int32_t h)
{
    return EchoHallControlRect(control, w, h);
}

// Cuts two of the four corners by the same amount; a cut of 0 leaves a plain rectangle, as the
// name field uses.
void GradientBox(FrontEndScreenCanvas& canvas, const FrontEndRect& r, float cut, const CanvasColour& top,
                 const CanvasColour& bottom, const CanvasColour& stroke)
{
    CanvasQuad q;
    q.x = AsFloat(r.x), q.y = AsFloat(r.y), q.width = AsFloat(r.width), q.height = AsFloat(r.height);
    q.cuts = {cut, 0, cut, 0};
    q.top = top;
    q.bottom = bottom;
    q.stroke = stroke;
    canvas.drawQuad(q);
}

void Circle(FrontEndScreenCanvas& canvas, float x, float y, float radius, const CanvasColour& fill,
            const CanvasColour& outline)
{
    canvas.fillCircle(x, y, radius, fill, CanvasColour{});
    canvas.strokeCircle(x, y, radius, outline, 1);
}

// Gives an empty text for an id outside 0 to 5, such as the negative id of no chosen class, which
// would otherwise index outside the array.
std::u16string ClassName(const FrontEndCreationView& view, std::int32_t classId)
{
    return classId >= 0 && classId <= 5 ? view.classNames[static_cast<std::size_t>(classId)]
                                        : std::u16string();
}

// Draws a label, two arrow buttons and the value between them. The left arrow's enabled rule
// stands for the whole row, the right arrow included. The row takes two widget numbers, widget and
// widget + 1, so callers must leave a gap of two.
void DrawSelectorRow(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& s, const CreationState& state,
                     std::int32_t left, std::int32_t right, std::u16string_view label,
                     std::u16string_view value, std::int64_t widget, std::int32_t w, std::int32_t h)
{
    const bool enabled = IsCreationControlEnabled(left, state);
    const FrontEndRect l = Control(left, w, h), r = Control(right, w, h);
    const float line = AsFloat(l.y) + AsFloat(l.height) / 2 - 6;
    canvas.text(label, 13, AsFloat(EchoHallPanels(w, h).right.x + 20), line, enabled ? kSecondary : kDim,
                FrontEndScreenCanvas::kLeft);
    DrawFrontEndButton(canvas, l, u"<", 0, enabled, s.hoveredButton == left, s.pressedButton == left, widget);
    DrawFrontEndButton(canvas, r, u">", 0, enabled, s.hoveredButton == right, s.pressedButton == right,
                       widget + 1);
    // Centred in the gap between the arrows: with the left one ending at 130 and the right one
    // starting at 250, the middle is 190.
    canvas.text(value, 13, AsFloat(l.x + l.width + r.x) / 2, line, enabled ? kInk : kDim, FrontEndScreenCanvas::kCentre);
}

// The creation state keeps its options as bytes, while the position text is given 32-bit values.
std::vector<std::int32_t> Widened(const std::vector<std::uint8_t>& values)
{
    return {values.begin(), values.end()};
}

// Draws both mode cards, then the create button and the note under it. A card's look comes from
// three things: whether the flow's rules enable it, whether it is the selected mode and how far
// its hover fade has come.
void DrawModePage(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& s, const FrontEndCreationView& view,
                  const CreationState& state, std::int32_t w, std::int32_t h)
{
    const float cx = AsFloat(w / 2);
    const CanvasColour accent = FactionAccent(view.faction);
    canvas.text(u"Choose a mode", 12, cx, AsFloat(Control(kCreationBasicMode, w, h).y) - 46, kInk,
                FrontEndScreenCanvas::kCentre);
    for (const ModeCard& card : kModeCards)
    {
        const FrontEndRect r = Control(card.control, w, h);
        const bool enabled = IsCreationControlEnabled(card.control, state);
        // A locked card does not react to the pointer: without the enabled test it would light up
        // and show the pressed colour.
        const bool hovered = enabled && s.hoveredButton == card.control;
        const float hv = canvas.hoverAmount(112 + card.mode, hovered);
        const bool selected = view.selectedMode == card.mode;
        // The pressed colour goes before the selected one, and that before the hover blend, so a
        // click on the selected card can still be seen.
        CanvasColour top;
        if (hovered && s.pressedButton == card.control)
            top = CanvasRgb(90, 14, 25, 0.92f);
        else if (selected)
            top = CanvasRgb(58, 10, 20, 0.9f);
        else
            top = BlendColour(CanvasRgb(18, 10, 12, 0.85f), CanvasRgb(40, 20, 26, 0.9f), hv);
        GradientBox(canvas, r, 16, top, CanvasRgb(7, 4, 5, 0.85f),
                    selected ? kBrightAccent : BlendColour(kHairline, kBrightAccent, hv));
        if (selected)
            canvas.fillRect(AsFloat(r.x + 16), AsFloat(r.y), 72, 2, kBrightAccent);
        canvas.text(card.mode == 2 ? u"Basic" : u"Ultimate", 14, AsFloat(r.x + 28), AsFloat(r.y + 28),
                    selected ? CanvasRgb(255, 138, 152) : accent, FrontEndScreenCanvas::kLeft);
        canvas.text(card.name, 9, AsFloat(r.x + 28), AsFloat(r.y + 54), enabled ? kInk : kDim, FrontEndScreenCanvas::kLeft);
        // Running text position: each wrapped line moves it 24 down and each finished point 8
        // more. On a card at y 200 the first point starts at 316; if it wraps into two lines, the
        // second stands at 340 and the next point starts at 372.
        float y = AsFloat(r.y + 116);
        for (const char16_t* point : card.points)
        {
            // The width leaves 28 pixels free on both sides of the card, the same inset the text
            // starts at.
            for (const std::u16string& line : canvas.wrap(point, 13, AsFloat(r.width - 56)))
            {
                canvas.text(line, 13, AsFloat(r.x + 28), y, enabled ? kSecondary : kDim, FrontEndScreenCanvas::kLeft);
                y += 24;
            }
            y += 8;
        }
        const float footerY = AsFloat(r.y + r.height - 38);
        // A locked card gives the reason in place of its footer, so the player can tell why it
        // does not answer.
        if (enabled)
            canvas.text(card.footer, 14, AsFloat(r.x + 28), footerY, kInk, FrontEndScreenCanvas::kLeft);
        else
            canvas.text(card.mode == 3 ? u"Earned by Ascending a level 80 character"
                                       : u"Not available for this account",
                        14, AsFloat(r.x + 28), footerY, kAmber, FrontEndScreenCanvas::kLeft);
    }

    const FrontEndRect create = Control(kCreationCreate, w, h);
    const bool createEnabled = IsCreationControlEnabled(kCreationCreate, state);
    // Drawn as enabled while a creation is running too, whatever the rule answers, so the word
    // Creating stays bright during the wait.
    DrawFrontEndButton(canvas, create, view.creating ? u"Creating" : u"Create character", 1,
                       createEnabled || view.creating, s.hoveredButton == kCreationCreate,
                       s.pressedButton == kCreationCreate, 128);
    // The wait for the server goes first, then the summary of name, race and class once the button
    // is enabled; otherwise the prompt stays. The class range is checked before the casts, as a
    // negative id would become a huge unsigned number.
    std::u16string note = u"Choose a mode";
    if (view.creating)
        note = u"Waiting for the server";
    else if (createEnabled && view.classId >= 0 && view.classId <= 5)
        note = view.name + u", " +
               kRaceNames[RaceOfCreationClass(static_cast<std::uint32_t>(view.faction),
                                              static_cast<std::uint32_t>(view.classId))] +
               u" " + ClassName(view, view.classId);
    canvas.text(note, 14, cx, AsFloat(create.y + create.height + 14), kMuted, FrontEndScreenCanvas::kCentre);
}

// Draws the class list on the left, the appearance rows and name field on the right, and the
// Continue button with its hint. The choices are read from the view; the state made from it
// answers the enabled rules and supplies the options of the selector rows.
void DrawClassPage(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& s, const FrontEndCreationView& view,
                   const CreationState& state, bool caretVisible, std::int32_t w, std::int32_t h)
{
    const EchoHallPanelRects panels = EchoHallPanels(w, h);
    DrawFrontEndPanel(canvas, panels.left, u"Class");
    // Holds class ids in the order of the rows, so k is the place in the list and classId the key
    // for names, texts and fades.
    const std::array<std::int32_t, 6> order = CreationClassOrder(static_cast<std::uint32_t>(view.faction));
    for (std::size_t k = 0; k < order.size(); ++k)
    {
        const std::int32_t classId = order[k];
        const FrontEndRect r = EchoHallClassRow(classId, static_cast<std::uint32_t>(view.faction), w, h);
        // The rows come in two groups of three, each headed by the race of its first class. The
        // order must therefore keep the classes of one race together, or the heading would be
        // wrong for the rows below it.
        if (k == 0 || k == 3)
            canvas.text(kRaceNames[RaceOfCreationClass(static_cast<std::uint32_t>(view.faction),
                                                       static_cast<std::uint32_t>(classId))],
                        14, AsFloat(r.x + 20), AsFloat(r.y - 20), kMuted, FrontEndScreenCanvas::kLeft);
        // Keyed by class id in two separate ranges, 256 to 261 for hover and 384 to 389 for
        // selection, so the two fades of a row run apart from each other and from the buttons.
        const float hv = canvas.hoverAmount(256 + classId, view.hoveredClass == classId);
        const float sel = canvas.hoverAmount(384 + classId, view.classId == classId);
        if (hv > 0.01f)
            canvas.fillRect(AsFloat(r.x + 1), AsFloat(r.y), AsFloat(r.width - 2), AsFloat(r.height), WithAlpha(kRose, 0.05f * hv));
        // The old row's highlight fades out while the new one fades in, so two rows can be lit for
        // a moment after a change of class. Below 0.01 nothing is drawn.
        if (sel > 0.01f)
        {
            canvas.fillGradientRect(AsFloat(r.x + 1), AsFloat(r.y), AsFloat(r.width - 2), AsFloat(r.height),
                                    WithAlpha(kAccent, 0.3f * sel), WithAlpha(kAccent, 0), true, 0, 0);
            canvas.fillRect(AsFloat(r.x + 1), AsFloat(r.y), 3, AsFloat(r.height), WithAlpha(kBrightAccent, sel));
        }
        // The thumbnail is class artwork, drawn over this picture (creationClassArt).
        const float x = AsFloat(r.x + 16 + (r.height - 12) + 16);
        const float c = AsFloat(r.y) + AsFloat(r.height) / 2;
        // Hover lifts the colour from 217, 206, 204 to 244, 238, 236; the selection then blends
        // that towards the full ink colour, so a selected name looks the same with or without the
        // pointer on it.
        const CanvasColour nameColour =
            BlendColour(CanvasRgb(217 + 27 * hv, 206 + 32 * hv, 204 + 32 * hv), kInk, sel);
        canvas.text(ClassName(view, classId), 12, x, c - 17, nameColour, FrontEndScreenCanvas::kLeft);
        // Cut to the space between the text's start and 12 pixels before the row's right edge. The
        // id indexes the descriptions unchecked, so the class order must hold only ids from 0 to
        // 5.
        canvas.text(canvas.cutToWidth(kClassDescriptions[classId], 14, AsFloat(r.x + r.width) - x - 12), 14, x,
                    c + 7, kMuted, FrontEndScreenCanvas::kLeft);
    }

    DrawFrontEndPanel(canvas, panels.right, u"Appearance");
    const FrontEndRect male = Control(kCreationMale, w, h);
    canvas.text(u"Body", 14, AsFloat(male.x), AsFloat(male.y - 20), kMuted, FrontEndScreenCanvas::kLeft);
    for (const std::int32_t control : {kCreationMale, kCreationFemale})
    {
        const FrontEndRect r = Control(control, w, h);
        const float j = canvas.hoverAmount(control + 32, s.hoveredButton == control);
        // Body 0 is male and 1 female; any other value leaves both buttons unselected.
        const bool selected = view.body == (control == kCreationMale ? 0 : 1);
        CanvasColour label = kInk;
        if (selected)
            GradientBox(canvas, r, 8, kDeepAccent, CanvasRgb(74, 9, 18), kBrightAccent);
        else
        {
            GradientBox(canvas, r, 8, BlendColour(CanvasRgb(5, 3, 4, 0.7f), CanvasRgb(40, 20, 26, 1), j),
                        CanvasRgb(5, 3, 4, 0.8f), WithAlpha(kRose, 0.28f + 0.22f * j));
            label = BlendColour(kSecondary, kInk, j);
        }
        canvas.text(control == kCreationMale ? u"Male" : u"Female", 13, AsFloat(r.x) + AsFloat(r.width) / 2,
                    AsFloat(r.y) + AsFloat(r.height) / 2 - 6, label, FrontEndScreenCanvas::kCentre);
    }

    // The three rows take the widget numbers 64 and 65, 66 and 67, and 68 and 69; a new row needs
    // a pair outside these.
    DrawSelectorRow(canvas, s, state, kCreationFaceLeft, kCreationFaceRight, u"Face",
                    OptionPositionText(Widened(state.allowedFaces), state.face), 64, w, h);
    DrawSelectorRow(canvas, s, state, kCreationHairLeft, kCreationHairRight, u"Hair",
                    OptionPositionText(Widened(state.allowedHair), state.hair), 66, w, h);
    // The size counts from 0 but is shown from 1, so a stored 2 reads 3 of 5. The number has
    // digits only, which can be widened one character at a time.
    const std::string size = std::to_string(static_cast<int>(state.size) + 1);
    DrawSelectorRow(canvas, s, state, kCreationSizeLeft, kCreationSizeRight, u"Size",
                    std::u16string(size.begin(), size.end()) + u" of 5", 68, w, h);

    const FrontEndRect n = Control(kCreationNameField, w, h);
    canvas.text(u"Name", 14, AsFloat(n.x), AsFloat(n.y - 20), kMuted, FrontEndScreenCanvas::kLeft);
    // A check counts only for exactly the name it was made for: after Brand was checked, typing
    // Brandt makes this false until the next check. The test for an empty name is needed because
    // an untouched field and no checked name would compare equal.
    const bool checked = !view.name.empty() && view.name == view.checkedName;
    const float f = canvas.hoverAmount(80, s.hoveredButton == kCreationNameField);
    CanvasColour stroke = WithAlpha(kRose, 0.28f + 0.22f * f);
    // A checked name keeps its mint frame even while the field has the keyboard.
    if (checked)
        stroke = kMint;
    else if (view.nameFocused)
        stroke = kBrightAccent;
    GradientBox(canvas, n, 0, CanvasRgb(5, 3, 4, 0.9f), CanvasRgb(7, 4, 5, 0.9f), stroke);
    const float t = AsFloat(n.y) + AsFloat(n.height) / 2 - 8;
    // A focused field without text takes this branch too, so it shows the caret instead of the
    // prompt.
    if (!view.name.empty() || view.nameFocused)
    {
        float reserved = 0;
        // The badge is drawn before the name because its width decides how much room is left: in a
        // field 300 wide with a badge of 80, 92 are reserved and the name gets 168.
        if (view.capsLockOn)
            reserved = canvas.badge(u"Caps Lock", AsFloat(n.x + n.width - 12), t - 2, kAmber) + 12;
        const std::u16string shown = canvas.cutToWidth(view.name, 13, AsFloat(n.width - 40) - reserved);
        const float width = canvas.text(shown, 13, AsFloat(n.x + 18), t + 2, kInk, FrontEndScreenCanvas::kLeft);
        // Stands two pixels after the text as drawn, so a name that had to be cut keeps its caret
        // inside the field.
        if (view.nameFocused && caretVisible)
            canvas.fillRect(AsFloat(n.x + 18) + width + 2, t - 3, 2, 22, kInk);
    }
    else
    {
        canvas.text(u"Enter a name", 13, AsFloat(n.x + 18), t + 2, kDim, FrontEndScreenCanvas::kLeft);
    }

    const FrontEndRect check = Control(kCreationCheckName, w, h);
    DrawFrontEndButton(canvas, check, checked ? u"Checked" : u"Check", 0, true,
                       s.hoveredButton == kCreationCheckName, s.pressedButton == kCreationCheckName, 82);
    // The middle of the field and the Check button taken together: from 600 to 900 the hint is
    // centred on 750.
    const float ruleX = AsFloat(n.x + check.x + check.width) / 2;
    if (checked)
        canvas.text(u"This name is available.", 14, ruleX, AsFloat(n.y + n.height + 12), kMint,
                    FrontEndScreenCanvas::kCentre);
    else
        canvas.text(u"3 to 13 letters, digits, spaces, - . or _. Check it before you continue.", 14, ruleX,
                    AsFloat(n.y + n.height + 12), kMuted, FrontEndScreenCanvas::kCentre);

    const FrontEndRect next = Control(kCreationContinue, w, h);
    DrawFrontEndButton(canvas, next, u"Continue", 1, true, s.hoveredButton == kCreationContinue,
                       s.pressedButton == kCreationContinue, 96);
    // Continue is drawn as enabled either way; this only decides the hint above it. With both the
    // class and the check missing, the hint asks for the class first.
    const bool ready = view.classId >= 0 && checked;
    if (!ready)
        canvas.text(view.classId < 0 ? u"Choose a class first" : u"Check the name first", 14,
                    AsFloat(next.x) + AsFloat(next.width) / 2, AsFloat(next.y - 22), kMuted, FrontEndScreenCanvas::kCentre);
}

} // namespace

// Rebuilds a creation state from the captured view, so the flow's own rules for enabled controls
// and the current step can be asked about the frame being drawn. Values that become bytes are
// clamped rather than cast: -1 turns into 0 and 300 into 255, where a plain cast would give 255
// and 44.
CreationState CreationStateOf(const FrontEndCreationView& view)
{
    CreationState state;
    state.open = view.open;
    state.modePageShown = view.modePage;
    state.nameFieldFocused = view.nameFocused;
    state.creating = view.creating;
    state.faction = static_cast<std::uint8_t>(std::clamp(view.faction, 0, 255));
    state.body = static_cast<std::uint8_t>(std::clamp(view.body, 0, 255));
    state.highestMode = static_cast<std::uint8_t>(std::clamp(view.highestMode, 0, 255));
    // The class, the hovered class and the mode stay signed and unclamped, because a negative
    // class id means that none is chosen and clamping would turn it into class 0.
    state.classId = view.classId;
    state.hoveredClass = view.hoveredClass;
    state.selectedMode = view.selectedMode;
    state.name = view.name;
    state.checkedName = view.checkedName;
    // Only tells that a message is open; the 1 is a mark and must not be looked up as a message
    // id.
    state.messageId = view.messageShown ? 1 : 0;
    state.face = static_cast<std::uint8_t>(std::clamp(view.face, 0, 255));
    state.hair = static_cast<std::uint8_t>(std::clamp(view.hair, 0, 255));
    state.size = static_cast<std::uint8_t>(std::clamp(view.size, 0, 255));
    for (const std::int32_t face : view.allowedFaces)
        state.allowedFaces.push_back(static_cast<std::uint8_t>(std::clamp(face, 0, 255)));
    for (const std::int32_t hair : view.allowedHair)
        state.allowedHair.push_back(static_cast<std::uint8_t>(std::clamp(hair, 0, 255)));
    state.capsLockOn = view.capsLockOn;
    return state;
}

// Paints the header, the step track and the Back button, which both pages share, and then the page
// the view is on. The state is rebuilt once here and handed down, so all the controls of a frame
// are judged by the same values.
void ModernFrontEndScreenPainter::paintCreation(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& s,
                                               const FrontEndDrawState& drawState)
{
    const FrontEndCreationView& view = drawState.creation;
    const CreationState state = CreationStateOf(view);
    const auto w = static_cast<std::int32_t>(canvas.width()), h = static_cast<std::int32_t>(canvas.height());
    const std::int32_t m = InterfaceMargin(canvas.width(), canvas.height());
    const float cx = AsFloat(w / 2);
    const CanvasColour accent = FactionAccent(view.faction);

    // The drawn width places what follows: with a margin of 40 and a width of 150, the rule stands
    // at 208 and the title at 226.
    const float service = canvas.text(u"QUILLMERE", 0, AsFloat(m), 46, kInk, FrontEndScreenCanvas::kLeft);
    canvas.fillRect(AsFloat(m) + service + 18, 42, 1, 24, kHairline);
    canvas.text(std::u16string(u"New character, ") +
                    (view.faction == 1 ? u"Rovov ez Ozur" : u"Ruruvivu za Revav"),
                14, AsFloat(m) + service + 36, 48, accent, FrontEndScreenCanvas::kLeft);

    const std::int32_t step = CreationStepIndex(state);
    // Centres the 450 pixel track, whose four stops are 150 apart: on a screen 1024 wide they
    // stand at 287, 437, 587 and 737.
    const float x0 = cx - 225;
    canvas.fillRect(x0, 96, 450, 1, kHairline);
    // Reaches exactly to the current stop, 300 pixels for step 2. It goes over the hairline and
    // under the circles, which are drawn afterwards.
    canvas.fillRect(x0, 96, AsFloat(150 * step), 2, kBrightAccent);
    for (std::int32_t i = 0; i < 4; ++i)
    {
        const float x = x0 + AsFloat(150 * i);
        const bool done = i < step, current = i == step;
        if (done)
            Circle(canvas, x, 96, 12, WithAlpha(kMint, 0.2f), kMint);
        else if (current)
            Circle(canvas, x, 96, 12, kDeepAccent, CanvasRgb(255, 138, 152));
        else
            Circle(canvas, x, 96, 12, CanvasRgb(7, 4, 5), kHairline);
        // The second element is the terminating zero that the text call needs to find the end of
        // the string.
        const char16_t digit[2] = {static_cast<char16_t>(u'1' + i), 0};
        canvas.text(digit, 7, x, 90, done ? kMint : (current ? kInk : kMuted), FrontEndScreenCanvas::kCentre);
        canvas.text(kStepNames[i], 14, x, 118, current ? kInk : kMuted, FrontEndScreenCanvas::kCentre);
    }

    DrawFrontEndButton(canvas, Control(kCreationBack, w, h), u"Back", 0, true,
                       s.hoveredButton == kCreationBack, s.pressedButton == kCreationBack, 16);

    // Only the class page is given the caret, as the mode page has no text field.
    if (view.modePage)
        DrawModePage(canvas, s, view, state, w, h);
    else
        DrawClassPage(canvas, s, view, state, drawState.caretVisible, w, h);
}

// Paints what stands behind the character: the backdrop, a cone of light and three rings on the
// floor. Cone and rings are placed by projecting points through the creation camera, so they stay
// under the character's feet at any screen size.
void ModernFrontEndScreenPainter::paintCreationStage(FrontEndScreenCanvas& canvas, const UiFrameSnapshot&,
                                                    const FrontEndDrawState& drawState)
{
    const FrontEndCreationView& view = drawState.creation;
    const bool ozur = view.faction == 1;
    const auto w = static_cast<std::int32_t>(canvas.width()), h = static_cast<std::int32_t>(canvas.height());
    DrawFrontEndBackdrop(canvas, ozur, AsFloat(w), AsFloat(h));
    const CanvasColour accent = ozur ? CanvasRgb(255, 154, 122) : CanvasRgb(230, 200, 138);
    const auto project = [w, h](const Vec3f& point)
    { return ProjectToScreen(kCreationEye, kCreationTarget, point, w, h); };
    const ProjectedPoint foot = project({0, 0, 0});
    const ProjectedPoint top = project({0, 3.4f, 0});
    // The cone starts at the screen's upper edge when the point 3.4 above the floor falls outside
    // it. With the foot at 700 and that point at -50, the top is 0, the width 560 and the height
    // 720.
    const float coneTop = std::max(top.y, 0.0f);
    const float coneWidth = 0.8f * (foot.y - coneTop);
    CanvasQuad cone;
    cone.kind = CanvasQuad::kLightCone;
    cone.x = foot.x - coneWidth / 2, cone.y = coneTop, cone.width = coneWidth;
    cone.height = foot.y - coneTop + 20;
    // The light takes the faction's colour once a class is chosen and is rose before that.
    cone.top = cone.bottom = WithAlpha(view.classId >= 0 ? accent : CanvasRgb(255, 107, 125), 0.16f);
    canvas.drawQuad(cone);
    struct Ring
    {
        float radius, alpha, stroke;
    };
    // Drawn from the widest to the narrowest. Only the middle ring, with its stroke of 1.8, passes
    // the test below and gets a glow.
    for (const Ring ring : {Ring{1.25f, 0.22f, 1}, Ring{0.8f, 0.85f, 1.8f}, Ring{0.5f, 0.3f, 1}})
    {
        const ProjectedPoint side = project({ring.radius, 0, 0});
        const ProjectedPoint nearPoint = project({0, 0, -ring.radius});
        const ProjectedPoint farPoint = project({0, 0, ring.radius});
        // The side point gives half the width, the near and far points half the height and the
        // middle. Near at 620 and far at 580 give a half height of 20 and a top of 580; the middle
        // is taken from them because perspective moves it away from the foot point.
        const float a = std::fabs(side.x - foot.x);
        const float b = std::fabs(nearPoint.y - farPoint.y) / 2;
        const float y = (nearPoint.y + farPoint.y) / 2 - b;
        if (ring.stroke > 1.5f)
        {
            // Slightly larger than the ring and without a stroke, and drawn first so that the
            // outline stays sharp on top of it.
            CanvasQuad glow;
            glow.kind = CanvasQuad::kEllipse;
            glow.x = foot.x - a - 8, glow.y = y - 3, glow.width = 2 * a + 16, glow.height = 2 * b + 6;
            glow.glow = WithAlpha(kBrightAccent, 0.14f);
            glow.glowRadius = 10;
            glow.strokeWidth = 0;
            canvas.drawQuad(glow);
        }
        CanvasQuad outline;
        outline.kind = CanvasQuad::kEllipse;
        outline.x = foot.x - a, outline.y = y, outline.width = 2 * a, outline.height = 2 * b;
        outline.stroke = WithAlpha(kBrightAccent, ring.alpha);
        outline.strokeWidth = ring.stroke;
        canvas.drawQuad(outline);
    }
}

// Lists the class pictures for the frame: first the large one in the character's place, if there
// is one, then the six thumbnails of the class page. The thumbnails are marked to go over the
// painted canvas, as the row backgrounds would cover them otherwise.
std::vector<ModernFrontEndScreens::ClassArtQuad>
ModernFrontEndScreenPainter::creationClassArt(const UiFrameSnapshot&, const FrontEndDrawState& drawState,
                                              std::uint32_t width, std::uint32_t height, bool previewModel)
{
    const FrontEndCreationView& view = drawState.creation;
    std::vector<ClassArtQuad> quads;
    if (view.body < 0 || view.body > 1)
        return quads;
    const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
    // A chosen class goes before the hovered one, so moving over the list does not replace the
    // picture of the choice.
    const std::int32_t pictureClass = view.classId >= 0 ? view.classId : view.hoveredClass;
    // Left out while the preview model is shown, which would stand in the same place. On the mode
    // page a class must be chosen; a hover left over from the class page is not enough.
    if (!previewModel && (!view.modePage || view.classId >= 0) && pictureClass >= 0 && pictureClass <= 5)
    {
        // The picture stands where the preview model would: feet at the origin, 1.85 high.
        const ProjectedPoint feet = ProjectToScreen(kCreationEye, kCreationTarget, {0, 0, 0}, w, h);
        const ProjectedPoint head = ProjectToScreen(kCreationEye, kCreationTarget, {0, 1.85f, 0}, w, h);
        // The figure fills 0.467 of the picture's height and its feet are 0.587 down from the top.
        // With feet at 600 and head at 133 the picture is 1000 high and 500 wide and starts at 13,
        // which puts the head back at 133.
        const float u = (feet.y - head.y) / 0.467f;
        ClassArtQuad q;
        q.body = view.body;
        q.classId = pictureClass;
        q.state = view.classId >= 0 ? 2 : 1;
        q.x = feet.x - u / 4, q.y = feet.y - 0.587f * u, q.width = u / 2, q.height = u;
        // A class that is merely hovered appears faintly, as a preview of the choice.
        q.alpha = view.classId >= 0 ? 1.0f : 0.45f;
        quads.push_back(q);
    }
    // The faction is checked before its cast to unsigned; for any other value no thumbnails are
    // listed.
    if (!view.modePage && view.faction >= 0 && view.faction <= 1)
    {
        for (const std::int32_t classId : CreationClassOrder(static_cast<std::uint32_t>(view.faction)))
        {
            const FrontEndRect r = EchoHallClassRow(classId, static_cast<std::uint32_t>(view.faction), w, h);
            const bool lit =
                view.classId == classId || view.classHover[static_cast<std::size_t>(classId)] > 0.5f;
            ClassArtQuad q;
            q.body = view.body;
            q.classId = classId;
            q.state = 2;
            // A square inset by 16 from the left and 6 from the top and bottom. DrawClassPage
            // starts its text 16 pixels after this square, working it out from the same numbers,
            // so both places must change together.
            q.x = AsFloat(r.x + 16), q.y = AsFloat(r.y + 6), q.width = q.height = AsFloat(r.height - 12);
            q.uv = {0.5f, 0.25f, 0.25f, 0.06f};
            q.alpha = lit ? 1.0f : 0.7f;
            q.overCanvas = true;
            quads.push_back(q);
        }
    }
    return quads;
}

} // namespace native
