#pragma once
// The whole life of one game process, from the command line to the closing report.

#include "client/settings/client_toml.h"

#include <span>
#include <string>
#include <vector>

namespace native
{

// arguments: the command line without the program name. loginField: the executable's
// exported, hex-editable KorvanLoginIPv4 field. Returns the process exit code.
int RunClient(const std::vector<std::u16string>& arguments,
              std::span<const char, kLoginAddressFieldSize> loginField);

} // namespace native
