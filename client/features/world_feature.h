#pragma once
// A world feature as the running game drives it, and the little of the client it may reach.
//
// Each feature (the item mall, the map board, the party windows, ...) is one object beside its
// rules. The application makes them, puts them in one ordered list and calls that list at fixed
// points of its frame: at each world entry, every frame, then while in the world its packets and
// its update, and finally its part of the frame's interface snapshot. Input reaches a feature
// through its own calls, in the order the interface's windows are stacked; the router that knows
// that order lives with the window manager, not here.
//
// A feature never sees the application: it is handed a FeatureContext, which the application
// implements over its world session, its sound, its windows and its message table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

struct UiFrameSnapshot;
struct WorldState;
struct WorldPacket;
struct LaunchOptions;
struct RunReport;
class ClientMessageMap;
class GameAudio;
class GameData;
class ItemWindows;
class FrontEnd;
class WindowManager;
struct ItemRecord;

// What a feature may ask of the running client.
class FeatureContext
{
  public:
    virtual ~FeatureContext() = default;

    // The world session: its shared state (null before the world is entered), whether the
    // player stands in the world now, and the few facts the session keeps outside that state.
    virtual WorldState* worldState() = 0;
    virtual bool inWorld() const = 0;
    // The game is on the screen: the window is not minimised and the session is connected.
    virtual bool screenShown() const { return true; }
    virtual std::uint8_t ownRace() const = 0;
    virtual std::uint8_t ownFaction() const = 0; // 2 off the world
    virtual std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> itemDefinitions() const = 0;
    // The bag window and its sheet (null off the world).
    virtual ItemWindows* itemWindows() = 0;
    virtual void addChatText(int channel, std::string_view text) = 0;

    // The interface's size and the pointer's place on it, in interface pixels.
    virtual std::pair<std::int32_t, std::int32_t> interfaceExtent() = 0;
    virtual std::array<std::int32_t, 2> pointer() const = 0;
    // The client area the pointer is routed over, in its own pixels.
    virtual std::pair<std::int32_t, std::int32_t> viewport() const = 0;
    // The frame clock, in nanoseconds.
    virtual std::int64_t nowNanoseconds() const = 0;
    // The server clock's offset from this machine's, in seconds (0 until the realm tells it).
    virtual std::int64_t serverClockOffset() const = 0;

    // The message table's text (wide), the run's options, its report and the game data (null
    // until it is read).
    virtual std::u16string message(std::uint32_t id) const = 0;
    virtual const LaunchOptions& options() const = 0;
    // The game folder's settings file (the interface layout and the window places live there).
    virtual const std::filesystem::path& configPath() const = 0;
    virtual RunReport& report() = 0;
    virtual const GameData* gameData() const = 0;

    // The application's sound (null before the first audio start), the front end's message box
    // and the window manager.
    virtual GameAudio* audio() = 0;
    virtual FrontEnd& frontEnd() = 0;
    virtual WindowManager& windows() = 0;

    // The world's effects on the own character: one attached (false when it could not be),
    // one spawned where it stands (the number of parts started; none without a place to start it),
    // a skill skin previewed.
    virtual bool attachOwnEffect(std::int32_t effect, std::int32_t group) = 0;
    virtual std::optional<std::size_t> spawnOwnEffect(std::int32_t effect, std::int32_t sequence) = 0;
    virtual bool previewSkillSkin(std::uint16_t skin) = 0;
};

// Queues a request for the world server; false off the world.
bool SendWorldRequest(FeatureContext& context, const WorldPacket& packet);

// A pointer or typing event as a feature's window takes it.
struct FeatureInput
{
    enum class Kind : std::uint8_t
    {
        mouseDown,
        mouseUp,
        mouseMove,
        wheel,
        character,
    };
    Kind kind = Kind::mouseMove;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t wheelRows = 0; // wheel: rows, positive up
    std::int32_t delta = 0;     // wheel: the raw delta
    char16_t character = 0;     // character: the typed unit
};

// One world feature. Every step has an empty default, so a feature overrides only its own.
class WorldFeature
{
  public:
    virtual ~WorldFeature() = default;
    // Every frame, in the world or not, before the world session's tick.
    virtual void frame() {}
    // At each world entry (each follows a stay on the character screen).
    virtual void enterWorld() {}
    // While in the world: the replies and notices the world state queued for this feature.
    virtual void takePackets() {}
    // While in the world, after every feature took its packets.
    virtual void update() {}
    // The feature's part of the frame's interface snapshot, while in the world.
    virtual void fill(UiFrameSnapshot&) {}
};

// The server clock's offset, read once a tick from the world state for every feature that shows
// the server's time; it keeps the last offset the realm told.
class ServerClock final : public WorldFeature
{
  public:
    explicit ServerClock(FeatureContext& context) : context_(context) {}

    void takePackets() override;
    std::int64_t offset() const { return offset_; }

  private:
    FeatureContext& context_;
    std::int64_t offset_ = 0;
    bool known_ = false;
};

// The world features in the order the application calls them.
class WorldFeatures
{
  public:
    void add(WorldFeature& feature) { features_.push_back(&feature); }
    void frame();
    void enterWorld();
    // The packets of every feature, then the updates of every feature.
    void tick();
    void fill(UiFrameSnapshot& snapshot);

  private:
    std::vector<WorldFeature*> features_;
};

} // namespace native
