#pragma once
// The supervisor's standard output, its one channel to the launcher: every text is written
// whole by one call and flushed at once, so lines from different threads never mix.

#include <functional>
#include <string_view>

namespace updater
{

// The usage line of a command line that is not one (too few arguments), the same for the
// supervisor and the update helper; the launcher's folder holds LumarisLauncher. --help
// answers with each program's fuller text.
inline constexpr std::string_view kCommandLineUsage =
    "usage: <root> update <channel url> [--channel <name>] | repair <channel url> | install <local store> "
    "[--channel <name>] | repair-from <local store> | verify | rollback | start | confirm | resolve <asset id or "
    "alias>\n"
    "       <store> fetch <channel url> --install <install root> [--channel <name>] [--repair] [--background] "
    "[--limit <bytes a second>] [--check]\n"
    "       <store> tidy --install <install root>\n"
    "       <launcher root> install-launcher <folder with LumarisLauncher, manifest.txt, manifest.sig>\n";

} // namespace updater

namespace updater
{

void PrintOutput(std::string_view text);
// Test seam: sends the output to a function instead (nothing restores standard output but
// another call with an empty function).
void SetOutputForTests(std::function<void(std::string_view)> sink);
// Sends the output to sink and returns the function it went to before (empty: standard
// output), so a caller that gathers one command's lines can hand the output back afterwards.
std::function<void(std::string_view)> SwapOutput(std::function<void(std::string_view)> sink);

} // namespace updater
