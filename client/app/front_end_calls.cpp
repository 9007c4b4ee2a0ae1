/*
 * Turns an input call into a front-end action or a count in the run's report, and writes the
 * character screen's box changes to the session log. RouteFrontEndCall picks the action by the
 * call's kind and says through its optional whether the call belonged here at all. LogBoxChange
 * works apart from it, comparing the open box with the one last logged, which the caller keeps
 * between calls.
 */
#include "client/app/front_end_calls.h"

#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/ui/front_end_draw_capture.h"
#include "client/ui/front_end_flow.h"
#include "platform/window.h"

#include <algorithm>
#include <string>

namespace native
{

// An empty answer means the call is not handled here, while false is a real answer from a handled
// call. The login key and character cases pass on the front end's own answer; the other handled
// cases answer true whatever the front end did.
std::optional<bool> RouteFrontEndCall(FrontEnd& f, RunReport& report, const platform::WindowSystem* windows,
                                      InputCall which, const InputArgs& args)
{
    switch (which)
    {
    case InputCall::ReleaseMouseCapture:
        f.ReleaseMouseCapture();
        return true;
    case InputCall::selectCharacterSlot:
        f.selectCharacterSlot(args.value);
        return true;
    case InputCall::confirmFactionChoice:
        f.ApplyDialogResult(kActionFactionConfirm);
        return true;
    case InputCall::UpdateFactionChoiceHover:
        f.UpdateFactionChoiceHover(args.x, args.y, args.flag);
        return true;
    case InputCall::closeFactionChoice:
        // The four are reset together, so that no earlier pick or hover is left behind once the
        // choice is closed.
        f.factionScreenOpen = false;
        f.factionStepRunning = false;
        f.chosenFaction = -1;
        f.hoveredFaction = -1;
        return true;
    case InputCall::cancelServerSelection:
        f.LeaveServerSelection();
        return true;
    case InputCall::ScrollLoginList:
        f.ScrollLoginList(args.value);
        return true;
    case InputCall::scrollServerListView:
        f.ScrollServerListView(args.value);
        return true;
    case InputCall::focusLoginField:
        f.focusLoginField(args.value, args.x);
        return true;
    case InputCall::moveLoginFocus:
        f.inputs.moveFocus();
        return true;
    case InputCall::loginKeyInput:
    {
        // A held key sets the top bit of its state, which is the sign: 0x8000 reads as -32768. A
        // key that is just toggled on reads 1 and does not count as held.
        const bool shift = windows && windows->keyState(platform::VK_SHIFT) < 0;
        const bool control = windows && windows->keyState(platform::VK_CONTROL) < 0;
        return f.loginKeyDown(args.virtualKey, shift, control);
    }
    case InputCall::loginCharInput:
        return f.loginCharacter(args.character);
    case InputCall::clickCreationHallChoice:
        f.clickCreationHallChoice(args.x, args.y, args.flag);
        return true;
    case InputCall::clearCreationHallNameFocus:
        f.creation.nameFieldFocused = false;
        return true;
    case InputCall::reportServerScroll:
        ++report.frontEnd.server_scroll_actions;
        return true;
    case InputCall::reportServerMouseSelection:
        ++report.frontEnd.server_mouse_selections;
        return true;
    case InputCall::reportCharacterDoubleClick:
        ++report.frontEnd.character_double_clicks;
        return true;
    case InputCall::reportCharacterKeyboardSelection:
        ++report.frontEnd.character_keyboard_selections;
        return true;
    default:
        return std::nullopt;
    }
}

// A direct change from box 3 to box 5 logs the opening of 5, with no line for the closing of 3.
void LogBoxChange(const FrontEnd& f, std::int32_t& logged)
{
    if (f.characterBox == logged)
    {
        return;
    }
    // Stored before the closed case returns, so a closing is also logged once and not again at the
    // next call.
    logged = f.characterBox;
    if (f.characterBox == kBoxNone)
    {
        SessionLogPrintf("screen: box closed");
        return;
    }
    // The words the box shows, as the player reads them.
    const auto messageText = [&f](std::uint32_t id)
    {
        // With no message table, or an id the table lacks, the text is empty and the box is still
        // logged by its number.
        if (const MessageTable* table = f.messages())
            if (const auto found = table->find(id); found != table->end())
                return found->second;
        return std::u16string();
    };
    std::u16string shown = FrontEndBoxMessage(f, messageText);
    // Line breaks become spaces so that the box's text stays on one line of the log.
    std::replace(shown.begin(), shown.end(), u'\n', u' ');
    SessionLogPrintf("screen: box %d open: %s", static_cast<int>(f.characterBox), WideToUtf8(shown).c_str());
}

} // namespace native
