#pragma once
// The process environment (GetEnvironmentVariableW / SetEnvironmentVariableW). Values are
// UTF-8 bytes on Linux and are handed out as UTF-16.

#include <cstdint>
#include <string_view>

namespace platform
{

// ERROR_ENVVAR_NOT_FOUND
inline constexpr std::uint32_t kErrorEnvvarNotFound = 203;

// GetEnvironmentVariableW: with room for the value and its NUL, writes both and returns the
// value's length in UTF-16 units; otherwise writes nothing and returns the size needed
// including the NUL. 0 with last error 203 when the variable is not set. Malformed UTF-8
// reads as U+FFFD. Nothing is allocated, so a secret value leaves no copy behind.
std::uint32_t GetEnvironmentVariableW(std::string_view name, char16_t* buffer, std::uint32_t size);

// SetEnvironmentVariableW with a value: set for this process and the children it starts
// from now on. False for a name that cannot be a variable.
bool SetEnvironmentVariable(std::string_view name, std::string_view value);
// Whether the variable is set (an empty value counts).
bool EnvironmentVariableIsSet(std::string_view name);

// SetEnvironmentVariableW with no value: removes the variable, and because the value may be
// a secret, also overwrites its bytes with zeros: the current string, and every entry of that
// name in the environment block the process started with (the block /proc/<pid>/environ
// shows, which unsetenv alone leaves untouched). False for a name that cannot be a variable.
bool RemoveEnvironmentVariable(std::string_view name);

} // namespace platform
