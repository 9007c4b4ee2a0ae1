#pragma once
// The launcher window's hand-offs to the other launcher areas: sign-in, play, setup, folder
// choices, client settings, diagnostics and the patch run. The window and its router know
// only the callbacks; this is where they are bound.

#include "launcher/bootstrap_restart.h"
#include "launcher/launcher_window.h"
#include "launcher/page_engine_runtime.h"
#include "launcher/patch_control.h"

namespace launcher
{

struct LauncherState;

// The window options of a window run over `state`, with the launcher's actions bound to it.
LauncherWindowOptions BindWindowActions(LauncherState& state);

// A patch run of the window over `state`: its messages go to the page, its settings and
// flags are the state's.
PatchJob WindowPatchJob(LauncherState& state);

// The restart of this launcher through the bootstrap with the options it was started with.
RestartRequest LauncherRestartRequest(const LauncherState& state, bool safe);

// The page engine's failure path as the program takes it: no runtime to install here, the
// restart through the bootstrap, the system's message box, standard error without a display.
PageEngineFailureSteps PageEngineFailureStepsFor(const LauncherState& state);

// Once the window and its page exist: the background staging of releases.
void StartWindowServices(LauncherState& state);

} // namespace launcher
