#include "client/app/front_end_snapshot.h"

#include "client/app/frame_presenter.h"
#include "client/app/input_host.h"
#include "client/app/scene_renderers.h"
#include "client/features/shop/ascension_window.h"
#include "client/foundation/client_notices.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/render/frame_captures.h"
#include "client/settings/launch_options.h"
#include "client/ui/front_end_draw_capture.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/front_end_layout.h"
#include "client/ui/map_titles.h"
#include "client/ui/message_texts.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/message_table.h"
#include "platform/machine.h"

#include <algorithm>

namespace native
{

FrontEndSnapshotView::FrontEndSnapshotView(FrontEndSnapshotLinks links) : links_(std::move(links)) {}

void FrontEndSnapshotView::fill(UiFrameSnapshot& snapshot)
{
    const FrontEnd& f = *links_.frontEnd;
    const bool splash = links_.splashPending;
    snapshot.splashShown = splash;
    snapshot.startupRunning = links_.splashPending;
    // The login panel fades in as the Ostrel splash ends and stands fully shown afterwards (and
    // at once without a splash).
    snapshot.loginReveal = 1.0f;
    if (splash)
    {
        const double x = static_cast<double>(MonotonicNanoseconds() - links_.splashStart) / 1e9;
        snapshot.loginReveal =
            links_.ostrelArtwork ? static_cast<float>(std::clamp(x - 4.001, 0.0, 1.0)) : 0.0f;
    }
    snapshot.serverSelectionShown = f.serverSelectionActive;
    snapshot.characterSelectionShown = f.characterScreenActive && !f.factionScreenOpen;
    snapshot.factionSelectionShown = f.factionScreenOpen;
    snapshot.creationScreenShown = f.creation.open;
    snapshot.loginScreenShown = !splash && !f.serverSelectionActive && !f.characterScreenActive;
    // The pressed button, or for a moment after it was applied the last action.
    snapshot.hoveredButton = f.hoveredButton;
    snapshot.pressedButton = f.pressedButton != 0
                                 ? f.pressedButton
                                 : (MonotonicNanoseconds() < f.pressFlashUntil ? f.lastAction : 0);
    snapshot.loginAllowed = f.IsLoginActionAvailable(kActionLogin);
    // The panel reads at most 32 characters of each entry; the password shows only as its
    // length unless Show Password is on with the Ostrel artwork.
    const bool showPassword = links_.ostrelArtwork && f.choices.showPassword;
    snapshot.loginFields.accountName = f.inputs.id.readLimited();
    // Read in place: a copy of the password would be left behind in freed memory every frame.
    const std::u16string_view typed = f.inputs.password.text();
    snapshot.loginFields.password =
        MaskedPasswordText(typed.substr(0, std::min(typed.size(), f.inputs.password.limit())), showPassword);
    snapshot.loginFields.showPassword = showPassword;
    snapshot.secondCheckBoxShown = links_.ostrelArtwork && snapshot.loginScreenShown;
    snapshot.secondCheckBoxChecked = f.choices.showPassword;
    const NoticeIconRectangle showPasswordBox =
        NoticeIconRect(static_cast<std::uint32_t>(std::max(links_.routing().viewportWidth, 0)),
                       static_cast<std::uint32_t>(std::max(links_.routing().viewportHeight, 0)));
    snapshot.secondCheckBoxPosition = {static_cast<std::int32_t>(showPasswordBox.x),
                                       static_cast<std::int32_t>(showPasswordBox.y)};
    snapshot.serverList.rows.clear();
    for (const ServerListEntry& row : f.serverList)
    {
        snapshot.serverList.rows.push_back({GameTextToWide(row.name), row.availability != 0});
    }
    snapshot.serverList.selected = f.highlightedServerRow;
    snapshot.serverList.firstShown =
        static_cast<std::int32_t>(std::min<std::uint64_t>(f.firstVisibleServerRow, 0x7FFFFFFF));
    snapshot.serverList.ready = links_.report.login.server_list_received;
    snapshot.serverList.busy = f.serverTask.valid();
    snapshot.focusSlot = f.selectedSlot;
    for (std::size_t slot = 0; slot < kRosterSlots; ++slot)
    {
        snapshot.slotBlocked[slot] = f.slotPendingDeletion[slot] || f.slotRenameRequired[slot];
    }
    snapshot.startAllowed = f.IsLoginActionAvailable(kActionStart);
    snapshot.characterDialogKind = static_cast<std::uint8_t>(std::clamp(f.characterBox, 0, 255));
    snapshot.rosterReady = f.characterScreenActive && static_cast<bool>(f.characterSession);
    snapshot.failureNoticeShown = f.failureNoticeShown();
    snapshot.screenChangePending = f.screenChangePending();
    snapshot.deleteOption = f.IsLoginActionAvailable(kActionDelete);
    // Create and Options are drawn as available when they are: without these the character
    // screen drew them greyed while they still answered.
    snapshot.firstExtraAction = f.IsLoginActionAvailable(kActionCreate);
    snapshot.secondExtraAction = f.IsLoginActionAvailable(kActionOptions);

    FrontEndDrawInputs drawInputs;
    drawInputs.ostrelArtwork = links_.ostrelArtwork;
    // One blink for every text caret, the snapshot's: on every other half second, and only
    // while the window is in the foreground.
    drawInputs.caretVisible = snapshot.caretVisible;
    drawInputs.serverPreview = links_.options.serverPreview;
    drawInputs.loadingPreview = links_.options.loadingPreviewMap.has_value();
    if (drawInputs.loadingPreview)
    {
        drawInputs.loadingStage = 2;
    }
    const auto lookup = [&f](std::uint32_t id)
    {
        if (const MessageTable* table = f.messages())
            if (const auto found = table->find(id); found != table->end())
                return found->second;
        return std::u16string();
    };
    drawInputs.messageText = lookup;
    // The texts are the table's: the capture keeps those it looked up until the table changes.
    drawInputs.textsSerial = f.messagesSerial();
    // The roster's class and mode names from the same table; a name the table lacks stays
    // empty (the map then shows its number).
    drawInputs.className = [lookup](std::uint8_t race, std::uint8_t classId)
    { return lookup(ClassNameMessageId(race > 1, classId)); };
    drawInputs.modeName = [lookup](std::uint8_t mode) { return lookup(RequirementNameMessageId(mode)); };
    // The mode line of each used slot. The character service sends no Ascension levels with the
    // roster yet, so every slot reads level 0.
    drawInputs.rosterModeLabel = [](std::uint8_t mode, std::uint16_t level, std::uint32_t)
    { return RosterModeLabel(mode, level, 0); };
    drawInputs.mapName = [lookup](std::uint16_t map)
    {
        const std::uint32_t id = MapTitleMessageId(map);
        return id != 0 ? lookup(id) : std::u16string();
    };
    CaptureFrontEndDrawState(f, drawInputs, drawState_);
    links_.scenes->beginFrontEndFrame(drawState_);
}

PreviewExpectations FrontEndSnapshotView::previewExpectations(bool worldEntered, bool worldLoading,
                                                              bool loadingScreenWanted) const
{
    const FrontEnd& f = *links_.frontEnd;
    const bool characterScreen = (f.characterScreenActive || links_.options.selectPreview) && !worldEntered;
    const bool anyCharacter = std::ranges::any_of(f.slotOccupied, [](bool occupied) { return occupied; });
    const bool loading = worldLoading && !worldEntered;
    PreviewExpectations expected;
    expected.ostrelLoginWithoutBackground =
        (links_.ostrelArtwork && !characterScreen && !worldEntered) || loading;
    expected.noCharacterModelExpected =
        characterScreen && (f.creation.open || (links_.ostrelArtwork && !anyCharacter));
    expected.characterBackground = characterScreen;
    expected.worldLoading = loading && !links_.options.loadingPreviewMap && !loadingScreenWanted;
    return expected;
}

UiRegionLayout FrontEndSnapshotView::regionLayout() const
{
    const FrontEnd& f = *links_.frontEnd;
    UiRegionLayout layout;
    layout.ostrelLogin = links_.ostrelArtwork;
    layout.ostrelCharacter = f.characterInterfaceEp64;
    layout.actionAvailable = [&f](std::int32_t button) { return f.IsLoginActionAvailable(button); };
    layout.ostrelCharacterButton = [](std::int32_t button, std::uint32_t width, std::uint32_t height)
    {
        const FrontEndRect r = Ep64CharacterButtonRect(button, width, height);
        return RegionRect{r.x, r.y, r.width, r.height};
    };
    return layout;
}

} // namespace native
