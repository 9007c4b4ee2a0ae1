/*
 * Runs the options window: it loads the settings, takes presses, pointer moves, releases and keys,
 * and applies or drops the edits. Settings are held twice, as applied values and as edited copies;
 * controls change the copies, OK stores them and Cancel restores them. A press finds its control
 * through OptionsHitTest on a freshly built view and remembers it; sliders and the help thumb then
 * follow the pointer, and the release runs the action if it lands on the same control. load or
 * adopt must come first, because the model that holds the character options is created there.
 * Failures inside the steps are shown through the host.
 */
#include "client/features/options/options_window.h"

#include "client/features/options/key_pages.h"
#include "client/foundation/session_log.h"
#include "client/settings/original_config.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Used for menu entries that have no page to open; the exception ends in runOptionsAction's guard
// and is shown as an options error.
[[noreturn]] void ThrowNotRebuilt()
{
    throw std::runtime_error("This original Options operation has not been rebuilt");
}

// The client size a graphics block names: a table entry's, or the custom size.
std::array<std::int32_t, 2> ResolutionSize(const GraphicOptionValues& graphic)
{
    if (graphic.resolutionId == kCustomResolutionId)
        return {graphic.customWidth, graphic.customHeight};
    for (const OriginalResolution& entry : OriginalResolutionTable())
        if (entry.id == graphic.resolutionId)
            return {entry.width, entry.height};
    // An id missing from the table gives a zero size, which equals no usable client size, so
    // comparisons with the window's size come out as different.
    return {0, 0};
}

// Returns a pointer into the table itself, or null when no entry has exactly this width and
// height; the caller then has to use the custom id.
const OriginalResolution* ResolutionOfSize(std::int32_t width, std::int32_t height)
{
    for (const OriginalResolution& entry : OriginalResolutionTable())
        if (entry.width == width && entry.height == height)
            return &entry;
    return nullptr;
}

// Decides whether OK must change the display at all. The fullscreen size and refresh rate count
// only in mode 2, so a leftover rate in another mode causes no change. The rate is compared by its
// two parts: 60/1 and 120/2 count as different.
bool SameDisplaySettings(const DisplayModeSettings& a, const DisplayModeSettings& b)
{
    if (a.mode != b.mode || a.monitor != b.monitor)
        return false;
    if (a.mode != 2)
        return true;
    return a.fullscreenWidth == b.fullscreenWidth && a.fullscreenHeight == b.fullscreenHeight &&
           a.refreshNumerator == b.refreshNumerator && a.refreshDenominator == b.refreshDenominator;
}

constexpr std::int32_t kHelpScrollStep = 5;

// Works in signed 64-bit numbers because scroll is unsigned: at scroll 3 a step of -5 gives -2,
// which is held to 0 instead of wrapping to a huge value. The upper end is the range of the topic
// being shown.
void ScrollHelpBy(HelpSelection& help, std::int64_t delta)
{
    const std::int64_t limit = HelpScrollRange(help.category, help.topic);
    help.scroll = static_cast<std::uint64_t>(std::clamp(static_cast<std::int64_t>(help.scroll) + delta,
                                                        std::int64_t{0}, limit));
}

} // namespace

// Fills the key table with defaults so it is usable before load, and so that a failed key read has
// something to fall back on. The model stays null until load or adopt.
OptionsWindow::OptionsWindow(OptionsHost& host) : host_(host)
{
    InitDefaultKeyBindings(keyBindings_);
    editedKeyBindings_ = keyBindings_;
}

// Turns an exception into an options error on screen, so that input handlers return normally. It
// undoes nothing: whatever the step changed before it threw stays changed.
template <typename F> void OptionsWindow::guarded(F&& step)
{
    try
    {
        step();
    }
    catch (const std::exception& error)
    {
        host_.showOptionsError("Character Options: ", error.what());
    }
}

// Reads the settings once; with a model already present it returns an empty list and touches
// nothing. The result holds one message for each guarded read that failed, and the values
// concerned keep their defaults.
std::vector<std::string> OptionsWindow::load(const std::filesystem::path& configPath,
                                             std::int32_t recommendedLighting, std::size_t recommendedPreset)
{
    std::vector<std::string> ignored;
    if (model_)
        return ignored;
    configPath_ = configPath;
    // Each read gets its own guard, so one bad value does not stop the reads after it.
    auto guard = [&](auto&& read)
    {
        try
        {
            read();
        }
        catch (const std::exception& error)
        {
            ignored.push_back(std::string("CONFIG.INI value ignored: ") + error.what());
        }
    };
    GameOptionValues values;
    guard([&] { values.renderer = ReadRendererSettings(configPath); });
    guard([&] { values.sceneQuality = ReadSceneQualitySettings(configPath); });
    guard([&] { values.showFps = ReadShowFpsSetting(configPath); });
    CharacterOptionValues character;
    guard([&] { character = ReadCharacterOptionValues(configPath); });
    // Built from whatever was read, or from default character options if that read threw, so after
    // load the model is never null.
    model_ = std::make_unique<CharacterOptionState>(character);
    // The recommended values are put in before the guarded reads: if a read throws, its assignment
    // never happens and the recommendation stands.
    values.lighting = recommendedLighting;
    values.modern = ModernLightingPreset(recommendedPreset);
    guard([&] { values.lighting = ReadLightingMode(configPath, recommendedLighting); });
    guard([&] { values.modern = ReadModernSettings(configPath, static_cast<std::int32_t>(recommendedPreset)); });
    guard([&] { backWeapons_ = ReadBackWeaponsSetting(configPath); });
    // The lenient readers fall back by themselves; a failure here is the settings store's own.
    guard(
        [&]
        {
            // These reads share one guard. If one throws, the values assigned before it are kept
            // and the ones after it stay at their defaults, the display settings included.
            values.nameplate = ReadNameplateSettings(configPath);
            values.combatText = ReadCombatTextSettings(configPath);
            values.loot = ReadLootSettings(configPath);
            values.inventorySearch = ReadInventorySearchSetting(configPath);
            values.autoLoot = ReadAutoLootMode(configPath);
            values.remoteItemServices = ReadRemoteItemServicesSetting(configPath);
            // The values are passed in and returned as a copy, so a throw part way through leaves
            // none of the single options half read.
            values = ReadGameOptionSingles(configPath, values);
            values.inventory = ReadInventorySettings(configPath);
            values.uiScale = ReadUiScaleSetting(configPath);
            loadedDisplay_ = ReadDisplayModeSettings(configPath);
        });
    guard(
        [&]
        {
            // The table is replaced only when LoadHotkeys returns; on a throw the constructor's
            // default keys remain.
            keyBindings_ = LoadHotkeys([&](std::u16string_view key)
                                       { return ReadOriginalConfigValue(configPath, u"OPTION", key); });
        });
    // From here the edited copies equal the applied values, so nothing counts as changed until a
    // control is used.
    editedKeyBindings_ = keyBindings_;
    appliedGame_ = values;
    editedGame_ = values;
    display_.edited = loadedDisplay_;
    return ignored;
}

// Takes ready-made settings instead of reading them. Unlike load it replaces an existing model,
// along with any edits in it, and it leaves the display edits and the back weapon setting alone.
void OptionsWindow::adopt(const std::filesystem::path& configPath, const CharacterOptionValues& character,
                          const GameOptionValues& game, const HotkeyTable& keys)
{
    configPath_ = configPath;
    model_ = std::make_unique<CharacterOptionState>(character);
    appliedGame_ = game;
    editedGame_ = game;
    keyBindings_ = keys;
    editedKeyBindings_ = keys;
}

// On page 2 the edited levels are in force, so a volume slider is heard while it moves. On other
// pages the applied levels count, which is why callers pass this result to the host again after
// leaving or cancelling a page.
SoundOptionValues OptionsWindow::activeSoundOptions() const
{
    if (!model_)
        return SoundOptionValues{};
    return model_->page() == 2 ? model_->edited().sound : model_->applied().sound;
}

// The same rule as for the sound, with page 1 as the page whose edits show at once. Without a
// model the answer is 2.
std::int32_t OptionsWindow::activeGamma() const
{
    if (!model_)
        return 2;
    return model_->page() == 1 ? model_->edited().graphic.gamma : model_->applied().graphic.gamma;
}

// Opens on clean copies: edits left from an earlier visit are dropped before the window shows.
// Without a model the step throws before open_ is set, so the window stays closed and the error is
// shown.
void OptionsWindow::openCharacterOptions()
{
    guarded(
        [&]
        {
            if (!model_)
                throw std::runtime_error("Character Options is not initialized");
            model_->discardEdits();
            editedKeyBindings_ = keyBindings_;
            captureActive_ = false;
            resetRendererEdits(false);
            open_ = true;
            endOptionsDrag();
            resolutionListOpen_ = false;
            colorDepthListOpen_ = false;
        });
}

// Closing never stores anything; edits not confirmed with OK are lost. The result is true in
// either case, and a window that is already closed is left untouched.
bool OptionsWindow::closeCharacterOptions()
{
    if (!open_)
        return true;
    if (model_)
        model_->discardEdits();
    resetRendererEdits(false);
    open_ = false;
    resolutionListOpen_ = false;
    colorDepthListOpen_ = false;
    captureActive_ = false;
    endOptionsDrag();
    // Must follow discardEdits: the levels now come from the applied values, which ends the
    // preview of a volume slider.
    host_.applySoundLevels(activeSoundOptions());
    return true;
}

void OptionsWindow::endOptionsDrag()
{
    // Noted before drag_ is cleared, so that the mouse is released only if a slider or thumb was
    // really held.
    const bool wasDragging = drag_.kind != 0;
    drag_ = OptionsDrag{};
    hoveredValid_ = false;
    hovered_ = OptionsAction{};
    moveGrab_.reset();
    if (wasDragging)
        host_.releaseMouse();
}

// Has its own catch because the message prefix differs from the one in guarded. An error is
// therefore shown here and does not reach runOptionsAction when the page is opened from a button.
void OptionsWindow::openRendererOptions()
{
    try
    {
        if (!model_)
            throw std::runtime_error("Character Options is not initialized");
        // Checked before anything changes, so a refusal leaves input, edits and the selected page
        // as they were.
        if (!host_.sceneShown() || host_.modalUp() || host_.backgroundBusy())
            throw std::runtime_error("Renderer Options requires the character or world screen");
        host_.resetWorldInput();
        host_.releaseMouse();
        model_->discardEdits();
        model_->selectPage(kRendererOptionsPage);
        resetRendererEdits(false);
        // Forgets a window size picked on an earlier visit; otherwise the next OK would apply it
        // without the player choosing it again.
        display_.windowSizeChanged = false;
        rebuildDisplayLists();
        open_ = true;
    }
    catch (const std::exception& error)
    {
        host_.showOptionsError("D3D12 renderer settings: ", error.what());
    }
}

// Modes are listed only for the monitor the window is on. If its name is not among the listed
// monitors, the earlier mode list stays.
void OptionsWindow::rebuildDisplayLists()
{
    display_.windowSizeChoices = host_.windowSizeChoices();
    display_.monitors = host_.listMonitors();
    const std::u16string under = host_.monitorUnderWindow();
    for (const MonitorChoice& monitor : display_.monitors)
    {
        if (monitor.deviceName == under)
        {
            listModesFor(monitor.deviceName);
            return;
        }
    }
}

// Keeps the list of one monitor and skips asking the host again for the same name. An empty list
// is not treated as an answer and is requested anew.
void OptionsWindow::listModesFor(const std::u16string& deviceName)
{
    if (deviceName == display_.modesListedFor && !display_.monitorModes.empty())
        return;
    display_.monitorModes = host_.listModes(deviceName);
    display_.modesListedFor = deviceName;
}

// With false, the edits return to the applied options and to the display as the host reports it.
// With true, they become the built-in defaults. Either way only the edits change, and the player
// must still press OK to apply them.
void OptionsWindow::resetRendererEdits(bool defaults)
{
    if (!defaults)
    {
        editedGame_ = appliedGame_;
        display_.edited = host_.currentDisplay();
        return;
    }
    editedGame_ = GameOptionValues{};
    display_.edited = DisplayModeSettings{};
}

RendererRowContext OptionsWindow::rowContext() const
{
    RendererRowContext context;
    // The callback captures this window, so the context must not outlive it.
    context.supportedSampleCount = [this](std::int32_t request) { return host_.supportedSampleCount(request); };
    context.automaticUiScale = host_.automaticUiScale();
    if (model_)
    {
        // Uses the applied resolution, not the one being edited on page 1, so the renderer rows
        // describe the size in force.
        const GraphicOptionValues& graphic = model_->applied().graphic;
        if (graphic.resolutionId == kCustomResolutionId)
        {
            context.characterResolution = {graphic.customWidth, graphic.customHeight};
        }
        else
        {
            const OriginalResolution& entry = OriginalResolutionById(graphic.resolutionId);
            context.characterResolution = {entry.width, entry.height};
        }
    }
    return context;
}

// Drawing and input must both go through this snapshot to agree on where controls are. It copies
// the state, so after a change such as a moved window or a scrolled text a new view has to be
// built.
OptionsView OptionsWindow::buildOptionsView() const
{
    OptionsView view;
    view.visible = open_ && model_ && host_.sceneShown() && !host_.modalUp();
    view.page = page();
    view.inWorld = host_.inWorld();
    view.viewportWidth = host_.viewportWidth();
    view.viewportHeight = host_.viewportHeight();
    view.origin = origin_;
    // Menu entries 5 to 7 need a world; the others keep the defaults of OptionsView.
    for (std::size_t i = 5; i <= 7; ++i)
        view.menuEnabled[i] = view.inWorld;
    view.administrator = host_.administrator();
    // The key rows are filled on each page; where no key page is open they hold the basic page's
    // keys. The names come from the edited table, so a newly captured key shows before it is
    // saved.
    const std::int32_t keyPage = view.page == kExtraHotkeysPage ? kExtraHotkeysPage : kBasicHotkeysPage;
    for (std::size_t i = 0; i < kKeyRowCount; ++i)
    {
        view.keyNames[i] = HotkeyKeyName(editedKeyBindings_[KeyRowPosition(keyPage, i)]);
        view.keyRowEnabled[i] = true;
    }
    view.hotkeyCaptureRow = captureRow_;
    view.hotkeyCaptureActive = captureActive_;
    view.hovered = hovered_;
    view.hoveredValid = hoveredValid_;
    view.pressed = pressed_;
    // The caret has an 800 ms cycle, half on and half off: at tick 1000 the remainder is 200 and
    // it shows, at 1300 it is 500 and it does not.
    view.caretOn = host_.tickMilliseconds() % 800 < 400;
    view.help = help_;
    view.rendererCheckboxes = {editedGame_.renderer.vsync, editedGame_.renderer.allowTearing, editedGame_.showFps,
                               editedGame_.renderer.reducedMotion};
    // The same condition guards the checkbox in runOptionsAction; the two must change together, or
    // a control could be offered that then throws.
    view.tearingOffered = host_.tearingSupported() && !editedGame_.renderer.vsync;
    if (view.page == kRendererOptionsPage)
        view.rows = BuildRendererRows(editedGame_, display_, rowContext());
    view.rendererSection = rendererSection_;
    view.itemsSubPage = itemsSubPage_;
    if (model_)
        view.characterValues = model_->edited();
    view.resolutionListOpen = resolutionListOpen_;
    view.colorDepthListOpen = colorDepthListOpen_;
    view.pendingResolutionId = pendingResolutionId_;
    view.pendingColorDepth = pendingColorDepth_;
    return view;
}

// Shared ending of the actions that leave the switch with break. The sound is applied again
// because an action may have changed the page or dropped edits, and with that which levels are in
// force.
void OptionsWindow::commonTail()
{
    resolutionListOpen_ = false;
    colorDepthListOpen_ = false;
    host_.applySoundLevels(activeSoundOptions());
}

// Carries out one control's action; type picks the kind and value the entry or row. A case that
// ends in break goes on to commonTail, while one that returns skips it and leaves the drop-downs
// and sound levels as they are. Exceptions are shown to the player and also skip commonTail.
void OptionsWindow::runOptionsAction(const OptionsAction& action)
{
    guarded(
        [&]
        {
            if (!model_)
                throw std::runtime_error("Character Options is not initialized");
            CharacterOptionState& model = *model_;
            const CharacterOptionValues before = model.edited();
            (void)before; // every control of the pages is enabled, so Default keeps nothing back
            // The menu and the window's buttons click at once; the checkboxes below click only
            // when they are switched on.
            if (action.type == 1 || (action.type >= 6 && action.type <= 9))
                host_.playClick();
            const bool inWorld = host_.inWorld();
            const std::uint64_t value = action.value;
            switch (action.type)
            {
            case 1:
            {
                if (value == 8 && inWorld)
                {
                    closeCharacterOptions();
                    return;
                }
                if ((value == 6 || value == 7) && inWorld)
                {
                    // The code passed on is the menu entry plus one: entry 6 asks with 7 and entry
                    // 7 with 8.
                    host_.requestLeaveWorld(static_cast<std::int32_t>(value + 1));
                    return;
                }
                if (value > 8)
                    ThrowNotRebuilt();
                // Menu entries count from 0 and pages from 1, so entry 0 opens page 1 and entry 4
                // opens page 5.
                menuSelection_ = static_cast<std::int32_t>(value + 1);
                if (value == 5 && inWorld)
                {
                    model.selectPage(kHelpPage);
                    help_ = HelpSelection{};
                }
                else if (value <= 4)
                {
                    if (!buildOptionsView().menuEnabled[value])
                        ThrowNotRebuilt();
                    model.selectPage(static_cast<std::int32_t>(value + 1));
                    if (model.page() == 1)
                        startGraphicPageAtClientSize();
                }
                else
                {
                    // Reached by entries 5 to 8 outside the world, where they have no page or
                    // action.
                    ThrowNotRebuilt();
                }
                // Changing the page drops key bindings that were edited but not saved with OK.
                editedKeyBindings_ = keyBindings_;
                captureActive_ = false;
                break;
            }
            case 2:
                captureRow_ = value;
                captureActive_ = true;
                break;
            case 3:
                openRendererOptions();
                return;
            case 5:
            {
                RendererSettings& renderer = editedGame_.renderer;
                bool nowOn = false;
                // The flag is flipped and its new value kept in nowOn, so switching off stays
                // silent. The change goes to the edited copy and is not applied before OK.
                if (value == 0)
                    nowOn = renderer.vsync = !renderer.vsync;
                else if (value == 1 && host_.tearingSupported() && !renderer.vsync)
                    nowOn = renderer.allowTearing = !renderer.allowTearing;
                else if (value == 2)
                    nowOn = editedGame_.showFps = !editedGame_.showFps;
                else if (value == 3)
                    nowOn = renderer.reducedMotion = !renderer.reducedMotion;
                else
                    throw std::runtime_error("Renderer checkbox is unavailable");
                if (nowOn)
                    host_.playClick();
                break;
            }
            case 6:
                okAction(model.page());
                break;
            case 7:
            case 9:
            {
                // Taken before discardEdits, so the test below sees the page on which the button
                // was pressed.
                const bool wasMenu = model.page() == 0;
                model.discardEdits();
                resetRendererEdits(false);
                captureActive_ = false;
                editedKeyBindings_ = keyBindings_;
                // Cancel closes the window only from the menu in the world; on other pages, or
                // outside the world, it just drops the edits.
                if (inWorld && wasMenu)
                    open_ = false;
                break;
            }
            case 8:
                defaultAction(model.page());
                break;
            case 13:
            {
                GraphicOptionValues graphic = model.edited().graphic;
                // A bad index makes at() throw before anything is stored. The reference points
                // into the local copy, so it can still be read after the copy has been handed to
                // the model.
                bool& flag = graphic.graphicFlags.at(value);
                flag = !flag;
                model.setGraphicValues(graphic);
                if (flag)
                    host_.playClick();
                break;
            }
            case 14:
            {
                SoundOptionValues sound = model.edited().sound;
                // Needed because the choice below would treat each value above 1 as the last flag.
                if (value > 2)
                    throw std::out_of_range("invalid array<T, N> subscript");
                bool& flag = value == 0 ? sound.voiceChar : value == 1 ? sound.voiceNpc : sound.dangerDetect;
                flag = !flag;
                model.setSoundValues(sound);
                if (flag)
                    host_.playClick();
                break;
            }
            case 15:
            {
                UserOptionValues user = model.edited().user;
                IsUserCheckboxEditable(value);
                bool& flag = user.userFlags.at(value);
                flag = !flag;
                model.setUserValues(user);
                if (flag)
                    host_.playClick();
                break;
            }
            case 18:
            case 19:
                host_.playClick();
                return;
            case 23:
                SelectHelpCategory(help_, value);
                break;
            case 24:
                help_.selectTopic(value);
                break;
            case 25:
            case 26:
                // Returns early, as scrolling changes neither the page nor the sound.
                ScrollHelpBy(help_, action.type == 25 ? -kHelpScrollStep : kHelpScrollStep);
                return;
            case 27:
            case 28:
                // The thumb and the track did their work during the press and the drag; the
                // release has nothing left to do.
                return;
            case 29:
                if (value >= kRendererSectionCount)
                    throw std::out_of_range("invalid array<T, N> subscript");
                rendererSection_ = value;
                host_.playClick();
                break;
            case 30:
                if (value >= kItemsSubPageCount)
                    throw std::out_of_range("invalid array<T, N> subscript");
                itemsSubPage_ = value;
                host_.playClick();
                break;
            case 31:
                // For anyone else the request is dropped without a message.
                if (host_.administrator())
                    model.selectPage(kFrameTimingPage);
                return;
            case 32:
                if (inWorld)
                {
                    host_.resetInterfacePositions();
                    host_.playClick();
                }
                return;
            default:
                throw std::runtime_error("Unexpected original Options action");
            }
            commonTail();
        });
}

// Stores the page's edits. The caller must have checked model_, since it is dereferenced at once.
// Exceptions pass through to runOptionsAction, so a failed save skips the lines after it.
void OptionsWindow::okAction(std::int32_t page)
{
    CharacterOptionState& model = *model_;
    switch (page)
    {
    case 7:
    case 8:
        // Pages 7 and 8 have no settings to store.
        model.discardEdits();
        return;
    case kBasicHotkeysPage:
        SaveBasicHotkeys(configPath_, editedKeyBindings_, keyBindings_);
        model.discardEdits();
        captureActive_ = false;
        return;
    case kExtraHotkeysPage:
        SaveExtraHotkeys(configPath_, editedKeyBindings_, keyBindings_);
        model.discardEdits();
        captureActive_ = false;
        return;
    case kRendererOptionsPage:
        saveRendererOptions();
        model.discardEdits();
        // In the world OK on the renderer page also closes the window; elsewhere it stays open.
        if (host_.inWorld())
            open_ = false;
        return;
    case 1:
        // Must come before the resize, because the catch below depends on this saved placement.
        host_.keepWindowPlacement();
        try
        {
            // Only a resolution the player chose on the page resizes the window: the other rows
            // of the page must not drag the window to the stored size.
            const bool resolutionChosen = graphicPageClientSize_[0] == 0 || graphicResolutionPicked_ ||
                                          ResolutionSize(model.edited().graphic) != graphicPageClientSize_;
            if (!host_.exclusiveFullscreen() && resolutionChosen)
                host_.applyClientResolution(model.edited().graphic);
            // Committed only after the resize has succeeded, so a size that could not be applied
            // is not written to the configuration.
            model.commitPage(configPath_);
        }
        catch (const std::exception& error)
        {
            // If the way back fails as well, both failures go into one message; otherwise the
            // first error is passed on as it was.
            if (!host_.restoreWindowPlacement())
                throw std::runtime_error(std::string(error.what()) +
                                         "; restoring the previous window placement also failed");
            throw;
        }
        host_.characterOptionsCommitted(model.applied());
        return;
    default:
        model.commitPage(configPath_);
        // Reported after the commit, so the host receives the values that are now applied.
        host_.characterOptionsCommitted(model.applied());
        return;
    }
}

// Makes the graphics page start from the window's real size instead of the stored resolution, for
// instance after the player resized the window by hand. Only the edited copy changes. The
// remembered size lets OK tell a chosen resolution from an untouched one.
void OptionsWindow::startGraphicPageAtClientSize()
{
    graphicPageClientSize_ = host_.clientSize();
    graphicResolutionPicked_ = false;
    const auto [width, height] = graphicPageClientSize_;
    if (width <= 0 || height <= 0)
    {
        // Both parts are zeroed even if only one was unusable, because OK tests just the first.
        graphicPageClientSize_ = {0, 0};
        return;
    }
    GraphicOptionValues graphic = model_->edited().graphic;
    if (ResolutionSize(graphic) == graphicPageClientSize_)
        return;
    if (const OriginalResolution* entry = ResolutionOfSize(width, height))
    {
        // A table entry carries its size through its id, so the custom size is cleared;
        // ResolutionSize reads it only for the custom id.
        graphic.resolutionId = entry->id;
        graphic.customWidth = 0;
        graphic.customHeight = 0;
    }
    else
    {
        graphic.resolutionId = kCustomResolutionId;
        graphic.customWidth = width;
        graphic.customHeight = height;
    }
    try
    {
        model_->setGraphicValues(graphic);
    }
    catch (const std::exception&)
    {
        // A client size the stored options cannot hold (smaller than the least custom size): the
        // page shows the stored resolution, and OK sizes the window only when it is changed.
        graphicPageClientSize_ = ResolutionSize(model_->edited().graphic);
    }
}

// Resets only the edited values of one page; nothing is written until OK.
void OptionsWindow::defaultAction(std::int32_t page)
{
    CharacterOptionState& model = *model_;
    switch (page)
    {
    case kBasicHotkeysPage:
    case kExtraHotkeysPage:
        ResetKeyBindingsForPage(editedKeyBindings_, page);
        return;
    case kRendererOptionsPage:
        resetRendererEdits(true);
        return;
    case 1:
    case 2:
    case 3:
        model.resetPageDefaults();
        // Outside the world the texture quality takes effect at once, as it does while its slider
        // is dragged; in the world it is not applied here.
        if (page == 1 && !host_.inWorld())
            host_.applyTextureLimit(TextureLimitForQuality(model.edited().graphic.texture));
        return;
    default:
        throw std::runtime_error("Cannot reset Options categories");
    }
}

// Works in three stages: the game options, then the display, then the window size. A failure in a
// later stage does not undo the earlier ones, which are already stored and applied.
void OptionsWindow::saveRendererOptions()
{
    // Comes first, so invalid values are refused before the host or the configuration is touched.
    ValidateGameOptionValues(editedGame_);
    host_.setMaximumFrameLatency(editedGame_.renderer.maxFrameLatency);
    try
    {
        try
        {
            WriteGameOptionValues(configPath_, appliedGame_, editedGame_);
        }
        catch (const std::exception& error)
        {
            try
            {
                // Tries to put the applied renderer block back after a failed write. A second
                // failure is swallowed on purpose, so that the player sees the error that came
                // first.
                WriteRendererSettings(configPath_, appliedGame_.renderer);
            }
            catch (const std::exception&)
            {
            }
            throw std::runtime_error(error.what());
        }
        // A copy is needed because appliedGame_ is overwritten next, and the host gets both the
        // old and the new values.
        const GameOptionValues before = appliedGame_;
        appliedGame_ = editedGame_;
        host_.applyGameOptions(before, appliedGame_);
    }
    catch (const std::exception&)
    {
        // After a failed write appliedGame_ still holds the old options, so the frame latency set
        // above goes back to its earlier value.
        host_.setMaximumFrameLatency(appliedGame_.renderer.maxFrameLatency);
        throw;
    }

    const DisplayModeSettings current = host_.currentDisplay();
    if (!SameDisplaySettings(display_.edited, current))
        host_.changeDisplay(display_.edited);
    // Reads back what the host reports, so the page shows the display mode in force even if it
    // differs from the request.
    display_.edited = host_.currentDisplay();

    if (!display_.windowSizeChanged)
        return;
    CharacterOptionState& model = *model_;
    host_.keepWindowPlacement();
    try
    {
        // Starts from the applied graphics, so that only the resolution changes along with the
        // window size.
        GraphicOptionValues graphic = model.applied().graphic;
        graphic.resolutionId = kCustomResolutionId;
        graphic.customWidth = display_.editedWindowSize.width;
        graphic.customHeight = display_.editedWindowSize.height;
        // Swaps the custom id for a table entry when one has exactly this size; otherwise the
        // custom width and height stay.
        for (const OriginalResolution& entry : OriginalResolutionTable())
        {
            if (entry.width == graphic.customWidth && entry.height == graphic.customHeight)
            {
                graphic.resolutionId = entry.id;
                graphic.customWidth = 0;
                graphic.customHeight = 0;
            }
        }
        // commitPage takes no page number, so the graphics page must be selected for the commit
        // and the renderer page selected again afterwards.
        model.selectPage(1);
        model.setGraphicValues(graphic);
        if (!host_.exclusiveFullscreen())
            host_.applyClientResolution(model.edited().graphic);
        model.commitPage(configPath_);
        model.selectPage(kRendererOptionsPage);
        display_.windowSizeChanged = false;
        host_.characterOptionsCommitted(model.applied());
    }
    catch (const std::exception&)
    {
        // Puts back the window, the edits and the selected page before passing the error on. The
        // size change is forgotten too, so the next OK does not repeat it by itself.
        host_.restoreWindowPlacement();
        model.discardEdits();
        model.selectPage(kRendererOptionsPage);
        display_.windowSizeChanged = false;
        throw;
    }
}

// Returns true when the press belongs to the window, so also for a press on its bare surface or
// one whose step failed. A false result means the press lay elsewhere, or that the window is
// hidden or blocked.
bool OptionsWindow::pressOptionsWindow(std::int32_t x, std::int32_t y)
{
    if (host_.modalUp() || host_.backgroundBusy())
        return false;
    // A press during a running drag is swallowed, so that it cannot replace the control being
    // held.
    if (drag_.kind != 0)
        return true;
    bool handled = false;
    guarded(
        [&]
        {
            const OptionsView view = buildOptionsView();
            if (!view.visible)
                return;
            OptionsAction hit = OptionsHitTest(view, x, y);
            const OptionsRect window = OptionsWindowRect(view);
            handled = hit.type != 0 || window.contains(x, y);
            if (!handled)
                return;
            // A press on anything but a key row ends the wait for a key; the row's own action
            // starts it again on release.
            if (hit.type != 2)
                captureActive_ = false;
            // While a drop-down is open, each press in the window closes it and takes the entry
            // last pointed at. The control under the pointer is not used, apart from the buttons 6
            // to 9.
            if (resolutionListOpen_ || colorDepthListOpen_)
            {
                GraphicOptionValues graphic = model_->edited().graphic;
                if (resolutionListOpen_)
                {
                    graphic.resolutionId = pendingResolutionId_;
                    graphicResolutionPicked_ = true;
                }
                if (colorDepthListOpen_)
                    graphic.colorDepth = pendingColorDepth_;
                resolutionListOpen_ = false;
                colorDepthListOpen_ = false;
                // Type 20 is a placeholder that the release ignores, so a press that only closes
                // the list triggers nothing else.
                if (hit.type < 6 || hit.type > 9)
                    hit = OptionsAction{20, 0};
                // Set before the values are handed over: if the model rejects them, the assignment
                // further down is skipped, and the release still finds a press to finish.
                pressed_ = hit;
                model_->setGraphicValues(graphic);
            }
            else if (view.page == 1 && (hit.type == 16 || hit.type == 18))
            {
                resolutionListOpen_ = true;
                // Starts at the current resolution, so closing the list without pointing at an
                // entry changes nothing.
                pendingResolutionId_ = model_->edited().graphic.resolutionId;
            }
            else if (view.page == 1 && (hit.type == 17 || hit.type == 19))
            {
                if (view.colorDepthAvailable)
                {
                    colorDepthListOpen_ = true;
                    pendingColorDepth_ = model_->edited().graphic.colorDepth;
                }
                else
                    SessionLogPrintf("options: the colour depth (%d-bit) is the display's; its list stays closed",
                                     int(model_->edited().graphic.colorDepth));
            }
            pressed_ = hit;
            if (hit.type == 27)
            {
                // The grab keeps the thumb where it was taken rather than jumping its top to the pointer.
                const std::int32_t range = HelpScrollRange(help_.category, help_.topic);
                const std::int32_t thumbTop =
                    window.y + 131 + HelpThumbOffset(range, static_cast<float>(help_.scroll), HelpThumbLength(range));
                drag_ = OptionsDrag{27, 0, static_cast<float>(help_.scroll), std::max(0, y - thumbTop)};
            }
            else if (hit.type == 28)
            {
                // A fifth of the range toward the pointer: up when it lies above the thumb.
                const std::int32_t range = HelpScrollRange(help_.category, help_.topic);
                const std::int32_t thumbTop =
                    window.y + 131 + HelpThumbOffset(range, static_cast<float>(help_.scroll), HelpThumbLength(range));
                ScrollHelpBy(help_, y < thumbTop ? -HelpTrackStep(range) : HelpTrackStep(range));
            }
            else if (hit.type == 4 || (hit.type >= 10 && hit.type <= 12))
            {
                const OptionsSliderInfo slider = OptionsSliderOf(view, hit.type, hit.value);
                const OptionsRect knob = OptionsSliderKnob(slider.rect, slider.maximum, slider.value);
                // Keeps the distance between the pointer and the knob's left edge within 0 to 16,
                // so a knob that is grabbed does not jump. A press 40 to its right is held as 16,
                // and the knob then moves to the pointer.
                drag_ = OptionsDrag{hit.type, hit.value, slider.value, std::clamp(x - (window.x + knob.x), 0, 16)};
            }
            else if (hit.type == 0 && view.page == 0)
            {
                // On the menu page, a press on no control takes hold of the window itself, and
                // pointer moves then shift it.
                moveGrab_ = OptionsOrigin{x - window.x, y - window.y};
            }
            // Capture keeps the moves and the release coming when the pointer leaves the game
            // window. It precedes the checkbox action, so a failed capture flips nothing.
            if (!host_.captureMouse())
                throw std::runtime_error("Cannot capture original Options control input");
            // Checkboxes act on the press; releaseOptionsWindow leaves these types out so that
            // they do not flip twice.
            if (hit.type == 5 || (hit.type >= 13 && hit.type <= 15))
                runOptionsAction(hit);
        });
    return handled;
}

// Turns the pointer's position into a slider value and a choice, and stores the choice in the
// edits at once. Moves pass snap as false and the release passes true. The sound is applied each
// time, so a volume is heard during the drag.
void OptionsWindow::dragOptionsSlider(std::int32_t x, bool snap)
{
    const OptionsView view = buildOptionsView();
    const OptionsRect window = OptionsWindowRect(view);
    const OptionsSliderInfo slider = OptionsSliderOf(view, drag_.kind, drag_.index);
    const SliderDragResult result =
        OptionsSliderDrag(x, window.x, slider.rect, slider.maximum, drag_.grabOffset, snap);
    drag_.value = result.value;
    applySliderChoice(drag_.kind, drag_.index, result.choice);
    host_.applySoundLevels(activeSoundOptions());
}

// Writes the choice into a copy and hands it to the model, which leaves the page's other values as
// they were. For kind 4, index is the row on the renderer page.
void OptionsWindow::applySliderChoice(std::int32_t kind, std::uint64_t index, std::int32_t choice)
{
    CharacterOptionState& model = *model_;
    switch (kind)
    {
    case 10:
    {
        GraphicOptionValues graphic = model.edited().graphic;
        std::int32_t* fields[4] = {&graphic.glowLevel, &graphic.gamma, &graphic.texture, &graphic.range};
        // Checked before the pointer table is used, as a plain array does no check of its own.
        if (index >= 4)
            throw std::out_of_range("invalid array<T, N> subscript");
        *fields[index] = choice;
        model.setGraphicValues(graphic);
        // Shows the new texture limit while dragging, but only outside the world.
        if (index == 2 && !host_.inWorld())
            host_.applyTextureLimit(TextureLimitForQuality(choice));
        return;
    }
    case 11:
    {
        SoundOptionValues sound = model.edited().sound;
        sound.soundLevels.at(index) = choice;
        model.setSoundValues(sound);
        return;
    }
    case 12:
    {
        UserOptionValues user = model.edited().user;
        user.mouseSensitivity = choice;
        model.setUserValues(user);
        return;
    }
    case 4:
        // A true result means the modes must be listed for the monitor now in the edits;
        // listModesFor skips the work if it already has them.
        if (ApplyRendererRow(editedGame_, display_, index, static_cast<std::size_t>(choice), rowContext()))
            listModesFor(display_.edited.monitor);
        return;
    default:
        throw std::runtime_error("Invalid original option slider drag");
    }
}

// Ends a press. It returns false only if none was under way, and true even when no action follows,
// so the release is not passed on.
bool OptionsWindow::releaseOptionsWindow(std::int32_t x, std::int32_t y)
{
    if (drag_.kind == 0 && !pressed_ && !moveGrab_)
        return false;
    const std::int32_t kind = drag_.kind;
    // Guarded separately: if the last slider step fails, the state below is still cleared and the
    // mouse released.
    if (kind == 4 || (kind >= 10 && kind <= 12))
        guarded([&] { dragOptionsSlider(x, true); });
    const std::optional<OptionsAction> pressed = pressed_;
    // All press state is cleared before the action runs, because the action may close the window
    // or change its page.
    pressed_.reset();
    drag_ = OptionsDrag{};
    moveGrab_.reset();
    host_.releaseMouse();
    if (!pressed)
        return true;
    OptionsAction hit;
    guarded([&] { hit = OptionsHitTest(buildOptionsView(), x, y); });
    // Type and value must both match the press: pressing menu entry 2 and releasing on entry 3
    // does nothing, so sliding off a button cancels it.
    if (hit != *pressed)
        return true;
    const std::int32_t type = hit.type;
    // Leaves out what was already handled on the press or during the drag: sliders, checkboxes,
    // the drop-down fields 16 and 17, the bare surface and the placeholder 20.
    if (type == 18 || type == 19 || !(type == 4 || type == 5 || (type >= 10 && type <= 17) || type == 0 || type == 20))
        runOptionsAction(hit);
    return true;
}

// Follows the pointer in a fixed order: first the held slider, thumb or window moves, then the
// control under the pointer is looked up. While a modal window is up, the highlight is cleared and
// nothing moves.
void OptionsWindow::trackOptionsPointer(std::int32_t x, std::int32_t y)
{
    if (host_.modalUp())
    {
        hovered_ = OptionsAction{};
        hoveredValid_ = false;
        return;
    }
    guarded(
        [&]
        {
            if (drag_.kind == 4 || (drag_.kind >= 10 && drag_.kind <= 12))
                dragOptionsSlider(x, false);
            if (drag_.kind == 27)
            {
                const OptionsView view = buildOptionsView();
                const OptionsRect window = OptionsWindowRect(view);
                const std::int64_t limit = HelpScrollRange(help_.category, help_.topic);
                // The room the thumb can move in; at least 1, since it is the divisor below.
                const std::int64_t travel = std::max(1, 194 - HelpThumbLength(static_cast<std::int32_t>(limit)));
                const std::int64_t thumb = std::clamp<std::int64_t>(y - drag_.grabOffset - window.y - 131 - 19, 0, travel);
                // Scales the thumb's place to the scroll range in whole numbers: with a limit of
                // 300 and a travel of 100, a thumb at 50 scrolls to 150.
                help_.scroll = static_cast<std::uint64_t>(limit * thumb / travel);
            }
            // The window cannot leave the screen at the left or top: taken at 30 and dragged to
            // 10, x would be -20 and becomes 0.
            if (moveGrab_)
                origin_ = OptionsOrigin{std::max(0, x - moveGrab_->x), std::max(0, y - moveGrab_->y)};
            // Built again because the drag above may have moved the window or scrolled the text.
            const OptionsView view = buildOptionsView();
            hovered_ = OptionsHitTest(view, x, y);
            hoveredValid_ = true;
            // Pointing at an entry only marks it; the next press in the window makes it the edited
            // resolution.
            if (resolutionListOpen_ && hovered_.type == 21)
                pendingResolutionId_ = OriginalResolutionTable().at(hovered_.value).id;
            if (colorDepthListOpen_ && hovered_.type == 22)
                pendingColorDepth_ = hovered_.value != 0 ? 32 : 16;
        });
}

// Scrolls only while the pointer is over the help text and reports whether the wheel was used. The
// position is made relative to the window because InsideHelpText takes coordinates counted from
// its corner.
bool OptionsWindow::scrollOptionsHelp(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!open_ || page() != kHelpPage || host_.modalUp())
        return false;
    const OptionsView view = buildOptionsView();
    if (!view.visible)
        return false;
    const OptionsRect window = OptionsWindowRect(view);
    if (!InsideHelpText(x - window.x, y - window.y))
        return false;
    ScrollHelpBy(help_, HelpWheelPixels(delta));
    return true;
}

// Once a row is waiting, the key is always consumed, even if it is rejected or an error is shown.
// The binding goes into the edited table and is stored by OK.
bool OptionsWindow::captureHotkey(std::uint8_t keyCode)
{
    if (!open_ || !captureActive_)
        return false;
    guarded(
        [&]
        {
            const HotkeyCaptureOutcome outcome =
                CaptureHotkeyForRow(editedKeyBindings_, page(), static_cast<std::size_t>(captureRow_), keyCode);
            if (outcome.captureEnds)
                captureActive_ = false;
            // Tested apart from captureEnds, because a key can be refused whether or not the wait
            // ends with it.
            if (outcome.rejection)
            {
                const std::u16string text = host_.messageText(*outcome.rejection);
                if (text.empty())
                    throw std::runtime_error("Original hotkey rejection message is unavailable");
                host_.showClientMessage(text);
            }
        });
    return true;
}

// Fills only the singles and passes the other options through unchanged. Each key must be spelled
// as in WriteGameOptionValues, or a saved option would not be found again.
GameOptionValues ReadGameOptionSingles(const std::filesystem::path& configPath, GameOptionValues values)
{
    SingleGameOptions& s = values.singles;
    s.sellJunk = ReadRendererFlag(configPath, u"SELL_JUNK");
    s.smartHudLevel = ReadRendererSettingClamped(configPath, u"SMART_HUD_LEVEL", 1, 2);
    s.overheadHpBars = ReadRendererSettingClamped(configPath, u"OVERHEAD_HP_BARS", 0, 15);
    s.crowdHide = ReadRendererSettingClamped(configPath, u"CROWD_HIDE", 0, 15);
    s.showKeyBindText = ReadRendererFlag(configPath, u"ShowKeyBindText");
    // Read as a number from 0 to 1 and turned into a flag, whereas most flags here go through
    // ReadRendererFlag.
    s.skillMove = ReadRendererSettingClamped(configPath, u"SKILLMOVE", 0, 1) != 0;
    s.mountBody = ReadRendererFlag(configPath, u"MOUNTBODY");
    s.friendlyTargeting = ReadRendererSettingClamped(configPath, u"FRIENDLYTARGETING", 0, 1) != 0;
    s.loadingTips = ReadRendererFlag(configPath, u"LOADING_TIPS");
    s.skillSkins = ReadRendererFlag(configPath, u"SKILL_SKINS");
    s.otherSkillSkins = ReadRendererSettingClamped(configPath, u"OTHER_SKILL_SKINS", 2, 2);
    s.welcomeBack = ReadRendererFlag(configPath, u"WELCOME_BACK");
    s.marketAnywhere = ReadRendererFlag(configPath, u"MARKET_ANYWHERE");
    s.craftingBrowser = ReadRendererFlag(configPath, u"CRAFTING_BROWSER");
    s.marketPrices = ReadRendererFlag(configPath, u"MARKET_PRICES");
    s.itemMenu = ReadRendererFlag(configPath, u"ITEM_MENU");
    s.autoReroll = ReadRendererFlag(configPath, u"AUTO_REROLL");
    s.universalSearch = ReadRendererFlag(configPath, u"UNIVERSAL_SEARCH");
    return values;
}

// Writes the edited options to the configuration. Some groups are written only if they differ from
// the applied values, the rest on each call. The display mode is not among them;
// saveRendererOptions hands that to the host separately.
void WriteGameOptionValues(const std::filesystem::path& configPath, const GameOptionValues& applied,
                           const GameOptionValues& edited)
{
    // Opened before the first write and committed after the last; a writer that throws skips the
    // commit.
    OriginalConfigBatch batch(configPath);
    WriteRendererSettings(configPath, edited.renderer);
    WriteSceneQualitySettings(configPath, edited.sceneQuality);
    // Lighting that was never changed is not written, so a recommended value from load does not
    // turn into a stored choice.
    if (edited.lighting != applied.lighting)
        WriteLightingMode(configPath, edited.lighting);
    if (edited.modern != applied.modern)
        WriteModernSettings(configPath, edited.modern);
    if (edited.showFps != applied.showFps)
        WriteShowFpsSetting(configPath, edited.showFps);
    if (edited.uiScale != applied.uiScale)
        WriteUiScaleSetting(configPath, edited.uiScale);
    if (edited.nameplate != applied.nameplate)
        WriteNameplateSettings(configPath, edited.nameplate);
    WriteCombatTextSettings(configPath, edited.combatText);
    WriteLootSettings(configPath, edited.loot);
    WriteInventorySearchSetting(configPath, edited.inventorySearch);
    WriteAutoLootMode(configPath, edited.autoLoot);
    WriteRemoteItemServicesSetting(configPath, edited.remoteItemServices);
    const SingleGameOptions& s = edited.singles;
    WriteRendererFlag(configPath, u"SELL_JUNK", s.sellJunk);
    WriteRendererSetting(configPath, u"SMART_HUD_LEVEL", s.smartHudLevel);
    WriteRendererSetting(configPath, u"OVERHEAD_HP_BARS", s.overheadHpBars);
    WriteRendererSetting(configPath, u"CROWD_HIDE", s.crowdHide);
    WriteRendererFlag(configPath, u"ShowKeyBindText", s.showKeyBindText);
    WriteRendererFlag(configPath, u"SKILLMOVE", s.skillMove);
    WriteRendererFlag(configPath, u"MOUNTBODY", s.mountBody);
    WriteRendererFlag(configPath, u"FRIENDLYTARGETING", s.friendlyTargeting);
    WriteRendererFlag(configPath, u"LOADING_TIPS", s.loadingTips);
    WriteRendererFlag(configPath, u"WELCOME_BACK", s.welcomeBack);
    WriteRendererFlag(configPath, u"SKILL_SKINS", s.skillSkins);
    WriteRendererSetting(configPath, u"OTHER_SKILL_SKINS", s.otherSkillSkins);
    WriteRendererFlag(configPath, u"MARKET_ANYWHERE", s.marketAnywhere);
    WriteRendererFlag(configPath, u"CRAFTING_BROWSER", s.craftingBrowser);
    WriteRendererFlag(configPath, u"MARKET_PRICES", s.marketPrices);
    WriteRendererFlag(configPath, u"ITEM_MENU", s.itemMenu);
    WriteRendererFlag(configPath, u"AUTO_REROLL", s.autoReroll);
    WriteRendererFlag(configPath, u"UNIVERSAL_SEARCH", s.universalSearch);
    WriteInventorySettings(configPath, edited.inventory);
    batch.commit();
}

} // namespace native
