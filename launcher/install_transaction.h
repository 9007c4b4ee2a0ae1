#pragma once
// The install transaction: installs, updates or repairs one installation from the running
// launcher. Every step overwrites what is there, and install.pending marks a transaction that
// did not finish, so running it again repairs whatever an interrupted run left.

#include "launcher/install_survey.h"

#include <string>

namespace launcher::install
{

// The native kind's transaction for a native job, else the engine-port one. On failure the
// code ("running", "access", "space", "copy", "verify", "payload", "channel") and the
// sentence the page shows.
bool InstallLauncher(const SetupJob& job, const SetupProgressCallback& progress, std::string& failureCode,
                     std::string& failureMessage);
bool InstallNativePayload(const SetupJob& job, const SetupProgressCallback& progress, std::string& failureCode,
                          std::string& failureMessage);

} // namespace launcher::install
