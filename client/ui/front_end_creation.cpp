// Character creation on the character screen: opening and leaving it, its actions, the class
// choice by pointer, the face, hair and size lists, the live preview built on a pool thread,
// and the name check and create requests, which hold the character session while they run.

#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/login_network.h"
#include "client/ui/front_end_flow.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::int32_t kUiClickSound = 0;
const std::vector<std::uint8_t> kSizes = {0, 1, 2, 3, 4};

} // namespace

// Copies the typed text into the creation state. Actions and requests call it first, so that they
// compare and send what the field holds now.
void FrontEnd::syncCreationName()
{
    creation.name = inputs.characterName.text();
}

// A message id other than 0 also blocks class choice by pointer, so the classes do not react
// behind the box.
void FrontEnd::showCreationMessage(std::int32_t messageId)
{
    creation.messageId = messageId;
    characterBox = kBoxCreationMessage;
    boxText = MessageMapText(messages_, static_cast<std::uint32_t>(messageId));
    ReleaseMouseCapture();
    host_.focusMainWindow();
    SessionLogPrintf("creation message %d", messageId);
}

void FrontEnd::openCharacterCreation()
{
    if (!characterSession)
    {
        return;
    }
    if (!characterWorld || !characterScreenActive)
    {
        throw std::runtime_error("Original creation requires admitted character assets and session");
    }
    const CharacterRoster& admitted = characterSession.roster();
    // The first empty slot is taken; its index later becomes the first byte of the create request.
    const auto free = std::find_if(admitted.slots.begin(), admitted.slots.end(),
                                   [](const CharacterSlot& slot) { return !slot.occupied(); });
    if (free == admitted.slots.end())
    {
        showCreationMessage(5063);
        return;
    }
    // The factions are 0 and 1, and the modes offered on the mode page are 2 and 3, so a highest
    // mode below 2 leaves nothing to choose.
    if (admitted.faction > 1 || admitted.maxCreationMode < 2)
    {
        // The realm decides which modes it offers, and offering none is an answer it may give:
        // the player is told so and stays on the character screen.
        SessionLogPrintf("creation refused: Character admission has no original Ostrel faction or creation "
                         "difficulty (faction %u, highest mode %u)",
                         static_cast<unsigned>(admitted.faction),
                         static_cast<unsigned>(admitted.maxCreationMode));
        showClientMessage(kCreationUnavailableText);
        return;
    }
    // Starting from a fresh state drops the class, checked name and mode of an earlier attempt.
    creation = CreationState();
    creation.open = true;
    creation.faction = admitted.faction;
    creation.highestMode = admitted.maxCreationMode;
    creation.slot = static_cast<std::uint8_t>(free - admitted.slots.begin());
    // Every list is read now, so that later choices never read the game data.
    for (std::uint8_t classId = 0; classId < 6; ++classId)
    {
        // Six classes with two bodies make twelve pairs of lists. Without a list reader they stay
        // empty, and face and hair then fall back to 0.
        for (std::uint8_t body = 0; body < 2; ++body)
        {
            const CreationAppearance descriptor = {
                RaceOfCreationClass(creation.faction, classId), 2, 0, 0, 2, classId, body};
            creationChoices[classId][body] = config_.creationAssets.listChoices
                                                 ? config_.creationAssets.listChoices(descriptor)
                                                 : CreationChoiceLists{};
        }
    }
    inputs.characterName.clear();
    inputs.focus = LoginFocus::None;
    ReleaseMouseCapture();
    host_.focusMainWindow();
    SessionLogPrintf("screen: character creation for slot %u", static_cast<unsigned>(creation.slot));
}

void FrontEnd::leaveCharacterCreation()
{
    // Kept aside because the state is cleared before the audio needs the faction.
    const std::uint8_t faction = creation.faction;
    host_.drainGpuQueue();
    // The character scene is installed anew after creation, so the equipment of its slots has to
    // be uploaded again.
    host_.installCharacterScene(*characterWorld);
    uploadRosterEquipment();
    creation = CreationState();
    inputs.characterName.clear();
    inputs.focus = LoginFocus::None;
    selectCharacterSlot(characterWorld->defaultSlot);
    host_.startSelectionAudio(faction);
    SessionLogPrintf("screen: character creation left");
}

// Cases that break go on to release the mouse, clear the input focus and focus the main window.
// Cases that return leave all that as it is, as the name field must, because it has just taken the
// focus.
void FrontEnd::applyCreationAction(std::int32_t action)
{
    syncCreationName();
    if (action >= kCreationMale && action <= kCreationNameField)
    {
        host_.playUiSound(kUiClickSound, 1.0f);
    }
    switch (action)
    {
    case kCreationMale:
    case kCreationFemale:
        creation.body = action == kCreationMale ? 0 : 1;
        // The lists depend on the body, so they are refreshed before the preview takes over the
        // face and hair.
        refreshCreationChoices();
        updateCreationPreviewAppearance();
        return;
    case kCreationBack:
        if (creation.modePageShown)
        {
            creation.modePageShown = false;
        }
        else
        {
            leaveCharacterCreation();
        }
        break;
    case kCreationContinue:
        // The name must be exactly the one that passed the check. If "Aria" was checked and
        // "Arian" is typed now, the check is forgotten and message 5581 asks for attention.
        if (creation.checkedName.empty() || creation.checkedName != creation.name)
        {
            creation.checkedName.clear();
            showCreationMessage(5581);
        }
        else if (creation.classId < 0)
        {
            // With a good name but no class nothing happens, and the page stays as it is.
            return;
        }
        else
        {
            creation.modePageShown = true;
            creation.nameFieldFocused = false;
            SessionLogPrintf("creation: mode page shown");
        }
        break;
    case kCreationCreate:
        sendCreationRequest(kCreationCreateOperation);
        return;
    case kCreationCheckName:
        sendCreationRequest(kCreationCheckNameOperation);
        return;
    case kCreationNameField:
        // The field is emptied but the checked name is kept, so typing the same name again needs
        // no new check.
        inputs.characterName.clear();
        creation.name.clear();
        creation.nameFieldFocused = true;
        inputs.focus = LoginFocus::CharacterName;
        SessionLogPrintf("creation: name field focused");
        return;
    case kCreationBasicMode:
    case kCreationUltimateMode:
    {
        const std::int32_t mode = action == kCreationBasicMode ? 2 : 3;
        // Choosing the mode that is already selected takes the choice back to -1.
        creation.selectedMode = creation.selectedMode == mode ? -1 : mode;
        SessionLogPrintf("creation: mode %d chosen", creation.selectedMode);
        return;
    }
    case kCreationFaceLeft:
    case kCreationFaceRight:
        creation.face =
            StepCreationChoice(creation.allowedFaces, creation.face, action == kCreationFaceLeft ? -1 : 1);
        updateCreationPreviewAppearance();
        return;
    case kCreationHairLeft:
    case kCreationHairRight:
        creation.hair =
            StepCreationChoice(creation.allowedHair, creation.hair, action == kCreationHairLeft ? -1 : 1);
        updateCreationPreviewAppearance();
        return;
    case kCreationSizeLeft:
    case kCreationSizeRight:
        creation.size = StepCreationChoice(kSizes, creation.size, action == kCreationSizeLeft ? -1 : 1);
        updateCreationPreviewAppearance();
        return;
    default:
        throw std::runtime_error("Unexpected creation action");
    }
    ReleaseMouseCapture();
    inputs.focus = LoginFocus::None;
    host_.focusMainWindow();
}

// Without commit only the hovered class is updated; with it the class under the pointer is chosen
// too. Nothing reacts while a request runs, a message is up or the mode page is shown.
void FrontEnd::clickCreationHallChoice(std::int32_t x, std::int32_t y, bool commit)
{
    if (!creation.open || creation.creating || creation.messageId != 0 || creation.modePageShown)
    {
        return;
    }
    // Cleared before the test because one of the hit tests is given the whole creation state and
    // should not see the previous hover.
    creation.hoveredClass = -1;
    const std::int32_t w = host_.viewportWidth(), h = host_.viewportHeight();
    creation.hoveredClass = modernCharacterScreen ? HitTestEchoHallClass(x, y, creation.faction, w, h)
                                                  : HitTestOriginalCreationClass(x, y, creation, w, h);
    if (!commit || creation.hoveredClass < 0)
    {
        return;
    }
    // A click on the chosen class deselects it: the class becomes -1, and the preview update below
    // then clears the model.
    creation.classId = creation.hoveredClass == creation.classId ? -1 : creation.hoveredClass;
    SessionLogPrintf("creation: class %d chosen", creation.classId);
    refreshCreationChoices();
    updateCreationPreviewAppearance();
    host_.playUiSound(kUiClickSound, 1.0f);
}

// Takes the lists read when creation was opened. A face or hair that the new list also has is
// kept, otherwise the first entry is used: with faces 1 and 3, a current 2 becomes 1. An empty
// list gives 0.
void FrontEnd::refreshCreationChoices()
{
    // These limits keep the index inside the table of six classes and two bodies.
    if (creation.classId < 0 || creation.classId > 5 || creation.body > 1)
    {
        return;
    }
    const CreationChoiceLists& lists =
        creationChoices[static_cast<std::size_t>(creation.classId)][creation.body];
    creation.allowedFaces = lists.faces;
    creation.allowedHair = lists.hair;
    const auto keep = [](const std::vector<std::uint8_t>& list, std::uint8_t value) -> std::uint8_t
    {
        if (list.empty())
        {
            return 0;
        }
        return std::find(list.begin(), list.end(), value) != list.end() ? value : list.front();
    };
    creation.face = keep(creation.allowedFaces, creation.face);
    creation.hair = keep(creation.allowedHair, creation.hair);
}

void FrontEnd::updateCreationPreviewAppearance()
{
    if (!creation.open)
    {
        return;
    }
    if (creation.classId < 0 || creation.classId > 5 || creation.body > 1)
    {
        previewAppearance = {};
        previewRequested = {};
        previewRebuildWanted = false;
        host_.clearCreationPreviewModel();
        return;
    }
    const auto classId = static_cast<std::uint8_t>(creation.classId);
    previewAppearance = {RaceOfCreationClass(creation.faction, classId),
                         2,
                         creation.hair,
                         creation.face,
                         creation.size,
                         classId,
                         creation.body};
    // Nothing is built here. The flag is picked up by the next pollCreationPreview, so several
    // quick changes between two polls cost one build.
    previewRebuildWanted = true;
}

// Collects a finished build without waiting, then starts the next one if it is wanted. One build
// runs at a time: assigning over the future of a running std::async task would block until that
// task ends.
void FrontEnd::pollCreationPreview()
{
    if (previewTask.valid() && previewTask.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    {
        std::shared_ptr<const CreationPreviewCharacter> built = previewTask.get();
        // A build older than the current appearance is never shown.
        if (built && creation.open && built->hasModel && previewRequested == previewAppearance)
        {
            host_.setCreationPreviewModel(*built);
        }
    }
    if (!creation.open || !previewRebuildWanted || previewTask.valid())
    {
        return;
    }
    // Cleared before the start, so that a change made while the build runs sets it again and leads
    // to another build afterwards.
    previewRebuildWanted = false;
    previewRequested = previewAppearance;
    if (!config_.creationAssets.buildPreview)
    {
        return;
    }
    CharacterSlot entry;
    entry.slotIndex = 0;
    entry.characterId = 1;
    entry.level = 1;
    entry.creation = previewAppearance;
    // std::async copies the entry and the builder, so the player may change the appearance while
    // the task works on its own copy.
    previewTask =
        std::async(std::launch::async, RunCreationPreviewTask, entry, config_.creationAssets.buildPreview);
}

// Starts a name check or a create on another thread and gives it the character session. The result
// comes back through pollCreationResult, and until then a second request throws.
void FrontEnd::sendCreationRequest(std::int32_t operation)
{
    if (!characterSession || creationTask.valid() || !creation.open)
    {
        throw std::runtime_error("Character creation request has no exclusive admitted session");
    }
    syncCreationName();
    CreationRequestTask task;
    if (operation == kCreationCheckNameOperation)
    {
        // Only the name check applies the rules here. For a create, the Continue action has
        // already asked for a name that passed the check.
        const NameCheckResult check = CheckCharacterName(creation.name, nameFilter(), gmAccount, true);
        if (check.refused)
        {
            // Nothing the rules refuse leaves the client.
            creation.checkedName.clear();
            // A refusal is shown as its own text or as a numbered message. In either case no task
            // is started and the session stays here.
            if (check.text)
            {
                showClientMessage(nameRefusalText(check));
            }
            else if (check.message != 0)
            {
                showCreationMessage(check.message);
            }
            return;
        }
    }
    else
    {
        // The request is the slot in byte 0, followed by the seven appearance bytes from byte 1
        // on.
        const std::array<std::uint8_t, 7> appearance = BuildCreationRequest(creation);
        task.request[0] = creation.slot;
        std::copy(appearance.begin(), appearance.end(), task.request.begin() + 1);
    }
    task.nameBytes = EncodeCharacterName(creation.name);
    task.operation = operation;
    // The name travels with the task, so the answer is credited to the name that was sent and not
    // to what the field holds by then.
    task.typedName = creation.name;
    task.loader = config_.loadBackground;
    creation.nameFieldFocused = false;
    creation.creating = true;
    inputs.focus = LoginFocus::None;
    ReleaseMouseCapture();
    host_.focusMainWindow();
    // Moved last, when the rest of the task is filled in. From here characterSession is empty,
    // which makes the idle roster refresh skip its poll.
    task.session = std::move(characterSession);
    creationTask = std::async(std::launch::async, RunCreationRequestTask, std::move(task));
}

void FrontEnd::pollCreationResult()
{
    pollCreationPreview();
    // The result stays in its future while the viewport has no size, and the session stays with
    // it.
    if (!collectable(creationTask) || host_.viewportWidth() <= 0 || host_.viewportHeight() <= 0)
    {
        return;
    }
    CreationResult result = creationTask.get();
    creation.creating = false;
    // The session is taken back before the outcome is looked at, so the branches below can keep or
    // drop it.
    characterSession = std::move(result.session);
    const bool create = result.operation == kCreationCreateOperation;
    if (result.failure)
    {
        if (const std::optional<LoginNetworkError> network = TakeLoginNetworkError(result.failure))
        {
            report_.frontEnd.character_error = result.error;
            // After a timeout the session and the creation page are kept, but the name must be
            // checked again and a create also returns from the mode page. Any other network error
            // drops the session and the whole creation state.
            if (network->kind() == LoginNetworkError::kTimedOut)
            {
                creation.checkedName.clear();
                if (create)
                {
                    creation.modePageShown = false;
                    creation.selectedMode = -1;
                }
            }
            else
            {
                characterSession = LoginSession();
                creation = CreationState();
            }
            ShowNetworkFailureNotice(result.failure, kStageCreation);
            return;
        }
    }
    // An error that is not a network error is only recorded; the creation page stays open with its
    // choices.
    if (!result.error.empty())
    {
        report_.frontEnd.character_error = result.error;
        return;
    }
    if (!create)
    {
        const bool available = result.nameAvailable;
        // An unavailable name leaves the checked name empty, so Continue keeps refusing until a
        // check succeeds.
        creation.checkedName = available ? result.typedName : std::u16string();
        showCreationMessage(available ? 5580 : 5046);
        return;
    }
    if (result.createStatus != 0)
    {
        // A refused create goes back to the first page with the name unchecked. Status 1 shows the
        // same message as a name check that failed, any other status shows 5500.
        creation.modePageShown = false;
        creation.selectedMode = -1;
        creation.checkedName.clear();
        showCreationMessage(result.createStatus == 1 ? 5046 : 5500);
        return;
    }
    if (!result.background || !characterWorld)
    {
        throw std::runtime_error("Successful creation has no authoritative rebuilt character scene");
    }
    host_.drainGpuQueue();
    // The scene is installed through the result and moved into characterWorld afterwards, since
    // the move empties the result.
    host_.installCharacterScene(*result.background);
    characterWorld = std::move(result.background);
    roster = characterSession.roster();
    // Reads the roster copied just above, so the new character's equipment is included.
    uploadRosterEquipment();
    takeSlotFlags();
    report_.login.occupied_character_slots =
        static_cast<std::uint64_t>(std::count(slotOccupied.begin(), slotOccupied.end(), true));
    creation = CreationState();
    inputs.characterName.clear();
    inputs.focus = LoginFocus::None;
    ReleaseMouseCapture();
    // Done after the slot flags and the creation state are renewed, so the selection works on the
    // new roster.
    selectCharacterSlot(characterWorld->defaultSlot);
    host_.focusMainWindow();
    host_.startSelectionAudio(roster.faction);
    SessionLogPrintf("screen: character created");
}

} // namespace native
