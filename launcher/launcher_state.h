#pragma once
// The launcher's one process-wide state record. Members without a lock or atomic belong to
// the main (window) thread; console modes use the same record on the main thread.

#include "launcher/patch_records.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace launcher
{

struct LauncherState
{
    std::u16string siteUrl;             // the site's base address without trailing "/"
    std::filesystem::path gameFolder;   // the game client's folder
    bool legacyDirConfigured = false;   // a legacy client folder is configured
    bool noPatch = false;               // --no-patch
    std::int32_t initialView = 0;       // 0..7 from --view=
    std::filesystem::path iniPath;      // launcher.ini
    bool devTools = false;              // --devtools
    std::u16string bootstrapSlot;       // --bootstrap-slot
    std::u16string bootstrapGeneration; // --bootstrap-generation
    // The patch run's transfer state word and its download limit in KiB per second.
    PatchControl transferControls;
    bool safeMode = false;               // --safe-mode
    std::u16string nativeDir;            // --native-dir=
    std::u16string nativeChannel;        // --native-channel=
    std::u16string nativeChannelName;    // --native-channel-name=
    std::u16string siteArgument;         // --site= exactly as given
    bool uninstallRequested = false;     // --uninstall
    bool portable = false;               // --portable
    bool preferNative = false;           // --native
    bool installNative = false;          // --install-native

    // Account and play. The window run sets the two hooks; workers reach the page and the
    // window only through them.
    std::function<void(std::string json)> postToPage;       // a page message, from any thread
    std::function<bool(std::function<void()>)> postToWindow; // runs the job on the window thread
    std::function<void(int notice)> notifyWindow;            // a WindowNotice of play_flow.h
    // The window's clipboard for the classic client's one-time code (PlayRequest::clipboard),
    // from any thread; absent without a window.
    std::function<bool(std::u16string_view text)> putSecretOnClipboard;
    std::string deviceIdentity;                              // computed once before the window
    std::mutex stateMutex;                                   // guards sessionToken, gameProcessIds
    std::string sessionToken;                                // 64 lower-case hex digits, or empty
    bool remembered = false;                                 // the token is in the session file
    std::atomic<bool> signInBusy{false};
    std::uint32_t signInGeneration = 0;  // window thread
    std::string pendingChallenge;        // window thread
    bool codeStepRemember = false;       // window thread
    std::atomic<std::int32_t> clientKind{0};
    std::atomic<bool> installationReady{false};
    std::atomic<bool> operationBusy{false};
    std::atomic<bool> playBusy{false};
    std::atomic<bool> updateWaiting{false};
    std::atomic<bool> multiClientSession{false};
    std::atomic<bool> releaseConfirmPending{false};
    std::atomic<std::int32_t> runningGames{0};
    std::vector<std::uint32_t> gameProcessIds;

    // The window and its page (window thread, unless atomic).
    bool pageReady = false;                    // the page announced itself with "ready"
    // The window asked the running operation to stop; also the patch run's stop word (0 or 1).
    std::atomic<std::uint8_t> stopRequested{0};
    bool closeAfterConfirm = false;            // hidden by close-on-play until the confirmation
    bool trayIconShown = false;
    bool closePending = false;                 // closing waits for the running operation
    bool nativeCaption = false;                // the page draws its own caption regions
    bool maximized = false;
    std::atomic<bool> exiting{false};          // closing for a restart or hand-over (read by workers)
    std::string setupMode;                     // "install", "update", "repair", "uninstall" or empty
    bool setupSlotLayout = false;              // the setup run works on the full system's layout
    std::atomic<bool> setupWorkerBusy{false};
    std::filesystem::path placementPath;       // empty in a setup run
    std::u16string statusText = u"Launcher open";
    std::u16string trayTip;
};

// Starts a new sign-in generation: answers in flight become stale, the busy flag clears and
// the pending two-factor challenge is wiped. (The caller hides the native sign-in fields.)
void StartNewSignInGeneration(LauncherState& state);

// An installation check, patch or install operation runs (operationBusy).
bool OperationBusy(const LauncherState& state);

// A copy of the session token taken under stateMutex.
std::string CopySessionToken(LauncherState& state);

// The process's one instance.
LauncherState& State();

} // namespace launcher
