#pragma once
// Opening a web page in the user's own browser (ShellExecute of an address on Windows).

#include <functional>
#include <string>

namespace platform
{

// Hands an https address to the system's browser. Refuses any other scheme; fails without a
// display or when the desktop cannot open it. False with the reason in `error`.
bool OpenInSystemBrowser(const std::string& address, std::string& error);

// Test seam: receives the address instead of the browser (an empty function restores it).
void SetSystemBrowserForTesting(std::function<bool(const std::string&)> open);

} // namespace platform
