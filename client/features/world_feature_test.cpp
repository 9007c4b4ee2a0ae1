#include "client/features/world_feature.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace native
{
namespace
{

class Recorder final : public WorldFeature
{
  public:
    Recorder(std::string name, std::string& log) : name_(std::move(name)), log_(log) {}
    void frame() override { log_ += name_ + ".frame "; }
    void enterWorld() override { log_ += name_ + ".enter "; }
    void takePackets() override { log_ += name_ + ".packets "; }
    void update() override { log_ += name_ + ".update "; }
    void fill(UiFrameSnapshot&) override { log_ += name_ + ".fill "; }

  private:
    std::string name_;
    std::string& log_;
};

// Updates come after every feature has taken its packets, and each step keeps the list's order.
TEST(WorldFeatures, CallsEachStepInTheListOrderAndTakesAllPacketsBeforeAnyUpdate)
{
    std::string log;
    Recorder first("a", log);
    Recorder second("b", log);
    WorldFeatures features;
    features.add(first);
    features.add(second);
    features.frame();
    features.enterWorld();
    features.tick();
    UiFrameSnapshot snapshot;
    features.fill(snapshot);
    EXPECT_EQ(log, "a.frame b.frame a.enter b.enter a.packets b.packets a.update b.update a.fill b.fill ");
}

// A context over a world state alone; a feature under test reaches nothing else.
class StateOnlyContext final : public FeatureContext
{
  public:
    WorldState* state = nullptr;

    WorldState* worldState() override { return state; }
    bool inWorld() const override { return state != nullptr; }
    std::uint8_t ownRace() const override { return 0; }
    std::uint8_t ownFaction() const override { return 2; }
    std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> itemDefinitions() const override { return nullptr; }
    ItemWindows* itemWindows() override { return nullptr; }
    void addChatText(int, std::string_view) override {}
    std::pair<std::int32_t, std::int32_t> interfaceExtent() override { return {1024, 768}; }
    std::array<std::int32_t, 2> pointer() const override { return {0, 0}; }
    std::pair<std::int32_t, std::int32_t> viewport() const override { return {1024, 768}; }
    std::int64_t nowNanoseconds() const override { return 0; }
    std::int64_t serverClockOffset() const override { return 0; }
    std::u16string message(std::uint32_t) const override { return {}; }
    const LaunchOptions& options() const override { std::abort(); }
    const std::filesystem::path& configPath() const override { return path_; }
    RunReport& report() override { std::abort(); }
    const GameData* gameData() const override { return nullptr; }
    GameAudio* audio() override { return nullptr; }
    FrontEnd& frontEnd() override { std::abort(); }
    WindowManager& windows() override { std::abort(); }
    bool attachOwnEffect(std::int32_t, std::int32_t) override { return false; }
    std::optional<std::size_t> spawnOwnEffect(std::int32_t, std::int32_t) override { return std::nullopt; }
    bool previewSkillSkin(std::uint16_t) override { return false; }

  private:
    std::filesystem::path path_;
};

// The offset stays this machine's clock (0) until the realm tells it, and the last one told is
// kept when a later world state does not know it yet.
TEST(ServerClock, KeepsTheLastOffsetTheRealmTold)
{
    StateOnlyContext context;
    ServerClock clock(context);
    clock.takePackets(); // off the world
    EXPECT_EQ(clock.offset(), 0);

    WorldState first(1, PlayerStatus{}, AuthoritativeInventory{});
    context.state = &first;
    clock.takePackets();
    EXPECT_EQ(clock.offset(), 0);
    first.serverClockKnown = true;
    first.serverClockOffset = -3600;
    clock.takePackets();
    EXPECT_EQ(clock.offset(), -3600);

    WorldState next(1, PlayerStatus{}, AuthoritativeInventory{}); // the next world entry, before the realm speaks
    context.state = &next;
    clock.takePackets();
    EXPECT_EQ(clock.offset(), -3600);
    next.serverClockKnown = true;
    next.serverClockOffset = 7200;
    clock.takePackets();
    EXPECT_EQ(clock.offset(), 7200);
}

} // namespace
} // namespace native
