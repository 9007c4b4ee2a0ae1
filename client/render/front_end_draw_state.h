#pragma once
// What the front-end drawing reads of the screen flow besides the frame snapshot: the login
// fields' focus, selection and caret, the loading stage, the server rows with their load
// figures, the roster's facts with the message texts already looked up, the creation and
// faction steps and the open box. The application copies it from the screen flow once per
// frame, next to the snapshot; the drawing only reads it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct FrontEndServerRowView
{
    std::string name; // game text (ANSI code page bytes)
    std::uint8_t status = 0;
    std::uint16_t users = 0;
    std::uint16_t capacity = 0;

    bool operator==(const FrontEndServerRowView&) const = default;
};

struct FrontEndRosterEntryView
{
    bool occupied = false;
    std::u16string name;
    std::uint16_t level = 0;
    std::int16_t map = 0;
    std::uint8_t race = 0;
    std::uint8_t classId = 0;
    std::uint8_t mode = 0;
    bool pendingDeletion = false;
    bool renameRequired = false;
    // Looked up by the application: the class, the mode and the last map by name.
    std::u16string className;
    std::u16string modeName;
    std::u16string mapName;  // empty when the map has none
    std::u16string modeText; // the slot's own mode text; empty when it has none
    bool strongMode = false; // an ascended character or mode 3

    bool operator==(const FrontEndRosterEntryView&) const = default;
};

struct FrontEndCreationView
{
    // How far each class row's hover has risen (0..1) as the screen last painted it.
    std::array<float, 6> classHover{};
    bool open = false;
    bool modePage = false;
    bool nameFocused = false;
    bool creating = false;
    bool messageShown = false;
    std::int32_t faction = 0;
    std::int32_t body = 0;
    std::int32_t highestMode = 2;
    std::int32_t classId = -1;
    std::int32_t hoveredClass = -1;
    std::int32_t selectedMode = 0;
    std::u16string name;
    std::u16string checkedName;
    std::int32_t face = 0;
    std::int32_t hair = 0;
    std::int32_t size = 2;
    std::vector<std::int32_t> allowedFaces;
    std::vector<std::int32_t> allowedHair;
    bool capsLockOn = false; // only while the name entry has the keyboard
    // The class names by class number in the account's faction (from the message table).
    std::array<std::u16string, 6> classNames;

    bool operator==(const FrontEndCreationView&) const = default;
};

struct FrontEndDrawState
{
    // Login fields: 0 the ID, 1 the password, -1 neither focused.
    std::int32_t focusedField = -1;
    std::uint32_t selectionStart = 0;
    std::uint32_t selectionEnd = 0;
    bool caretVisible = false;
    // The Ostrel panel's Show Password label, in panel pixels.
    bool showPasswordLabel = false;
    std::u16string showPasswordText;
    std::array<std::int32_t, 2> showPasswordPosition{};

    // Loading: stage 0..5 and the offline preview.
    std::uint32_t loadingStage = 0;
    bool offlinePreview = false;

    // Server list.
    std::vector<FrontEndServerRowView> serverRows;
    bool offlineFixtures = false;
    // Message texts 10080, 10081 and 10082 (the load words of an open server).
    std::array<std::u16string, 3> serverLoadWords;

    // Character screen.
    bool liveRoster = false;
    std::array<FrontEndRosterEntryView, 5> roster;
    // Message texts 5065, 5066, 5067 and 5075 (the detail labels).
    std::array<std::u16string, 4> detailLabels;
    // The modern roster: the account's faction and which of enter world, create, delete and
    // settings are available now.
    std::int32_t rosterFaction = 0;
    // Where each slot stands on the carousel now (the renderer's eased positions), once it moves.
    bool carouselKnown = false;
    std::array<float, 5> carousel{};
    bool canEnter = false;
    bool canCreate = false;
    bool canDelete = false;
    bool canSettings = false;
    // Whether the character screen holds the class icons the roster's class fact shows.
    bool rosterClassIcons = false;
    // The display setting that stops the roster's carousel from easing.
    bool reducedMotion = false;
    // The pointer in interface pixels (-1 while unknown).
    std::array<std::int32_t, 2> mouse{-1, -1};

    // Creation and faction steps.
    FrontEndCreationView creation;
    bool factionOpen = false;
    bool factionWaiting = false;
    std::int32_t chosenFaction = -1;
    std::int32_t hoveredFaction = -1;

    // The open box: its message (already resolved), whether a request holds it and the panel's
    // opacity. (The character screen's own loading line follows the snapshot's loading caption.)
    std::u16string boxMessage;
    bool boxBusy = false;
    float messagePanelOpacity = 1.0f;
    std::u16string itemMallRecipient;

    // The serial of the message texts the looked-up texts above came from (0: none named them).
    std::uint64_t textsSerial = 0;

    bool operator==(const FrontEndDrawState&) const = default;
};

} // namespace native
