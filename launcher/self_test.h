#pragma once
// `LumarisLauncher --selftest`: named checks over the launcher's own units with inputs built
// into the program, a line on this computer's device identity, the build identity and a
// summary. Scratch files live in folders under the temporary folder and are removed again.

#include <cstdint>
#include <string>
#include <string_view>

namespace launcher
{

struct SupervisorRun;

struct SelfTestLog
{
    std::int32_t failures = 0;
    std::string report;

    // A failed check adds "FAIL <name>" and a line feed; a passed one adds nothing.
    void check(bool passed, std::string_view name);
};

// Appends the whole report to report; 0 when every check passed, else 1.
std::int32_t RunLauncherSelfTest(std::string& report);

// Two lower-case hexadecimal digits per byte.
std::string BytesToLowerHex(const std::uint8_t* bytes, std::size_t count);

} // namespace launcher
