/*
 * Builds the JSON messages meant for the launcher's page and passes posted messages to one
 * registered receiver. The builders keep no state and only return text, so they can be called from
 * any thread; posting is a separate step. The receiver is the one piece of shared state here, and
 * a mutex guards both setting and copying it. Related messages share a "type" and are told apart
 * by a second field such as "state", "phase" or "step", so these words must stay in agreement with
 * the page.
 */
#include "launcher/page_catalogue.h"

#include "shared/json_fields.h"

#include <array>
#include <mutex>
#include <utility>

namespace launcher
{
namespace
{

// A static inside the function is created on first use, so posting works even while other global
// objects are still being initialised. The same holds for Receiver.
std::mutex& ReceiverMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared function, so callers must hold ReceiverMutex while they use
// it.
std::function<void(PageMessage)>& Receiver()
{
    static std::function<void(PageMessage)> receiver;
    return receiver;
}

std::string Bool(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// Without a receiver the message is dropped, not queued, so one must be set before the first
// message that matters.
void PostToPage(std::string json, std::u16string status, bool done)
{
    PageMessage message;
    message.json = std::move(json);
    message.status = std::move(status);
    message.final = done;
    std::function<void(PageMessage)> receiver;
    {
        // Only the copy is made under the lock. The receiver runs after the lock is released, so
        // it may itself post or set another receiver without a deadlock. In return, a call already
        // under way can still reach the old receiver after it has been replaced, so whatever that
        // one captured must live long enough.
        const std::lock_guard<std::mutex> lock(ReceiverMutex());
        receiver = Receiver();
    }
    // Calling an empty std::function would throw.
    if (receiver)
    {
        receiver(std::move(message));
    }
}

void SetPageMessageReceiver(std::function<void(PageMessage)> receiver)
{
    const std::lock_guard<std::mutex> lock(ReceiverMutex());
    Receiver() = std::move(receiver);
}

// Numbers run from 1 to 7, so 1 gives "home" and 7 gives "library"; 0, 8 and negative numbers give
// an empty view. The blank first entry lets the number serve as the index directly.
std::string_view ViewName(std::int32_t view)
{
    static constexpr std::array<std::string_view, 8> kNames = {
        "", "home", "heroes", "world", "chronicle", "forge", "installation", "library"};
    return view >= 1 && view <= 7 ? kNames[static_cast<std::size_t>(view)] : std::string_view{};
}

std::string WindowStateMessage(bool maximized, bool nativeCaption, bool safeMode)
{
    return "{\"type\":\"window.state\",\"maximized\":" + Bool(maximized) + ",\"nativeCaption\":" + Bool(nativeCaption) +
           ",\"safeMode\":" + Bool(safeMode) + "}";
}

// JsonQuote supplies the quotation marks around the text, so none are written here.
std::string NavigateMessage(std::string_view view)
{
    return "{\"type\":\"navigate\",\"view\":" + JsonQuote(view) + "}";
}

std::string TrayErrorMessage()
{
    return "{\"type\":\"tray.error\",\"message\":\"The desktop session could not show Lumaris in the system tray.\"}";
}

std::string WindowErrorMessage(std::string_view message)
{
    return "{\"type\":\"window.error\",\"message\":" + JsonQuote(message) + "}";
}

std::string SystemResumeMessage()
{
    return "{\"type\":\"system.resume\"}";
}

std::string AuthSignedInMessage(bool remembered)
{
    return "{\"type\":\"auth\",\"state\":\"signed-in\",\"remembered\":" + Bool(remembered) + "}";
}

// Carries "remembered" as well, always false, so that both the signed-in and the signed-out state
// have the field.
std::string AuthSignedOutMessage()
{
    return "{\"type\":\"auth\",\"state\":\"signed-out\",\"remembered\":false}";
}

std::string AuthTwoFactorMessage(std::string_view message)
{
    return "{\"type\":\"auth\",\"state\":\"two-factor\",\"message\":" + JsonQuote(message) + "}";
}

std::string AuthRevealedMessage(bool on)
{
    return "{\"type\":\"auth.revealed\",\"on\":" + Bool(on) + "}";
}

std::string AuthCapsMessage(bool on)
{
    return "{\"type\":\"auth.caps\",\"on\":" + Bool(on) + "}";
}

std::string AuthFieldFocusMessage(std::string_view field)
{
    return "{\"type\":\"auth.field.focus\",\"field\":" + JsonQuote(field) + "}";
}

std::string AuthSubmitMessage()
{
    return "{\"type\":\"auth.submit\"}";
}

std::string AuthTabMessage(std::string_view direction)
{
    return "{\"type\":\"auth.tab\",\"direction\":" + JsonQuote(direction) + "}";
}

std::string ConfigMessage(std::string_view data, std::string_view status, std::string_view defaults,
                          std::string_view client)
{
    return "{\"type\":\"config\",\"data\":" + JsonQuote(data) + ",\"status\":" + JsonQuote(status) +
           ",\"defaults\":" + JsonQuote(defaults) + ",\"client\":" + JsonQuote(client) + "}";
}

std::string ConfigSavedMessage(bool ok)
{
    return "{\"type\":\"config.saved\",\"ok\":" + Bool(ok) + "}";
}

// The list and the error message share the type "rollback"; the page can tell them apart by which
// of "list" and "error" is present.
std::string RollbackListMessage(std::string_view list)
{
    return "{\"type\":\"rollback\",\"list\":" + JsonQuote(list) + "}";
}

std::string RollbackErrorMessage(std::string_view message)
{
    return "{\"type\":\"rollback\",\"error\":" + JsonQuote(message) + "}";
}

// Reports the ordinary "done" phase with zero counts, so a page that waits for the end of patching
// gets one.
std::string PatchingOffMessage()
{
    return "{\"type\":\"patch\",\"phase\":\"done\",\"version\":0,\"downloaded\":0,\"changed\":0}";
}

std::string PatchCancelledMessage()
{
    return "{\"type\":\"patch\",\"phase\":\"cancelled\"}";
}

std::string PatchRestartMessage()
{
    return "{\"type\":\"patch\",\"phase\":\"restart\"}";
}

std::string PatchReleaseBeginsMessage()
{
    return "{\"type\":\"patch\",\"phase\":\"release\"}";
}

std::string SelfReplacementFailedMessage()
{
    return "{\"type\":\"patch\",\"phase\":\"error\",\"message\":\"The launcher could not replace itself. Close it and "
           "start it again.\"}";
}

std::string UpdateReadyMessage()
{
    return "{\"type\":\"update\",\"phase\":\"ready\"}";
}

std::string DiagnosticsSavedMessage(std::string_view status)
{
    return "{\"type\":\"diagnostics.saved\",\"status\":" + JsonQuote(status) + "}";
}

std::string PlayTokenMessage()
{
    return "{\"type\":\"play\",\"phase\":\"token\"}";
}

std::string PlayRunningMessage(bool multiClient)
{
    return "{\"type\":\"play\",\"phase\":\"running\",\"multiClient\":" + Bool(multiClient) + "}";
}

// The code is written as a plain JSON number and may be negative, as in "code":-1.
std::string PlayExitedMessage(bool running, std::int32_t code)
{
    return "{\"type\":\"play\",\"phase\":\"exited\",\"running\":" + Bool(running) + ",\"code\":" + std::to_string(code) +
           "}";
}

std::string PlayErrorMessage(bool running, std::string_view message)
{
    return "{\"type\":\"play\",\"phase\":\"error\",\"running\":" + Bool(running) + ",\"message\":" + JsonQuote(message) +
           "}";
}

// Leaves out "running" altogether, for callers that make no statement about whether a game is
// still running.
std::string PlayErrorMessage(std::string_view message)
{
    return "{\"type\":\"play\",\"phase\":\"error\",\"message\":" + JsonQuote(message) + "}";
}

// Because the step is not escaped, it must hold no quotation mark, backslash or control character.
// The percentage is passed on without a range check. The words "game" and "error" are taken by the
// two messages below, which use the same type with other fields.
std::string SetupProgressMessage(std::string_view step, std::int32_t percent)
{
    // The steps are fixed words, written as they are.
    return "{\"type\":\"setup\",\"step\":\"" + std::string(step) + "\",\"percent\":" + std::to_string(percent) + "}";
}

std::string SetupGameMessage(bool native, std::string_view dir, std::string_view message)
{
    return "{\"type\":\"setup\",\"step\":\"game\",\"native\":" + Bool(native) + ",\"dir\":" + JsonQuote(dir) +
           ",\"message\":" + JsonQuote(message) + "}";
}

std::string SetupErrorMessage(std::string_view code, std::string_view message)
{
    return "{\"type\":\"setup\",\"step\":\"error\",\"code\":" + JsonQuote(code) + ",\"message\":" + JsonQuote(message) +
           "}";
}

} // namespace launcher
