/*
 * Loads and starts the page engine before the window opens and turns a failure into an exit code.
 * CheckPageEngine loads the library first, then initializes it, and passes either failure to
 * ReportPageEngineFailure. That tries the caller's repair and restart steps, then shows or logs
 * the text that PageEngineFailureText builds.
 */
#include "launcher/page_engine_runtime.h"

#include "shared/launcher_helpers.h"

#include "platform/environment.h"
#include "platform/notice_window.h"
#include "platform/webview/webview.h"

namespace launcher
{

std::string PageEngineFailureText(std::string_view what, std::string_view reason)
{
    std::string text = std::string(what) + " (" + std::string(reason) + ").\n\n" +
                       "The launcher needs the WebKitGTK 4.1 page engine. Install the package " +
                       std::string(kPageEnginePackage) + " of your system and start the launcher again.";
    if (text.size() > 511)
    {
        // The reason is what gets shortened: the package stays named.
        const std::size_t over = text.size() - 511;
        // Room for the three dots is taken out as well: 900 characters of reason under
        // kPageEngineNoWindow make 1081, over is 570, 327 are kept, and 327 + 3 + 181 fixed ones
        // give 511.
        const std::string shortened(reason.substr(0, reason.size() > over + 3 ? reason.size() - over - 3 : 0));
        return PageEngineFailureText(what, shortened + "...");
    }
    return text;
}

int ReportPageEngineFailure(std::string_view what, std::string_view reason, const PageEngineFailureSteps& steps)
{
    if (!platform::EnvironmentVariableIsSet(kPageEngineRepairedVariable))
    {
        // Set before the steps run, because the restarted process inherits it; set later, an
        // engine that keeps failing could restart the launcher without end.
        platform::SetEnvironmentVariable(kPageEngineRepairedVariable, "1");
        if (steps.installRuntime && steps.installRuntime() && steps.restart && steps.restart())
        {
            return 0;
        }
    }
    const std::string text = PageEngineFailureText(what, reason);
    if (!steps.showBox || !steps.showBox(u"Lumaris", Utf8ToUtf16(text)))
    {
        if (steps.log)
        {
            steps.log(text + "\n");
        }
    }
    return 1;
}

bool InstallPageEngineRuntime()
{
    return false;
}

std::optional<int> CheckPageEngine(const PageEngineFailureSteps& steps)
{
    std::string reason;
    if (!platform::webview::LoadPageEngine(&reason))
    {
        return ReportPageEngineFailure(kPageEngineNotInstalled, reason, steps);
    }
    if (!platform::webview::Initialize())
    {
        return ReportPageEngineFailure(kPageEngineNotStarted,
                                       platform::IsHeadless() ? "no display to show the launcher on"
                                                              : "the display refused the window toolkit",
                                       steps);
    }
    return std::nullopt;
}

} // namespace launcher
