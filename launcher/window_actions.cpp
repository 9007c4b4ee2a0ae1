#include "launcher/window_actions.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_catalogue.h"
#include "launcher/patch_control.h"
#include "launcher/play_flow.h"
#include "launcher/sign_in_fields.h"
#include "launcher/site_account.h"
#include "shared/launcher_helpers.h"

namespace launcher
{
namespace
{

// A patch run of the window: its messages go to the page, its settings come from the state.
PatchJob WindowPatchJob(LauncherState& state)
{
    PatchJob job;
    job.site = Utf16ToUtf8(state.siteUrl);
    job.gameFolder = state.gameFolder;
    job.settings = &state;
    job.post = [](const PageMessage& message) { PostToPage(message.json, message.status, message.final); };
    return job;
}

} // namespace

LauncherWindowOptions BindWindowActions(LauncherState& state)
{
    LauncherWindowOptions options;
    PageCommandActions& actions = options.actions;
    actions.signIn = [&state](bool remember) { SignIn(state, remember); };
    actions.submitTwoFactorCode = [&state](const std::string& code) {
        std::string copy = code; // the sign-in wipes its copy once sent
        SubmitTwoFactorCode(state, copy);
    };
    actions.showSignInFields = ShowSignInFields;
    actions.hideSignInFields = HideSignInFields;
    actions.revealPassword = RevealSignInPassword;
    actions.focusSignInField = FocusSignInField;
    actions.signOut = [&state] { SignOut(state); };
    actions.play = [&state](std::int32_t slot) { StartPlay(state, slot); };
    actions.startPatch = [&state](PatchMode mode, bool resume) {
        StartPatch(WindowPatchJob(state), mode, resume, state.playBusy.load());
    };
    actions.transferCommand = [&state](const std::string& command, const PageFields& fields) {
        HandleTransferCommand(state, WindowPatchJob(state), command, fields, state.noPatch, PatchListEnabled(state));
    };
    actions.listRollbackPatches = [&state] { ListRollbackPatches(WindowPatchJob(state)); };
    options.siteHeaders = [&state](platform::HttpRequest& request) {
        for (HttpHeader& header : AddSiteRequestHeaders(state))
            request.headers.push_back(std::move(header));
    };
    options.siteErrors = [](const platform::HttpResponse& answer) { return SiteErrorFields(answer); };
    return options;
}

} // namespace launcher
