#pragma once
// Character creation's state and the pure rules of its hall layout: the race of each class in
// each faction, the order of the class cards, the rectangles of the controls and cards for a
// client size, which controls answer in a given state, the hit tests and the stepping through
// a choice list. Nothing here keeps state; the flow that changes the state is the front end's.

#include "client/ui/front_end_layout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

// The creation fields of the application, copied whole into every frame snapshot.
struct CreationState
{
    bool open = false;
    bool modePageShown = false;
    bool nameFieldFocused = false;
    bool creating = false;
    std::uint8_t slot = 0;
    std::uint8_t faction = 0;
    std::uint8_t body = 0;
    std::uint8_t highestMode = 0;
    std::int32_t classId = -1;
    std::int32_t hoveredClass = -1;
    std::int32_t selectedMode = -1;
    std::u16string name;
    std::u16string checkedName;
    std::int32_t messageId = 0;
    std::uint8_t face = 0;
    std::uint8_t hair = 0;
    std::uint8_t size = 2;
    std::vector<std::uint8_t> allowedFaces;
    std::vector<std::uint8_t> allowedHair;
    // Filled only in the snapshot's copy.
    bool capsLockOn = false;
};

// The hall's control numbers, shared with the creation actions.
enum CreationControl : std::int32_t
{
    kCreationMale = 21,
    kCreationFemale = 22,
    kCreationBack = 23,
    kCreationContinue = 24,
    kCreationCreate = 25,
    kCreationCheckName = 26,
    kCreationNameField = 27,
    kCreationBasicMode = 28,
    kCreationUltimateMode = 29,
    kCreationFaceLeft = 32,
    kCreationFaceRight = 33,
    kCreationHairLeft = 34,
    kCreationHairRight = 35,
    kCreationSizeLeft = 36,
    kCreationSizeRight = 37,
};

// Races: 0 Human, 1 Elf, 2 Nereth, 3 Duskborn. Throws "Echo Hall creation race outside the
// faction table" for a faction above 1 or a class outside 0..5.
std::uint8_t RaceOfCreationClass(std::uint32_t faction, std::uint32_t classId);
// The six class cards from top to bottom; throws "Echo Hall creation needs the account's
// faction" for a faction above 1.
std::array<std::int32_t, 6> CreationClassOrder(std::uint32_t faction);
// 0 no class yet, 1 class chosen, 2 a name typed, 3 the mode page.
std::int32_t CreationStepIndex(const CreationState& state);

struct EchoHallPanelRects
{
    FrontEndRect left;
    FrontEndRect right;
};
EchoHallPanelRects EchoHallPanels(std::int32_t w, std::int32_t h);
FrontEndRect EchoHallClassRow(std::int32_t classId, std::uint32_t faction, std::int32_t w, std::int32_t h);
// Throws "Expected an Echo Hall creation control" for a number outside the control list.
FrontEndRect EchoHallControlRect(std::int32_t control, std::int32_t w, std::int32_t h);
bool IsCreationControlEnabled(std::int32_t control, const CreationState& state);
// The enabled control under the point, or 0.
std::int32_t HitTestEchoHallControl(std::int32_t px, std::int32_t py, const CreationState& state,
                                    std::int32_t w, std::int32_t h);
// The class card under the point, or -1.
std::int32_t HitTestEchoHallClass(std::int32_t px, std::int32_t py, std::uint32_t faction, std::int32_t w,
                                  std::int32_t h);
// The creation screen drawn from the original artwork answers where it draws: its buttons, its
// name panel (the name field), its two mode cards and its six class cards, at the places that
// drawing uses for a w x h client area. A control that the page draws but that is disabled still
// covers what lies under it. The control under the point (enabled), or 0.
std::int32_t HitTestOriginalCreationControl(std::int32_t px, std::int32_t py, const CreationState& state,
                                            std::int32_t w, std::int32_t h);
// The class card under the point (the later cards lie over the earlier ones), or -1; -1 too where a
// control of the page covers the card.
std::int32_t HitTestOriginalCreationClass(std::int32_t px, std::int32_t py, const CreationState& state,
                                          std::int32_t w, std::int32_t h);
// Where the original drawing puts a control on its page; none for a control that page does not draw.
std::optional<FrontEndRect> OriginalCreationControlRect(std::int32_t control, bool modePage, std::int32_t w,
                                                        std::int32_t h);
FrontEndRect OriginalCreationClassCard(std::int32_t classIndex, std::int32_t w, std::int32_t h);

// Checks that the state is complete and returns the create request's appearance: race, mode,
// hair, face, size, class, body. Throws "Creation requires verified class, name, faction, slot
// and difficulty" or "Creation appearance outside the body's data".
std::array<std::uint8_t, 7> BuildCreationRequest(const CreationState& state);
// One step (-1 or +1) through the allowed values; a value not in the list counts as its first.
std::uint8_t StepCreationChoice(const std::vector<std::uint8_t>& allowed, std::uint8_t current,
                                std::int32_t step);

} // namespace native
