#pragma once
// The launcher's one process-wide state record. Members without a lock or atomic belong to
// the main (window) thread; console modes use the same record on the main thread.

#include "launcher/patch_records.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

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
};

// The process's one instance.
LauncherState& State();

} // namespace launcher
