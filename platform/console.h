#pragma once
// The console a console mode writes its result to: standard output (WriteFile to
// GetStdHandle(STD_OUTPUT_HANDLE)), or, when the process has none, the controlling terminal
// of the session that started it (AttachConsole(ATTACH_PARENT_PROCESS) and "CONOUT$").

#include <string_view>

namespace platform
{

// Writes the text with one write call where the system allows. False when neither standard
// output nor the terminal could take it (the text is then lost).
bool WriteConsoleText(std::string_view text);

} // namespace platform
