#pragma once
// The launcher's one process-wide state record. Members without a lock or atomic belong to
// the main (window) thread; console modes use the same record on the main thread.

#include "launcher/patch_records.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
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

    // The window run. Plain members belong to the window thread; atomics are shared with
    // the workers; sessionToken and gameProcessIds only under stateMutex. Whether an
    // installation check, patch or install operation runs is PatchControls().busy.
    bool pageReady = false;                    // the page announced itself with "ready"
    std::atomic<std::int32_t> clientKind{0};   // ClientKind of gameFolder
    std::string deviceIdentity;                // ";"-separated device identity text
    std::mutex stateMutex;
    std::string sessionToken;                  // under stateMutex
    bool rememberedSession = false;            // under stateMutex, read with the token
    std::atomic<bool> signInBusy{false};
    std::atomic<bool> installationReady{false};
    std::uint32_t signInGeneration = 0;        // raising it makes sign-in answers in flight stale
    std::string pendingChallenge;              // pending two-factor challenge
    bool codeStepRemember = false;
    std::atomic<bool> playBusy{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> updateWaiting{false};
    std::atomic<std::int32_t> runningGames{0};
    std::vector<std::uint32_t> gameProcessIds; // under stateMutex
    std::atomic<bool> multiClientSession{false};
    std::atomic<bool> releaseConfirmPending{false};
    bool closeAfterConfirm = false;
    bool trayIconShown = false;
    bool closePending = false;                 // closing waits for the running operation
    bool nativeCaption = false;                // the page draws its own caption regions
    bool maximized = false;
    bool exiting = false;                      // closing for a restart or hand-over
    std::string setupMode;                     // "install", "update", "repair", "uninstall" or empty
    std::atomic<bool> setupWorkerBusy{false};
    std::filesystem::path placementPath;       // empty in a setup run
    std::u16string statusText = u"Launcher open";
    std::u16string trayTip;
};

// Starts a new sign-in generation: answers in flight become stale, the busy flag clears and
// the pending two-factor challenge is wiped. (The caller hides the native sign-in fields.)
void ResetSignInState(LauncherState& state);

// A copy of the session token taken under stateMutex.
std::string CopySessionToken(LauncherState& state);

// The process's one instance.
LauncherState& State();

} // namespace launcher
