#pragma once
// Public keys the build carries (build settings, empty unless the builder gives them).

#include <string_view>

namespace launcher
{

// Comma-separated keys (128 lower-case hexadecimal digits each, X then Y) that may sign a
// patch list.
std::string_view BuiltInPatchListKeys();
// The key of the release channel's signed pointer.
std::string_view BuiltInChannelKey();
// The key of signed releases.
std::string_view BuiltInReleaseKey();
// The service's web site (an https base address).
std::string_view DefaultSiteAddress();

} // namespace launcher
