#pragma once
// The world session's flow as it is made once a run (world_flow_start.cpp): its settings reads
// and writes, the calls it makes into the dye, rewards, shop and player card features, the
// effects and the sound, the character screen's models and the loading titles, then the frame's
// model loader and the loot, item, combat text and key settings of the player settings. It
// reaches the client through the links below, never the application.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class ApplicationFrontEndLink;
class ApplicationScenes;
class BackWeaponTable;
class CompanionTemplateTable;
class FramePresenter;
class FrontEnd;
class GameData;
class OptionsWindow;
class SceneHost;
class WorldEffects;
class WorldEffectSteps;
class WorldEntryFlow;
struct WorldScene;
class WorldSoundSteps;
struct ApplicationFeatures;
struct LaunchOptions;
class LoadingNotice;
struct LoadingTextState;
struct RunReport;

// What the world flow's making and its calls reach of the client. The parts are owned by the
// application and outlive the flow; each held by a pointer may still be empty when it looks.
struct WorldFlowStartLinks
{
    const LaunchOptions& options;
    RunReport& report;
    const WorldScene& loginScene;
    // The scenes the platform hands in (a test's), else the application's once attached, else
    // the presenter's stand-in kept in ownSceneHost.
    SceneHost* const& platformSceneHost;
    const std::unique_ptr<ApplicationScenes>& scenes;
    std::unique_ptr<SceneHost>& ownSceneHost;
    std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<FrontEnd>& frontEnd;
    const std::unique_ptr<ApplicationFrontEndLink>& link;
    const std::unique_ptr<FramePresenter>& presenter;
    const std::unique_ptr<platform::WindowSystem>& windows;
    const std::unique_ptr<WorldEffects>& effects;
    const std::unique_ptr<WorldEffectSteps>& effectSteps;
    const std::unique_ptr<WorldSoundSteps>& soundSteps;
    const std::unique_ptr<ApplicationFeatures>& features;
    const std::shared_ptr<const GameData>& gameData;
    const std::shared_ptr<const BackWeaponTable>& backWeapons;
    const std::shared_ptr<const CompanionTemplateTable>& companionTemplates;
    // The game folder's settings file (found here when the social settings are asked before it).
    std::filesystem::path& configPath;
    const std::uint8_t& authorityLevel;
    bool& marketButton; // the HUD menu's market button (MARKET_ANYWHERE)
    LoadingTextState& loadingTexts;
    LoadingNotice& loadingNotice;
    std::function<OptionsWindow*()> optionsWindow;
    // The map's name banner and the loading screen's titles for a map.
    std::function<void(std::uint16_t)> showMapTitles;
};

class WorldFlowStart
{
  public:
    explicit WorldFlowStart(WorldFlowStartLinks links);
    WorldFlowStart(const WorldFlowStart&) = delete;
    WorldFlowStart& operator=(const WorldFlowStart&) = delete;

    // Makes the world flow into the links' world; the calls it is given reach the client through
    // this object, which outlives it.
    void create();

  private:
    OptionsWindow* optionsWindow() const { return links_.optionsWindow(); }
    void showMapTitles(std::uint16_t map) const { links_.showMapTitles(map); }

    WorldFlowStartLinks links_;
    const LaunchOptions& options_;
    RunReport& report_;
    const WorldScene& loginScene_;
    SceneHost* const& platformSceneHost_;
    const std::unique_ptr<ApplicationScenes>& scenes_;
    std::unique_ptr<SceneHost>& ownSceneHost_;
    std::unique_ptr<WorldEntryFlow>& world_;
    const std::unique_ptr<FrontEnd>& frontEnd_;
    const std::unique_ptr<ApplicationFrontEndLink>& link_;
    const std::unique_ptr<FramePresenter>& presenter_;
    const std::unique_ptr<platform::WindowSystem>& windows_;
    const std::unique_ptr<WorldEffects>& effects_;
    const std::unique_ptr<WorldEffectSteps>& effectSteps_;
    const std::unique_ptr<WorldSoundSteps>& soundSteps_;
    const std::unique_ptr<ApplicationFeatures>& features_;
    const std::shared_ptr<const GameData>& gameData_;
    const std::shared_ptr<const BackWeaponTable>& backWeapons_;
    const std::shared_ptr<const CompanionTemplateTable>& companionTemplates_;
    std::filesystem::path& configPath_;
    const std::uint8_t& authorityLevel_;
    bool& marketButton_;
    LoadingTextState& loadingTexts_;
};

} // namespace native
