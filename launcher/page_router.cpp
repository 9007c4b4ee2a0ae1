/*
 * Turns one JSON message of the page into one action: the text is split into string fields, "cmd"
 * picks a branch, and the branch calls a function supplied by the window or the launcher, or
 * changes the shared LauncherState itself. Sign-out, settings, rollback and the update skip have
 * rules of their own and go to private methods that check the state, write launcher settings and
 * post to the page. A command that matches no branch falls through the chain without an answer.
 * Actions may be unset, so they are called through Call or after an explicit check.
 */
#include "launcher/page_router.h"

#include "launcher/game_clients.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_catalogue.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include "platform/protected_memory.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace launcher
{
namespace
{

// A missing field reads as empty text, so callers that must tell "not sent" from "sent empty" use
// fields.contains. The reference points into the map or to the static string and must not be kept
// longer than the fields.
const std::string& Field(const PageFields& fields, const std::string& name)
{
    static const std::string kEmpty;
    const auto found = fields.find(name);
    return found == fields.end() ? kEmpty : found->second;
}

// Only the exact text "true" counts. A JSON true arrives as that same text, while "TRUE", "1" and
// a missing field all read as false.
bool IsTrue(const PageFields& fields, const std::string& name)
{
    return Field(fields, name) == "true";
}

// Empty text passes too, so callers test for emptiness themselves.
bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "-1", or 1 to 3 decimal digits with a value of at most 255.
bool IsServerValue(std::string_view text)
{
    if (text == "-1")
    {
        return true;
    }
    // The length is tested before the conversion, so std::stoi sees at most three digits and
    // cannot overflow. "007" passes as 7, "256" fails on its value and "1234" on its length.
    return !text.empty() && text.size() <= 3 && AllDigits(text) && std::stoi(std::string(text)) <= 255;
}

// The bytes are overwritten before clear(), which by itself only sets the length to zero and can
// leave the text in memory.
void PageRouterWipe(std::string& secret)
{
    platform::SecureZeroMemory(secret.data(), secret.size());
    secret.clear();
}

// Wipes in its destructor, so an early return is covered as well. It holds a reference and must be
// declared after the fields, so that it is destroyed before them.
struct PageFieldsWiper
{
    PageFields& fields;
    ~PageFieldsWiper()
    {
        for (auto& [name, value] : fields)
        {
            PageRouterWipe(value);
        }
    }
};

// The result says whether the action was set, not whether it succeeded; what the action itself
// returns is dropped. Actions whose result matters, such as hideToTray and manageApps, are
// therefore called directly.
template <typename F, typename... A>
bool Call(const F& action, A&&... arguments)
{
    if (!action)
    {
        return false;
    }
    action(std::forward<A>(arguments)...);
    return true;
}

} // namespace

std::int32_t PlaySlotFromField(std::string_view text)
{
    // Text without a leading number reads as 0. "2x" gives 2, "9" is clamped to 5 and "-3" to 0.
    const long value = std::atol(std::string(text).c_str());
    return static_cast<std::int32_t>(std::clamp<long>(value, 0, 5));
}

// The state is kept by reference and must outlive the router; the window controls and actions are
// the router's own copies.
PageRouter::PageRouter(LauncherState& state, WindowControls window, PageCommandActions actions, bool fromLauncherSlot)
    : state_(state), window_(std::move(window)), actions_(std::move(actions)), fromLauncherSlot_(fromLauncherSlot)
{
}

// Looks at the operation and at playBusy only. runningGames is not consulted, so idle does not
// mean that no game is open.
bool PageRouter::idle() const
{
    return !OperationBusy(state_) && !state_.playBusy.load();
}

void PageRouter::onPageCommand(std::string_view json)
{
    PageFields fields = ReadJsonFields(json);
    // The fields may carry a two-factor code: wiped however the command ends.
    const PageFieldsWiper wiper{fields};
    const std::string command = Field(fields, "cmd");
    // The launcher is ending: nothing new starts, not even a fresh hello.
    if (state_.closePending || state_.exiting)
    {
        return;
    }

    if (command == "ready")
    {
        // A page that loads again sends "ready" again and gets the whole sequence again, so these
        // steps must bear repeating.
        state_.pageReady = true;
        PostToPage(SendHello(state_, actions_.hello));
        Call(window_.sendWindowState);
        Call(actions_.confirmBootstrapSlot);
    }
    else if (command == "auth.signin")
    {
        Call(actions_.signIn, IsTrue(fields, "remember"));
    }
    else if (command == "auth.code")
    {
        Call(actions_.submitTwoFactorCode);
    }
    else if (command == "auth.code.cancel")
    {
        // Only the sign-in attempt ends here; the native fields stay shown, unlike when they are
        // hidden or the player signs out.
        StartNewSignInGeneration(state_);
    }
    else if (command == "auth.fields")
    {
        // This field is compared with "1", not "true": a "visible" of "true" hides the fields.
        // Hiding also ends the current sign-in attempt.
        if (Field(fields, "visible") == "1")
        {
            Call(actions_.showSignInFields, fields);
        }
        else
        {
            StartNewSignInGeneration(state_);
            Call(actions_.hideSignInFields);
        }
    }
    else if (command == "auth.reveal")
    {
        if (!state_.signInBusy.load())
        {
            Call(actions_.revealPassword, IsTrue(fields, "show"));
        }
    }
    else if (command == "auth.focus")
    {
        const std::string& field = Field(fields, "field");
        // Any other field name from the page is dropped before it reaches the action.
        if (field == "user" || field == "password" || field == "code")
        {
            Call(actions_.focusSignInField, std::string_view(field), std::string_view(Field(fields, "seen")));
        }
    }
    else if (command == "session.clear")
    {
        signOut();
    }
    else if (command == "win.min")
    {
        Call(window_.minimize);
    }
    else if (command == "win.max")
    {
        Call(window_.toggleMaximize);
    }
    else if (command == "win.menu")
    {
        Call(window_.showWindowMenu, IsTrue(fields, "pointer"));
    }
    else if (command == "win.restart" || command == "win.restartSafe")
    {
        Call(actions_.restartThroughBootstrap, command == "win.restartSafe");
    }
    else if (command == "win.tray" && !state_.trayIconShown)
    {
        // The flag is set only once the icon is there. As the branch condition tests it, a second
        // "win.tray" does nothing, while after a failure the page can ask again.
        if (window_.hideToTray)
        {
            if (window_.hideToTray())
            {
                state_.trayIconShown = true;
            }
            else
            {
                PostToPage(TrayErrorMessage());
            }
        }
    }
    else if (command == "win.close")
    {
        Call(window_.close);
    }
    else if (command.starts_with("setup."))
    {
        // The whole "setup." family is passed on without a check of the name, so "setup.anything"
        // reaches the action too.
        Call(actions_.setupCommand, command, fields);
    }
    else if (command == "win.drag")
    {
        Call(window_.beginDrag);
    }
    else if (command == "open")
    {
        Call(window_.openExternalLink, Field(fields, "url"));
    }
    else if (command == "diagnostics.save")
    {
        Call(actions_.saveDiagnostics);
    }
    else if (command == "client.legacy" || command == "client.current" || command == "installation.locate" ||
             command == "installation.choose")
    {
        // The last arm stands for "installation.choose", because the condition above lets in just
        // these four names. A further name added there needs its own arm here.
        const FolderChoice choice = command == "client.legacy"         ? FolderChoice::UseLegacyClient
                                    : command == "client.current"      ? FolderChoice::UseCurrentClient
                                    : command == "installation.locate" ? FolderChoice::LocateGame
                                                                       : FolderChoice::ChooseInstall;
        Call(actions_.chooseFolder, choice);
    }
    else if (command == "win.manageApps" && fromLauncherSlot_)
    {
        // Only a set action that returned false is reported; an unset one stays silent.
        if (actions_.manageApps && !actions_.manageApps())
        {
            PostToPage(WindowErrorMessage(kManageAppsFailed));
        }
    }
    else if (command == "config.get")
    {
        if (actions_.readClientConfiguration)
        {
            ClientConfiguration configuration = actions_.readClientConfiguration();
            // Defaults go out only with a usable status. For another status, such as "damaged",
            // the page still gets the data and the status, but empty defaults.
            if (configuration.status != "ready" && configuration.status != "defaults")
            {
                configuration.defaults.clear();
            }
            PostToPage(ConfigMessage(configuration.data, configuration.status, configuration.defaults,
                                     ClientKindName(state_.clientKind.load())));
        }
    }
    else if (command == "config.set")
    {
        configSet(fields);
    }
    else if (command == "patch")
    {
        if (state_.noPatch)
        {
            // With patching off no run is started and the installation counts as ready at once,
            // even if the client is missing; only the status line tells the two cases apart.
            state_.installationReady.store(true);
            const bool present = state_.clientKind.load() != static_cast<std::int32_t>(ClientKind::Missing);
            PostToPage(PatchingOffMessage(), present ? u"Using local client" : u"Game client missing");
        }
        else
        {
            const std::string& mode = Field(fields, "mode");
            // "check" wins over a repair flag. After that either form of repair is enough, so mode
            // "apply" with repair "true" repairs, and a message with neither field applies.
            const PatchMode patchMode = mode == "check"                                  ? PatchMode::Check
                                        : mode == "repair" || IsTrue(fields, "repair") ? PatchMode::Repair
                                                                                       : PatchMode::Apply;
            Call(actions_.startPatch, patchMode, false);
        }
    }
    else if (command == "update.restart" && state_.updateWaiting.load())
    {
        // With no game running the waiting update starts at once. Otherwise the page must send the
        // command with "confirmed", and even then this branch only asks for the game to be closed;
        // it does not start the update.
        if (state_.runningGames.load() < 1)
        {
            Call(window_.runDeferredUpdate);
        }
        else if (IsTrue(fields, "confirmed"))
        {
            Call(actions_.closeRunningGame);
        }
    }
    else if (command == "rollback.list" || command == "rollback.apply" || command == "rollback.clear")
    {
        rollback(command, fields);
    }
    else if (command == "devskip.set")
    {
        devSkip(fields);
    }
    else if (command == "patch.pause" || command == "patch.resume" || command == "patch.cancel" ||
             command == "patch.bandwidth")
    {
        Call(actions_.transferCommand, command, fields);
    }
    else if (command == "play")
    {
        Call(actions_.play, PlaySlotFromField(Field(fields, "slot")));
    }
    else if (command == "folder")
    {
        Call(window_.openFolder, state_.gameFolder);
    }
}

// Leaves the caller's text empty. onPageCommand wipes the fields it parsed, and this adds the raw
// JSON they were read from.
void PageRouter::onPageMessage(std::string& json)
{
    onPageCommand(json);
    PageRouterWipe(json);
}

void PageRouter::signOut()
{
    // A set signOut replaces everything below, including the message to the page.
    if (actions_.signOut)
    {
        actions_.signOut();
        return;
    }
    StartNewSignInGeneration(state_);
    Call(actions_.hideSignInFields);
    if (!CopySessionToken(state_).empty())
    {
        Call(actions_.sendLogout);
    }
    {
        // The remembered session is deleted with stateMutex held, so that action must not lock the
        // mutex itself: std::mutex is not recursive. The logout above is asked for before the lock
        // is taken.
        const std::lock_guard<std::mutex> lock(state_.stateMutex);
        PageRouterWipe(state_.sessionToken);
        state_.remembered = false;
        Call(actions_.deleteRememberedSession);
    }
    PostToPage(AuthSignedOutMessage());
}

// Each setting is handled by itself, and a failure only clears ok. Values already written stay
// written and later ones are still tried, except the channel, so an answer of false does not mean
// that nothing was saved.
void PageRouter::configSet(const PageFields& fields)
{
    bool ok = true;
    // The client's own settings file: only when something there changes.
    const std::string& graphicsApi = Field(fields, "graphicsApi");
    const bool graphicsChange = graphicsApi != (actions_.readGraphicsApi ? actions_.readGraphicsApi() : std::string{});
    const std::string& data = Field(fields, "data");
    if (!data.empty() || graphicsChange)
    {
        // While playBusy is set the client's file is left alone and the save counts as failed, as
        // it does without a writer.
        if (state_.playBusy.load() || !actions_.writeClientSettings)
        {
            ok = false;
        }
        else
        {
            ok = actions_.writeClientSettings(data, graphicsApi);
        }
    }
    // A missing or empty server means no change. The value is checked before the write, so a
    // refused one leaves the stored server as it was.
    if (const std::string& server = Field(fields, "server"); !server.empty())
    {
        if (!IsServerValue(server) || !WriteLauncherString(state_, u"Server", Utf8ToUtf16(server)))
        {
            ok = false;
        }
    }
    // A field that was not sent leaves its setting alone, while a sent one with any text but
    // "true" switches it off.
    if (fields.contains("closeOnPlay") && !WriteLauncherFlag(state_, u"CloseOnPlay", IsTrue(fields, "closeOnPlay")))
    {
        ok = false;
    }
    // On a launcher that is not installed the field is passed over without counting as a failure.
    if (fields.contains("startWithWindows") && actions_.isInstalledLauncher && actions_.isInstalledLauncher())
    {
        if (!actions_.setStartWithWindows || !actions_.setStartWithWindows(IsTrue(fields, "startWithWindows")))
        {
            ok = false;
        }
    }
    if (fields.contains("crashReports"))
    {
        const bool wanted = IsTrue(fields, "crashReports");
        // Sending "true" again while reports are on keeps the old stamp; a fresh one would shut
        // out the reports made since.
        if (wanted != (ReadLauncherInt(state_, u"SendCrashReports", 0) != 0))
        {
            // Switching on starts from now: reports older than the stamp are never sent, so
            // without a stamp the switch stays off.
            bool stamped = true;
            if (wanted)
            {
                stamped = actions_.crashReportStamp &&
                          WriteLauncherString(state_, u"CrashReportSent", Utf8ToUtf16(actions_.crashReportStamp()));
            }
            if (!stamped || !WriteLauncherFlag(state_, u"SendCrashReports", wanted))
            {
                ok = false;
            }
        }
    }
    if (fields.contains("autoUpdate") && !WriteLauncherFlag(state_, u"AutoUpdate", IsTrue(fields, "autoUpdate")))
    {
        ok = false;
    }
    if (fields.contains("stageWhilePlaying") &&
        !WriteLauncherFlag(state_, u"StageWhilePlaying", IsTrue(fields, "stageWhilePlaying")))
    {
        ok = false;
    }
    // The channel comes last and only if everything before it succeeded, because changing it also
    // withdraws the installation's readiness.
    if (ok && fields.contains("channel"))
    {
        const std::string& channel = Field(fields, "channel");
        if (channel != ReadUpdateChannelSetting(state_))
        {
            std::string serverPath;
            std::vector<std::string> listChannels;
            // The write stands last in the chain, so a refused channel is never stored.
            // LauncherChannelPath is called for its verdict only; its two outputs are not used
            // here.
            if (!idle() || channel == "internal" || !LauncherChannelPath(channel, serverPath, listChannels) ||
                !WriteLauncherString(state_, u"Channel", Utf8ToUtf16(channel)))
            {
                ok = false;
            }
            else
            {
                state_.installationReady.store(false);
            }
        }
    }
    PostToPage(ConfigSavedMessage(ok));
}

void PageRouter::rollback(const std::string& command, const PageFields& fields)
{
    const std::string& patch = Field(fields, "patch");
    // Nine digits keep the number within a signed 32-bit integer: 999999999 is below 2147483647.
    const bool validPatch = !patch.empty() && patch.size() <= 9 && AllDigits(patch);
    const bool changes = command != "rollback.list";
    // One message covers all the refusals. Listing changes nothing and so is allowed while work is
    // running; applying and clearing need an idle launcher.
    if (fromLauncherSlot_ || !PatchListEnabled(state_) || state_.noPatch || (changes && !idle()) ||
        (command == "rollback.apply" && !validPatch))
    {
        PostToPage(RollbackErrorMessage(kRollbackWhenIdle));
        return;
    }
    if (command == "rollback.list")
    {
        Call(actions_.listRollbackPatches);
        return;
    }
    if (command == "rollback.apply")
    {
        // startPatch is given no patch number, so the choice has to be in the settings before the
        // run starts. If it cannot be stored, no run starts.
        if (!WriteLauncherString(state_, u"RollbackPatch", Utf8ToUtf16(patch)))
        {
            PostToPage(RollbackErrorMessage(kChoiceNotSaved));
            return;
        }
        Call(actions_.startPatch, PatchMode::Apply, false);
        return;
    }
    // Clearing removes the key and then starts a check, not an apply.
    WriteLauncherString(state_, u"RollbackPatch", std::nullopt);
    Call(actions_.startPatch, PatchMode::Check, false);
}

void PageRouter::devSkip(const PageFields& fields)
{
    // Work in progress and a failed write lead to the same message. Switching off removes the key
    // instead of storing a zero.
    bool ok = idle();
    if (ok)
    {
        ok = IsTrue(fields, "enabled") ? WriteLauncherString(state_, u"DevSkipUpdates", std::u16string_view(u"1"))
                                       : WriteLauncherString(state_, u"DevSkipUpdates", std::nullopt);
    }
    if (!ok)
    {
        PostToPage(WindowErrorMessage(kDevSkipNotSaved));
        return;
    }
    // Reached after switching on and off alike: either change means the installation must be found
    // ready anew.
    state_.installationReady.store(false);
}

} // namespace launcher
