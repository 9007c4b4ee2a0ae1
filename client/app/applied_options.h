#pragma once
// The options the running game draws and sounds by: the renderer and scene quality settings of
// the settings file, the lighting in use, the saved video and sound choices the world's drawing
// reads, the interface scale, the HUD menu's market button, the sheath table and the shoulder
// companion templates.
// Read at start-up and at every options load, and changed by the options window's OK.

#include "client/app/frame_pacing.h"
#include "client/settings/character_options.h"
#include "client/settings/d3d12_settings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace native
{

class BackWeaponTable;
class CompanionTemplateTable;
class FramePresenter;
class OptionsWindow;
class WorldEntryFlow;
struct CharacterOptionValues;
struct GameOptionValues;
struct RunReport;

// What the options read and change of the client; each part held by a pointer may still be
// empty when they look.
struct AppliedOptionsLinks
{
    RunReport& report;
    // The game folder's settings file, found on first use.
    std::filesystem::path& configPath;
    const std::unique_ptr<FramePresenter>& presenter; // the lighting goes to it
    const std::unique_ptr<WorldEntryFlow>& world;     // the chat options and the option changes
    std::function<OptionsWindow*()> optionsWindow;
    // Told after every load, once the sheath table below is read again.
    std::function<void()> programTablesRead;
};

class AppliedOptions
{
  public:
    explicit AppliedOptions(AppliedOptionsLinks links) : links_(std::move(links)) {}

    // The renderer settings in force. A settings file the strict readers refuse leaves the
    // defaults, as the options window does; so does a failed settings import, once per run.
    void load();
    // The lighting of the stored options: the adapter's memory recommends the defaults, LIGHTING
    // and the MODERN_* keys replace them. A hand-edited value out of range names its key in the
    // log and the world is drawn the original way.
    void applyLighting();
    // What the options window's OK changed; true when the interface scale is another one.
    bool applyChanges(const GameOptionValues& before, const GameOptionValues& after);
    // The character options the options window saved.
    void takeSaved(const CharacterOptionValues& values);
    // The saved options the character screens start with: the [SOUND] levels (returned), the
    // video choices the world is drawn with and the chat's filter and speech bubbles.
    SoundOptions readSelectionOptions();

    RendererSettings renderer;
    SceneQualitySettings sceneQuality;
    FrameCaps caps;
    // The lighting last logged (the diagnostic overlay reads it).
    std::int32_t lightingModeLogged = -1;
    ModernSettings modernLogged{};
    // The sheath table and the shoulder companion templates of the last options load (the
    // frame's drawing reads them).
    std::shared_ptr<const BackWeaponTable> backWeapons;
    std::shared_ptr<const CompanionTemplateTable> companionTemplates;
    // The [SOUND] levels read at the last selection-audio start.
    SoundOptions soundLevels;
    bool showCloaks = true;       // the saved VIDEO CLOAK option
    bool showShadows = true;      // the saved VIDEO SHADOW option
    bool reflectiveWater = false; // the saved VIDEO WATER option
    int textureQuality = 2;       // the saved VIDEO TEXTURE option: 0 LOW, 1 MIDDLE, 2 HIGH
    // The world view's reach and glow: VIDEO RANGE (0 near .. 2 far), the modern lighting's view
    // distance scale (1 on the original lighting), and VIDEO GLOW_LEVEL (0 none .. 2). The frame
    // snapshot carries the reach to the renderer, which sets its far plane and fog from it.
    std::int32_t viewDistanceLevel = 1;
    float viewDistanceScale = 1.0f;
    std::int32_t glowLevel = 2;
    // The HUD menu's market button (the MARKET_ANYWHERE option).
    bool marketButton = true;
    std::int32_t uiScaleSetting = 0;

  private:
    // One session-log line whenever the MSAA and render scale in use change.
    void logSceneQualityInUse();
    const std::filesystem::path& configPath();

    AppliedOptionsLinks links_;
    std::optional<SceneQualitySettings> sceneQualityLogged_;
};

} // namespace native
