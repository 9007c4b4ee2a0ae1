#pragma once
// What the launcher-side build carries: the patch-list keys (a build setting, empty unless
// the builder gives them) and the service's web site.

#include <string_view>

namespace launcher
{

// Comma-separated keys (128 lower-case hexadecimal digits each, X then Y) that may sign a
// patch list.
std::string_view BuiltInPatchListKeys();
// The service's web site (an https base address).
std::string_view DefaultSiteAddress();

} // namespace launcher
