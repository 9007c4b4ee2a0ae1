#pragma once
// The supervisor's standard output, its one channel to the launcher: every text is written
// whole by one call and flushed at once, so lines from different threads never mix.

#include <functional>
#include <string_view>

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
