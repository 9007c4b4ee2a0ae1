#include "client/features/world_feature.h"

#include "client/features/state_only_context.h"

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
