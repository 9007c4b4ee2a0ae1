#pragma once
// The site account: the headers every site request carries, the sign-in with its two-factor
// step, the remembered session, the profile check and the sign-out, and the fixed texts the
// page shows for failed site requests. The sign-in steps, their results and the sign-out run
// on the window thread; each request runs on a detached worker that hands its result back
// through the state's postToWindow hook. Page messages go through the state's postToPage.

#include "launcher/site_http.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

struct LauncherState;

// "X-Launcher-Hwid", "X-Launcher-Version", "Accept" and, while signed in, "X-Launcher-Session".
std::vector<HttpHeader> AddSiteRequestHeaders(LauncherState& state);

// The answer's error members ("error", "message", and for a banned PC "reason" and "since")
// as JSON member text without braces; always the launcher's own fixed texts.
std::string SiteErrorFields(const HttpResponse& answer);
// The answer's "message", at most 512 bytes; fallback when it is missing or empty.
std::string SiteAnswerMessage(const HttpResponse& answer, std::string_view fallback);
// A code-step answer: 0 wrong code, 1 try again, 2 expired, 3 refused.
int ClassifyCodeAnswer(const HttpResponse& answer);
// The challenge of a 403 "two_factor_required" answer (64 lower-case hex digits), or empty.
std::string ReadTwoFactorChallenge(const HttpResponse& answer);

struct SignInResult
{
    std::uint32_t generation = 0;
    bool remember = false;
    bool codeStep = false;
    HttpResponse answer;
};

// The password step with the native fields' texts ("auth.signin").
void SignIn(LauncherState& state, bool remember);
// The code step with the native code field's text ("auth.code"; the page never holds the code).
void SubmitTwoFactorCodeFromField(LauncherState& state);
// The code step with a given code, wiped before the call returns.
void SubmitTwoFactorCode(LauncherState& state, std::string& code);
void StartSignInRequest(LauncherState& state, HttpRequest request, bool remember, bool codeStep);
void HandleSignInResult(LauncherState& state, SignInResult& result);
// "auth.code.cancel": in-flight results go stale and the code step closes.
void CancelCodeStep(LauncherState& state);
void ClearPendingChallenge(LauncherState& state);
// A new generation, busy cleared, the challenge wiped and the native fields hidden.
void ResetSignInState(LauncherState& state);
// "session.clear": the logout request (answer ignored), the token and its file dropped.
void SignOut(LauncherState& state);

// "session.bin" for the built-in site, else "session-<sha256 of the site>.bin", in the
// launcher's data folder.
std::filesystem::path SessionFilePath(const LauncherState& state);
// Start-up: a remembered session that unprotects to a well-formed token signs the launcher in.
void LoadRememberedSession(LauncherState& state);

// The window run's start-up, before the window exists: this computer's device identity and
// the remembered session of the configured site.
void PrepareAccountAtStart(LauncherState& state);

// Whether the signed-in account is staff; answered is set when the site gave a verdict (200,
// 401 or 403).
bool FetchAccountProfile(LauncherState& state, bool& answered);

// The site's address joined with an API route.
std::u16string SiteRouteUrl(const LauncherState& state, std::u16string_view route);

} // namespace launcher
