#pragma once
// The installer's share of the launcher's self-test: its version block, the programs it
// carries, the install places and names, and its own hash.

#include <string>

namespace launcher::install
{

// The texts of the failed rules, each ending in "; ", in rule order; empty when all hold.
std::string CheckSelfInstallRules();

} // namespace launcher::install
