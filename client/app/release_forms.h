#pragma once
// The two probe forms of the game's command line that the release tools use:
//   --release-asset-check <output file> <asset name>   reads one asset of the active release
//   --runtime-contract <output file>                   names the game runtime this build is
// They are answered before the command line is parsed and end the run at once.

#include "client/app/release_mount.h"

#include <optional>
#include <span>
#include <string>

namespace native
{

// `arguments` is the command line without the program name. Returns the exit code when the
// arguments are one of the two forms (matched exactly, case-sensitive, by count), nothing
// otherwise.
std::optional<int> RunReleaseToolForm(std::span<const std::u16string> arguments,
                                      const ReleaseMountContext& context);

// Writes the runtime id and a line feed into the file; 0 when written, 1 when not.
int WriteRuntimeContract(const std::u16string& outputPath);

} // namespace native
