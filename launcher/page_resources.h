#pragma once
// The launcher page's files (HTML, CSS, script, pictures) are linked into the program at
// build time; the page host serves them from here under the page's own origin.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace launcher {

struct PageResource {
    std::string_view path;      // relative to the page's root, "/" separated: "index.html"
    std::string_view mimeType;  // "text/html; charset=utf-8", "text/css", "text/javascript", ...
    std::span<const unsigned char> bytes;
};

// The resource at `path` (relative, no leading "/", no query), or nothing. Paths are matched
// exactly; "." and ".." segments never match.
std::optional<PageResource> FindPageResource(std::string_view path);

}  // namespace launcher
