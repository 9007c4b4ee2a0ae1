// The options the running game draws and sounds by.

#include "client/app/applied_options.h"

#include "client/app/frame_presenter.h"
#include "client/app/options_wiring.h"
#include "client/app/player_settings_start.h"
#include "client/app/program_tables.h"
#include "client/app/world_entry_flow.h"
#include "client/features/options/game_options.h"
#include "client/features/options/options_window.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/render/lighting_choice.h"
#include "client/settings/character_option_state.h"
#include "client/settings/render_option_rules.h"
#include "client/world/companion_templates.h"
#include "client/world/texture_operations.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace native
{

// Each part of the settings is read on its own and falls back to its own defaults, so one bad
// value costs no more than its part. The path is looked up first through configPath(), because
// later reads use links_.configPath directly and need it filled. The scene quality has to be in
// place before applyLighting() hands it to the presenter.
void AppliedOptions::load()
{
    const std::filesystem::path& config = configPath();
    try
    {
        renderer = ReadRendererSettings(config);
    }
    catch (const std::exception&)
    {
        renderer = RendererSettings{};
    }
    // A separate try keeps renderer settings that were read well when the scene quality is
    // refused.
    try
    {
        sceneQuality = ReadSceneQualitySettings(links_.configPath);
    }
    catch (const std::exception&)
    {
        sceneQuality = SceneQualitySettings{};
    }
    caps = FrameCaps{renderer.frameLimit, renderer.backgroundFrameLimit, renderer.remoteFrameLimit};
    if (links_.optionsWindow() && !links_.optionsWindow()->loaded())
    {
        // The options window's model: read once per run; a value that cannot be read is
        // ignored and said in the report.
        const LightingChoice recommended =
            DefaultLightingChoice(links_.report.render.dedicated_video_memory_bytes);
        for (const std::string& ignored : links_.optionsWindow()->load(
                 links_.configPath, recommended.mode, static_cast<std::size_t>(recommended.presetRow)))
        {
            // Each ignored value overwrites the one before it in the report, while the log keeps
            // them all.
            links_.report.frontEnd.character_error = ignored;
            SessionLogPrintf("options: %s", ignored.c_str());
        }
        // These copies are made only while the options window was not yet loaded. Later loads
        // leave them alone, so they do not undo what takeSaved() has set since.
        const CharacterOptionValues& applied = links_.optionsWindow()->model()->applied();
        showCloaks = applied.graphic.graphicFlags[kCloakGraphicFlag];
        reflectiveWater = applied.graphic.graphicFlags[kWaterGraphicFlag];
        textureQuality = applied.graphic.texture;
        viewDistanceLevel = WorldViewDistanceLevel(applied.graphic.range);
        glowLevel = applied.graphic.glowLevel;
        SessionLogPrintf("options: view distance level %d", viewDistanceLevel);
        uiScaleSetting = links_.optionsWindow()->appliedGame().uiScale;
        SetOriginalTextureLimit(TextureLimitForQuality(applied.graphic.texture));
    }
    if (links_.presenter)
        applyLighting();
    // The sheath table and companion templates beside the game program, read at every options
    // load; a file that could not be read or parsed names its first fault in the run report.
    ProgramTables tables = LoadProgramTables(ExecutableFolder());
    backWeapons = std::move(tables.backWeapons);
    companionTemplates = std::move(tables.companions);
    for (std::string& fault : tables.faults)
        links_.report.frontEnd.character_error = std::move(fault);
    if (links_.programTablesRead)
        links_.programTablesRead();
}

// The stored mode and modern settings replace the adapter's recommended ones and go to the
// presenter together with the current scene quality. The presenter must exist by now; load() tests
// for it before calling.
void AppliedOptions::applyLighting()
{
    const LightingChoice recommended =
        DefaultLightingChoice(links_.report.render.dedicated_video_memory_bytes);
    std::int32_t mode = 0;
    // Starts as the recommended preset, so the presenter still gets a full set of values when the
    // reading below throws.
    ModernSettings modern = ModernLightingPreset(static_cast<std::size_t>(recommended.presetRow));
    try
    {
        mode = ReadLightingMode(links_.configPath, recommended.mode);
        modern = ReadModernSettings(links_.configPath, recommended.presetRow);
    }
    catch (const std::exception& error)
    {
        SessionLogPrintf("lighting settings not applied: %s", error.what());
        // The mode may already have been read when ReadModernSettings() throws, so it is put back
        // to 0 and not left paired with settings that were never stored.
        mode = 0;
    }
    const std::string failure = links_.presenter->applyLighting(mode, modern, sceneQuality);
    // Comes before the failure check, so the log also tells which quality is in use after a
    // refused change.
    logSceneQualityInUse();
    if (!failure.empty())
    {
        SessionLogPrintf("%s", failure.c_str());
        // The early return leaves the logged values as they were, so the next success is compared
        // with the last lighting that really was logged.
        viewDistanceScale = 1.0f;
        return;
    }
    viewDistanceScale = WorldViewDistanceScale(mode, modern);
    // Options can be loaded again without a change, so the line below is written only when the
    // mode or the modern settings differ from the last ones logged.
    if (mode == lightingModeLogged && modern == modernLogged)
        return;
    lightingModeLogged = mode;
    modernLogged = modern;
    const std::optional<std::size_t> preset = FindModernPreset(modern);
    SessionLogPrintf(
        "lighting: %s, modern preset %s, render scale %d%%", std::string(LightingModeName(mode)).c_str(),
        preset ? std::string(ModernPresetName(*preset)).c_str() : "custom", sceneQuality.renderScale);
}

void AppliedOptions::logSceneQualityInUse()
{
    // No presenter, or one that reports nothing, gives an empty value and no line. If MSAA 8 was
    // asked and 4 is in use, the line shows both; asking for another value that again ends in 4
    // writes no second line.
    const std::optional<SceneQualitySettings> used =
        links_.presenter ? links_.presenter->sceneQualityInUse() : std::nullopt;
    if (!used || used == sceneQualityLogged_)
        return;
    sceneQualityLogged_ = used;
    SessionLogPrintf("scene quality: MSAA %d, render scale %d%% in use (asked MSAA %d, render scale %d%%)",
                     used->msaa, used->renderScale, sceneQuality.msaa, sceneQuality.renderScale);
}

// The members are taken over first, because logSceneQualityInUse() prints the asked values from
// sceneQuality. A false return says only that the interface scale stayed the same; other options
// may have changed.
bool AppliedOptions::applyChanges(const GameOptionValues& before, const GameOptionValues& after)
{
    renderer = after.renderer;
    sceneQuality = after.sceneQuality;
    caps = FrameCaps{renderer.frameLimit, renderer.backgroundFrameLimit, renderer.remoteFrameLimit};
    // The presenter is called only for a difference in one of these three, so a new frame limit
    // alone does not set the lighting up again.
    if (links_.presenter && (before.lighting != after.lighting || before.modern != after.modern ||
                             before.sceneQuality != after.sceneQuality))
    {
        const std::string failure =
            links_.presenter->applyLighting(after.lighting, after.modern, after.sceneQuality);
        logSceneQualityInUse();
        if (!failure.empty())
            SessionLogPrintf("%s", failure.c_str());
        // As in applyLighting(), a refused change puts the scale back to 1.
        viewDistanceScale = failure.empty() ? WorldViewDistanceScale(after.lighting, after.modern) : 1.0f;
    }
    if (links_.world)
    {
        ApplyGameOptionsToWorld(*links_.world, before, after);
        marketButton = after.singles.marketAnywhere;
    }
    if (before.uiScale == after.uiScale)
        return false;
    uiScaleSetting = after.uiScale;
    return true;
}

// Fills the members from the values handed over, without reading the file again or calling the
// presenter or the world.
void AppliedOptions::takeSaved(const CharacterOptionValues& values)
{
    showCloaks = values.graphic.graphicFlags[kCloakGraphicFlag];
    reflectiveWater = values.graphic.graphicFlags[kWaterGraphicFlag];
    showShadows = values.graphic.graphicFlags[kShadowGraphicFlag];
    textureQuality = values.graphic.texture;
    viewDistanceLevel = WorldViewDistanceLevel(values.graphic.range);
    glowLevel = values.graphic.glowLevel;
    soundLevels = ToSoundOptions(values.sound);
    SessionLogPrintf("options: character options saved (gamma %d, cloaks %s, shadows %s)",
                     values.graphic.gamma, showCloaks ? "shown" : "hidden", showShadows ? "on" : "off");
}

const std::filesystem::path& AppliedOptions::configPath()
{
    // The link refers to a path held outside this class, so the first lookup fills it there too
    // and later calls skip StartPlayerSettings().
    if (links_.configPath.empty())
        links_.configPath = StartPlayerSettings().configPath;
    return links_.configPath;
}

// Values come from the settings file, but a loaded options window takes precedence for cloaks,
// view distance and glow. For the last two that means the members simply stay as they are.
SoundOptions AppliedOptions::readSelectionOptions()
{
    SoundOptions levels;
    try
    {
        // The path lookup sits inside the try, so an exception from it also ends in the defaults
        // below.
        const std::vector<CharacterOptionEntry> options = ReadCharacterOptions(configPath());
        levels = ReadSoundOptions(options);
        // Cloaks show unless the saved options turn them off (the options model once it is read).
        showCloaks = links_.optionsWindow() && links_.optionsWindow()->loaded()
                         ? links_.optionsWindow()->model()->applied().graphic.graphicFlags[kCloakGraphicFlag]
                         : ConfigValueToBool(FindCharacterOption(options, kVideoSection, u"CLOAK"), true);
        // The chat's banned-word filter and speech bubbles, on unless turned off.
        if (links_.world)
            links_.world->chatLine().setChatOptions(
                ConfigValueToBool(FindCharacterOption(options, kUserSection, u"USE_FILTER"), true),
                ConfigValueToBool(FindCharacterOption(options, kUserSection, u"TALK_BALLOON"), true));
        showShadows = ConfigValueToBool(FindCharacterOption(options, kVideoSection, u"SHADOW"), true);
        reflectiveWater = ConfigValueToBool(FindCharacterOption(options, kVideoSection, u"WATER"), false);
        const std::optional<std::u16string> texture = FindCharacterOption(options, kVideoSection, u"TEXTURE");
        // A missing or unknown word counts as HIGH: LOW gives 0, MIDDLE gives 1 and everything
        // else 2.
        textureQuality = texture == u"LOW" ? 0 : texture == u"MIDDLE" ? 1 : 2;
        if (!links_.optionsWindow() || !links_.optionsWindow()->loaded())
        {
            const std::optional<std::u16string> range = FindCharacterOption(options, kVideoSection, u"RANGE");
            // Unlike the texture quality, a missing or unknown word here gives the middle level,
            // 1.
            viewDistanceLevel = range == u"LOW" ? 0 : range == u"HIGH" ? 2 : 1;
            // A missing level counts as 2; a stored 5 is cut to 2 and a stored -1 is raised to 0.
            glowLevel = std::clamp(
                ConfigValueToInt(FindCharacterOption(options, kVideoSection, u"GLOW_LEVEL"), 2), 0, 2);
        }
    }
    catch (const std::exception&)
    {
        // The exception can come after some values were already taken from the file, so these are
        // put back to their defaults and no mixture remains. View distance and glow are not reset
        // here.
        levels = SoundOptions{};
        showCloaks = true;
        if (links_.world)
            links_.world->chatLine().setChatOptions(std::nullopt, std::nullopt);
        showShadows = true;
        reflectiveWater = false;
        textureQuality = 2;
    }
    soundLevels = levels;
    return levels;
}

} // namespace native
