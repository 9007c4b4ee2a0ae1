/*
 * Drives the front end from login through server selection to the character screen, including
 * faction choice, character deletion, restoration and renaming. Network work runs in std::async
 * workers that take the session by move and hand it back in their result, so a session belongs
 * either to this object or to one running step. LoginScreenUpdate collects finished steps once per
 * call, while ApplyDialogResult turns button actions into new steps or box changes. One field,
 * characterBox, says which message or question is open, and an open box takes precedence over the
 * screen behind it.
 */
#include "client/ui/front_end_flow.h"

#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/login_network.h"
#include "client/world/character_select_scene.h"
#include "platform/codepage.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

constexpr char16_t kTitle[] = u"Korvan";
// 120,000,000 ns is 120 ms, added to the host clock when an action is accepted.
constexpr std::int64_t kPressFlashNs = 120'000'000;
// Handed to each keep-alive call separately, so two live sessions have 5000 ms each.
constexpr std::uint32_t kKeepAliveBudgetMs = 5000;
// The average glyph width of the 12-pixel field font, for runs without the drawing's measure.
constexpr int kLoginGlyphWidth = 7;

// The log and the run report store bytes, so screen text passes through here before it goes to
// either.
std::string Narrow(std::u16string_view text)
{
    return platform::Utf16ToUtf8(text);
}

// Replaces in place and resumes the search behind the inserted text, so a replacement that itself
// contains the pattern is not expanded again and the loop ends. The pattern must not be empty,
// because an empty one is found at every position.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to)
{
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
}

// The stand-in while no word filter is loaded: the plain name characters, no refused words.
class PlainWordFilter final : public NameWordFilter
{
  public:
    bool IsAllowedNameText(std::string_view bytes) const override { return IsPlainAllowedNameText(bytes); }
    WordFilterVerdict CheckWordFilter(std::string_view) const override { return {}; }
};

} // namespace

// Maps a login reply status to a message number through a 16-entry table. Several statuses share a
// text: 6, 7 and 8 all give 10027, and 11 and 12 both give 10029. Status 0, the accepted login,
// and values of 16 or more give 0.
std::uint32_t LoginStatusMessageId(std::uint8_t status)
{
    static constexpr std::uint32_t kIds[16] = {0,     10022, 10023, 10024, 10025, 10026, 10027, 10027,
                                               10027, 10028, 10122, 10029, 10029, 10105, 10104, 808};
    return status < 16 ? kIds[status] : 0;
}

FrontEnd::FrontEnd(FrontEndHost& host, RunReport& report, FrontEndConfig config)
    : host_(host), report_(report), config_(std::move(config))
{
}

// Waits for the workers before any member is destroyed, then wipes the typed password.
FrontEnd::~FrontEnd()
{
    waitForSteps();
    inputs.password.wipe();
}

// Blocks until each started step has finished. It uses wait rather than get, so an exception
// stored by a step is not rethrown, which matters because the destructor calls this.
void FrontEnd::waitForSteps()
{
    auto wait = [](auto& future)
    {
        // A future that was never started or was already collected has no shared state, and
        // waiting on it would be undefined.
        if (future.valid())
        {
            future.wait();
        }
    };
    wait(loginTask);
    wait(reconnectTask);
    wait(serverTask);
    wait(factionTask);
    wait(characterActionTask);
    wait(renameTask);
    wait(creationTask);
    wait(previewTask);
}

void FrontEnd::AdoptLoginSession(LoginSession session)
{
    loginSession = std::move(session);
}

// Loads the saved choices ahead of time and keeps either the result or the exception. Nothing is
// thrown here; createLoginControls delivers the failure when the controls are built.
void FrontEnd::prepareLoginChoices()
{
    preparedChoices.reset();
    preparedChoicesFailure = nullptr;
    try
    {
        preparedChoices = LoadLoginChoices(host_.playerSettingsFolder());
    }
    catch (...)
    {
        preparedChoicesFailure = std::current_exception();
    }
}

// Uses the choices prepared earlier if there are any and otherwise loads them now, so
// prepareLoginChoices is optional.
void FrontEnd::createLoginControls()
{
    // The stored failure is cleared as it is thrown. A second call therefore finds neither a
    // failure nor prepared choices and loads from the folder again.
    if (preparedChoicesFailure)
        std::rethrow_exception(std::exchange(preparedChoicesFailure, nullptr));
    if (preparedChoices)
    {
        choices = std::move(*preparedChoices);
        preparedChoices.reset();
    }
    else
    {
        choices = LoadLoginChoices(host_.playerSettingsFolder());
    }
    // Without a saved ID the field keeps whatever text it already has.
    if (!choices.savedId.empty())
    {
        inputs.id.setText(choices.savedId);
    }
    inputs.focusForLogin();
}

void FrontEnd::saveLoginChoices()
{
    SaveLoginChoices(host_.playerSettingsFolder(), choices);
}

// Raises the caller's text when the window refuses the title. Callers that do this inside a try
// block turn it into a client message; from the others it leaves the method, so state that must be
// complete has to be set before the call.
void FrontEnd::setTitleOrThrow(const char* failureText)
{
    if (!host_.setWindowTitle(kTitle))
    {
        throw std::runtime_error(failureText);
    }
}

// Clears the rows together with the two positions that index them, so neither can point past the
// new, empty list. A highlight of -1 means that no row is chosen.
void FrontEnd::emptyServerList()
{
    serverList.clear();
    highlightedServerRow = -1;
    firstVisibleServerRow = 0;
}

// Opens the client message box and replaces whatever box was open, since there is only one box
// field. Callers that close their own box must do so before this call, or they would close the
// message instead. The text also goes to the report and the log.
void FrontEnd::showClientMessage(std::u16string_view text)
{
    host_.resetInputForMessage();
    ReleaseMouseCapture();
    characterBox = kBoxClientMessage;
    boxText.assign(text.begin(), text.end());
    report_.run.ui_message = Narrow(text);
    SessionLogPrintf("client message: %s", report_.run.ui_message.c_str());
    host_.focusMainWindow();
}

// Shows the notice for a login network error and returns true. Any other exception returns false
// with nothing shown, which tells the caller to present its own text. The stage takes part in
// choosing the notice, so the same kind of error can read differently by the step that met it.
bool FrontEnd::ShowNetworkFailureNotice(const std::exception_ptr& failure, std::int32_t stage)
{
    const std::optional<LoginNetworkError> error = TakeLoginNetworkError(failure);
    if (!error)
    {
        return false;
    }
    const NoticeSpec spec = NetworkFailureNoticeFor(error->kind(), stage);
    const std::u16string text = NoticeMessageText(spec, messages_, error->winsockCode());
    report_.login.network_error = error->what();
    SessionLogPrintf("network failure (stage %d, winsock %d): %s; sent %s; received %s", stage,
                     error->winsockCode(), error->what(), DescribeRecentOpcodes(true, 16).c_str(),
                     DescribeRecentOpcodes(false, 16).c_str());
    // A boxed notice goes to the host's own notice box and may request the quit straight away. The
    // other kind uses the client message box, where an exit has to wait until the player closes
    // it.
    if (spec.boxed())
    {
        const std::u16string caption = NoticeCaptionText(spec, messages_);
        report_.run.ui_message = Narrow(text);
        report_.run.ui_caption = Narrow(caption);
        // An unattended run writes the notice to the log instead of opening a box, so the run does
        // not depend on somebody closing it.
        if (!config_.unattended)
        {
            host_.showNoticeBox(text, caption, spec.boxStyle);
        }
        else
        {
            SessionLogPrintf("notice: %s: %s", report_.run.ui_caption.c_str(),
                             report_.run.ui_message.c_str());
        }
        if (spec.exitAfter)
        {
            host_.requestQuit("network notice exit (box closed)");
        }
        return true;
    }
    showClientMessage(text);
    if (spec.exitAfter)
    {
        // closeBoxAfterOk and closeBoxAfterCancel read this flag and request the quit. Until then
        // it also stops UpdateLoginReconnect from opening a new connection.
        exitAfterMessage = true;
    }
    return true;
}

// Serves both connections in turn. The try block sits inside the loop, so a failure on the login
// session does not keep the character session from getting its keep-alive.
void FrontEnd::keepAlive()
{
    for (LoginSession* session : {&loginSession, &characterSession})
    {
        if (!*session)
        {
            continue;
        }
        try
        {
            session->sendKeepAlive(kKeepAliveBudgetMs);
        }
        catch (const std::exception&)
        {
            ShowNetworkFailureNotice(std::current_exception(), kStageKeepAlive);
        }
    }
}

// One pass over the front end's background work. Each collect call returns at once when its step
// has nothing to hand over, so the pass does not wait for a worker.
void FrontEnd::LoginScreenUpdate()
{
    // The idle roster refresh runs before the character-screen steps are collected: a step
    // handed back this frame is polled from the next frame on.
    keepAlive();
    UpdateLoginReconnect();
    // Collected before the server list is updated: a refused selection gives the login session
    // back and frees the task, so UpdateServerList can already poll that session in the same pass.
    CollectServerStep();
    UpdateServerList();
    RefreshRosterWhileIdle();
    CollectRenameStep();
    CollectCharacterAction();
    pollCreationResult();
    CollectFactionStep();
    collectLoginStep();
}

// Starts the login step from the typed ID and password, or chooses the highlighted server when the
// server list is up. The outcome arrives later in collectLoginStep.
void FrontEnd::ConfirmLoginScreen()
{
    if (serverSelectionActive)
    {
        ChooseServer();
        return;
    }
    // A login needs the session that a pending reconnect is still to deliver, and a second login
    // must not start while the first is running or waiting to be collected.
    if (reconnectRequested || reconnectTask.valid() || loginTask.valid())
    {
        return;
    }
    std::u16string password = inputs.password.readLimited();
    // Overwrites this local copy of the password on each way out, including the early return for
    // an empty field and an exception while the credentials are built.
    struct Wipe
    {
        std::u16string& text;
        ~Wipe() { std::fill(text.begin(), text.end(), u'\0'); }
    } wipe{password};
    const std::u16string id = inputs.id.readLimited();
    if (id.empty() || password.empty())
    {
        return;
    }
    try
    {
        LoginCredentials credentials = MakeLoginCredentials(id, password);
        // The session moves into the worker, so this object must not use it until collectLoginStep
        // puts it back. The endpoints are copied, because std::async stores its own copies of the
        // arguments.
        loginTask = std::async(std::launch::async, RunLoginStep, std::move(loginSession), config_.endpoints,
                               std::move(credentials));
        // Results from an earlier attempt are cleared, so the report cannot mix an old server list
        // or roster with the new login.
        LoginSection& login = report_.login;
        login.local_login_attempted = true;
        login.login_result_received = false;
        login.server_list_received = false;
        login.server_selection_attempted = false;
        login.server_selection_received = false;
        login.character_service_result_received = false;
        login.character_roster_received = false;
        login.server_count = 0;
        login.character_slot_count = 0;
        login.occupied_character_slots = 0;
        login.character_service_attempted = false;
        // At this point it is certain that no character service was tried. ChooseServer sets this
        // flag to false instead, because there the worker decides and the answer is open until the
        // step is collected.
        login.character_service_attempted_known = true;
        report_.frontEnd.character_error.clear();
        login.network_application_bytes_sent = 0;
        login.network_application_bytes_sent_known = false;
        // If this throws, the worker is already running. The player sees the message, and the
        // login is still collected once it finishes.
        setTitleOrThrow("Cannot display login progress");
    }
    catch (const std::exception& error)
    {
        showClientMessage(WidenBytes(error.what()));
    }
}

// Takes the finished login step, stores its session and acts on the reply. Status 0 opens the
// server selection; another status shows its message and keeps the session for the next try.
void FrontEnd::collectLoginStep()
{
    if (!collectable(loginTask))
    {
        return;
    }
    // Set before get is called, so if the title fails the result stays in the future and is not
    // lost.
    setTitleOrThrow("Cannot restore login window title");
    try
    {
        LoginStepResult result = loginTask.get(); // rethrows the connection's failure
        loginSession = std::move(result.session);
        if (result.failure)
        {
            // Only a timeout keeps the connection. After another kind of failure the session is
            // replaced by an empty one before the notice is shown.
            const std::optional<LoginNetworkError> network = TakeLoginNetworkError(result.failure);
            if (!network || network->kind() != LoginNetworkError::kTimedOut)
            {
                loginSession = LoginSession();
            }
            std::rethrow_exception(result.failure);
        }
        const LoginReply& reply = result.reply;
        report_.login.login_result_received = true;
        report_.login.login_result_status = reply.status;
        host_.setAuthorityLevel(reply.detail);
        // A detail value of 10 or less sets the flag that ApplyRenameBox passes on to the
        // character name check.
        gmAccount = reply.detail <= 10;
        if (reply.status == 0)
        {
            inputs.password.wipe();
            const std::filesystem::path folder = host_.playerSettingsFolder();
            // A scripted sign-in does not write its ID to the player's settings. A failed save is
            // only reported and does not stop the login.
            if (choices.saveId && !config_.scriptedSignIn &&
                !SaveLoginIdSetting(folder, inputs.id.readLimited()))
            {
                report_.frontEnd.character_error = "Cannot save CONFIG.INI [LOGIN] ID";
            }
            // The choice itself is written whether it is on or off. Its error text shares a field
            // with the one above, so the later failure is the one that remains.
            if (!SaveLoginIdSaveChoice(folder, choices.saveId))
            {
                report_.frontEnd.character_error = "Cannot save CONFIG.INI [INTERFACE] LOGIN_ID_SAVE";
            }
            SessionLogPrintf("screen: login accepted, server selection");
            // The selection screen starts empty. The rows come in a later message, which
            // UpdateServerList polls for.
            emptyServerList();
            report_.login.server_list_received = false;
            report_.login.server_count = 0;
            ReleaseMouseCapture();
            serverSelectionActive = true;
            host_.focusMainWindow();
            inputs.focus = LoginFocus::None;
            setTitleOrThrow("Cannot display server-selection title");
            return;
        }
        // For example, status 5 gives message 10026. The screen does not change, so the player can
        // correct the entries and confirm again.
        const std::uint32_t message = LoginStatusMessageId(reply.status);
        SessionLogPrintf("screen: login status %u", static_cast<unsigned>(reply.status));
        showClientMessage(MessageMapText(messages_, message));
    }
    catch (const std::exception& error)
    {
        // get leaves the future invalid even when it throws, so this test holds for the step's own
        // failure and for those raised above after it.
        if (!loginTask.valid() && !ShowNetworkFailureNotice(std::current_exception(), kStageLogin))
        {
            SessionLogPrintf("screen: login refused: %s", error.what());
            showClientMessage(WidenBytes(error.what()));
        }
    }
}

// Polls the login connection for the server list while the selection screen is up. It stays away
// while a selection step owns the session, and in the preview, whose rows are made locally.
void FrontEnd::UpdateServerList()
{
    if (!serverSelectionActive || !loginSession || serverTask.valid() || config_.serverPreview)
    {
        return;
    }
    try
    {
        // An empty result means no list has arrived yet, and the rows on screen stay. A new list
        // resets highlight and scroll, since the old positions may not exist in it.
        if (std::optional<std::vector<ServerListEntry>> list = loginSession.pollServerList())
        {
            serverList = std::move(*list);
            highlightedServerRow = -1;
            firstVisibleServerRow = 0;
            report_.login.server_list_received = true;
            report_.login.server_count = serverList.size();
            SessionLogPrintf("screen: server list shown, %zu servers", serverList.size());
        }
    }
    catch (const std::exception& error)
    {
        loginSession = LoginSession();
        // A failure that is no network error of its own kind (a frame cut short by the close,
        // a malformed list) has no notice of its own: the player still learns the connection
        // is gone, and the log says why.
        if (!ShowNetworkFailureNotice(std::current_exception(), kStageKeepAlive))
        {
            report_.login.network_error = error.what();
            SessionLogPrintf("screen: server list connection lost: %s", error.what());
            showClientMessage(WidenBytes(error.what()));
        }
    }
}

// Moves the highlight by a number of rows and scrolls the view just far enough to show it. It does
// nothing while the list is empty or a selection is running.
void FrontEnd::ScrollLoginList(std::int64_t delta)
{
    if (serverList.empty() || Running(serverTask))
    {
        return;
    }
    const auto last = static_cast<std::int64_t>(serverList.size()) - 1;
    // With no highlight yet, the first move picks row 0 whatever the delta. After that the row is
    // clamped: in a list of 20, row 18 plus 5 gives 19, and row 2 minus 5 gives 0.
    const std::int64_t row =
        highlightedServerRow < 0 ? 0 : std::clamp<std::int64_t>(highlightedServerRow + delta, 0, last);
    // A row above the view becomes its first line and a row below becomes its last. If the view
    // starts at 0 and the row equals the visible count, the new start is 1.
    if (static_cast<std::uint64_t>(row) < firstVisibleServerRow)
    {
        firstVisibleServerRow = static_cast<std::uint64_t>(row);
    }
    else if (static_cast<std::uint64_t>(row) >= firstVisibleServerRow + kServerListVisibleRows)
    {
        firstVisibleServerRow = static_cast<std::uint64_t>(row) - (kServerListVisibleRows - 1);
    }
    highlightedServerRow = static_cast<std::int32_t>(row);
    ++report_.frontEnd.server_keyboard_selections;
    report_.frontEnd.server_last_selected = highlightedServerRow;
    report_.frontEnd.server_first_visible = firstVisibleServerRow;
}

// Moves the view by one row and leaves the highlight alone, so the highlighted row may scroll out
// of sight. A negative direction goes up; any other value goes down.
void FrontEnd::ScrollServerListView(std::int32_t direction)
{
    if (!serverSelectionActive || Running(serverTask))
    {
        return;
    }
    const std::uint64_t rows = serverList.size();
    // The last start that still fills the panel. It is 0 when the list fits, which also avoids an
    // unsigned subtraction below zero.
    const std::uint64_t largest = rows > kServerListVisibleRows ? rows - kServerListVisibleRows : 0;
    const std::uint64_t before = firstVisibleServerRow;
    if (direction < 0)
    {
        firstVisibleServerRow = firstVisibleServerRow == 0 ? 0 : firstVisibleServerRow - 1;
    }
    else
    {
        firstVisibleServerRow = std::min(firstVisibleServerRow + 1, largest);
    }
    // At either end of the list the view does not move, and then no scroll is counted.
    if (firstVisibleServerRow != before)
    {
        ++report_.frontEnd.server_scroll_actions;
        report_.frontEnd.server_first_visible = firstVisibleServerRow;
    }
}

// Starts the selection step for the highlighted server. The step also talks to the character
// service and loads the character background, so one future covers the whole way to the character
// screen.
void FrontEnd::ChooseServer()
{
    // valid also covers a step that has finished but is not collected yet, when the session is
    // still inside its result. The index check protects the row access below.
    if (Running(serverTask) || serverTask.valid() || highlightedServerRow < 0 ||
        static_cast<std::size_t>(highlightedServerRow) >= serverList.size())
    {
        return;
    }
    const ServerListEntry& row = serverList[static_cast<std::size_t>(highlightedServerRow)];
    // IsLoginActionAvailable already disables the choose button for such a row, but
    // ConfirmLoginScreen comes here directly, and this message answers that route.
    if (row.availability != 0)
    {
        showClientMessage(MessageMapText(messages_, 10079));
        return;
    }
    if (!loginSession)
    {
        return;
    }
    ReleaseMouseCapture();
    SessionLogPrintf("screen: server %u chosen", static_cast<unsigned>(row.id));
    // The session leaves this object here. CollectServerStep returns it only when the selection
    // was refused or timed out; on success a character session takes its place.
    serverTask = std::async(std::launch::async, RunServerStep, std::move(loginSession), row.id,
                            config_.endpoints, config_.loadBackground);
    LoginSection& login = report_.login;
    login.server_selection_attempted = true;
    login.server_selection_received = false;
    login.character_service_result_received = false;
    login.character_roster_received = false;
    login.character_service_attempted_known = false;
    login.character_slot_count = 0;
    login.occupied_character_slots = 0;
    report_.frontEnd.character_error.clear();
    report_.characterScene.character_background_error.clear();
    setTitleOrThrow("Cannot display server-selection progress");
}

// Opens a new login connection after LeaveServerSelection asked for one, and stores it once the
// step is done.
void FrontEnd::UpdateLoginReconnect()
{
    // The request stays pending while an exit message is open, a quit is under way or an earlier
    // reconnect is uncollected. It is cleared only when the new step starts, so it is not lost in
    // between.
    if (reconnectRequested && !exitAfterMessage && !host_.quitRequested() && !reconnectTask.valid())
    {
        reconnectRequested = false;
        reconnectTask = std::async(std::launch::async, RunReconnectStep, config_.endpoints);
    }
    if (!collectable(reconnectTask))
    {
        return;
    }
    try
    {
        loginSession = reconnectTask.get();
    }
    catch (const std::exception& error)
    {
        if (!ShowNetworkFailureNotice(std::current_exception(), kStageReconnect))
        {
            SessionLogPrintf("screen: login reconnect refused: %s", error.what());
            showClientMessage(WidenBytes(error.what()));
        }
    }
}

// Goes back from the server list to the login screen. ReturnToLoginScreen also ends here, so
// leaving the character screen drops the connection and asks for a new one in the same way.
void FrontEnd::LeaveServerSelection()
{
    if (Running(serverTask) || serverTask.valid())
    {
        return;
    }
    ++report_.frontEnd.server_cancel_actions;
    if (config_.serverPreview)
    {
        host_.requestQuit("server preview cancel");
        return;
    }
    ReleaseMouseCapture();
    // The old login connection is given up. ConfirmLoginScreen refuses to log in until the
    // requested reconnect has been collected.
    loginSession = LoginSession();
    // Only a live run asks for a new connection; other runs get the login screen without one.
    reconnectRequested = config_.liveRun;
    emptyServerList();
    serverSelectionActive = false;
    // The login screen is complete before the title is set, so that a failed title leaves a
    // usable login screen behind for the run's end. The password entry takes the keys when
    // the ID is kept; an empty ID (a scripted sign-in leaves none behind) takes them first, so
    // that nobody types the account into the masked entry and the password into the plain one.
    inputs.focusForLogin();
    setTitleOrThrow("Cannot restore login title");
}

// Fills the server list with 20 made-up rows and opens the selection screen without a connection.
// The other methods read config_.serverPreview to keep polling and choosing off.
void FrontEnd::OpenServerPreview()
{
    emptyServerList();
    // Every availability and a spread of populations, so the preview shows each status and
    // load word and a list longer than the panel.
    for (std::uint32_t i = 1; i <= 20; ++i)
    {
        ServerListEntry row;
        // Row 1 gets availability 0 and population 0. Row 20 gets availability 1, since 19 % 3 is
        // 1, and population 950 of 1000.
        row.id = static_cast<std::uint8_t>(i);
        row.availability = static_cast<std::uint8_t>((i - 1) % 3);
        row.population = static_cast<std::uint16_t>((i - 1) * 50);
        row.capacity = 1000;
        row.name = "OFFLINE fixture " + std::to_string(i);
        serverList.push_back(std::move(row));
    }
    highlightedServerRow = -1;
    firstVisibleServerRow = 0;
    report_.login.server_list_received = true;
    report_.login.server_count = serverList.size();
    serverSelectionActive = true;
    inputs.focus = LoginFocus::None;
    SessionLogPrintf("screen: offline server preview");
}

// Takes the finished selection step and either stays on the server list with a message or enters
// the character screen. Exceptions raised along the way end in the handler below, which shows them
// as a notice or a client message.
void FrontEnd::CollectServerStep()
{
    if (!collectable(serverTask))
    {
        return;
    }
    setTitleOrThrow("Cannot restore server-selection title");
    try
    {
        ServerStepResult result = serverTask.get();
        if (result.selectionFailure)
        {
            // The selection request itself failed: the login connection comes back unless
            // the failure broke it.
            const std::optional<LoginNetworkError> network = TakeLoginNetworkError(result.selectionFailure);
            // Only a timeout brings the old session back; otherwise an empty one is stored. The
            // failure is then rethrown so the common handler can show it.
            loginSession = network && network->kind() == LoginNetworkError::kTimedOut
                               ? std::move(result.session)
                               : LoginSession();
            std::rethrow_exception(result.selectionFailure);
        }
        report_.login.server_selection_received = true;
        report_.login.server_selection_status = result.selectionStatus;
        // Statuses from 252 up are refusals and index the table by their distance from 252, so 253
        // gives message 10073. The login session returns, and the player can pick another server
        // from the same list.
        if (result.selectionStatus >= 252)
        {
            report_.login.character_service_attempted = false;
            report_.login.character_service_attempted_known = true;
            loginSession = std::move(result.session);
            static constexpr std::uint32_t kRefusals[4] = {10096, 10073, 10074, 10075};
            showClientMessage(MessageMapText(messages_, kRefusals[result.selectionStatus - 252]));
            return;
        }
        LoginSection& login = report_.login;
        login.character_service_attempted = true;
        login.character_service_attempted_known = true;
        // Only the low byte of the admission status is the service's status; the check for message
        // 10078 below uses the same mask.
        login.character_service_status = static_cast<std::uint8_t>(result.admissionStatus & 0xFF);
        login.character_service_result_received = result.admissionReceived;
        login.character_roster_received = result.rosterReceived;
        login.character_slot_count = result.slotCount;
        login.occupied_character_slots = result.occupiedCount;
        report_.frontEnd.character_error = result.error;
        report_.characterScene.character_background_error = result.backgroundError;
        if (!result.error.empty())
        {
            if (!ShowNetworkFailureNotice(result.failure, result.stage))
            {
                showClientMessage(WidenBytes(result.error));
            }
            return;
        }
        if (result.admissionReceived && (result.admissionStatus & 0xFF) != 0)
        {
            showClientMessage(MessageMapText(messages_, 10078));
            return;
        }
        if (!result.backgroundError.empty())
        {
            showClientMessage(WidenBytes(result.backgroundError));
            return;
        }
        // Past the checks above, the step claims success. A result without a roster, background or
        // session contradicts that and is raised as an error rather than entering a half-built
        // screen.
        if (!result.rosterReceived)
        {
            throw std::runtime_error("Character transfer completed without a result or roster");
        }
        if (!result.background || !result.session)
        {
            throw std::runtime_error("Read-only roster has no assembled character scene");
        }
        // Must be set before enterCharacterScreen, which reads the roster for the slot flags and
        // the equipment upload.
        roster = result.roster;
        enterCharacterScreen(std::move(result.background), std::move(result.session));
        SessionLogPrintf("screen: character selection");
        characterScreenActive = true;
        serverSelectionActive = false;
        emptyServerList();
        host_.focusMainWindow();
        // A roster without a faction goes to the faction choice first. This has to follow
        // enterCharacterScreen, which closes the faction screen. The selection audio waits until
        // CollectFactionStep knows the faction.
        if (roster.faction == kNoFaction)
        {
            factionScreenOpen = true;
            factionStepRunning = false;
            chosenFaction = -1;
            setTitleOrThrow("Cannot display faction-selection title");
            return;
        }
        // Selecting the slot again is what opens the restore question, so a default character
        // awaiting deletion is offered for restoration at once.
        if (selectedSlot >= 0 && slotPendingDeletion[static_cast<std::size_t>(selectedSlot)])
        {
            selectCharacterSlot(selectedSlot);
        }
        setTitleOrThrow("Cannot display character-background title");
        host_.startSelectionAudio(roster.faction);
    }
    catch (const std::exception& error)
    {
        // With the roster already received, the failure concerns building the screen and is
        // recorded as a background error as well.
        if (report_.login.character_roster_received)
        {
            report_.characterScene.character_background_error = error.what();
        }
        if (!ShowNetworkFailureNotice(std::current_exception(), kStageServerOutside))
        {
            showClientMessage(WidenBytes(error.what()));
        }
    }
}

// The loaded scene decides which layout is used. The configured artwork is the fallback for a
// background without a roster scene.
bool FrontEnd::characterLayoutOf(const CharacterSelectBackground& background) const
{
    const CharacterSelectScene* scene = background.rosterScene();
    return scene ? scene->ostrelLayout : config_.ostrelArtwork;
}

// Installs a loaded background and makes it and its session the current ones. The roster member
// must already hold the matching roster, and the background must not be null. Callers set
// characterScreenActive themselves afterwards.
void FrontEnd::enterCharacterScreen(std::shared_ptr<CharacterSelectBackground> background,
                                    LoginSession session)
{
    // Installing and verifying come first, so if either throws, the previous selection, background
    // and session members are still in place.
    host_.installCharacterScene(*background);
    host_.verifyScreenChange();
    characterInterfaceEp64 = characterLayoutOf(*background);
    report_.frontEnd.character_interface_profile = characterInterfaceEp64 ? "ostrel" : "do5";
    selectedSlot = background->defaultSlot;
    takeSlotFlags();
    if (const WorldScene* world = background->worldScene())
    {
        PublishCharacterWorldInfo(report_, *world);
    }
    // The background is moved only after its last use through the parameter, which is empty from
    // here on.
    characterWorld = std::move(background);
    characterSession = std::move(session);
    uploadRosterEquipment();
    // Usable means that a slot is selected and its character is not waiting for deletion.
    selectionUsable = selectedSlot >= 0 && !slotPendingDeletion[static_cast<std::size_t>(selectedSlot)];
    ChooseDefaultCharacterSlot(true);
    report_.frontEnd.selected_character_slot = selectedSlot;
    ReleaseMouseCapture();
    factionScreenOpen = false;
    factionStepRunning = false;
    chosenFaction = -1;
    hoveredFaction = -1;
}

// Copies the per-slot state out of the roster. Deletion and rename flags require an occupied slot,
// so an empty slot has all three flags false whatever its record holds. CollectCharacterAction and
// CollectRenameStep later change single flags.
void FrontEnd::takeSlotFlags()
{
    for (std::size_t slot = 0; slot < kRosterSlots; ++slot)
    {
        const CharacterSlot& record = roster.slots[slot];
        slotOccupied[slot] = record.occupied();
        slotPendingDeletion[slot] = record.occupied() && record.pendingDeletion();
        slotRenameRequired[slot] = record.occupied() && record.renameAllowed();
    }
}

// Re-enters the character screen after a world session with a background, session and roster the
// caller already has, without passing through the server list.
void FrontEnd::ResumeCharacterScreen(std::shared_ptr<CharacterSelectBackground> background,
                                     LoginSession session, const CharacterRoster& newRoster)
{
    // Stored first, because enterCharacterScreen derives the slot flags from it.
    roster = newRoster;
    enterCharacterScreen(std::move(background), std::move(session));
    SessionLogPrintf("screen: character selection (back from the world)");
    characterScreenActive = true;
    serverSelectionActive = false;
    host_.focusMainWindow();
    setTitleOrThrow("Cannot display character-background title");
}

// Sends the chosen faction, 0 or 1, and loads the matching background in a worker.
// factionStepRunning freezes the cards and buttons until CollectFactionStep clears it.
void FrontEnd::StartFactionStep()
{
    if (!characterSession || factionTask.valid() || !factionScreenOpen ||
        (chosenFaction != 0 && chosenFaction != 1))
    {
        return;
    }
    factionStepRunning = true;
    ReleaseMouseCapture();
    factionTask = std::async(std::launch::async, RunFactionStep, std::move(characterSession),
                             static_cast<std::uint8_t>(chosenFaction), config_.loadBackground);
}

// Takes the faction result and rebuilds the character screen with the returned roster and
// background. On an error it goes back to the login screen instead.
void FrontEnd::CollectFactionStep()
{
    if (!collectable(factionTask))
    {
        return;
    }
    FactionStepResult result = factionTask.get();
    factionStepRunning = false;
    characterSession = std::move(result.session);
    if (!result.error.empty())
    {
        // The character connection closed with the task; the way back is the login screen.
        report_.frontEnd.character_error = result.error;
        // The faction screen must be closed before ReturnToLoginScreen, which refuses to leave
        // while it is open. The message comes after the return for the same reason: an open box
        // would block it too.
        factionScreenOpen = false;
        chosenFaction = -1;
        hoveredFaction = -1;
        ReturnToLoginScreen();
        if (!ShowNetworkFailureNotice(result.failure, kStageKeepAlive))
        {
            showClientMessage(WidenBytes(result.error));
        }
        return;
    }
    if (!result.background || !characterSession)
    {
        throw std::runtime_error("Faction selection completed without an admitted character roster");
    }
    // The queue is drained before the swap, because storing the new background below gives up this
    // object's hold on the old one.
    host_.drainGpuQueue();
    host_.installCharacterScene(*result.background);
    characterInterfaceEp64 = characterLayoutOf(*result.background);
    characterWorld = std::move(result.background);
    // Read through characterWorld, since result.background is empty after the move.
    selectedSlot = characterWorld->defaultSlot;
    roster = result.roster;
    uploadRosterEquipment();
    report_.login.character_slot_count = kRosterSlots;
    report_.login.occupied_character_slots = static_cast<std::uint64_t>(std::count_if(
        roster.slots.begin(), roster.slots.end(), [](const CharacterSlot& s) { return s.occupied(); }));
    takeSlotFlags();
    selectionUsable = selectedSlot >= 0 && !slotPendingDeletion[static_cast<std::size_t>(selectedSlot)];
    ChooseDefaultCharacterSlot(true);
    factionScreenOpen = false;
    chosenFaction = -1;
    hoveredFaction = -1;
    characterScreenActive = true;
    serverSelectionActive = false;
    emptyServerList();
    host_.focusMainWindow();
    setTitleOrThrow("Cannot display character-background title");
    host_.startSelectionAudio(roster.faction);
}

// Starts the deletion or restoration that the open box has just confirmed. The box stays open
// while the worker runs, and its kind tells CollectCharacterAction which of the two was done.
void FrontEnd::StartCharacterAction()
{
    // Without a connection there is nothing to send, so the question just closes.
    if (!characterSession)
    {
        ReleaseMouseCapture();
        characterBox = kBoxNone;
        return;
    }
    // Callers must have a confirm box open, a pending slot in range and no earlier action
    // outstanding. ApplyDialogResult checks for the outstanding action before it calls.
    if (characterActionTask.valid() ||
        (characterBox != kBoxDeleteConfirm && characterBox != kBoxRestoreConfirm) ||
        pendingCharacterSlot < 0 || pendingCharacterSlot >= static_cast<std::int32_t>(kRosterSlots))
    {
        throw std::runtime_error("Character mutation has no confirmed admitted character");
    }
    ReleaseMouseCapture();
    characterActionTask = std::async(std::launch::async, RunCharacterActionStep, std::move(characterSession),
                                     static_cast<std::size_t>(pendingCharacterSlot), characterBox);
}

// Takes the result of a deletion or restoration, puts the session back and replaces the question
// with a done message or a notice.
void FrontEnd::CollectCharacterAction()
{
    if (!collectable(characterActionTask))
    {
        return;
    }
    CharacterStepResult result = characterActionTask.get();
    ReleaseMouseCapture();
    characterSession = std::move(result.session);
    const std::optional<LoginNetworkError> network = TakeLoginNetworkError(result.failure);
    if (network)
    {
        report_.frontEnd.character_error = result.error;
        pendingCharacterSlot = -1;
        // A timeout leaves the connection usable; any other failure ends it.
        if (network->kind() != LoginNetworkError::kTimedOut)
        {
            characterSession = LoginSession();
        }
        // Closed before the notice, which may open the client message box in this same field; the
        // other order would erase the message.
        characterBox = kBoxNone;
        ShowNetworkFailureNotice(result.failure, kStageWorldEntry);
        return;
    }
    if (!result.error.empty())
    {
        report_.frontEnd.character_error = result.error;
        characterBox = kBoxNone;
        pendingCharacterSlot = -1;
        return;
    }
    report_.frontEnd.character_error.clear();
    // The confirm box still open is the record of what was asked, so it has to be read before it
    // is replaced below.
    const bool deletion = characterBox == kBoxDeleteConfirm;
    const auto slot = static_cast<std::size_t>(pendingCharacterSlot);
    roster = characterSession.roster();
    // A deletion only marks the slot as pending, and a restoration clears that mark. The slot's
    // occupied flag is not touched here.
    slotPendingDeletion[slot] = deletion;
    slotRenameRequired[slot] = roster.slots[slot].occupied() && roster.slots[slot].renameAllowed();
    selectionUsable = true;
    if (deletion)
    {
        // A character just marked for deletion does not stay selected. After a restoration the
        // selection remains.
        selectedSlot = -1;
    }
    characterBox = deletion ? kBoxDeletionDone : kBoxRestorationDone;
    pendingCharacterSlot = -1;
}

// Begins a rename for a slot. The slot is remembered beyond this box so that a refused name can be
// asked for again.
void FrontEnd::OpenRenameBox(std::int32_t slot)
{
    if (slot < 0 || slot >= static_cast<std::int32_t>(kRosterSlots) || !characterSession ||
        characterBox != kBoxNone)
    {
        return;
    }
    renameSlot = slot;
    reopenRenameBox();
}

// Asks for the name of the remembered slot with an empty entry. It needs a free box field and a
// session, so callers close their own box first.
void FrontEnd::reopenRenameBox()
{
    if (renameSlot < 0 || renameSlot >= static_cast<std::int32_t>(kRosterSlots) || !characterSession ||
        characterBox != kBoxNone)
    {
        return;
    }
    renameText.clear();
    ReleaseMouseCapture();
    inputs.characterName.clear();
    characterBox = kBoxRenameInput;
    inputs.focus = LoginFocus::CharacterName;
}

const NameWordFilter& FrontEnd::nameFilter() const
{
    static const PlainWordFilter plain;
    return config_.wordFilter ? *config_.wordFilter : plain;
}

// Builds the message for a refused name. The <b> mark is replaced by the text the check reported,
// or removed when it reported none.
std::u16string FrontEnd::nameRefusalText(const NameCheckResult& check) const
{
    std::u16string text = MessageMapText(messages_, static_cast<std::uint32_t>(check.message));
    ReplaceAll(text, u"<b>", check.text ? GameTextToWide(*check.text) : std::u16string());
    return text;
}

// Answers the two rename boxes. OK on the input box checks the name and moves to the confirmation;
// OK there sends it. Cancel on the input gives up the rename, while cancel on the confirmation
// returns to the input.
void FrontEnd::ApplyRenameBox(bool ok)
{
    if (characterBox == kBoxRenameInput)
    {
        if (!ok)
        {
            characterBox = kBoxNone;
            renameSlot = -1;
            inputs.focus = LoginFocus::None;
            host_.focusMainWindow();
            return;
        }
        ReleaseMouseCapture();
        renameText = inputs.characterName.text().substr(0, kNameMaxBytes);
        const NameCheckResult check = CheckCharacterName(renameText, nameFilter(), gmAccount, false);
        // renameSlot is kept on a refusal. With a message, closeBoxAfterOk reopens the input once
        // it is read; without one, the input reopens here, which is why the box is closed first.
        if (check.refused)
        {
            renameText.clear();
            inputs.characterName.clear();
            characterBox = kBoxNone;
            inputs.focus = LoginFocus::None;
            if (check.message != 0)
            {
                showClientMessage(nameRefusalText(check));
            }
            else
            {
                reopenRenameBox();
            }
            return;
        }
        renameConfirmText = MessageMapText(messages_, 10091);
        ReplaceAll(renameConfirmText, u"<p>", renameText);
        characterBox = kBoxRenameConfirm;
        inputs.focus = LoginFocus::None;
        host_.focusMainWindow();
        return;
    }
    if (characterBox != kBoxRenameConfirm)
    {
        return;
    }
    // Closed before both outcomes: a sent rename runs without a box, and reopenRenameBox refuses
    // to open over another one.
    characterBox = kBoxNone;
    renameConfirmText.clear();
    if (ok && characterSession && renameSlot >= 0 && !renameTask.valid())
    {
        // Only a name the rules passed reaches this point, so nothing the rules refuse leaves
        // the client.
        renameTask = std::async(std::launch::async, RunRenameStep, std::move(characterSession),
                                static_cast<std::size_t>(renameSlot), EncodeCharacterName(renameText));
        return;
    }
    reopenRenameBox();
}

// Takes the rename result and puts the session back. Whether renameSlot survives decides what
// follows: while it is set, closing the message asks for a name again.
void FrontEnd::CollectRenameStep()
{
    if (!collectable(renameTask))
    {
        return;
    }
    CharacterStepResult result = renameTask.get();
    characterSession = std::move(result.session);
    const std::optional<LoginNetworkError> network = TakeLoginNetworkError(result.failure);
    if (network)
    {
        report_.frontEnd.character_error = result.error;
        // A timeout keeps session and slot, so the player can try once more. Other network
        // failures end both.
        if (network->kind() != LoginNetworkError::kTimedOut)
        {
            characterSession = LoginSession();
            renameSlot = -1;
        }
        ShowNetworkFailureNotice(result.failure, kStageWorldEntry);
        return;
    }
    if (!result.error.empty())
    {
        report_.frontEnd.character_error = result.error;
        renameSlot = -1;
        return;
    }
    // Status 1 is success. The slot is copied before renameSlot is cleared, because its flag is
    // still to be reset. If the scene cannot be rebuilt, that is only reported and the rename
    // stands.
    if (result.status == 1)
    {
        const auto slot = static_cast<std::size_t>(renameSlot);
        SessionLogPrintf("screen: slot %zu renamed", slot);
        renameSlot = -1;
        renameText.clear();
        slotRenameRequired[slot] = false;
        // The scene is rebuilt so that the new name shows.
        try
        {
            rebuildCharacterScene();
        }
        catch (const std::exception& error)
        {
            report_.frontEnd.character_error = error.what();
        }
        return;
    }
    // The slot stays named, so closing the message asks for the name again.
    showClientMessage(MessageMapText(messages_, result.status == 2 ? 5046 : 5041));
}

// Leaves the character screen, drops its session and scene, and ends on the login screen. It
// returns without changing anything while a box, the faction screen, the creation screen or a step
// that holds the session is open, so callers close those first.
void FrontEnd::ReturnToLoginScreen()
{
    // No world exists in this program, so an open box always stops the return.
    if (factionScreenOpen || factionTask.valid() || characterActionTask.valid() || creationTask.valid() ||
        creation.open || characterBox != kBoxNone)
    {
        return;
    }
    if (config_.selectPreview)
    {
        host_.requestQuit("character preview leave");
        return;
    }
    // The rename worker owns the character session, so the screen waits for its result.
    if (renameTask.valid())
    {
        return;
    }
    // The end of a world session on its way back to the character screen is no back action.
    if (characterScreenActive && !stayOnCharacterScreen)
    {
        SessionLogPrintf("screen: character screen left for %s", "login");
        ++report_.frontEnd.character_back_actions;
    }
    // The Character Options go with the character screen; edits they cannot apply keep them
    // open, and the screen with them.
    if (!host_.closeCharacterOptions())
    {
        SessionLogPrintf("screen: the Character Options keep edits they cannot apply; the screen stays");
        return;
    }
    // The character screen's music fades as it is left, for the login screen or for the
    // character screen built again after a world.
    host_.fadeOutMusic();
    host_.promoteAmbient();
    characterSession = LoginSession();
    characterWorld.reset();
    characterScreenActive = false;
    selectedSlot = -1;
    slotOccupied.fill(false);
    slotPendingDeletion.fill(false);
    slotRenameRequired.fill(false);
    selectionUsable = false;
    factionScreenOpen = false;
    chosenFaction = -1;
    hoveredFaction = -1;
    pendingCharacterSlot = -1;
    renameSlot = -1;
    renameText.clear();
    creation = CreationState();
    inputs.characterName.wipe();
    // When a world session ends, only the character state is cleared. The login connection and
    // screen are left alone, as the character screen is to be built again.
    if (stayOnCharacterScreen)
    {
        return;
    }
    loginScreenShownAt = host_.now();
    LeaveServerSelection();
}

// Decides whether a button may act at this moment. Hit testing and ApplyDialogResult both ask
// here. The order of the checks is the order of the layers: box, splash or world, character
// screen, server list, login panel.
bool FrontEnd::IsLoginActionAvailable(std::int32_t action) const
{
    const bool mutating =
        Running(characterActionTask) || Running(factionTask) || Running(renameTask) || Running(creationTask);
    // An open box hides the buttons behind it. Only OK answers, and Cancel where the box has one,
    // and neither does while a character step is running.
    if (characterBox != kBoxNone)
    {
        if (mutating)
        {
            return false;
        }
        return action == kActionBoxOk || (action == kActionBoxCancel && BoxHasCancel(characterBox));
    }
    // Behind the splash, the loading screen and the world no front-end button answers.
    if (host_.splashRunning() || host_.worldShown())
    {
        return false;
    }
    const bool entering = host_.worldEntryRunning();
    if (characterScreenActive)
    {
        if (mutating)
        {
            return false;
        }
        if (creation.open)
        {
            return IsCreationControlEnabled(action, creation);
        }
        if (factionScreenOpen)
        {
            if (factionStepRunning)
            {
                return false;
            }
            return action == kActionFactionBack ||
                   (action == kActionFactionConfirm && (chosenFaction == 0 || chosenFaction == 1));
        }
        // The slot actions are consecutive numbers, so the distance from the first one is the slot
        // index.
        if (action >= kActionSlot0 && action <= kActionSlot4)
        {
            return !entering && slotOccupied[static_cast<std::size_t>(action - kActionSlot0)];
        }
        if (config_.selectPreview)
        {
            return action == kActionExit && characterInterfaceEp64;
        }
        switch (action)
        {
        case kActionExit:
            return !entering;
        case kActionDelete:
            // Delete stays enabled without a selected character, because pressing it then opens
            // the box that says so. For an occupied slot it needs a character that is not already
            // awaiting deletion.
            return characterInterfaceEp64 && characterSession &&
                   (selectedSlot < 0 || !slotOccupied[static_cast<std::size_t>(selectedSlot)] ||
                    selectionUsable);
        case kActionStart:
            // Start is likewise enabled with no character selected. An occupied slot must be
            // neither awaiting deletion nor in need of a new name.
            return characterSession &&
                   (selectedSlot < 0 || !slotOccupied[static_cast<std::size_t>(selectedSlot)] ||
                    (!slotPendingDeletion[static_cast<std::size_t>(selectedSlot)] &&
                     !slotRenameRequired[static_cast<std::size_t>(selectedSlot)]));
        case kActionCreate:
            // The creation artwork is loaded only for a roster with a faction.
            return characterInterfaceEp64 && characterSession && characterWorld && roster.faction <= 1;
        case kActionOptions:
            return characterInterfaceEp64 && !entering && host_.characterOptionsReady();
        default:
            return false;
        }
    }
    if (serverSelectionActive)
    {
        // Without a connection the server buttons are off, except in the preview, which has none
        // by design.
        if (Running(serverTask) || (!loginSession && !config_.serverPreview))
        {
            return false;
        }
        const std::uint64_t rows = serverList.size();
        switch (action)
        {
        case kActionLeaveServers:
            return true;
        case kActionServerRowUp:
            return config_.ostrelArtwork && firstVisibleServerRow > 0;
        case kActionServerRowDown:
            // The panel shows 13 rows, so with 20 servers the view can start at row 7 at most and
            // then shows rows 7 to 19. With 13 or fewer the limit is 0 and the button stays off.
            return config_.ostrelArtwork && firstVisibleServerRow < (rows >= 14 ? rows - 13 : 0);
        case kActionServerThumb:
            return config_.ostrelArtwork && rows > 13;
        case kActionChooseServer:
            return !config_.serverPreview && highlightedServerRow >= 0 &&
                   static_cast<std::uint64_t>(highlightedServerRow) < rows &&
                   serverList[static_cast<std::size_t>(highlightedServerRow)].availability == 0;
        default:
            return false;
        }
    }
    switch (action)
    {
    case kActionShowPassword:
        return config_.ostrelArtwork;
    case kActionCancelLogin:
    case kActionSaveId:
        return true;
    case kActionLogin:
        return !Running(loginTask);
    default:
        return false;
    }
}

// Carries out a button action. Creation and faction screens get the action first, and the switch
// handles the rest.
void FrontEnd::ApplyDialogResult(std::int32_t action)
{
    // Checked again here although hit testing asks too, since some hit tests report a button
    // without asking and the state may have changed since the press.
    if (!IsLoginActionAvailable(action))
    {
        return;
    }
    // Recorded before the action runs. Actions that call ReleaseMouseCapture set lastAction back
    // to 0.
    lastAction = action;
    pressFlashUntil = host_.now() + kPressFlashNs;
    // While the creation screen is open it receives each action except the box OK, which goes on
    // to the box handling below.
    if (creation.open && action != kActionBoxOk)
    {
        applyCreationAction(action);
        return;
    }
    if (factionScreenOpen && characterBox == kBoxNone)
    {
        if (action == kActionFactionBack)
        {
            factionScreenOpen = false;
            factionStepRunning = false;
            chosenFaction = -1;
            hoveredFaction = -1;
            ReturnToLoginScreen();
            return;
        }
        if (action == kActionFactionConfirm)
        {
            StartFactionStep();
            return;
        }
    }
    switch (action)
    {
    case kActionLogin:
        ConfirmLoginScreen();
        break;
    case kActionCancelLogin:
        host_.requestQuit("LoginCancel");
        break;
    case kActionSaveId:
        // Only the value in memory changes here; collectLoginStep writes it out after an accepted
        // login.
        choices.saveId = !choices.saveId;
        break;
    case kActionChooseServer:
        ChooseServer();
        break;
    case kActionLeaveServers:
        LeaveServerSelection();
        break;
    case kActionStart:
        SessionLogPrintf("screen: Start pressed for slot %d", selectedSlot);
        // A usable slot closes the Character Options first (their edits applied); edits that
        // cannot be applied keep them open, and the world is not entered. An empty or invalid
        // slot goes on to the entry, which answers it with its box.
        if (selectedSlot >= 0 && selectedSlot < static_cast<std::int32_t>(kRosterSlots) &&
            slotOccupied[static_cast<std::size_t>(selectedSlot)] &&
            !slotPendingDeletion[static_cast<std::size_t>(selectedSlot)] && characterSession &&
            !host_.closeCharacterOptions())
        {
            SessionLogPrintf(
                "screen: Start waits for the Character Options, which keep edits they cannot apply");
            break;
        }
        if (config_.enterWorld && selectedSlot >= 0)
        {
            // The character's id is remembered rather than the slot, and before the entry starts,
            // while the roster still describes the selection.
            reselectCharacterId = roster.slots[static_cast<std::size_t>(selectedSlot)].characterId;
            config_.enterWorld(selectedSlot);
        }
        break;
    case kActionCreate:
        // The Character Options close first; edits that cannot be applied keep them open.
        if (host_.closeCharacterOptions())
            openCharacterCreation();
        break;
    case kActionOptions:
        if (host_.characterOptionsOpen())
            host_.closeCharacterOptions();
        else
            host_.openCharacterOptions();
        break;
    case kActionExit:
        ++exitActions;
        // Exit means going back in the older layout, in the preview and over a world. In the newer
        // layout it quits the program, but not while a rename or a world entry is running.
        if (!characterInterfaceEp64 || config_.selectPreview || host_.worldShown())
        {
            ReturnToLoginScreen();
        }
        else if (!renameTask.valid() && !host_.worldEntryRunning())
        {
            host_.requestQuit("character screen Exit");
        }
        break;
    case kActionServerRowUp:
    case kActionServerRowDown:
        ScrollServerListView(action == kActionServerRowUp ? -1 : 1);
        break;
    case kActionDelete:
        ReleaseMouseCapture();
        pendingCharacterSlot = selectedSlot;
        // The pending slot is fixed now, so the confirmed action applies to the character the
        // question was about.
        characterBox = selectedSlot >= 0 ? kBoxDeleteConfirm : kBoxNoSelection;
        break;
    case kActionBoxOk:
        // The world's windows answer their own boxes when they arrive; every other box this
        // program opens closes on OK.
        if (characterBox == kBoxDeleteConfirm || characterBox == kBoxRestoreConfirm)
        {
            // A finished step not yet collected (a minimised window) still owns the box.
            if (!characterActionTask.valid())
            {
                StartCharacterAction();
            }
        }
        else if (characterBox == kBoxRenameInput || characterBox == kBoxRenameConfirm)
        {
            ApplyRenameBox(true);
        }
        else if (characterBox == kBoxFactionReset)
        {
            ApplyFactionResetBox(true);
        }
        else
        {
            closeBoxAfterOk();
        }
        break;
    case kActionBoxCancel:
        if (characterBox == kBoxRenameInput || characterBox == kBoxRenameConfirm)
        {
            ApplyRenameBox(false);
        }
        else if (characterBox == kBoxFactionReset)
        {
            ApplyFactionResetBox(false);
        }
        else
        {
            closeBoxAfterCancel();
        }
        break;
    case kActionShowPassword:
        choices.showPassword = !choices.showPassword;
        break;
    default:
        // The slot buttons are a range of actions and are therefore handled here instead of by
        // their own cases.
        if (action >= kActionSlot0 && action <= kActionSlot4)
        {
            if (characterBox == kBoxNone && !characterActionTask.valid())
            {
                selectCharacterSlot(action - kActionSlot0);
            }
            ++report_.frontEnd.character_mouse_selections;
        }
        break;
    }
}

// Closes a box that only needed reading and then continues with what was waiting behind it: an
// exit, the faction reset offer or another rename prompt.
void FrontEnd::closeBoxAfterOk()
{
    // Kept aside because the field must be free before a follow-up box can open, yet the follow-up
    // depends on which box it was.
    const std::int32_t closed = characterBox;
    ReleaseMouseCapture();
    characterBox = kBoxNone;
    boxText.clear();
    if (closed == kBoxCreationMessage)
    {
        creation.messageId = 0;
    }
    if (exitAfterMessage)
    {
        host_.requestQuit("message closed after an exit notice");
        return;
    }
    // Follow-up questions belong to the character screen and make no sense once a quit is
    // requested or another screen is up.
    if (host_.quitRequested() || !characterScreenActive)
    {
        return;
    }
    if (closed == kBoxDeletionDone)
    {
        OfferFactionReset();
    }
    // A refused or failed rename asks for the name again once its message is read.
    else if (renameSlot >= 0 && !renameTask.valid())
    {
        reopenRenameBox();
    }
}

// Closes a box by its Cancel button and forgets the slot it was about.
void FrontEnd::closeBoxAfterCancel()
{
    const std::int32_t closed = characterBox;
    ReleaseMouseCapture();
    characterBox = kBoxNone;
    pendingCharacterSlot = -1;
    if (exitAfterMessage)
    {
        host_.requestQuit("character box closed after an exit notice");
    }
    if (host_.quitRequested())
    {
        return;
    }
    if (closed == kBoxDeleteConfirm || closed == kBoxRestoreConfirm)
    {
        OfferFactionReset();
    }
    // Declining the restoration also drops the selection, so a character awaiting deletion does
    // not remain the chosen one.
    if (closed == kBoxRestoreConfirm)
    {
        selectedSlot = -1;
        selectionUsable = true;
    }
}

// Forgets the hovered, pressed and last used button along with the window's capture, so a press
// begun on one screen or box does not carry over to the next.
void FrontEnd::ReleaseMouseCapture()
{
    hoveredButton = 0;
    pressedButton = 0;
    lastAction = 0;
    host_.releaseWindowCapture();
}

// Selects an occupied slot and asks the question its state calls for: a new name or a restoration.
// Empty slots, numbers outside 0 to 4, and presses while a box or a character action is pending
// are ignored.
void FrontEnd::selectCharacterSlot(std::int32_t slot)
{
    if (slot < 0 || slot > 4 || !slotOccupied[static_cast<std::size_t>(slot)] || characterBox != kBoxNone ||
        characterActionTask.valid())
    {
        return;
    }
    // A choice made here replaces a reselection that was still waiting.
    reselectPending = false;
    selectedSlot = slot;
    selectionUsable = !slotPendingDeletion[static_cast<std::size_t>(slot)];
    report_.frontEnd.selected_character_slot = slot;
    // Both questions need the newer layout and a connection to send the answer; otherwise the slot
    // is merely selected.
    if (!characterInterfaceEp64 || !characterSession)
    {
        return;
    }
    // A slot with both flags is asked for its name first, since only one box can be open.
    if (slotRenameRequired[static_cast<std::size_t>(slot)])
    {
        OpenRenameBox(slot);
    }
    else if (slotPendingDeletion[static_cast<std::size_t>(slot)])
    {
        ReleaseMouseCapture();
        pendingCharacterSlot = slot;
        characterBox = kBoxRestoreConfirm;
    }
}

// Follows the pointer over the faction cards. A press on a card chooses it, and a press elsewhere
// keeps the earlier choice.
void FrontEnd::UpdateFactionChoiceHover(std::int32_t x, std::int32_t y, bool press)
{
    if (!factionScreenOpen || factionStepRunning)
    {
        return;
    }
    hoveredFaction = HitTestFactionCards(x, y, host_.viewportWidth(), host_.viewportHeight());
    if (press && (hoveredFaction == 0 || hoveredFaction == 1))
    {
        chosenFaction = hoveredFaction;
    }
}

// Finds the action under the pointer, or 0 for none. The layers are tested in the same order as in
// IsLoginActionAvailable, so a box or the creation screen covers what lies behind it.
std::int32_t FrontEnd::HitTestLoginScreen(std::int32_t x, std::int32_t y) const
{
    if (host_.windowMinimised() || host_.sessionDisconnected())
    {
        return 0;
    }
    const std::int32_t w = host_.viewportWidth();
    const std::int32_t h = host_.viewportHeight();
    if (characterBox != kBoxNone)
    {
        return HitTestBoxButtons(x, y, characterBox, Running(characterActionTask), w, h);
    }
    if (creation.open)
    {
        // The pointer answers where the creation screen in use draws its controls.
        return modernCharacterScreen ? HitTestEchoHallControl(x, y, creation, w, h)
                                     : HitTestOriginalCreationControl(x, y, creation, w, h);
    }
    if (factionScreenOpen)
    {
        for (const std::int32_t action : {kActionFactionConfirm, kActionFactionBack})
        {
            if (IsLoginActionAvailable(action) && FactionButtonRect(action, w, h).contains(x, y))
            {
                return action;
            }
        }
        return 0;
    }
    if (config_.ostrelArtwork && !characterScreenActive)
    {
        if (!serverSelectionActive)
        {
            if (host_.splashRunning())
            {
                return 0;
            }
            for (const std::int32_t action :
                 {kActionLogin, kActionCancelLogin, kActionSaveId, kActionShowPassword})
            {
                const std::optional<FrontEndRect> rect = OstrelLoginButtonRect(action, w, h);
                // Not each action has a rectangle in this layout, so the optional is tested before
                // its contents are used.
                if (rect && IsLoginActionAvailable(action) && rect->contains(x, y))
                {
                    return action;
                }
            }
            return 0;
        }
        for (const std::int32_t action : {kActionChooseServer, kActionLeaveServers, kActionServerRowUp,
                                          kActionServerRowDown, kActionServerThumb})
        {
            const std::optional<FrontEndRect> rect =
                OstrelServerButtonRect(action, w, h, serverList.size(), firstVisibleServerRow);
            if (rect && IsLoginActionAvailable(action) && rect->contains(x, y))
            {
                return action;
            }
        }
        return 0;
    }
    if (characterScreenActive && characterInterfaceEp64 && modernCharacterScreen)
    {
        const std::int32_t d = HitTestRoster(x, y, w, h, selectedSlot, slotOccupied);
        if (d == kActionStart)
        {
            return !Running(characterActionTask) && IsLoginActionAvailable(d) ? d : 0;
        }
        if (d == kActionDelete || d == kActionCreate || d == kActionOptions)
        {
            return IsLoginActionAvailable(d) ? d : 0;
        }
        // The remaining hits are returned without asking whether they are available;
        // ApplyDialogResult makes that check before acting.
        return Running(characterActionTask) ? 0 : d;
    }
    if (characterScreenActive && characterInterfaceEp64)
    {
        // The Ostrel look answers on the buttons it draws.
        for (const std::int32_t action : {kActionCreate, kActionDelete, kActionOptions})
        {
            if (IsLoginActionAvailable(action) && Ep64CharacterButtonRect(action, w, h).contains(x, y))
            {
                return action;
            }
        }
        if (Running(characterActionTask))
        {
            return 0;
        }
        // The order decides which button wins where rectangles overlap. Only Start is tested for
        // availability here, so the others still report a hit while disabled and are refused in
        // ApplyDialogResult.
        for (const std::int32_t action : {8, 9, 10, 11, 12, 7, 6})
        {
            if ((action != kActionStart || IsLoginActionAvailable(action)) &&
                Ep64CharacterButtonRect(action, w, h).contains(x, y))
            {
                return action;
            }
        }
        return 0;
    }
    // The plain layout tries the actions in rising order and takes the first that has a rectangle,
    // is available and contains the point.
    for (std::int32_t action = 1; action <= 12; ++action)
    {
        const std::optional<FrontEndRect> rect = PlainFrontEndButtonRect(action, w, h);
        if (rect && IsLoginActionAvailable(action) && rect->contains(x, y))
        {
            return action;
        }
    }
    return 0;
}

std::optional<FrontEndRect> FrontEnd::LoginFieldRect(std::int32_t field) const
{
    // Only the login panel draws the fields.
    if (serverSelectionActive || characterScreenActive || host_.splashRunning())
    {
        return std::nullopt;
    }
    return LoginFieldBox(config_.ostrelArtwork, field, host_.viewportWidth(), host_.viewportHeight());
}

// Returns the row under the pointer, or -1 when the server list is not on screen. The current
// scroll position goes into the test, since rows are placed relative to the view.
std::int32_t FrontEnd::HitTestServerRow(std::int32_t x, std::int32_t y) const
{
    if (!serverSelectionActive)
    {
        return -1;
    }
    return HitTestServerRows(x, y, config_.ostrelArtwork, host_.viewportWidth(), host_.viewportHeight(),
                             serverList.size(), firstVisibleServerRow);
}

// Gives a login field the focus and puts the caret at the character boundary nearest to the click.
// Field 0 is the ID; another number means the password.
void FrontEnd::focusLoginField(std::int32_t field, std::int32_t xInField)
{
    TextEntry& entry = field == 0 ? inputs.id : inputs.password;
    // Read before the focus changes, because the scroll correction below depends on whether the
    // field was focused when it was last drawn.
    const bool wasFocused = inputs.focus == (field == 0 ? LoginFocus::Id : LoginFocus::Password);
    inputs.focus = field == 0 ? LoginFocus::Id : LoginFocus::Password;
    if (!textWidth_)
    {
        // Without a text measure, each character counts as 7 pixels wide.
        const std::size_t at = entry.characterAt(xInField, kLoginGlyphWidth);
        entry.setSelection(at, at);
        return;
    }
    // The text as the panel shows it, scrolled as it was drawn while the field had the focus.
    const std::u16string shown =
        field == 0 ? entry.text()
                   : (config_.ostrelArtwork && choices.showPassword ? entry.text()
                                                                    : std::u16string(entry.text().size(), u'*'));
    const std::optional<FrontEndRect> box = LoginFieldRect(field);
    std::int32_t scroll = 0;
    if (wasFocused && box)
    {
        const std::size_t caret = std::min(entry.selectionEnd(), shown.size());
        const std::int32_t w = caret == 0 ? 0 : textWidth_(std::u16string_view(shown).substr(0, caret));
        // The text shifts left once the caret would pass the right edge, with 3 pixels to spare.
        // With a caret at 150 in a box 120 wide the shift is 33, so a click at 10 means position
        // 43 in the text.
        scroll = std::max(0, w - box->width + 3);
    }
    const std::int32_t x = xInField + scroll;
    // Compares the click with the width of each prefix. With 7-pixel characters and a click at 10,
    // the distances are 10, 3 and 4 for zero, one and two characters, so the caret goes behind the
    // first. On a tie the earlier boundary stays.
    std::size_t best = 0;
    std::int32_t bestDistance = std::abs(x);
    for (std::size_t i = 1; i <= shown.size(); ++i)
    {
        const std::int32_t distance = std::abs(textWidth_(std::u16string_view(shown).substr(0, i)) - x);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    entry.setSelection(best, best);
}

// Routes a key to the one text entry that is in use and returns whether it was taken. The rename
// box comes first, then the creation screen's name field, then the login fields.
bool FrontEnd::loginKeyDown(std::uint32_t virtualKey, bool shift, bool control)
{
    if (characterBox == kBoxRenameInput)
    {
        return inputs.characterName.keyDown(virtualKey, shift, control, clipboard_);
    }
    // The creation screen and the rename box share the characterName entry, so the creation state
    // is synchronised after each key, whether or not the entry took it.
    if (creation.open && creation.nameFieldFocused && characterBox == kBoxNone)
    {
        const bool taken = inputs.characterName.keyDown(virtualKey, shift, control, clipboard_);
        syncCreationName();
        return taken;
    }
    // The login fields are not on screen in these states, and typing must not change them unseen.
    if (serverSelectionActive || characterScreenActive || characterBox != kBoxNone)
    {
        return false;
    }
    TextEntry* entry = inputs.focused();
    return entry && entry->keyDown(virtualKey, shift, control, clipboard_);
}

// Routes typed characters in the same order as loginKeyDown; the two must agree, or keys and
// characters would reach different entries.
bool FrontEnd::loginCharacter(char16_t unit)
{
    if (characterBox == kBoxRenameInput)
    {
        return inputs.characterName.character(unit);
    }
    if (creation.open && creation.nameFieldFocused && characterBox == kBoxNone)
    {
        const bool taken = inputs.characterName.character(unit);
        syncCreationName();
        return taken;
    }
    if (serverSelectionActive || characterScreenActive || characterBox != kBoxNone)
    {
        return false;
    }
    TextEntry* entry = inputs.focused();
    return entry && entry->character(unit);
}

} // namespace native
