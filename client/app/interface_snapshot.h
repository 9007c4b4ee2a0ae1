#pragma once
// The frame's interface snapshot as the interface core builds it (interface_snapshot.cpp): the
// front end's login and dialog sources, the splash and the loading notice, and in the world the
// target bar, the effects on others, the drops, the lists over the characters' heads, the nearby
// players with their nameplate colours, the nameplates and the missiles. It reaches the front
// end, the world session and the application's saved options through the links below, never the
// application.

#include "client/foundation/game_text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace native
{

class FrontEnd;
class WorldEffectSteps;
class WorldEntryFlow;
struct ApplicationFeatures;
struct EntityNameplateView;
class LoadingNotice;
struct LoadingTextState;
struct OverlaySources;
struct RendererSettings;
struct RunReport;
struct UiFrameSnapshot;
struct WindowRouting;

// The saved VIDEO options the snapshot carries to the renderer.
struct SnapshotVideoOptions
{
    const bool& showCloaks;
    const bool& showShadows;
    const bool& reflectiveWater;
    const int& textureQuality;
    const std::int32_t& viewDistanceLevel;
    const float& viewDistanceScale;
};

// What the snapshot reads of the client. The parts are owned by the application and outlive the
// builder; each held by a pointer may still be empty when it looks.
struct InterfaceSnapshotLinks
{
    const std::unique_ptr<FrontEnd>& frontEnd;
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<WorldEffectSteps>& effectSteps;
    const std::unique_ptr<ApplicationFeatures>& features;
    const RendererSettings& renderer;
    const RunReport& report;
    const OverlaySources& overlaySources;
    // Advanced by the snapshot's build while loading.
    LoadingNotice& loadingNotice;
    LoadingTextState& loadingTexts;
    const bool& ostrelArtwork;
    const bool& splashPending;
    const std::int64_t& splashStart;
    const bool& worldEntered;
    const std::uint8_t& authorityLevel;
    SnapshotVideoOptions video;

    std::function<const WindowRouting&()> routing;
    std::function<bool()> foreground;
    std::function<std::u16string(std::uint32_t)> messageWide;
};

class InterfaceSnapshotBuilder
{
  public:
    explicit InterfaceSnapshotBuilder(InterfaceSnapshotLinks links);
    ~InterfaceSnapshotBuilder();
    InterfaceSnapshotBuilder(const InterfaceSnapshotBuilder&) = delete;
    InterfaceSnapshotBuilder& operator=(const InterfaceSnapshotBuilder&) = delete;

    // Resets the snapshot and fills the interface core's members; the front end's come after.
    void build(UiFrameSnapshot& snapshot);

  private:
    struct Room;
    InterfaceSnapshotLinks links_;
    std::unique_ptr<Room> room_; // the frame's scratch lists, kept for their room
    std::vector<EntityNameplateView> nameplates_; // the frame's, kept for their room
    // Where each plate's monster stood in the nearby entity table when last looked up, by plate.
    std::vector<std::size_t> entityPlaces_;
    // Each nearby player's name as last converted, with the game text it came from, in id order.
    struct PlayerName
    {
        std::string source;
        std::u16string wide;
        std::uint64_t serial = 0; // the wide name's, renewed whenever it is converted again
    };
    std::vector<std::pair<std::uint32_t, PlayerName>> playerNames_;
    std::vector<KeptWideText> partyNames_; // the party members' names, in the party's order
    std::uint32_t namedMonster_ = 0;              // the monster whose name shows, as last told
    std::uint32_t rangedTarget_ = 0;              // the monster whose range the target bar shows
};

} // namespace native
