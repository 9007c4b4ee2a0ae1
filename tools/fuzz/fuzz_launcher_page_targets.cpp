// Fuzz target for what the launcher's page and its files hand the native side: page commands,
// the paths of the page's requests and links, and the window placement file.
#include "tools/fuzz/fuzz_targets.h"

#include "launcher/launcher_state.h"
#include "launcher/page_host.h"
#include "launcher/page_router.h"
#include "launcher/site_routes.h"
#include "launcher/window_placement.h"
#include "shared/launcher_helpers.h"

namespace fuzz
{

// Input: a selector byte (0: a page command; 1: a request path of the page; 2: a link the page
// opens; 3: a placement file), then the text.
void FuzzLauncherPage(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const std::string_view text = AsText(input.subspan(1));
    switch (input[0] % 4)
    {
    case 0:
    {
        // No actions and no window: only the router's own checks and launcher.ini writes run.
        static launcher::LauncherState state;
        state.iniPath = ScratchFolder() / "launcher.ini";
        state.closePending = false;
        state.exiting = false;
        launcher::PageCommandActions actions;
        actions.hello.fromLauncherSlot = [] { return false; };
        launcher::PageRouter(state, {}, actions, false).onPageCommand(text);
        break;
    }
    case 1:
        launcher::RoutePageRequest(std::string(launcher::kPageOrigin) + std::string(text),
                                   [](std::string_view) { return std::optional<launcher::PageResource>{}; });
        launcher::ClassifySiteRoute(u"GET", launcher::Utf8ToUtf16(text));
        break;
    case 2:
        launcher::ExternalLinkTarget(u"https://site.invalid", text);
        break;
    default:
        if (const auto record = launcher::DecodePlacement(text))
        {
            launcher::IsValidPlacement(*record);
        }
        break;
    }
}

} // namespace fuzz
