// The options window and the display modes inside the running game: what the window asks of
// the application (sound, the main window, the display, the world), the input calls that
// reach it, its picture in the frame, and what OK applies.

#include "client/app/client_application.h"

#include "client/app/display_modes.h"
#include "client/app/main_window.h"
#include "client/app/mouse_routing.h"
#include "client/app/world_entry_flow.h"
#include "client/audio/audio_engine.h"
#include "client/audio/game_audio.h"
#include "client/features/options/options_picture.h"
#include "client/features/options/options_window.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/render/lighting_choice.h"
#include "client/settings/render_option_rules.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/texture_operations.h"
#include "client/app/frame_clock.h"
#include "platform/codepage.h"
#include "platform/window.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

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

std::u16string WidenOptionsText(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

class ClientApplication::OptionsLink final : public OptionsHost
{
  public:
    explicit OptionsLink(ClientApplication& app) : app_(app) {}

    bool inWorld() const override { return app_.world_ && app_.world_->inWorld(); }
    bool administrator() const override { return app_.authority_; }
    bool modalUp() const override { return app_.frontEnd_->characterBox != kBoxNone; }
    bool sceneShown() const override { return inWorld() || app_.frontEnd_->characterScreenActive; }
    std::int32_t viewportWidth() const override { return std::max(1, app_.routing().viewportWidth); }
    std::int32_t viewportHeight() const override { return std::max(1, app_.routing().viewportHeight); }
    std::uint64_t tickMilliseconds() const override
    {
        return static_cast<std::uint64_t>(MonotonicNanoseconds() / 1000000);
    }
    void playClick() override
    {
        if (app_.audio_)
            app_.audio_->playUiSound(0, 1.0f);
    }
    void applySoundLevels(const SoundOptionValues& levels) override
    {
        if (!app_.audio_ || app_.audio_->engine() == nullptr)
            return;
        AudioEngine& engine = *app_.audio_->engine();
        engine.setMusicAttenuation(SoundLevelToAttenuation(levels.soundLevels[0]));
        engine.setUiAttenuation(SoundLevelToAttenuation(levels.soundLevels[1]));
        engine.setAmbientAttenuation(SoundLevelToAttenuation(levels.soundLevels[2]));
    }
    void requestLeaveWorld(std::int32_t code) override
    {
        app_.optionsWindow_->closeCharacterOptions();
        if (code == 8)
        {
            app_.requestQuit("options: exit game");
            return;
        }
        app_.openWorldLeave();
    }
    void applyTextureLimit(std::int32_t limit) override { SetOriginalTextureLimit(limit); }
    void showOptionsError(std::string_view prefix, const std::string& text) override
    {
        app_.report_.frontEnd.character_error = std::string(prefix) + text;
        SessionLogPrintf("options: %s%s", std::string(prefix).c_str(), text.c_str());
        if (!text.empty())
            app_.showClientMessage(WidenOptionsText(text));
    }
    void showClientMessage(const std::u16string& text) override { app_.showClientMessage(text); }
    std::u16string messageText(std::uint16_t id) override { return GameTextToWide(app_.messageText(id)); }
    bool captureMouse() override
    {
        if (!app_.windows_ || !app_.mainWindow_)
            return true;
        app_.windows_->setCapture(app_.mainWindow_->handle());
        return true;
    }
    void releaseMouse() override { app_.frontEnd_->ReleaseMouseCapture(); }
    void resetWorldInput() override { app_.call(InputCall::ResetWorldInput, InputArgs{}); }
    void resetInterfacePositions() override
    {
        const bool loaded = app_.hudPositions_.loaded;
        app_.hudPositions_ = HudWindowPositions{};
        app_.hudPositions_.loaded = loaded;
        SessionLogPrintf("options: interface positions reset");
    }
    std::int32_t supportedSampleCount(std::int32_t request) const override
    {
        return app_.presenter_ ? app_.presenter_->supportedSampleCount(request) : request;
    }
    bool tearingSupported() const override { return app_.tearingSupported_; }
    float automaticUiScale() const override
    {
        return ComputeUiScale(0, app_.report_.render.height, dpi());
    }
    bool exclusiveFullscreen() const override
    {
        return app_.windows_ && app_.mainWindow_ && app_.windows_->isExclusiveFullscreen(app_.mainWindow_->handle());
    }
    void keepWindowPlacement() override
    {
        kept_.reset();
        platform::WindowPlacement placement;
        if (!app_.windows_ || !app_.mainWindow_)
            return;
        if (!app_.windows_->windowPlacement(app_.mainWindow_->handle(), placement))
            throw std::runtime_error("Cannot preserve window placement before changing resolution");
        kept_ = placement;
    }
    bool restoreWindowPlacement() override
    {
        return !kept_ || app_.windows_->setWindowPlacement(app_.mainWindow_->handle(), *kept_);
    }
    void applyClientResolution(const GraphicOptionValues& graphic) override
    {
        std::int32_t width = graphic.customWidth;
        std::int32_t height = graphic.customHeight;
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
        if (!app_.windows_ || !app_.mainWindow_)
            return;
        platform::WindowSystem& windows = *app_.windows_;
        const platform::WindowHandle window = app_.mainWindow_->handle();
        const auto outer = windows.adjustWindowRect({0, 0, width, height}, windows.style(window), windows.exStyle(window));
        if (!outer)
            throw std::runtime_error("Cannot calculate the requested client resolution");
        if (windows.isZoomed(window))
            windows.showWindow(window, platform::SW_RESTORE);
        if (!windows.setWindowPos(window, 0, 0, outer->width(), outer->height(),
                                  platform::SWP_NOACTIVATE | platform::SWP_NOZORDER | platform::SWP_NOMOVE))
            throw std::runtime_error("Cannot apply the requested client resolution");
        const auto client = windows.clientRect(window);
        if (!client || client->width() != width || client->height() != height)
            throw std::runtime_error("The requested client resolution was not applied");
        SessionLogPrintf("options: client size %dx%d", width, height);
    }
    std::array<std::int32_t, 2> clientSize() const override
    {
        if (!app_.windows_ || !app_.mainWindow_)
            return {0, 0};
        const auto client = app_.windows_->clientRect(app_.mainWindow_->handle());
        if (!client)
            return {0, 0};
        return {client->width(), client->height()};
    }
    std::vector<MonitorChoice> listMonitors() override
    {
        std::vector<MonitorChoice> choices;
        if (!app_.windows_)
            return choices;
        const std::vector<MonitorInfo> monitors = ListMonitors(*app_.windows_);
        for (std::size_t i = 0; i < monitors.size(); ++i)
            choices.push_back({monitors[i].deviceName, MonitorLabel(monitors[i], i)});
        return choices;
    }
    std::u16string monitorUnderWindow() override
    {
        const std::optional<MonitorInfo> monitor = monitorOfWindow();
        return monitor ? monitor->deviceName : std::u16string();
    }
    std::vector<DisplayModeChoice> listModes(const std::u16string& deviceName) override
    {
        std::vector<DisplayModeChoice> choices;
        if (!app_.windows_)
            return choices;
        for (const MonitorInfo& monitor : ListMonitors(*app_.windows_))
        {
            if (monitor.deviceName != deviceName)
                continue;
            for (const OutputMode& mode : ListOutputModes(*app_.windows_, monitor))
                choices.push_back({mode.width, mode.height, mode.refreshNumerator, mode.refreshDenominator,
                                   FormatDisplayMode(mode)});
        }
        return choices;
    }
    std::vector<WindowSizeChoice> windowSizeChoices() override
    {
        std::vector<WindowSizeChoice> sizes;
        const std::optional<MonitorInfo> monitor = monitorOfWindow();
        if (!monitor)
            return sizes;
        platform::WindowSystem& windows = *app_.windows_;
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
        return app_.mainWindow_ ? ToStoredDisplay(app_.mainWindow_->currentDisplay) : DisplayModeSettings{};
    }
    void setMaximumFrameLatency(std::int32_t latency) override { app_.renderer_.maxFrameLatency = latency; }
    void applyGameOptions(const GameOptionValues& before, const GameOptionValues& after) override
    {
        app_.applyGameOptionChanges(before, after);
    }
    DisplayModeSettings changeDisplay(const DisplayModeSettings& requested) override
    {
        if (app_.display_)
            app_.display_->applyChoice(FromStoredDisplay(requested));
        return currentDisplay();
    }
    void characterOptionsCommitted(const CharacterOptionValues& values) override
    {
        app_.showCloaks_ = values.graphic.graphicFlags[kCloakGraphicFlag];
        app_.reflectiveWater_ = values.graphic.graphicFlags[kWaterGraphicFlag];
        app_.showShadows_ = values.graphic.graphicFlags[kShadowGraphicFlag];
        app_.textureQuality_ = values.graphic.texture;
        app_.viewDistanceLevel_ = WorldViewDistanceLevel(values.graphic.range);
        app_.glowLevel_ = values.graphic.glowLevel;
        app_.soundLevels_ = ToSoundOptions(values.sound);
        SessionLogPrintf("options: character options saved (gamma %d, cloaks %s, shadows %s)", values.graphic.gamma,
                         app_.showCloaks_ ? "shown" : "hidden", app_.showShadows_ ? "on" : "off");
    }

  private:
    std::uint32_t dpi() const
    {
        return app_.windows_ && app_.mainWindow_ ? app_.windows_->dpiForWindow(app_.mainWindow_->handle()) : 96;
    }
    std::optional<MonitorInfo> monitorOfWindow() const
    {
        if (!app_.windows_ || !app_.mainWindow_)
            return std::nullopt;
        const auto rect = app_.windows_->windowRect(app_.mainWindow_->handle());
        if (!rect)
            return std::nullopt;
        return FindDisplayMonitor(ListMonitors(*app_.windows_), app_.mainWindow_->display.coveredMonitor, *rect);
    }

    ClientApplication& app_;
    std::optional<platform::WindowPlacement> kept_;
};

void ClientApplication::createOptions()
{
    optionsLink_ = std::make_unique<OptionsLink>(*this);
    optionsWindow_ = std::make_unique<OptionsWindow>(*optionsLink_);
}

void ClientApplication::answerDisplayPrompt(bool keep)
{
    frontEnd_->characterBox = kBoxNone;
    frontEnd_->boxText.clear();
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
    syncDisplayEdits();
}

void ClientApplication::syncDisplayEdits()
{
    if (optionsWindow_ && mainWindow_)
        optionsWindow_->setDisplayEdited(ToStoredDisplay(mainWindow_->currentDisplay));
}

void ClientApplication::openOptionsWindow()
{
    if (!optionsWindow_)
        return;
    loadGameOptions();
    optionsWindow_->openCharacterOptions();
    if (optionsWindow_->isOpen())
        SessionLogPrintf("options: window opened");
}

bool ClientApplication::optionsInput(InputCall which, const InputArgs& args)
{
    OptionsWindow* window = optionsWindow_.get();
    if (window == nullptr)
        return false;
    switch (which)
    {
    case InputCall::optionsMouseMove:
        if (window->isOpen())
            window->trackOptionsPointer(args.x, args.y);
        return false;
    case InputCall::optionsMouseDown:
        return window->isOpen() && window->pressOptionsWindow(args.x, args.y);
    case InputCall::optionsMouseUp:
        return window->isOpen() && window->releaseOptionsWindow(args.x, args.y);
    case InputCall::optionsWheel:
        return window->isOpen() && window->scrollOptionsHelp(args.x, args.y, args.delta);
    case InputCall::captureOptionsHotkey:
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
            window->runOptionsAction(OptionsAction{6, 0});
        }
        return true;
    case InputCall::endOptionsDrag:
        window->endOptionsDrag();
        return true;
    case InputCall::clearOptionsHover:
        window->trackOptionsPointer(-1, -1);
        return true;
    case InputCall::openRendererOptions:
        loadGameOptions();
        window->openRendererOptions();
        SessionLogPrintf("options: the window menu's renderer settings %s",
                         window->isOpen() ? "opened" : "refused");
        return true;
    default:
        return false;
    }
}

void ClientApplication::fillOptionsWindow(UiFrameSnapshot& snapshot)
{
    // The frame-timing page measures frames while it is open (the performance overlay's page).
    const bool open = optionsWindow_ && optionsWindow_->isOpen();
    if (open || optionsWindowFed_)
    {
        overlaySources_.optionsOpen = open;
        overlaySources_.optionsPage = open ? optionsWindow_->page() : 0;
        overlaySources_.discardOptionsEdits = [this]
        {
            if (optionsWindow_ && optionsWindow_->model())
                optionsWindow_->model()->discardEdits();
        };
        optionsWindowFed_ = open;
    }
    if (!open || !((world_ && world_->inWorld()) || frontEnd_->characterScreenActive))
        return;
    try
    {
        OptionsView view = optionsWindow_->buildOptionsView();
        if (view.page == kPerformanceOptionsPage && overlays_.perfLines.built)
            view.adminLines = overlays_.perfLines.lines;
        snapshot.optionsWindow = BuildOptionsPicture(view);
    }
    catch (const std::exception& error)
    {
        optionsLink_->showOptionsError("Character Options: ", error.what());
        optionsWindow_->closeCharacterOptions();
    }
}

void ClientApplication::startDisplayModes()
{
    if (!windows_ || !mainWindow_ || display_)
        return;
    DisplayController::Hooks hooks;
    hooks.window = [this] { return mainWindow_->handle(); };
    hooks.now = [] { return MonotonicNanoseconds(); };
    hooks.save = [this](const DisplaySetting& setting)
    {
        if (configPath_.empty())
            return;
        try
        {
            SaveDisplayModeSettings(configPath_, ToStoredDisplay(setting));
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("display: the display settings were not saved (%s)", error.what());
        }
    };
    hooks.showPrompt = [this](const std::u16string& text)
    {
        FrontEnd& f = *frontEnd_;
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
        if (displayPromptShown_ && frontEnd_->characterBox == kDisplayRevertBox)
        {
            frontEnd_->characterBox = kBoxNone;
            frontEnd_->boxText.clear();
        }
        displayPromptShown_ = false;
    };
    hooks.reportError = [this](const std::string& text)
    {
        report_.frontEnd.character_error = text;
        SessionLogPrintf("display: %s", text.c_str());
    };
    hooks.drainGpu = [this]
    {
        if (presenter_)
            presenter_->drainGpuQueue();
    };
    display_ = std::make_unique<DisplayController>(mainWindow_->display, *windows_, mainWindow_->currentDisplay,
                                                   std::move(hooks));
    // The saved display mode applies once at start-up.
    if (optionsWindow_ && optionsWindow_->loaded() && optionsWindow_->loadedDisplay().mode != 0)
    {
        if (display_->change(FromStoredDisplay(optionsWindow_->loadedDisplay())))
            SessionLogPrintf("display: %s", platform::Utf16ToUtf8(DisplayModeName(optionsWindow_->loadedDisplay().mode)).c_str());
    }
}

void ClientApplication::applyGameOptionChanges(const GameOptionValues& before, const GameOptionValues& after)
{
    renderer_ = after.renderer;
    sceneQuality_ = after.sceneQuality;
    caps_ = FrameCaps{renderer_.frameLimit, renderer_.backgroundFrameLimit, renderer_.remoteFrameLimit};
    if (presenter_ && (before.lighting != after.lighting || before.modern != after.modern ||
                       before.sceneQuality != after.sceneQuality))
    {
        const std::string failure = presenter_->applyLighting(after.lighting, after.modern, after.sceneQuality);
        logSceneQualityInUse();
        if (!failure.empty())
            SessionLogPrintf("%s", failure.c_str());
        viewDistanceScale_ = failure.empty() ? WorldViewDistanceScale(after.lighting, after.modern) : 1.0f;
    }
    if (world_)
    {
        world_->frame().skillMove = after.singles.skillMove;
        world_->frame().ignoreAllies = after.singles.friendlyTargeting;
        loadingTexts_.captionsOn = after.singles.loadingTips;
        // Switching the crafting browser off closes its panel.
        world_->itemServices().craftPanel().setEnabled(after.singles.craftingBrowser);
        world_->itemServices().recreate().setAutoRerollEnabled(after.singles.autoReroll);
        // The search options take effect at once; switched off, the bag search's text goes.
        if (before.inventorySearch != after.inventorySearch)
            world_->items().setSearchEnabled(after.inventorySearch);
        if (before.singles.universalSearch != after.singles.universalSearch)
            world_->setUniversalSearchEnabled(after.singles.universalSearch);
        // The loot aids, automatic pick-up, combat text, bag settings, the item menu, the market
        // button and the bag sheet's buttons follow at once too.
        world_->frame().lootAids = {after.loot.smartLoot, after.loot.lootLabels, after.loot.lootBeams,
                                    after.loot.lootSound};
        world_->frame().autoLootMode = after.autoLoot;
        world_->setCombatTextSettings(after.combatText);
        world_->items().setInventorySettings(after.inventory);
        world_->setItemMenuEnabled(after.singles.itemMenu);
        marketButton_ = after.singles.marketAnywhere;
        world_->setMarketAnywhere(marketButton_);
        world_->setRemoteItemServices(after.remoteItemServices);
        world_->items().setSheetButtons(
            {after.remoteItemServices, after.singles.craftingBrowser, after.singles.sellJunk});
    }
    if (before.uiScale != after.uiScale)
    {
        uiScaleSetting_ = after.uiScale;
        const WindowRouting& sized = routing();
        updateUiViewport(static_cast<int>(sized.pendingClientWidth != 0 ? sized.pendingClientWidth : report_.render.width),
                         static_cast<int>(sized.pendingClientHeight != 0 ? sized.pendingClientHeight
                                                                         : report_.render.height));
    }
    SessionLogPrintf("options: renderer options saved (frame limit %d, MSAA %d, UI scale %d)",
                     after.renderer.frameLimit, after.sceneQuality.msaa, after.uiScale);
}

} // namespace native
