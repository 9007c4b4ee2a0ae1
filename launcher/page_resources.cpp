#include "launcher/page_resources.h"

namespace launcher {

// No page is carried yet.
std::optional<PageResource> FindPageResource(std::string_view) { return std::nullopt; }

}  // namespace launcher
