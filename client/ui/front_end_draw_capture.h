#pragma once
// The front-end drawing's copy of the screen flow for one frame: the login fields' focus,
// selection and caret, the server rows, the roster with its names and message texts looked up,
// the faction step and the open box with its message. Made on the main thread next to the
// frame's snapshot.

#include "client/render/front_end_draw_state.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace native
{

class FrontEnd;

struct FrontEndDrawInputs
{
    bool ostrelArtwork = false;
    // The caret blink: on while the window is in front and the tick count / 500 is even.
    bool caretVisible = false;
    bool serverPreview = false;  // offline server list fixtures
    bool loadingPreview = false; // the offline loading preview
    bool capsLockOn = false;     // shown only while the character name entry has the keyboard
    std::uint32_t loadingStage = 0;
    // Message texts by id; empty for an id the table lacks.
    std::function<std::u16string(std::uint32_t)> messageText;
    // Class names by faction and class, mode names by mode, map names by map number.
    std::function<std::u16string(std::uint8_t race, std::uint8_t classId)> className;
    std::function<std::u16string(std::uint8_t mode)> modeName;
    // A roster slot's own mode line (its mode, level and character id); none: the mode's name.
    std::function<std::u16string(std::uint8_t mode, std::uint16_t level, std::uint32_t characterId)> rosterModeLabel;
    std::function<std::u16string(std::uint16_t map)> mapName;
    std::array<std::int32_t, 2> mouse{-1, -1};
    // Names the texts the look-ups above answer (0: nothing): under the same nonzero serial each
    // look-up answers the same text for the same arguments.
    std::uint64_t textsSerial = 0;
};

// Where the Ostrel panel's Show Password label stands, in panel pixels: right of its check box.
inline constexpr std::int32_t kShowPasswordLabelX = 123;
inline constexpr std::int32_t kShowPasswordLabelY = 126;

// The pixel width of a text in the login fields' font (Arial, 12 pixels), for the caret that a
// click places; a measure that knows no font answers 7 pixels a character.
std::function<std::int32_t(std::u16string_view)> MakeLoginTextMeasure();

FrontEndDrawState CaptureFrontEndDrawState(const FrontEnd& frontEnd, const FrontEndDrawInputs& inputs);
// The same into a state kept from frame to frame, which ends as a fresh capture would be; the
// message texts a capture under the same nonzero serial looked up for the same arguments are
// kept rather than looked up again.
void CaptureFrontEndDrawState(const FrontEnd& frontEnd, const FrontEndDrawInputs& inputs,
                              FrontEndDrawState& state);

// The words of the open character-screen box as drawn: the box's own text, or the message its
// kind shows (the table's text by id); empty without a box or when neither has words.
std::u16string FrontEndBoxMessage(const FrontEnd& frontEnd,
                                  const std::function<std::u16string(std::uint32_t)>& messageText);

} // namespace native
