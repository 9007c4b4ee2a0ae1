#pragma once
// The messages the native side sends to the page, each one JSON object with its "type" first
// and its other members in a fixed order, and the one way they travel: PostToPage hands a
// message to the window thread, which delivers it to the page when a page exists.

#include "launcher/patch_messages.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace launcher
{

// Sends one message to the page from any thread; never waits for the page. Lost when no
// window takes messages yet.
void PostToPage(std::string json, std::u16string status = {}, bool done = false);

// The window's receiver of PostToPage (it moves the message to its own thread). An empty
// function stops delivery. Tests install their own.
void SetPageMessageReceiver(std::function<void(PageMessage)> receiver);

// The view names of --view= and of "navigate": 1 "home" .. 7 "library"; empty for others.
std::string_view ViewName(std::int32_t view);

std::string WindowStateMessage(bool maximized, bool nativeCaption, bool safeMode);
std::string NavigateMessage(std::string_view view);
std::string TrayErrorMessage();
std::string WindowErrorMessage(std::string_view message);
std::string SystemResumeMessage();

std::string AuthSignedInMessage(bool remembered);
std::string AuthSignedOutMessage();
std::string AuthTwoFactorMessage(std::string_view message);
std::string AuthRevealedMessage(bool on);
std::string AuthCapsMessage(bool on);
// field: "user", "password" or "" (no native field has the focus).
std::string AuthFieldFocusMessage(std::string_view field);
std::string AuthSubmitMessage();
// direction: "before" or "after".
std::string AuthTabMessage(std::string_view direction);

std::string ConfigMessage(std::string_view data, std::string_view status, std::string_view defaults,
                          std::string_view client);
std::string ConfigSavedMessage(bool ok);
std::string RollbackListMessage(std::string_view list);
std::string RollbackErrorMessage(std::string_view message);
std::string PatchingOffMessage();
std::string PatchCancelledMessage();
std::string PatchRestartMessage();
std::string PatchReleaseBeginsMessage();
std::string SelfReplacementFailedMessage();
std::string UpdateReadyMessage();
// status: "saved", "cancelled" or "error".
std::string DiagnosticsSavedMessage(std::string_view status);

std::string PlayTokenMessage();
std::string PlayRunningMessage(bool multiClient);
std::string PlayExitedMessage(bool running, std::int32_t code);
std::string PlayErrorMessage(bool running, std::string_view message);
// The fixed play errors that do not say whether a game runs.
std::string PlayErrorMessage(std::string_view message);

// step: "prepare", "copy", "verify", "settings", "done", "starting" or "removed".
std::string SetupProgressMessage(std::string_view step, std::int32_t percent);
std::string SetupGameMessage(bool native, std::string_view dir, std::string_view message);
std::string SetupErrorMessage(std::string_view code, std::string_view message);

// The fixed texts the page shows.
inline constexpr std::string_view kRollbackNeedsStaff = "Rolling back a patch needs a staff account.";
inline constexpr std::string_view kRollbackStaffUnconfirmed = "The website could not confirm a staff sign-in.";
inline constexpr std::string_view kRollbackWhenIdle = "A patch can be rolled back when the launcher is idle.";
inline constexpr std::string_view kChoiceNotSaved =
    "The launcher could not save that choice. Check write access to its folder.";
inline constexpr std::string_view kDevSkipNotSaved = "The launcher could not save that choice. Try again when it is idle.";
inline constexpr std::string_view kManageAppsFailed =
    "The installed-apps list could not be opened. Try again.";

} // namespace launcher
