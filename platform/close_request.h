#pragma once
// Requests from outside to close the program, the console control events of
// SetConsoleCtrlHandler (Ctrl+C, close, log-off, shut-down): SIGINT, SIGTERM and SIGHUP are
// caught and kept as one close request that the main loop takes, so that the program's
// normal shutdown runs instead of the signal's immediate end.

namespace platform
{

// Catches SIGINT, SIGTERM and SIGHUP from now on. The first one becomes the close request;
// the handlers are one-shot, so the same signal sent again ends the process as it would
// without them (a shutdown that hangs can still be stopped). False on failure (last error set).
bool InstallCloseRequestSignals();
// Puts the signals' default actions back and forgets a request.
void RemoveCloseRequestSignals();

// The signal of the first close request, 0 while none arrived. Safe from any thread.
int PendingCloseRequest();
// Readable once a close request arrived (an eventfd), -1 before the signals are caught; for
// waits that should end when one arrives.
int CloseRequestDescriptor();
// "SIGINT", "SIGTERM", "SIGHUP", or "signal" for any other number.
const char* CloseRequestName(int signal);

} // namespace platform
