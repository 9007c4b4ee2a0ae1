#include "client/features/world_feature.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace native
