#pragma once
// The front end's routed calls (front_end_calls.cpp): the login fields and lists, the server
// list, the character slots, the faction choice and the creation hall, with the counts the run's
// report keeps of them. They reach the front end, the report and the key state, never the
// application.

#include "client/app/input_host.h"

#include <cstdint>
#include <optional>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class FrontEnd;
struct RunReport;

// The call's answer when it is one of the front end's, else empty. The key state is read for
// the login fields' Shift and Control (none without a window system).
std::optional<bool> RouteFrontEndCall(FrontEnd& f, RunReport& report, const platform::WindowSystem* windows,
                                      InputCall which, const InputArgs& args);

// The character screen's boxes in the session log as they open and close, with their text;
// `logged` is the box last told.
void LogBoxChange(const FrontEnd& f, std::int32_t& logged);

} // namespace native
