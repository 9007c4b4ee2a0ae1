// The options window and the display modes inside the running game: what the window asks of
// the rest of the client (sound, the main window, the display, the world), the input calls that
// reach it, its picture in the frame, and what OK applies to the world.

#include "client/app/options_wiring.h"

#include "client/app/display_modes.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/app/main_window.h"
#include "client/app/mouse_routing.h"
#include "client/app/overlay_sources.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/features/trade/world_item_services.h"
#include "client/audio/audio_engine.h"
#include "client/audio/game_audio.h"
#include "client/features/options/options_picture.h"
#include "client/features/options/options_window.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/render/lighting_choice.h"
#include "client/settings/render_option_rules.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/texture_operations.h"
#include "platform/codepage.h"
#include "platform/window.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Stores the mode as the enum's own number. FromStoredDisplay reads 1 as borderless and 2 as
// fullscreen, so the enum's values must stay in step with those for a setting to survive the round
// trip.
DisplayModeSettings ToStoredDisplay(const DisplaySetting& setting)
{
    DisplayModeSettings stored;
    stored.mode = static_cast<std::uint8_t>(setting.mode);
    stored.monitor = setting.monitor;
    stored.fullscreenWidth = setting.fullscreenWidth;
    stored.fullscreenHeight = setting.fullscreenHeight;
    stored.refreshNumerator = setting.refreshNumerator;
    stored.refreshDenominator = setting.refreshDenominator;
    return stored;
}

// Accepts any stored number: 1 and 2 are matched, and everything else, such as 0 or an unknown 7,
// becomes a plain window.
DisplaySetting FromStoredDisplay(const DisplayModeSettings& stored)
{
    DisplaySetting setting;
    setting.mode = stored.mode == 1 ? WindowMode::BorderlessFullscreen
                                    : stored.mode == 2 ? WindowMode::Fullscreen : WindowMode::Windowed;
    setting.monitor = stored.monitor;
    setting.fullscreenWidth = stored.fullscreenWidth;
    setting.fullscreenHeight = stored.fullscreenHeight;
    setting.refreshNumerator = stored.refreshNumerator;
    setting.refreshDenominator = stored.refreshDenominator;
    return setting;
}

// The message box of two buttons holds the keep-or-revert prompt.
constexpr std::int32_t kDisplayRevertBox = 13;

// Turns each byte into one UTF-16 unit without decoding, so only ASCII text comes out right; a
// character of two UTF-8 bytes would become two units.
std::u16string WidenOptionsText(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

// Answers the options window's questions and carries out its requests through the wiring's links.
// It holds only references to them, so it must not outlive the wiring. The world, audio, window
// and presenter links may be null and are checked before use, while frontEnd is taken to be set.
class OptionsWiring::Link final : public OptionsHost
{
  public:
    explicit Link(OptionsWiring& wiring) : wiring_(wiring), links_(wiring.links_) {}

    bool inWorld() const override { return links_.world && links_.world->inWorld(); }
    bool administrator() const override { return links_.authority; }
    bool modalUp() const override { return links_.frontEnd->characterBox != kBoxNone; }
    bool sceneShown() const override { return inWorld() || links_.frontEnd->characterScreenActive; }
    // Kept at 1 or more, here and for the height, so the window's layout does not have to deal
    // with an empty viewport.
    std::int32_t viewportWidth() const override { return std::max(1, links_.viewport().first); }
    std::int32_t viewportHeight() const override { return std::max(1, links_.viewport().second); }
    std::uint64_t tickMilliseconds() const override
    {
        // Whole milliseconds, rounded down: 1999999 nanoseconds give 1.
        return static_cast<std::uint64_t>(MonotonicNanoseconds() / 1000000);
    }
    void playClick() override
    {
        if (links_.audio)
            links_.audio->playUiSound(0, 1.0f);
    }
    void applySoundLevels(const SoundOptionValues& levels) override
    {
        // The audio object can exist without an engine, so both are checked before a level is
        // applied.
        if (!links_.audio || links_.audio->engine() == nullptr)
            return;
        AudioEngine& engine = *links_.audio->engine();
        // The order of the levels is fixed: index 0 is music, 1 the interface and 2 the ambient
        // sound.
        engine.setMusicAttenuation(SoundLevelToAttenuation(levels.soundLevels[0]));
        engine.setUiAttenuation(SoundLevelToAttenuation(levels.soundLevels[1]));
        engine.setAmbientAttenuation(SoundLevelToAttenuation(levels.soundLevels[2]));
    }
    void requestLeaveWorld(std::int32_t code) override
    {
        // The window closes before either way out starts, so it is not left open over the leave
        // dialog or a client that is quitting.
        wiring_.window_->closeCharacterOptions();
        // Only code 8 quits the client; any other code opens the dialog for leaving the world.
        if (code == 8)
        {
            links_.requestQuit("options: exit game");
            return;
        }
        links_.openWorldLeave();
    }
    void applyTextureLimit(std::int32_t limit) override { SetOriginalTextureLimit(limit); }
    // The prefix goes to the report and the log only. The player is shown the bare text, and
    // nothing at all when it is empty.
    void showOptionsError(std::string_view prefix, const std::string& text) override
    {
        links_.report.frontEnd.character_error = std::string(prefix) + text;
        SessionLogPrintf("options: %s%s", std::string(prefix).c_str(), text.c_str());
        if (!text.empty())
            links_.showClientMessage(WidenOptionsText(text));
    }
    void showClientMessage(const std::u16string& text) override { links_.showClientMessage(text); }
    std::u16string messageText(std::uint16_t id) override { return GameTextToWide(links_.messageText(id)); }
    // Reports success even without a window to capture for, so the caller's drag can go on.
    bool captureMouse() override
    {
        if (!links_.windows || !links_.mainWindow)
            return true;
        links_.windows->setCapture(links_.mainWindow->handle());
        return true;
    }
    void releaseMouse() override { links_.frontEnd->ReleaseMouseCapture(); }
    void resetWorldInput() override { links_.resetWorldInput(); }
    void resetInterfacePositions() override
    {
        // The loaded flag is carried over, because a reset changes where the windows stand and not
        // whether their positions were read.
        const bool loaded = links_.hudPositions.loaded;
        links_.hudPositions = HudWindowPositions{};
        links_.hudPositions.loaded = loaded;
        SessionLogPrintf("options: interface positions reset");
    }
    std::int32_t supportedSampleCount(std::int32_t request) const override
    {
        // Without a presenter there is nothing to ask, so the request comes back unchanged.
        return links_.presenter ? links_.presenter->supportedSampleCount(request) : request;
    }
    bool tearingSupported() const override { return links_.tearingSupported; }
    float automaticUiScale() const override
    {
        return ComputeUiScale(0, links_.report.render.height, dpi());
    }
    bool exclusiveFullscreen() const override
    {
        return links_.windows && links_.mainWindow && links_.windows->isExclusiveFullscreen(links_.mainWindow->handle());
    }
    // First half of a pair with restoreWindowPlacement: the placement is taken before a resolution
    // change so that a failed one can be undone.
    void keepWindowPlacement() override
    {
        // Cleared first, so that a placement kept for an earlier change cannot be restored if this
        // one is not read.
        kept_.reset();
        platform::WindowPlacement placement;
        if (!links_.windows || !links_.mainWindow)
            return;
        if (!links_.windows->windowPlacement(links_.mainWindow->handle(), placement))
            throw std::runtime_error("Cannot preserve window placement before changing resolution");
        kept_ = placement;
    }
    bool restoreWindowPlacement() override
    {
        // Nothing kept counts as success. A kept placement implies that both window links were set
        // when it was taken, so they are used here without a check.
        return !kept_ || links_.windows->setWindowPlacement(links_.mainWindow->handle(), *kept_);
    }
    // Resizes the window so that its client area has the chosen size, and throws if the window
    // does not end up exactly there. An unknown resolution is refused before the window is
    // touched.
    void applyClientResolution(const GraphicOptionValues& graphic) override
    {
        std::int32_t width = graphic.customWidth;
        std::int32_t height = graphic.customHeight;
        // A custom resolution uses its own width and height; any other identifier is looked up in
        // the table.
        if (graphic.resolutionId != kCustomResolutionId)
        {
            const auto& table = OriginalResolutionTable();
            const auto entry = std::find_if(table.begin(), table.end(),
                                            [&](const OriginalResolution& r) { return r.id == graphic.resolutionId; });
            if (entry == table.end())
                throw std::runtime_error("Original resolution identifier is unavailable");
            width = entry->width;
            height = entry->height;
        }
        if (!links_.windows || !links_.mainWindow)
            return;
        platform::WindowSystem& windows = *links_.windows;
        const platform::WindowHandle window = links_.mainWindow->handle();
        // The chosen size is that of the client area, while setWindowPos takes the outer one, so
        // the frame of the window's present style is added first.
        const auto outer = windows.adjustWindowRect({0, 0, width, height}, windows.style(window), windows.exStyle(window));
        if (!outer)
            throw std::runtime_error("Cannot calculate the requested client resolution");
        // A maximised window is brought back to its normal state before it is given a size of its
        // own.
        if (windows.isZoomed(window))
            windows.showWindow(window, platform::SW_RESTORE);
        // The position 0, 0 is ignored because of SWP_NOMOVE; only the size changes.
        if (!windows.setWindowPos(window, 0, 0, outer->width(), outer->height(),
                                  platform::SWP_NOACTIVATE | platform::SWP_NOZORDER | platform::SWP_NOMOVE))
            throw std::runtime_error("Cannot apply the requested client resolution");
        // The size is read back because the system may limit a window, for instance to the
        // desktop, and still report success.
        const auto client = windows.clientRect(window);
        if (!client || client->width() != width || client->height() != height)
            throw std::runtime_error("The requested client resolution was not applied");
        SessionLogPrintf("options: client size %dx%d", width, height);
    }
    std::array<std::int32_t, 2> clientSize() const override
    {
        // A size of 0 by 0 stands for an unknown one, here and when the client rectangle cannot be
        // read.
        if (!links_.windows || !links_.mainWindow)
            return {0, 0};
        const auto client = links_.windows->clientRect(links_.mainWindow->handle());
        if (!client)
            return {0, 0};
        return {client->width(), client->height()};
    }
    std::vector<MonitorChoice> listMonitors() override
    {
        std::vector<MonitorChoice> choices;
        if (!links_.windows)
            return choices;
        const std::vector<MonitorInfo> monitors = ListMonitors(*links_.windows);
        // The device name identifies the monitor and is what listModes expects; the label made
        // from it and its index is only for display.
        for (std::size_t i = 0; i < monitors.size(); ++i)
            choices.push_back({monitors[i].deviceName, MonitorLabel(monitors[i], i)});
        return choices;
    }
    std::u16string monitorUnderWindow() override
    {
        const std::optional<MonitorInfo> monitor = monitorOfWindow();
        // An empty name means that the monitor could not be determined.
        return monitor ? monitor->deviceName : std::u16string();
    }
    // Looks the monitor up again by name, so one that has been unplugged since the list was made
    // gives an empty list of modes.
    std::vector<DisplayModeChoice> listModes(const std::u16string& deviceName) override
    {
        std::vector<DisplayModeChoice> choices;
        if (!links_.windows)
            return choices;
        for (const MonitorInfo& monitor : ListMonitors(*links_.windows))
        {
            if (monitor.deviceName != deviceName)
                continue;
            for (const OutputMode& mode : ListOutputModes(*links_.windows, monitor))
                choices.push_back({mode.width, mode.height, mode.refreshNumerator, mode.refreshDenominator,
                                   FormatDisplayMode(mode)});
        }
        return choices;
    }
    // Gathers the monitor's modes and the original table, keeps the sizes that fit on the monitor
    // with a window frame around them, drops repeats and sorts from small to large.
    std::vector<WindowSizeChoice> windowSizeChoices() override
    {
        std::vector<WindowSizeChoice> sizes;
        const std::optional<MonitorInfo> monitor = monitorOfWindow();
        if (!monitor)
            return sizes;
        // monitorOfWindow gives a monitor only when the windows link is set, so it can be
        // dereferenced here.
        platform::WindowSystem& windows = *links_.windows;
        // Adjusting an empty client rectangle leaves just the frame's thickness. On a monitor 1920
        // wide with a frame of 16, the widest client area is 1904, so a width of 1920 is not
        // offered.
        const auto frame = windows.adjustWindowRect({0, 0, 0, 0}, platform::WS_OVERLAPPEDWINDOW, 0);
        const std::int32_t largestWidth = monitor->right - monitor->left - (frame ? frame->width() : 0);
        const std::int32_t largestHeight = monitor->bottom - monitor->top - (frame ? frame->height() : 0);
        std::vector<WindowSizeChoice> candidates;
        for (const OutputMode& mode : ListOutputModes(windows, *monitor))
            candidates.push_back({static_cast<std::int32_t>(mode.width), static_cast<std::int32_t>(mode.height)});
        for (const OriginalResolution& entry : OriginalResolutionTable())
            candidates.push_back({entry.width, entry.height});
        for (const WindowSizeChoice& size : candidates)
        {
            if (size.width > 0 && size.height > 0 && size.width <= largestWidth && size.height <= largestHeight &&
                std::find(sizes.begin(), sizes.end(), size) == sizes.end())
                sizes.push_back(size);
        }
        // Smaller area first, and the narrower size first when areas are equal: 1440x1000 comes
        // before 1600x900, both being 1440000. The products are taken in 64 bits so that large
        // sizes cannot overflow.
        std::stable_sort(sizes.begin(), sizes.end(),
                         [](const WindowSizeChoice& a, const WindowSizeChoice& b)
                         {
                             const std::int64_t areaA = std::int64_t{a.width} * a.height;
                             const std::int64_t areaB = std::int64_t{b.width} * b.height;
                             return areaA != areaB ? areaA < areaB : a.width < b.width;
                         });
        return sizes;
    }
    DisplayModeSettings currentDisplay() const override
    {
        // Reads the display in force from the main window; without one, the default settings stand
        // in.
        return links_.mainWindow ? ToStoredDisplay(links_.mainWindow->currentDisplay) : DisplayModeSettings{};
    }
    void setMaximumFrameLatency(std::int32_t latency) override
    {
        // The swap chain first: a value it refuses leaves the setting as it was.
        if (links_.presenter)
            links_.presenter->setMaximumFrameLatency(static_cast<std::uint32_t>(latency));
        links_.renderer.maxFrameLatency = latency;
    }
    void applyGameOptions(const GameOptionValues& before, const GameOptionValues& after) override
    {
        links_.applyGameOptions(before, after);
    }
    // Returns the display in force after the attempt and not the one asked for, so the caller sees
    // what a refused change left in place.
    DisplayModeSettings changeDisplay(const DisplayModeSettings& requested) override
    {
        if (wiring_.display_)
            wiring_.display_->applyChoice(FromStoredDisplay(requested));
        return currentDisplay();
    }
    void characterOptionsCommitted(const CharacterOptionValues& values) override
    {
        links_.characterOptionsCommitted(values);
    }

  private:
    std::uint32_t dpi() const
    {
        // 96 is the Windows DPI at 100 percent scaling, used while there is no window to ask.
        return links_.windows && links_.mainWindow ? links_.windows->dpiForWindow(links_.mainWindow->handle()) : 96;
    }
    // Passes both the monitor that the display state says is covered and the window's rectangle,
    // and gives nothing if there is no window or its rectangle cannot be read.
    std::optional<MonitorInfo> monitorOfWindow() const
    {
        if (!links_.windows || !links_.mainWindow)
            return std::nullopt;
        const auto rect = links_.windows->windowRect(links_.mainWindow->handle());
        if (!rect)
            return std::nullopt;
        return FindDisplayMonitor(ListMonitors(*links_.windows), links_.mainWindow->display.coveredMonitor, *rect);
    }

    OptionsWiring& wiring_;
    OptionsWiringLinks& links_;
    // Stays set after a restore, until the next keepWindowPlacement replaces or clears it.
    std::optional<platform::WindowPlacement> kept_;
};

// The order matters: Link binds to links_, which is already filled here, and the window takes a
// reference to the host. The display controller is made later, by startDisplayModes.
OptionsWiring::OptionsWiring(OptionsWiringLinks links) : links_(std::move(links))
{
    host_ = std::make_unique<Link>(*this);
    window_ = std::make_unique<OptionsWindow>(*host_);
}

// Defined in this file because Link is complete only here, which destroying it requires.
OptionsWiring::~OptionsWiring() = default;

// Needs a controller, since display_ is used unchecked; the prompt is put up by the controller's
// own hook, so an answer implies one.
void OptionsWiring::answerDisplayPrompt(bool keep)
{
    // The box is cleared before the controller runs, so a prompt hook called from keep or revert
    // finds no prompt up.
    links_.frontEnd->characterBox = kBoxNone;
    links_.frontEnd->boxText.clear();
    displayPromptShown_ = false;
    if (keep)
    {
        display_->keep();
        SessionLogPrintf("display: kept");
    }
    else
    {
        display_->revert();
        SessionLogPrintf("display: reverted");
    }
    // Whichever answer was given, the window's edited display now matches what is on the screen.
    syncDisplayEdits();
}

// Does nothing until startDisplayModes has made the controller. The focus change is passed on by
// reference.
void OptionsWiring::updateDisplay(std::int32_t& pendingFocusChange)
{
    if (!display_)
        return;
    display_->update(pendingFocusChange);
}

// Replaces the display edited in the window with the one in force, so that a later OK does not ask
// for a display that was reverted.
void OptionsWiring::syncDisplayEdits()
{
    if (window_ && links_.mainWindow)
        window_->setDisplayEdited(ToStoredDisplay(links_.mainWindow->currentDisplay));
}

void OptionsWiring::open()
{
    if (!window_)
        return;
    // The options are loaded before the window opens, so it starts from them. Opening can be
    // refused, which is why the log line depends on isOpen.
    links_.loadGameOptions();
    window_->openCharacterOptions();
    if (window_->isOpen())
        SessionLogPrintf("options: window opened");
}

// Hands one input call to the window and returns whether the window took it; false lets the caller
// offer it further.
bool OptionsWiring::input(InputCall which, const InputArgs& args)
{
    OptionsWindow* window = window_.get();
    if (window == nullptr)
        return false;
    switch (which)
    {
    case InputCall::optionsMouseMove:
        if (window->isOpen())
            window->trackOptionsPointer(args.x, args.y);
        // A pointer move is not consumed even over the window, so the others can still follow the
        // pointer.
        return false;
    case InputCall::optionsMouseDown:
        return window->isOpen() && window->pressOptionsWindow(args.x, args.y);
    case InputCall::optionsMouseUp:
        return window->isOpen() && window->releaseOptionsWindow(args.x, args.y);
    case InputCall::optionsWheel:
        return window->isOpen() && window->scrollOptionsHelp(args.x, args.y, args.delta);
    case InputCall::captureOptionsHotkey:
        // Not tied to isOpen here; the window itself decides whether it is waiting for a key.
        return window->captureHotkey(args.keyCode);
    case InputCall::characterOptionsKey:
        // Escape closes the window with its edits dropped, as its close button does; Enter is
        // the OK of a page that has one, and nothing on the menu.
        if (!window->isOpen())
            return false;
        if (args.virtualKey == platform::VK_ESCAPE)
        {
            if (window->closeCharacterOptions())
                SessionLogPrintf("options: window closed by Escape");
        }
        else if (args.virtualKey == platform::VK_RETURN && window->page() != 0)
        {
            SessionLogPrintf("options: OK by Enter on page %d", window->page());
            // The same action as the OK button, so Enter takes the same path as a click.
            window->runOptionsAction(OptionsAction{6, 0});
        }
        // While the window is open it takes any key sent here, even one it does nothing with, so
        // the key does not act on what lies behind.
        return true;
    case InputCall::endOptionsDrag:
        window->endOptionsDrag();
        return true;
    case InputCall::clearOptionsHover:
        // A point outside the window, so no control under it stays highlighted.
        window->trackOptionsPointer(-1, -1);
        return true;
    case InputCall::openRendererOptions:
        links_.loadGameOptions();
        window->openRendererOptions();
        SessionLogPrintf("options: the window menu's renderer settings %s",
                         window->isOpen() ? "opened" : "refused");
        return true;
    default:
        return false;
    }
}

// Gives up the open window together with its unsaved edits. The overlay sources get this as
// discardOptionsEdits.
void OptionsWiring::closeForWantOfAuthority()
{
    if (!window_ || !window_->isOpen())
        return;
    window_->closeCharacterOptions();
    SessionLogPrintf("options: window closed on page %d (no authority)", window_->page());
}

bool OptionsWiring::showFps() const
{
    return window_ && window_->appliedGame().showFps;
}

// Empty until the options are loaded, so the caller can tell that no gamma has been chosen from a
// gamma in force.
std::optional<std::int32_t> OptionsWiring::gammaInForce() const
{
    if (!window_ || !window_->loaded())
        return std::nullopt;
    return window_->activeGamma();
}

PresentChoice OptionsWiring::presentChoice() const
{
    // Fullscreen is asked of the window system at each call and not remembered, so a change from
    // outside is seen too.
    return {links_.renderer.vsync, links_.renderer.allowTearing, host_->exclusiveFullscreen()};
}

// Feeds the overlay sources first and then adds the window's picture to the frame. The picture is
// left out when neither the world nor the character screen is up.
void OptionsWiring::fill(UiFrameSnapshot& snapshot)
{
    // The frame-timing page measures frames while it is open (the performance overlay's page).
    const bool open = window_ && window_->isOpen();
    // overlayFed_ allows one more feed after the window closes. Frames with it open are fed, the
    // first frame after closing passes open as false and page 0, and later frames skip this.
    if (open || overlayFed_)
    {
        links_.overlaySources.optionsOpen = open;
        links_.overlaySources.optionsPage = open ? window_->page() : 0;
        links_.overlaySources.discardOptionsEdits = [this] { closeForWantOfAuthority(); };
        overlayFed_ = open;
    }
    if (!open || !((links_.world && links_.world->inWorld()) || links_.frontEnd->characterScreenActive))
        return;
    try
    {
        OptionsView view = window_->buildOptionsView();
        // The performance page borrows the overlay's lines, and only once they have been built.
        if (view.page == kPerformanceOptionsPage && links_.overlayFeeds.perfLines.built)
            view.adminLines = links_.overlayFeeds.perfLines.lines;
        snapshot.optionsWindow = BuildOptionsPicture(view);
    }
    catch (const std::exception& error)
    {
        // The error is shown once and the window closed, as an open window would raise the same
        // error on the next frame.
        host_->showOptionsError("Character Options: ", error.what());
        window_->closeCharacterOptions();
    }
}

// Makes the display controller, with hooks into the front end, the settings file and the
// presenter, then applies the saved mode. A second call returns at once because display_ is set.
void OptionsWiring::startDisplayModes()
{
    if (!links_.windows || !links_.mainWindow || display_)
        return;
    DisplayController::Hooks hooks;
    hooks.window = [this] { return links_.mainWindow->handle(); };
    hooks.now = [] { return MonotonicNanoseconds(); };
    hooks.save = [this](const DisplaySetting& setting)
    {
        // Without a settings file the choice holds only for this run.
        if (links_.configPath.empty())
            return;
        try
        {
            SaveDisplayModeSettings(links_.configPath, ToStoredDisplay(setting));
        }
        catch (const std::exception& error)
        {
            // A failed save is only logged: the display has already changed and the choice stays
            // in force.
            SessionLogPrintf("display: the display settings were not saved (%s)", error.what());
        }
    };
    hooks.showPrompt = [this](const std::u16string& text)
    {
        FrontEnd& f = *links_.frontEnd;
        // The prompt takes the box only if it is free or already its own. Repeated calls then
        // renew the text, while another dialog keeps its place.
        if (f.characterBox == kBoxNone || displayPromptShown_)
        {
            if (!displayPromptShown_)
                SessionLogPrintf("display: keep-or-revert prompt shown");
            f.characterBox = kDisplayRevertBox;
            f.boxText = text;
            displayPromptShown_ = true;
        }
    };
    hooks.closePrompt = [this]
    {
        // Clears the box only while it still holds this prompt, so a dialog that has replaced it
        // stays up; the flag is lowered in either case.
        if (displayPromptShown_ && links_.frontEnd->characterBox == kDisplayRevertBox)
        {
            links_.frontEnd->characterBox = kBoxNone;
            links_.frontEnd->boxText.clear();
        }
        displayPromptShown_ = false;
    };
    // A revert, answered or at the deadline, leaves the window's edited display on what is shown.
    hooks.reverted = [this] { syncDisplayEdits(); };
    hooks.reportError = [this](const std::string& text)
    {
        links_.report.frontEnd.character_error = text;
        SessionLogPrintf("display: %s", text.c_str());
    };
    hooks.drainGpu = [this]
    {
        // Lets the controller wait for the GPU to finish its queued work; without a presenter
        // there is none to wait for.
        if (links_.presenter)
            links_.presenter->drainGpuQueue();
    };
    display_ = std::make_unique<DisplayController>(links_.mainWindow->display, *links_.windows, links_.mainWindow->currentDisplay,
                                                   std::move(hooks));
    // The saved display mode applies once at start-up.
    if (window_ && window_->loaded() && window_->loadedDisplay().mode != 0)
    {
        if (display_->change(FromStoredDisplay(window_->loadedDisplay())))
            SessionLogPrintf("display: %s", platform::Utf16ToUtf8(DisplayModeName(window_->loadedDisplay().mode)).c_str());
    }
}

// Writes the options chosen with OK into the running world. Most values are simply set again,
// while the two search switches are applied only when they differ from before.
void ApplyGameOptionsToWorld(WorldEntryFlow& world, const GameOptionValues& before, const GameOptionValues& after)
{
    world.frame().skillMove = after.singles.skillMove;
    world.frame().ignoreAllies = after.singles.friendlyTargeting;
    world.frame().mountBody = after.singles.mountBody;
    // Switching the crafting browser off closes its panel.
    world.itemServices().craftPanel().setEnabled(after.singles.craftingBrowser);
    world.itemServices().recreate().setAutoRerollEnabled(after.singles.autoReroll);
    // The search options take effect at once; switched off, the bag search's text goes.
    if (before.inventorySearch != after.inventorySearch)
        world.items().setSearchEnabled(after.inventorySearch);
    // Compared first, so that an OK which leaves the search alone does not disturb it.
    if (before.singles.universalSearch != after.singles.universalSearch)
        world.itemMenu().setUniversalSearchEnabled(after.singles.universalSearch);
    // The loot aids, automatic pick-up, combat text, bag settings, the item menu, the market
    // button and the bag sheet's buttons follow at once too.
    world.frame().lootAids = {after.loot.smartLoot, after.loot.lootLabels, after.loot.lootBeams,
                                after.loot.lootSound};
    world.frame().autoLootMode = after.autoLoot;
    world.setCombatTextSettings(after.combatText);
    world.items().setInventorySettings(after.inventory);
    world.itemMenu().setItemMenuEnabled(after.singles.itemMenu);
    world.itemMenu().setMarketAnywhere(after.singles.marketAnywhere);
    world.setRemoteItemServices(after.remoteItemServices);
    // The order of the flags counts: remote services, crafting browser, then selling junk.
    world.items().setSheetButtons(
        {after.remoteItemServices, after.singles.craftingBrowser, after.singles.sellJunk});
    // The greeting's option in force is the saved one from now on.
    WelcomeBackWindow& welcome = world.rewards().welcomeBack();
    // Both are set, so the greeting window's own edit does not keep an older choice that it could
    // bring back.
    welcome.option = welcome.optionEdit = after.singles.welcomeBack;
}

// Switches through the controller once there is one and by the main window directly before that.
// Only the direct way reports its error here.
void OptionsWiring::toggleFullscreen()
{
    if (!links_.mainWindow)
    {
        return;
    }
    // Taken from the edited display and not the one in force, since a plain window does not say
    // which kind of fullscreen is wanted: mode 2 asks for exclusive.
    const bool exclusiveChosen = window_ && window_->displayEdits().edited.mode == 2;
    if (display())
    {
        display()->toggleFullscreen(exclusiveChosen);
        // The switch did not go through the options window, so its edited display has to be
        // brought up to date.
        syncDisplayEdits();
        return;
    }
    std::string error;
    if (!links_.mainWindow->toggleFullscreenMode(exclusiveChosen, error))
    {
        links_.report.frontEnd.character_error = error;
    }
}

} // namespace native
