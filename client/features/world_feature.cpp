/*
 * Passes each step of the application's frame to the registered features in list order, and gives
 * them a locked way to queue requests and read the server clock.
 */
#include "client/features/world_feature.h"

#include "client/foundation/session_log.h"
#include "client/net/frames.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

// True means the packet was queued, not that it was sent.
bool SendWorldRequest(FeatureContext& context, const WorldPacket& packet)
{
    WorldState* state = context.worldState();
    if (state == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->outgoingPackets.push_back(packet);
    return true;
}

void ServerClock::takePackets()
{
    WorldState* state = context_.worldState();
    if (state == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    // Returning here keeps the offset from an earlier world.
    if (!state->serverClockKnown)
        return;
    offset_ = state->serverClockOffset;
    // known_ is never cleared, so only the first offset is logged; a later change from -3600 to
    // 7200 is taken silently.
    if (!known_)
        SessionLogPrintf("world: server clock offset %lld s", static_cast<long long>(offset_));
    known_ = true;
}

void WorldFeatures::frame()
{
    for (WorldFeature* feature : features_)
        feature->frame();
}

void WorldFeatures::enterWorld()
{
    for (WorldFeature* feature : features_)
        feature->enterWorld();
}

void WorldFeatures::tick()
{
    // A feature's update may read what another feature's packets changed in the world state.
    for (WorldFeature* feature : features_)
        feature->takePackets();
    for (WorldFeature* feature : features_)
        feature->update();
}

void WorldFeatures::fill(UiFrameSnapshot& snapshot)
{
    for (WorldFeature* feature : features_)
        feature->fill(snapshot);
}

} // namespace native
