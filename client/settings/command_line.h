#pragma once
// The game's command line: switches into LaunchOptions, the rules that keep the run modes
// apart, and the --help text. Every refusal is an exception with a fixed English sentence.

#include "client/settings/launch_options.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// Arguments without the program name. Throws on the first violation.
LaunchOptions ParseCommandLine(const std::vector<std::u16string>& arguments);

// Moves index to the argument after the switch at index and returns it; throws
// "Missing value for <switch>" when the switch is the last argument.
const std::u16string& NextOptionValue(const std::vector<std::u16string>& arguments, std::size_t& index);
// Not empty and only the characters 0 to 9.
bool IsDecimalDigits(std::u16string_view text);
// Decimal digits above zero into 64 bits.
std::uint64_t ParsePositiveInteger(std::u16string_view text);
// The whole text as a finite double, or nothing; throws std::invalid_argument when no
// number can be read and std::out_of_range when its magnitude exceeds a double.
std::optional<double> ParseFiniteNumber(std::u16string_view text);

// The usage text shown for --help: lines joined by a line feed, none after the last.
std::u16string_view CommandLineHelpText();

} // namespace native
