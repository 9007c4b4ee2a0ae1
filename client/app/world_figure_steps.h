#pragma once
// The world's shown actors, each world frame after the interface snapshot: the stand-in figures
// of the monsters, NPCs and other players, the mounts and transformation cues, the characters'
// hit reactions and their hand transforms, the shoulder companions, the world label under the
// pointer (the cursor label) and the cursor over the world with the monster under it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class ApplicationScenes;
class CompanionTemplateTable;
class FrontEnd;
class GameData;
class OptionsWindow;
class WorldEffects;
class WorldEntryFlow;
class WorldMounts;
struct RunReport;
struct TransformationCue;
struct UiFrameSnapshot;
struct WindowRouting;
struct WorldFigure;
struct WorldState;

// What the world's actor steps reach of the client; each part held by a pointer may still be
// empty when a step looks.
struct WorldFigureLinks
{
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<ApplicationScenes>& scenes;
    const std::unique_ptr<WorldEffects>& effects;
    const std::unique_ptr<FrontEnd>& frontEnd;              // its character box keeps the label away
    const std::unique_ptr<platform::WindowSystem>& windows; // the cursor
    const std::shared_ptr<const GameData>& gameData;
    const std::shared_ptr<const CompanionTemplateTable>& companionTemplates;
    RunReport& report;
    // The game folder's settings file: the second quick-slot bar's page lives there.
    const std::filesystem::path& configPath;
    const bool& worldEntered;
    std::function<const WindowRouting&()> routing;
    std::function<const OptionsWindow*()> optionsWindow;
};

class WorldFigureSteps
{
  public:
    explicit WorldFigureSteps(WorldFigureLinks links);
    ~WorldFigureSteps();
    WorldFigureSteps(const WorldFigureSteps&) = delete;
    WorldFigureSteps& operator=(const WorldFigureSteps&) = delete;

    // The frame's steps, in their order.
    void step(UiFrameSnapshot& snapshot);
    // A world entry: nothing is hovered yet.
    void enterWorld();
    // The cursor shown over the world.
    std::uint16_t worldCursor() const { return worldCursor_; }

    // The transformation cue of a character: "ef_dmg_transf01.wav" and effect 124 where it stands
    // (a mount left, the own changed state ended).
    void playTransformationCue(WorldState& worldState, const TransformationCue& cue);

  private:
    void showWorldFigures();
    // The world's mounts and transformation cues, after the figures (world_mounts.h).
    void updateWorldMounts(UiFrameSnapshot& snapshot);
    // The world's hit marks become the characters' hit reactions in the next drawn frame.
    void handHitReactions();
    // The hand transforms kept by the renderer go with the characters that leave the view.
    void pruneHandTransforms();
    // The shoulder companions' inputs for the frame and the own companion's model (once).
    void showWorldCompanions();
    // The world label under the pointer, shown beside it as the cursor label.
    void showHoveredWorldLabel(UiFrameSnapshot& snapshot);
    // The cursor over the world and the monster under it, once a frame.
    void updateWorldCursor();

    WorldFigureLinks links_;
    // The mounts ridden in the world, made at the first world frame with a scene.
    std::unique_ptr<WorldMounts> mounts_;
    // Where each world figure stood last frame, by (kind, id) ascending, and the list the next
    // frame fills (both keep their room); the frame's figures, their room kept.
    struct FigurePlace
    {
        std::pair<std::uint8_t, std::uint32_t> key{};
        std::array<float, 3> position{};
    };
    std::vector<FigurePlace> figurePlaces_;
    std::vector<FigurePlace> nextFigurePlaces_;
    std::vector<WorldFigure> worldFigures_;
    // The renderer's cloth cloak draws before the world's entry; the first world cloak is logged.
    std::optional<std::uint64_t> cloakDrawsSeen_;
    bool worldCloakLogged_ = false;
    bool mountEffectsLogged_ = false;
    std::set<std::uint16_t> failedCompanionModels_;
    bool worldCompanionLogged_ = false;
    std::int32_t companionMarkerLogged_ = 0; // the report whose found-monster marker was last told
    bool companionPointLogged_ = false;
    std::uint32_t hitReactionsLogged_ = 0;
    std::u16string hoveredWorldLabel_;
    std::uint16_t worldCursor_ = 174;
    std::optional<std::uint32_t> hoveredMonster_;
};

} // namespace native
