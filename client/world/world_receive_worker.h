#pragma once
// The world receive worker: while the player is in the world, this one task alone talks to
// the world connection. It meets the main thread only inside the WorldState: it takes the
// outgoing requests out, sends them, keeps the connection alive, samples the round-trip time,
// polls for one frame at a time (at most 20 ms) and routes it.

#include "client/net/skill_social.h"
#include "client/world/world_routing.h"

#include <memory>
#include <string>

namespace native
{

class LoginSession;
struct RunReport;
struct WorldState;

// The task's captured state, built by world entry and owned by the task.
struct WorldWorkerContext
{
    std::unique_ptr<LoginSession> session;
    std::shared_ptr<WorldState> worldState;
    SocialRequestSettings socialSettings;
};

// Runs until the main thread sets `leaving`, a leave reply arrives or a failure ends it.
// Returns the empty text on a normal end, else the failure's text (also kept in
// `workerFailure` under the mutex and written to the session log).
std::string RunWorldReceiveWorker(WorldWorkerContext context);

// The same loop over any session port; the live worker wraps its LoginSession in one.
std::string RunWorldReceiveLoop(WorldSessionPort& session, WorldState& state,
                                const SocialRequestSettings& socialSettings);

// The live port over a LoginSession that the worker owns.
std::unique_ptr<WorldSessionPort> MakeLoginSessionPort(std::unique_ptr<LoginSession> session);

// The worker's traffic counters and its failure text into the run report.
void CaptureWorldTraffic(WorldState& state, RunReport& report);

} // namespace native
