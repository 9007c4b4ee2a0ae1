/*
 * Copies what the front-end screens draw out of the live FrontEnd and the caller's inputs into a
 * FrontEndDrawState. A caller that passes the same state again lets the capture move over message,
 * class, mode and map names instead of looking them up, as long as the texts serial is unchanged
 * and not zero. The lookups are optional callbacks, and a missing one leaves its texts empty. The
 * text of an open message box is worked out separately by FrontEndBoxMessage, and a text measurer
 * for the login screen is built here as well.
 */
#include "client/ui/front_end_draw_capture.h"

#include "client/foundation/game_text.h"
#include "client/render/front_end_text_layer.h"
#include "client/ui/front_end_flow.h"

#include "platform/text_surface.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace native
{

// The returned function shares one context and font among its copies. The shared pointer is needed
// because std::function requires a copyable target, while Measure holds unique pointers.
std::function<std::int32_t(std::u16string_view)> MakeLoginTextMeasure()
{
    struct Measure
    {
        std::unique_ptr<platform::TextDeviceContext> context = platform::CreateMemoryTextContext();
        std::unique_ptr<platform::TextFont> font = platform::CreateTextFont(
            {"Arial", -12, 400, platform::kDefaultCharset, platform::kAntialiasedQuality});
        // Members are initialised in declaration order, so context and font are already set here,
        // and select runs only when both exist.
        bool ready = context && font && context->select(*font) != nullptr;
    };
    auto measure = std::make_shared<Measure>();
    return [measure](std::u16string_view text) -> std::int32_t
    {
        // Without a usable font the width is estimated at 7 per UTF-16 unit, so four letters give
        // 28.
        if (!measure->ready)
            return static_cast<std::int32_t>(text.size() * 7);
        return text.empty() ? 0 : measure->context->textExtent(text).cx;
    };
}

// Starts from a new state, so there are no earlier texts to take over; repeated captures do better
// with the overload that is handed the last state.
FrontEndDrawState CaptureFrontEndDrawState(const FrontEnd& f, const FrontEndDrawInputs& in)
{
    FrontEndDrawState state;
    CaptureFrontEndDrawState(f, in, state);
    return state;
}

void CaptureFrontEndDrawState(const FrontEnd& f, const FrontEndDrawInputs& in, FrontEndDrawState& state)
{
    // The state starts afresh; the last capture's message texts are taken over where the same
    // texts would be looked up again.
    FrontEndDrawState previous = std::exchange(state, FrontEndDrawState{});
    // A serial of 0 turns reuse off: 7 after 7 keeps the texts, 0 after 0 looks them up again.
    const bool textsKept = in.textsSerial != 0 && previous.textsSerial == in.textsSerial;
    state.textsSerial = in.textsSerial;
    const auto message = [&in](std::uint32_t id)
    { return in.messageText ? in.messageText(id) : std::u16string(); };

    // The focused login field and its selection; the creation name while it has the focus.
    const TextEntry* focused = nullptr;
    // The character name supplies a selection but leaves focusedField at its default, as that
    // field numbers just the two login entries.
    switch (f.inputs.focus)
    {
    case LoginFocus::Id:
        state.focusedField = 0;
        focused = &f.inputs.id;
        break;
    case LoginFocus::Password:
        state.focusedField = 1;
        focused = &f.inputs.password;
        break;
    case LoginFocus::CharacterName:
        focused = &f.inputs.characterName;
        break;
    case LoginFocus::None:
        break;
    }
    if (focused != nullptr)
    {
        state.selectionStart = static_cast<std::uint32_t>(focused->selectionStart());
        state.selectionEnd = static_cast<std::uint32_t>(focused->selectionEnd());
    }
    state.caretVisible = in.caretVisible;
    // The login panel counts as shown when neither the server selection nor the character screen
    // is active.
    const bool loginPanel = !f.serverSelectionActive && !f.characterScreenActive;
    if (in.ostrelArtwork && loginPanel)
    {
        state.showPasswordLabel = true;
        state.showPasswordText = u"Show Password";
        state.showPasswordPosition = {kShowPasswordLabelX, kShowPasswordLabelY};
    }

    state.loadingStage = in.loadingStage;
    state.offlinePreview = in.loadingPreview;

    state.offlineFixtures = in.serverPreview;
    for (const ServerListEntry& row : f.serverList)
        state.serverRows.push_back({row.name, row.availability, row.population, row.capacity});
    // Moving is fine because previous is a local that is dropped at the end of the capture.
    if (textsKept)
        state.serverLoadWords = std::move(previous.serverLoadWords);
    else
        state.serverLoadWords = {message(10080), message(10081), message(10082)};

    state.liveRoster = f.characterScreenActive && static_cast<bool>(f.characterSession);
    if (textsKept)
        state.detailLabels = std::move(previous.detailLabels);
    else
        state.detailLabels = {message(5065), message(5066), message(5067), message(5075)};
    // The same index reads the roster slots, both flag arrays and the previous roster, so they
    // must be at least as long as state.roster.
    for (std::size_t i = 0; i < state.roster.size(); ++i)
    {
        const CharacterSlot& slot = f.roster.slots[i];
        FrontEndRosterEntryView& entry = state.roster[i];
        entry.occupied = slot.occupied();
        // A free slot keeps the default entry, since the whole state was reset above.
        if (!entry.occupied)
            continue;
        entry.name = GameTextToWide(slot.name());
        entry.level = slot.level;
        entry.map = static_cast<std::int16_t>(slot.mapId);
        entry.race = slot.family();
        entry.classId = slot.classId();
        entry.mode = slot.mode();
        entry.pendingDeletion = f.slotPendingDeletion[i];
        entry.renameRequired = f.slotRenameRequired[i];
        FrontEndRosterEntryView& before = previous.roster[i];
        // The earlier slot must have been occupied: a free slot's default race and class could
        // equal the new ones while its names are empty.
        const bool keptSlot = textsKept && before.occupied;
        // Each name is reused only if the values it was looked up from are unchanged: race and
        // class here, the mode or the map further down. A character replaced by another of the
        // same class therefore keeps the class name.
        if (in.className)
            entry.className = keptSlot && before.race == entry.race && before.classId == entry.classId
                                  ? std::move(before.className)
                                  : in.className(entry.race, entry.classId);
        if (in.modeName)
            entry.modeName =
                keptSlot && before.mode == entry.mode ? std::move(before.modeName) : in.modeName(entry.mode);
        // This label also depends on level and character id, so it is asked for on every capture
        // instead of being taken over.
        if (in.rosterModeLabel)
            entry.modeText = in.rosterModeLabel(entry.mode, slot.level, slot.characterId);
        if (in.mapName)
            entry.mapName =
                keptSlot && before.map == entry.map ? std::move(before.mapName) : in.mapName(slot.mapId);
        entry.strongMode = entry.mode == 3;
    }
    // Any faction value other than 1 is drawn as 0.
    state.rosterFaction = f.roster.faction == 1 ? 1 : 0;
    state.canEnter = f.IsLoginActionAvailable(kActionStart);
    state.canCreate = f.IsLoginActionAvailable(kActionCreate);
    state.canDelete = f.IsLoginActionAvailable(kActionDelete);
    state.canSettings = f.IsLoginActionAvailable(kActionOptions);
    state.mouse = in.mouse;

    const CreationState& creation = f.creation;
    FrontEndCreationView& view = state.creation;
    view.open = creation.open;
    view.modePage = creation.modePageShown;
    view.nameFocused = f.inputs.focus == LoginFocus::CharacterName;
    view.creating = creation.creating;
    view.messageShown = creation.messageId != 0;
    view.faction = creation.faction;
    view.body = creation.body;
    view.highestMode = creation.highestMode;
    view.classId = creation.classId;
    view.hoveredClass = creation.hoveredClass;
    view.selectedMode = creation.selectedMode;
    view.name = f.inputs.characterName.text();
    view.checkedName = creation.checkedName;
    view.face = creation.face;
    view.hair = creation.hair;
    view.size = creation.size;
    view.allowedFaces.assign(creation.allowedFaces.begin(), creation.allowedFaces.end());
    view.allowedHair.assign(creation.allowedHair.begin(), creation.allowedHair.end());
    // Caps Lock is reported only while the name field has the focus.
    view.capsLockOn = view.nameFocused && in.capsLockOn;
    // Class names exist for factions 0 and 1; with a higher value they stay at their defaults.
    if (in.className && creation.faction <= 1)
    {
        // The names depend on the faction as well as the class, so switching faction looks up all
        // six again even under the same serial.
        if (textsKept && previous.creation.faction == creation.faction)
            view.classNames = std::move(previous.creation.classNames);
        else
            for (std::uint8_t classId = 0; classId < 6; ++classId)
                view.classNames[classId] =
                    in.className(RaceOfCreationClass(creation.faction, classId), classId);
    }

    state.factionOpen = f.factionScreenOpen;
    // A running faction task counts here and also in boxBusy below.
    state.factionWaiting = f.factionStepRunning || FrontEnd::Running(f.factionTask);
    state.chosenFaction = f.chosenFaction;
    state.hoveredFaction = f.hoveredFaction;

    if (f.characterBox != kBoxNone)
    {
        state.boxMessage = FrontEndBoxMessage(f, in.messageText);
        // An open box of any kind but 12 ends up with a message that is not empty, even when no
        // text was found.
        if (state.boxMessage.empty() && f.characterBox != 12)
            state.boxMessage = u" ";
    }
    state.boxBusy = FrontEnd::Running(f.characterActionTask) || FrontEnd::Running(f.renameTask) ||
                    FrontEnd::Running(f.factionTask);
    // One field serves two boxes: it carries the typed name in the rename box and the point shop
    // recipient in box 15. Otherwise it stays at its default from the reset.
    if (f.characterBox == kBoxRenameInput)
        state.itemMallRecipient = f.inputs.characterName.text();
    else if (f.characterBox == 15)
        state.itemMallRecipient = f.pointShopRecipient;
}

// Returns an empty text when no box is open. Otherwise the box kind's own message is tried first
// and the shared box text is the fallback.
std::u16string FrontEndBoxMessage(const FrontEnd& f,
                                  const std::function<std::u16string(std::uint32_t)>& messageText)
{
    if (f.characterBox == kBoxNone)
        return {};
    // The rename boxes keep their words apart from the shared box text: the typed name while it
    // is typed, then the question that repeats it.
    const std::u16string& own = f.characterBox == kBoxRenameInput     ? f.inputs.characterName.text()
                                : f.characterBox == kBoxRenameConfirm ? f.renameConfirmText
                                                                      : f.boxText;
    // The wrapper lets CharacterDialogMessageText call the lookup without checking for it; calling
    // an empty std::function would throw.
    const auto lookup = [&messageText](std::uint32_t id)
    { return messageText ? messageText(id) : std::u16string(); };
    std::u16string text;
    try
    {
        text = CharacterDialogMessageText(f.characterBox, own, 0, lookup);
    }
    catch (const std::exception&)
    {
        // A kind without a message of its own shows its own text, if any.
    }
    // If the call above throws, text was never assigned and is still empty, so a failure and an
    // empty message both end at boxText. That holds for the rename boxes too, although they passed
    // in other words.
    return text.empty() ? f.boxText : text;
}

} // namespace native
