/*
 * Runs the launcher's one window from the page engine check to the end of its event loop, and
 * routes what the page, the tray icon, worker threads and later program starts ask of it. Other
 * threads never touch the window directly: page messages and window requests are posted to the
 * window thread, where gWindow is looked up and the job is dropped if no window is left. Closing
 * takes two steps, since a request made while an operation runs only asks that operation to stop,
 * and its final message closes the window later. RunLauncherWindow must install the hooks before
 * opening the window and clear them once the loop has ended.
 */
#include "launcher/launcher_window.h"

#include "launcher/bootstrap_restart.h"
#include "launcher/game_clients.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_catalogue.h"
#include "launcher/patch_control.h"
#include "launcher/self_update.h"
#include "launcher/window_actions.h"
#include "launcher/sign_in_fields.h"
#include "launcher/window_placement.h"
#include "shared/built_in_keys.h"
#include "shared/launcher_helpers.h"

#include "platform/process.h"
#include "platform/webview/webview.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <utility>

namespace launcher
{
namespace
{

namespace webview = platform::webview;

constexpr std::uint16_t kInspectorPort = 9333;
// Time between UpdateWaitingToSwap and the swap itself; the window stays usable meanwhile, so
// swapLauncherUpdate has to cope with a page that has gone by then.
constexpr std::uint32_t kSwapDelayMs = 1400;


// The window thread's one window, while a window run lasts.
class LauncherWindow;
LauncherWindow* gWindow = nullptr;

// Owns the page window, its native sign-in fields, the tray icon and the router for page commands.
// Its callbacks capture this, so the object must stay at one address and outlive the page.
// pageGone_ turns true in the destroyed event while page_ still holds the object, so code that can
// run late tests pageGone_ and not just the pointer.
class LauncherWindow
{
public:
    LauncherWindow(LauncherState& state, LauncherWindowOptions options)
        : state_(state), options_(std::move(options))
    {
    }

    ~LauncherWindow()
    {
        // A swap still waiting would run on a window that is gone.
        webview::CancelTimer(swapTimer_);
        // The page's destroyed event still reaches the members below: the page goes first,
        // and the fields laid over it before the page.
        fieldWidgets_.reset();
        page_.reset();
    }

    // Builds the router first, because the message event uses it as soon as the page talks, then
    // the page, and last the fields, which need a reference to the existing page. False means that
    // no window was made and the caller must take its hooks back.
    bool open(const webview::PageWindowOptions& pageOptions)
    {
        router_ = std::make_unique<PageRouter>(state_, windowControls(), actions(), RunsFromLauncherSlot());
        webview::PageWindowEvents events;
        events.resource = [this](std::shared_ptr<webview::ResourceRequest> request) {
            ServeWebResource(request, options_.resources, state_.siteUrl, options_.siteHeaders, options_.siteErrors);
        };
        events.refusedNavigation = [this](const std::string& uri) { OpenExternalLink(state_.siteUrl, uri); };
        events.indexLoading = [this] {
            // A (re)loaded page starts signed-in state afresh: answers in flight are stale.
            StartNewSignInGeneration(state_);
            if (options_.actions.hideSignInFields)
            {
                options_.actions.hideSignInFields();
            }
        };
        events.message = [this](std::string json) { router_->onPageMessage(json); };
        events.closeRequested = [this] { requestClose(); };
        events.maximizedChanged = [this](bool maximized) {
            // Only a real change is passed on, so repeated events do not send the page the same
            // state again.
            if (maximized != state_.maximized)
            {
                state_.maximized = maximized;
                sendWindowState();
            }
        };
        events.moveEnded = [this] {
            if (!state_.safeMode)
            {
                savePlacement();
            }
        };
        events.resumed = [this] {
            if (state_.pageReady)
            {
                PostToPage(SystemResumeMessage());
            }
        };
        events.deactivated = [this] {
            // The password is concealed again whenever the launcher loses the focus.
            if (options_.actions.revealPassword)
            {
                options_.actions.revealPassword(false);
            }
        };
        events.resized = [this](int width, int height) {
            if (fieldWidgets_)
            {
                fieldWidgets_->resized(width, height);
            }
        };
        events.destroyed = [this] {
            fieldWidgets_.reset(); // wipes and drops the sign-in fields with the page
            if (options_.actions.hideSignInFields)
            {
                options_.actions.hideSignInFields();
            }
            removeTrayIcon();
            // Set before Quit so that jobs still queued behind this event leave the page alone.
            pageGone_ = true;
            webview::Quit(0);
        };
        page_ = webview::CreatePageWindow(pageOptions, std::move(events));
        if (page_ == nullptr)
        {
            return false;
        }
        // The user name and password are typed into native fields laid over the page.
        LauncherSignInFields().init([](std::string json) { PostToPage(std::move(json)); },
                                    [this] {
                                        if (!pageGone_)
                                        {
                                            page_->focusPage();
                                        }
                                    });
        fieldWidgets_ = std::make_unique<SignInFieldWidgets>(LauncherSignInFields(), *page_);
        return true;
    }

    webview::PageWindow& page() { return *page_; }

    // A message for the page arrived on the window thread.
    void deliver(PageMessage message)
    {
        // A final message ends a patch run. PatchFinalMessageArrived decides between closing, for
        // a close that waited for the run, and starting an update that was put off meanwhile.
        if (message.final)
        {
            const FinalMessageAction action = PatchFinalMessageArrived(state_);
            if (action.closeWindow)
            {
                // Closes directly, since requestClose would only set closePending again if the
                // operation still counted as busy. The message itself is then not delivered, as
                // its page is going away.
                closeLauncherWindow();
                return;
            }
            if (action.deferredRun)
            {
                PostWindowRequest(WindowRequest::DeferredUpdate);
            }
        }
        // The status is stored before the tray is refreshed, because the tooltip and the menu are
        // built from it. A message without a status keeps the previous text.
        if (!message.status.empty())
        {
            state_.statusText = std::move(message.status);
        }
        if (state_.trayIconShown)
        {
            setTrayIcon(false);
        }
        if (!pageGone_ && page_)
        {
            page_->postJson(message.json);
        }
    }

    // Runs on the window thread; PostWindowRequest brings requests here from elsewhere. The value
    // is used by ShowView alone.
    void handle(WindowRequest request, std::int32_t value)
    {
        switch (request)
        {
        case WindowRequest::UpdateWaitingToSwap:
            // A close is already waiting, so the window closes at once without the delay and
            // without trying the swap.
            if (state_.closePending)
            {
                closeLauncherWindow();
            }
            else
            {
                swapTimer_ = webview::RunAfter(kSwapDelayMs, [this] { swapLauncherUpdate(); });
            }
            break;
        case WindowRequest::GameStarted:
            if (ReadLauncherInt(state_, u"CloseOnPlay", 0) != 0)
            {
                // While a release confirmation is pending the process has to live on, so the
                // window is only hidden and ReleaseConfirmDone closes it. If the user brings the
                // window back first, restoreWindow clears closeAfterConfirm and the close is
                // called off.
                if (!state_.releaseConfirmPending.load())
                {
                    postClose();
                }
                else
                {
                    state_.closeAfterConfirm = true;
                    page_->hide();
                }
            }
            else if (!state_.trayIconShown)
            {
                page_->minimize();
            }
            break;
        case WindowRequest::ShowView:
            restoreWindow(true);
            // Views 1 to 7 navigate; other values, such as 0, just bring the window to the front.
            // The view is stored even when the page is not ready, because the navigate message
            // goes only to a page that has announced itself.
            if (value >= 1 && value <= 7)
            {
                state_.initialView = value;
                if (state_.pageReady)
                {
                    PostToPage(NavigateMessage(ViewName(value)));
                }
            }
            break;
        case WindowRequest::ReleaseConfirmDone:
            if (state_.closeAfterConfirm)
            {
                state_.closeAfterConfirm = false;
                postClose();
            }
            break;
        case WindowRequest::DeferredUpdate:
            // The request can come from a final message, the page router or a worker's notice, so
            // TakeDeferredUpdate settles whether an update is really waiting. It is asked only
            // when startPatch exists to carry the update out.
            if (options_.actions.startPatch && TakeDeferredUpdate(state_))
            {
                options_.actions.startPatch(PatchMode::Apply, false);
            }
            break;
        case WindowRequest::Close:
            requestClose();
            break;
        case WindowRequest::TrayLost:
            if (state_.trayIconShown)
            {
                restoreWindow(false);
            }
            break;
        }
    }

private:
    // The window's side of the page commands. The functions read page_ when they are called, not
    // here, where it is still null because open creates the router before the page.
    WindowControls windowControls()
    {
        WindowControls window;
        window.minimize = [this] { page_->minimize(); };
        window.toggleMaximize = [this] { page_->toggleMaximize(); };
        window.showWindowMenu = [this](bool atPointer) {
            webview::PostToWindowThread([this, atPointer] {
                if (!pageGone_)
                {
                    page_->showWindowMenu(atPointer);
                }
            });
        };
        window.close = [this] { postClose(); };
        window.beginDrag = [this] { page_->beginDrag(); };
        window.hideToTray = [this] {
            // The window is hidden only once the icon exists; without an icon the user would have
            // no way to bring it back, so false is returned and the window stays.
            if (!setTrayIcon(true))
            {
                return false;
            }
            page_->hide();
            return true;
        };
        window.sendWindowState = [this] { sendWindowState(); };
        window.runDeferredUpdate = [] { PostWindowRequest(WindowRequest::DeferredUpdate); };
        window.openExternalLink = [this](const std::string& url) { OpenExternalLink(state_.siteUrl, url); };
        window.openFolder = [](const std::filesystem::path& folder) { webview::OpenFolder(folder); };
        return window;
    }

    // The other launcher areas' actions, with the ones whose code is here filled in.
    PageCommandActions actions()
    {
        PageCommandActions actions = options_.actions;
        if (!actions.startPatch)
        {
            actions.startPatch = [this](PatchMode mode, bool resume) {
                StartPatch(patchJob(), mode, resume);
            };
            // Also stored in the options, because the DeferredUpdate request starts its patch from
            // there and not from the router's copy.
            options_.actions.startPatch = actions.startPatch;
        }
        if (!actions.transferCommand)
        {
            actions.transferCommand = [this](const std::string& command, const PageFields& fields) {
                HandleTransferCommand(state_, patchJob(), command, fields, state_.noPatch, PatchListEnabled(state_));
            };
        }
        if (!actions.confirmBootstrapSlot)
        {
            actions.confirmBootstrapSlot = [this] {
                // Static, so the mark is shared by all calls for the life of the process and not
                // tied to this window.
                static std::atomic<bool> confirmed{false};
                ConfirmBootstrapSlot(InstallBootstrapPath(ModulePath()), state_.bootstrapSlot,
                                     state_.bootstrapGeneration, confirmed);
            };
        }
        if (!actions.restartThroughBootstrap)
        {
            actions.restartThroughBootstrap = [this](bool safe) { restart(safe); };
        }
        return actions;
    }

    PatchJob patchJob() const { return WindowPatchJob(state_); }

    // Restarts through the bootstrap unless an installation operation, a game start or a sign-in
    // is under way. After Busy or Failed the window stays and the page shows an error; after
    // Started, exiting is set before the close is posted, so workers can already see it while the
    // window goes down.
    void restart(bool safe)
    {
        const RestartRequest request = LauncherRestartRequest(state_, safe);
        const bool busy = OperationBusy(state_) || state_.playBusy.load() || state_.signInBusy.load();
        switch (RestartThroughBootstrap(request, busy))
        {
        case RestartOutcome::Busy:
            PostToPage(WindowErrorMessage(kRestartBusyMessage));
            break;
        case RestartOutcome::Failed:
            PostToPage(WindowErrorMessage(kRestartFailedMessage));
            break;
        case RestartOutcome::Started:
            state_.exiting = true;
            postClose();
            break;
        }
    }

    // Queues a close request. The page is checked when the job runs, not now, because another
    // close may have finished in between; the second request then does nothing.
    void postClose()
    {
        webview::PostToWindowThread([this] {
            if (!pageGone_)
            {
                requestClose();
            }
        });
    }

    // The window was asked to close: at once when idle, else after the running operation.
    void requestClose()
    {
        if (OperationBusy(state_))
        {
            // Set before the tray is refreshed: CurrentStatusText puts closePending first, so the
            // tooltip changes, and that change is what makes setTrayIcon rebuild the menu with
            // Quit disabled.
            state_.closePending = true;
            state_.stopRequested.exchange(1);
            if (state_.trayIconShown)
            {
                setTrayIcon(false);
            }
            return;
        }
        closeLauncherWindow();
    }

    // Closes without asking whether an operation runs; that check belongs to requestClose. A
    // second call after the page has gone does nothing. The placement is saved first, while the
    // page can still report its frame, and in safe mode not at all.
    void closeLauncherWindow()
    {
        if (pageGone_)
        {
            return;
        }
        if (!state_.safeMode)
        {
            savePlacement();
        }
        page_->destroy();
    }

    void swapLauncherUpdate()
    {
        if (pageGone_)
        {
            return;
        }
        // Swapped in (or closing anyway): the window closes. With a release channel the game
        // still gets its release step and the run its final message; otherwise the page says
        // the launcher could not replace itself.
        if (FinishLauncherRestart(patchJob(), [] { return InstallLauncherUpdate(); }))
        {
            closeLauncherWindow();
        }
    }

    // Stores the normal frame together with the maximized flag, so a window closed while maximized
    // still remembers its smaller size. Nothing is written in a setup run, where placementPath is
    // empty, or when no monitor bears the name the page reports; an earlier saved placement then
    // stays as it was.
    void savePlacement()
    {
        if (state_.placementPath.empty() || pageGone_)
        {
            return;
        }
        const std::string name = page_->monitorName();
        for (const webview::Monitor& monitor : webview::Monitors())
        {
            if (monitor.name == name)
            {
                if (const auto record = MakePlacement(page_->normalFrame(), monitor, page_->maximized()))
                {
                    SaveWindowPlacement(state_.placementPath, *record);
                }
                return;
            }
        }
    }

    void sendWindowState()
    {
        if (!pageGone_ && page_)
        {
            PostToPage(WindowStateMessage(page_->maximized(), state_.nativeCaption, state_.safeMode));
        }
    }

    // With add it creates the icon; without add it only brings an existing icon up to date and
    // never removes it, which is removeTrayIcon's work. False means there is no icon: none to
    // update, or none could be created.
    bool setTrayIcon(bool add)
    {
        const std::u16string tip = TrayTooltip(CurrentStatusText(state_, OperationBusy(state_)));
        if (!add)
        {
            if (tray_ == nullptr)
            {
                return false;
            }
            // An unchanged text needs no update. The menu's status line comes from the same text,
            // so it is rebuilt together with the tooltip.
            if (tip == state_.trayTip)
            {
                return true;
            }
            tray_->setTooltip(Utf16ToUtf8(tip));
            tray_->refreshMenu();
        }
        else
        {
            webview::TrayEvents events;
            events.menu = [this] { return trayMenu(); };
            events.chosen = [this](int command) { trayChosen(command); };
            // The panel that showed the icon ended: nothing shows the launcher any more, so the
            // window comes back (without taking the focus) rather than stay hidden for good.
            events.lost = [] { PostWindowRequest(WindowRequest::TrayLost); };
            tray_ = webview::CreateTrayIcon("lumaris-launcher", Utf16ToUtf8(tip), std::move(events));
            if (tray_ == nullptr)
            {
                return false;
            }
        }
        state_.trayTip = tip;
        return true;
    }

    void removeTrayIcon()
    {
        if (state_.trayIconShown)
        {
            tray_.reset();
            state_.trayIconShown = false;
            state_.trayTip.clear();
        }
    }

    // The numbers 1, 2 and 3 are the commands trayChosen handles; 0 and -1 mark the status line
    // and the empty entries, for which it has no branch. Quit is disabled once a close is already
    // waiting.
    std::vector<webview::TrayMenuItem> trayMenu() const
    {
        return {
            {Utf16ToUtf8(CurrentStatusText(state_, OperationBusy(state_))), 0, false},
            {{}, -1, true},
            {"Open Lumaris", 1, true, true},
            {"Show installation", 2, true},
            {{}, -1, true},
            {"Quit", 3, !state_.closePending},
        };
    }

    void trayChosen(int command)
    {
        if (command == 3)
        {
            postClose();
        }
        else if (command == 1 || command == 2)
        {
            // The window is restored before the navigation, so the view asked for is visible when
            // it opens.
            restoreWindow(true);
            if (command == 2)
            {
                PostToPage(NavigateMessage("installation"));
            }
        }
    }

    // Bringing the window back cancels a close that waited for the release confirmation: the user
    // wants to see the launcher again. The tray icon goes too, as it stands in for a hidden
    // window.
    void restoreWindow(bool activate)
    {
        state_.closeAfterConfirm = false;
        removeTrayIcon();
        if (!pageGone_)
        {
            page_->restore(activate);
        }
    }

    LauncherState& state_;
    LauncherWindowOptions options_;
    std::unique_ptr<PageRouter> router_;
    std::unique_ptr<webview::PageWindow> page_;
    std::unique_ptr<SignInFieldWidgets> fieldWidgets_;
    std::unique_ptr<webview::TrayIcon> tray_;
    bool pageGone_ = false;
    webview::TimerId swapTimer_ = 0;
};

// Centres a 920 by 580 window, scaled by the monitor's DPI and cut to its work area. For a work
// area of 1920 by 1040 at 144 DPI the size is 1380 by 870, with its left edge at 270 and its top
// at 85. Without monitors the default area gives a frame at 0, 0 in plain size.
webview::Rect SetupWindowFrame(const std::vector<webview::Monitor>& monitors)
{
    webview::Rect work{0, 0, 920, 580};
    int dpi = 96;
    for (const webview::Monitor& monitor : monitors)
    {
        // The first monitor is taken as a fallback and replaced when a primary one follows.
        if (monitor.primary || (&monitor == &monitors.front()))
        {
            work = monitor.workArea;
            dpi = monitor.dpi;
            if (monitor.primary)
            {
                break;
            }
        }
    }
    const int width = std::min(MulDiv(920, dpi, 96), work.right - work.left);
    const int height = std::min(MulDiv(580, dpi, 96), work.bottom - work.top);
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    return webview::Rect{left, top, left + width, top + height};
}

// The one-time code's copy on its way to the window thread, wiped whether the job runs or is
// dropped with a closing loop.
struct ClipboardCode
{
    std::string text;
    std::promise<bool> placed;
    ~ClipboardCode() { WipeText(text); }
};

// The clipboard belongs to the window thread: the play worker hands the code over and waits for
// the answer. A window that is closing may never run the job, so the wait is bounded and the
// Play then fails as a code that could not be copied.
bool PutSecretOnClipboard(std::u16string_view text)
{
    auto code = std::make_shared<ClipboardCode>();
    code->text = Utf16ToUtf8(text);
    std::future<bool> placed = code->placed.get_future();
    webview::PostToWindowThread([code] { code->placed.set_value(webview::SetSecretClipboardText(code->text)); });
    // The worker lets go of its share so that the queued job is the sole owner. If the loop drops
    // the job, the promise dies with it and the wait ends at once with an error; a share kept here
    // would hold the promise alive until the ten seconds ran out, and the code would stay in
    // memory as long.
    code.reset();
    if (placed.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    {
        return false;
    }
    try
    {
        return placed.get();
    }
    catch (const std::future_error&)
    {
        return false; // the loop ended and dropped the job unrun
    }
}

} // namespace

// May be called from any thread. gWindow is read inside the job, on the window thread that sets
// and clears it, so a request arriving before the window exists or after it has ended is dropped.
void PostWindowRequest(WindowRequest request, std::int32_t value)
{
    webview::PostToWindowThread([request, value] {
        if (gWindow != nullptr)
        {
            gWindow->handle(request, value);
        }
    });
}

// The order is the priority: a waiting close hides everything else, a running operation shows its
// own progress text, then come a running game and a game being started. With none of these the
// last stored status is shown.
std::u16string CurrentStatusText(const LauncherState& state, bool operationBusy)
{
    if (state.closePending)
    {
        return u"Closing after the installation operation finishes";
    }
    if (operationBusy)
    {
        return state.statusText;
    }
    if (state.runningGames.load() > 0)
    {
        return u"Game running";
    }
    if (state.playBusy.load())
    {
        return u"Starting game";
    }
    return state.statusText;
}

std::u16string TrayTooltip(std::u16string_view status)
{
    std::u16string tip = u"Lumaris \u2022 ";
    tip += status;
    // The prefix takes 10 of the 127 UTF-16 units, so a status longer than 117 loses its end.
    if (tip.size() > 127)
    {
        tip.resize(127);
    }
    return tip;
}

// Returns the process's exit code: the loop's own, or that of a page engine failure. It must run
// on the window thread and returns only after the window has closed.
int RunLauncherWindow(LauncherState& state, LauncherWindowOptions options)
{
    if (const std::optional<int> failed = CheckPageEngine(PageEngineFailureStepsFor(state)))
    {
        return *failed;
    }
    // An empty iniPath means the settings were not loaded yet. This has to come before the site
    // and the client kind are worked out, since both depend on loaded values.
    if (state.iniPath.empty())
    {
        LoadLauncherSettings(state);
    }
    std::u16string site = !state.siteArgument.empty()
                              ? state.siteArgument
                              : ReadLauncherString(state, u"Site", Utf8ToUtf16(DefaultSiteAddress()));
    while (!site.empty() && site.back() == u'/')
    {
        site.pop_back();
    }
    state.siteUrl = std::move(site);
    state.clientKind = static_cast<std::int32_t>(DetectClientKind(state.gameFolder));
    state.placementPath = state.setupMode.empty() ? WindowPlacementPath() : std::filesystem::path{};

    const std::vector<webview::Monitor> monitors = webview::Monitors();
    webview::PageWindowOptions pageOptions;
    pageOptions.scheme = std::string(kPageScheme);
    pageOptions.indexUrl = std::string(kPageIndexUrl);
    const std::filesystem::path data = LauncherDataFolder();
    // Safe mode gets a data folder of its own, so whatever the page engine keeps in the normal one
    // cannot affect it.
    pageOptions.dataFolder = data / (state.safeMode ? "WebView-Safe" : "WebView");
    pageOptions.developerTools = state.devTools;
    pageOptions.inspectorPort = kInspectorPort;
    pageOptions.softwareOnly = state.safeMode;
    pageOptions.background[0] = 7;
    pageOptions.background[1] = 4;
    pageOptions.background[2] = 5;
    if (state.setupMode.empty())
    {
        const InitialPlacement placement = LoadWindowPlacement(state.placementPath, state.safeMode, monitors);
        pageOptions.frame = placement.frame;
        pageOptions.maximized = placement.maximized;
    }
    else
    {
        pageOptions.frame = SetupWindowFrame(monitors);
    }
    const WindowSize minimum = MinimumWindowSize(pageOptions.frame, monitors);
    pageOptions.minWidth = minimum.width;
    pageOptions.minHeight = minimum.height;

    // The account and play workers reach the page and the window through the state's hooks.
    // Their notices carry the window message numbers: 5 a game started, 12 the release
    // confirmation is over, 13 an update waits for the window.
    state.postToPage = [](std::string json) { PostToPage(std::move(json)); };
    state.postToWindow = [](std::function<void()> job) {
        webview::PostToWindowThread(std::move(job));
        // True says only that the job was handed over; a loop that is ending may still drop it.
        return true;
    };
    state.notifyWindow = [](int notice) {
        if (notice == 5)
        {
            PostWindowRequest(WindowRequest::GameStarted);
        }
        else if (notice == 12)
        {
            PostWindowRequest(WindowRequest::ReleaseConfirmDone);
        }
        else if (notice == 13)
        {
            PostWindowRequest(WindowRequest::DeferredUpdate);
        }
    };
    state.putSecretOnClipboard = PutSecretOnClipboard;
    // Both values are copied out because options is moved into the window on the line after and
    // must not be read afterwards.
    std::function<void(webview::PageWindow&)> started = options.started;
    const std::filesystem::path instanceSocket = options.instanceSocket;
    LauncherWindow window(state, std::move(options));
    // Set before open, so that messages and requests posted while the page is being created find
    // their window.
    gWindow = &window;
    SetPageMessageReceiver([](PageMessage message) {
        webview::PostToWindowThread([message = std::move(message)]() mutable {
            if (gWindow != nullptr)
            {
                gWindow->deliver(std::move(message));
            }
        });
    });
    if (!window.open(pageOptions))
    {
        // Undoes the steps above, so that no hook is left leading to a window that never opened.
        // gWindow must be cleared here too, as it points at a local object.
        SetPageMessageReceiver({});
        state.postToPage = {};
        state.postToWindow = {};
        state.notifyWindow = {};
        state.putSecretOnClipboard = {};
        gWindow = nullptr;
        return ReportPageEngineFailure(kPageEngineNoWindow, "the page engine refused the launcher window",
                                       PageEngineFailureStepsFor(state));
    }
    // Declared after the window, so it is destroyed first and stops listening while the window
    // object still exists.
    const std::unique_ptr<webview::StartListener> laterStarts =
        webview::ListenForLaterStarts(instanceSocket, [](std::int32_t view) {
            if (gWindow != nullptr)
            {
                gWindow->handle(WindowRequest::ShowView, view);
            }
        });
    if (started)
    {
        started(window.page());
    }
    const int code = webview::RunLoop();
    // The window has closed: the background update worker ends with it, so the process ends
    // now rather than when the worker's wait runs out.
    StopAutoUpdateThread();
    SetPageMessageReceiver({});
    state.postToPage = {};
    state.postToWindow = {};
    state.notifyWindow = {};
    state.putSecretOnClipboard = {};
    // Cleared before window goes out of scope, so gWindow never points at a destroyed object.
    gWindow = nullptr;
    return code;
}

} // namespace launcher
