#pragma once
// The installer's console modes: the silent native install and the uninstall finish.

#include "launcher/launcher_entry.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace launcher
{

struct LauncherState;

// The native channel's address: --native-channel= when given, else the site's
// "/launcher/native/".
std::u16string NativeChannelAddress(const LauncherState& state, std::u16string_view site);

// --install-native: one native install transaction under the setup mutex, its steps written
// as "<step> <percent>" lines, then "installed <folder>" or "error: <code>: <message>".
int RunInstallNative(const LauncherState& state, const ConsoleWriter& write);

} // namespace launcher
