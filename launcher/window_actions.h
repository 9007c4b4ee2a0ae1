#pragma once
// The launcher window's hand-offs to the other launcher areas: sign-in, play and the patch
// run. The window and its router know only the callbacks; this is where they are bound.

#include "launcher/launcher_window.h"

namespace launcher
{

struct LauncherState;

// The window options of a window run over `state`, with the account, play and patch actions
// bound to it.
LauncherWindowOptions BindWindowActions(LauncherState& state);

} // namespace launcher
