#pragma once
// What the command line and the game folder asked of one run of the game.

#include <cstdint>
#include <optional>
#include <string>

namespace native
{

struct LaunchOptions
{
    bool warp = false;
    bool benchmark = false;
    bool debugLayer = false;
    bool help = false;    // --help or -h: the usage text, nothing else
    bool version = false; // --version: the program's version line, nothing else
    std::uint64_t frameLimit = 0; // 0: no limit
    // --floor-frames: after the measured world frames, the last one's GPU work replayed this
    // often and timed (0: not at all).
    std::uint64_t floorFrames = 0;
    double secondsLimit = 0.0;    // 0: no limit
    double settleSecondsLimit = 0.0; // scripted runs: end this long after reaching their screen or the world
    std::uint64_t maxAssetBytes = 16777216;
    std::u16string reportPath;
    std::u16string capturePath;
    std::u16string assetPath;   // "world\login3.wld" once parsed
    std::u16string assetSource; // from the game folder or the mounted release
    std::u16string worldLoadLogPath;
    // [Assets] DevelopmentWorlds: a loose folder of converted worlds (its Worlds/registry.nwreg
    // and the files it names) tried out before they are packed; empty in a normal installation.
    std::u16string developmentWorldFolder;
    std::string probeLoginHost; // UTF-8
    std::string loginAddress;   // UTF-8, a checked dotted IPv4 text
    bool probeOnly = false;
    bool verifyPreview = false;
    bool liveLoginScene = true;
    bool selectPreview = false;
    bool serverPreview = false;
    bool originalClientAdmission = false;
    // [Interface] Look = "Modern": the front end's modern screens instead of the artwork's.
    bool modernLook = false;
    // [Interface] GlyphCacheLimit: the characters each font keeps measured and rendered.
    std::uint64_t glyphCacheLimit = 8192;
    // [Shop] BillingPage: the web shop's page for buying points (https only; empty: none).
    std::string billingPageAddress;
    std::optional<std::uint16_t> loadingPreviewMap;
    std::u16string perfCsvPath;
    double perfWarmupSeconds = 20.0;
    double perfDurationSeconds = 60.0;
    bool autoLogin = false;
    bool autoRoster = false;
    std::optional<std::int32_t> autoLoginSlot; // 0 to 4
    std::optional<std::uint8_t> autoServer;
    bool autoWalk = false;
    bool multiClient = false;

    // A run that shows the live login screen: no help, probe, preview or bound.
    bool isLiveRun() const;
    // A live run not driven by the launcher's --auto-login.
    bool needsLauncher() const;
};

} // namespace native
