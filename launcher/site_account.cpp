/*
 * Signs the launcher in and out at the site and keeps the session token that results. A password
 * or code step builds a JSON request on the window thread, a detached worker sends it, and
 * HandleSignInResult applies the answer once postToWindow has brought it back. The generation
 * number in LauncherState ties a result to the attempt that started it, signInBusy holds back a
 * second attempt, and a non-empty pendingChallenge means that the code step is open.
 * PrepareAccountAtStart has to come before the first request, because it computes the device
 * identity that the request headers carry.
 */
#include "launcher/site_account.h"

#include "launcher/device_identity.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_state.h"
#include "launcher/patch_control.h"
#include "launcher/sign_in_fields.h"
#include "platform/fs.h"
#include "shared/built_in_keys.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include <map>
#include <memory>
#include <thread>

namespace launcher
{
namespace
{

using Fields = std::map<std::string, std::string>;

// Parsed answers may hold a session or a challenge: every value is wiped when done.
struct ParsedAnswer
{
    explicit ParsedAnswer(const HttpResponse& answer) : fields(ReadJsonFields(answer.body)) {}
    ~ParsedAnswer()
    {
        for (auto& [name, value] : fields)
        {
            WipeText(value);
        }
    }
    ParsedAnswer(const ParsedAnswer&) = delete;
    ParsedAnswer& operator=(const ParsedAnswer&) = delete;

    // A missing member and an empty one both read as empty. The returned copy is outside the
    // destructor's wipe, which is why HandleSignInResult wipes its session copy itself.
    std::string get(const std::string& name) const
    {
        const auto found = fields.find(name);
        return found == fields.end() ? std::string() : found->second;
    }
    // Compares in place, so no further copy of the value is made. A missing member matches
    // nothing, not even an empty value.
    bool is(const std::string& name, std::string_view value) const
    {
        const auto found = fields.find(name);
        return found != fields.end() && found->second == value;
    }

    Fields fields;
};

// Without a postToPage hook the message is dropped silently, so the steps below also run where no
// page is attached.
void SiteAccountPost(LauncherState& state, std::string json)
{
    if (state.postToPage)
    {
        state.postToPage(std::move(json));
    }
}

void RemoveSessionFile(const LauncherState& state)
{
    // A file that is not there is an ordinary case, for example at a sign-out after a session that
    // was not remembered, so the error code is dropped.
    std::error_code ignored;
    std::filesystem::remove(SessionFilePath(state), ignored);
}

// The token protected for this user and written in one replace; false when either fails.
bool RememberToken(const LauncherState& state, std::string_view token)
{
    // An empty blob means that protection failed. Returning before the disk is touched keeps the
    // plain token from being written in its place.
    const std::string blob = ProtectForUser(token);
    if (blob.empty())
    {
        return false;
    }
    // Protected for this user, and still kept where no other user can read it at all.
    const std::filesystem::path path = SessionFilePath(state);
    return platform::CreateOwnerOnlyFolder(path.parent_path()) && platform::WriteOwnerOnlyFileAtomically(path, blob);
}

// A request body that holds a secret, made in one allocation: appending piece by piece would
// leave the outgrown buffers, each with part of the secret, unwiped in freed memory.
std::string SecretJsonBody(std::initializer_list<std::string_view> pieces)
{
    // The sizes are summed first so that the one reserve covers the whole body. With a 64-digit
    // challenge and the code 123456 the pieces are 13 + 66 + 8 + 8 + 1 = 96 bytes, the quotes
    // included.
    std::size_t size = 0;
    for (const std::string_view piece : pieces)
    {
        size += piece.size();
    }
    std::string body;
    body.reserve(size);
    for (const std::string_view piece : pieces)
    {
        body.append(piece);
    }
    return body;
}

// Leaves the headers empty: StartSignInRequest and SignOut add them. The body is moved along, so a
// secret in it is not duplicated on the way.
HttpRequest JsonPost(LauncherState& state, std::u16string_view route, std::string body)
{
    HttpRequest request;
    request.method = u"POST";
    request.url = SiteRouteUrl(state, route);
    request.body = std::move(body);
    return request;
}

} // namespace

std::u16string SiteRouteUrl(const LauncherState& state, std::u16string_view route)
{
    // Nothing is put between the two parts, so the route has to bring its own leading slash.
    return state.siteUrl + std::u16string(route);
}

std::vector<HttpHeader> AddSiteRequestHeaders(LauncherState& state)
{
    std::vector<HttpHeader> headers;
    headers.push_back({u"X-Launcher-Hwid", Utf8ToUtf16(state.deviceIdentity)});
    headers.push_back({u"X-Launcher-Version", Utf8ToUtf16(kLauncherVersion)});
    headers.push_back({u"Accept", u"application/json"});
    std::string token;
    {
        // The lock covers just the copy. The conversion below works on the local token, which is
        // wiped afterwards; the header value still holds the token in UTF-16.
        std::lock_guard lock(state.stateMutex);
        token = state.sessionToken;
    }
    if (!token.empty())
    {
        headers.push_back({u"X-Launcher-Session", Utf8ToUtf16(token)});
        WipeText(token);
    }
    return headers;
}

// Picks the text by status, with the narrower cases first: pc_banned has to be tested before the
// general 403, and hwid before the general 422, or they would be reported as refused or as wrong
// credentials. The last line also serves a 200 answer whose session is malformed. Callers put the
// result inside an object that already has its type and state.
std::string SiteErrorFields(const HttpResponse& answer)
{
    const ParsedAnswer parsed(answer);
    const std::uint32_t status = answer.status;
    if (status == 403 && parsed.is("error", "pc_banned"))
    {
        // These two values come from the site, so they are cut and quoted. Cutting before quoting
        // keeps an escape sequence from being split: a reason of 1100 letters becomes 1024 letters
        // inside the quotes. A missing value gives an empty string.
        return "\"error\":\"pc_banned\",\"message\":\"This PC is banned.\",\"reason\":" +
               JsonQuote(parsed.get("reason").substr(0, 1024)) + ",\"since\":" + JsonQuote(parsed.get("since").substr(0, 64));
    }
    if (status == 401)
    {
        return "\"error\":\"session\",\"message\":\"Your sign-in expired. Sign in again.\"";
    }
    if (status == 403)
    {
        return "\"error\":\"refused\",\"message\":\"Access was refused. Check your account or contact support.\"";
    }
    if (status == 429)
    {
        return "\"error\":\"busy\",\"message\":\"Too many attempts. Wait a moment before trying again.\"";
    }
    if (status == 422 && parsed.is("error", "hwid"))
    {
        return "\"error\":\"hwid\",\"message\":\"This PC could not be identified. Contact support.\"";
    }
    if (status == 422)
    {
        return "\"error\":\"credentials\",\"message\":\"Check your username and password and try again.\"";
    }
    return "\"error\":\"unavailable\",\"message\":\"Could not complete the request. Please try again.\"";
}

std::string SiteAnswerMessage(const HttpResponse& answer, std::string_view fallback)
{
    const ParsedAnswer parsed(answer);
    std::string message = parsed.get("message");
    if (message.empty())
    {
        return std::string(fallback);
    }
    // The minimum keeps resize from growing a short message, which would pad it with zero bytes.
    message.resize(std::min<std::size_t>(message.size(), 512));
    return message;
}

// HandleSignInResult keeps the code step open for 0 and 1 and closes it for 2 and 3. A 401 is
// decided first, whatever its error member says. A 429 with the error "code" gives 0, so the
// site's own message is shown, while a plain 429 gives 1 and the launcher's text. A 422 without
// that error gives 3, as does a 404.
int ClassifyCodeAnswer(const HttpResponse& answer)
{
    const ParsedAnswer parsed(answer);
    const bool codeError = parsed.is("error", "code");
    const std::uint32_t status = answer.status;
    if (status == 401)
    {
        return 2;
    }
    if ((status == 422 || status == 429) && codeError)
    {
        return 0;
    }
    if (status == 0 || status == 429 || status >= 500)
    {
        return 1;
    }
    return 3;
}

std::string ReadTwoFactorChallenge(const HttpResponse& answer)
{
    if (answer.status != 403)
    {
        return {};
    }
    ParsedAnswer parsed(answer);
    if (!parsed.is("error", "two_factor_required"))
    {
        return {};
    }
    const std::string challenge = parsed.get("challenge");
    // A malformed challenge counts as none. With 63 digits the caller goes on to its general error
    // branch, and the page is told that access was refused.
    return IsSha256Hex(challenge) ? challenge : std::string();
}

std::filesystem::path SessionFilePath(const LauncherState& state)
{
    const std::string site = Utf16ToUtf8(state.siteUrl);
    // A file for each site keeps one site's token from being loaded for another. Hashing turns the
    // address, with its slashes and colon, into a plain file name.
    const std::string name = site == DefaultSiteAddress() ? std::string("session.bin")
                                                          : "session-" + Sha256HexOfText(site) + ".bin";
    return LauncherDataFolder() / name;
}

void LoadRememberedSession(LauncherState& state)
{
    std::string blob = ReadFileBytes(SessionFilePath(state));
    std::string plain = UnprotectForUser(blob);
    // This check decides whether the file counts. A damaged file, or one that unprotects to 63
    // digits, leaves the token and the remembered flag as they were, and the file stays on disk.
    if (IsSha256Hex(plain))
    {
        std::lock_guard lock(state.stateMutex);
        state.sessionToken = plain;
        state.remembered = true;
    }
    WipeText(plain);
}

void PrepareAccountAtStart(LauncherState& state)
{
    state.deviceIdentity = ComputeDeviceIdentity();
    LoadRememberedSession(state);
    // Rollbacks and the developer skip ask the site whether the signed-in account is staff.
    SetStaffCheck([&state] {
        StaffAnswer answer;
        // The call fills in answered through its reference, so the check can tell "not staff" from
        // "the site gave no verdict". The lambda holds state by reference, so state has to outlive
        // the registered check.
        answer.staff = FetchAccountProfile(state, answer.answered);
        return answer;
    });
}

void ClearPendingChallenge(LauncherState& state)
{
    WipeText(state.pendingChallenge);
}

void ResetSignInState(LauncherState& state)
{
    // A request still in flight carries the old number, so its result will be discarded. That
    // discarded result returns before it clears signInBusy, which is why the flag is cleared here.
    ++state.signInGeneration;
    state.signInBusy = false;
    ClearPendingChallenge(state);
    LauncherSignInFields().hide();
}

// Does the same as ResetSignInState except that the native fields are left as they are, and so is
// the token of an earlier session.
void CancelCodeStep(LauncherState& state)
{
    ++state.signInGeneration;
    state.signInBusy = false;
    ClearPendingChallenge(state);
}

void SignIn(LauncherState& state, bool remember)
{
    if (state.signInBusy)
    {
        return;
    }
    SignInFields& fields = LauncherSignInFields();
    std::u16string user;
    std::u16string password;
    if (!fields.read(user, password, fields.windowVisible()))
    {
        SiteAccountPost(state, R"({"type":"auth","state":"error","message":"The sign-in fields are unavailable. Open sign-in again."})");
        return;
    }
    // The user name is checked first, so two empty fields are reported as a missing user name.
    if (user.empty())
    {
        fields.focus(false);
        SiteAccountPost(state, R"({"type":"auth","state":"error","field":"user","message":"Enter your username."})");
    }
    else if (password.empty())
    {
        fields.focus(true);
        SiteAccountPost(state, R"({"type":"auth","state":"error","field":"password","message":"Enter your password."})");
    }
    else
    {
        // A new password attempt voids the challenge of an earlier one, so an old code step can't
        // be completed beside it.
        ClearPendingChallenge(state);
        fields.setBusy(true);
        std::string password8 = Utf16ToUtf8(password);
        std::string quoted = JsonQuote(password8);
        const std::string quotedUser = JsonQuote(Utf16ToUtf8(user));
        // The pieces are views, so the quoted strings must live until this call returns and are
        // wiped after it. For ada the result is {"username":"ada","password":"secret
        // pass","remember":true}; the last piece brings the closing brace.
        std::string body = SecretJsonBody({"{\"username\":", quotedUser, ",\"password\":", quoted, ",\"remember\":",
                                           remember ? "true}" : "false}"});
        WipeText(password8);
        WipeText(quoted);
        StartSignInRequest(state, JsonPost(state, u"/api/launcher/login", std::move(body)), remember, false);
    }
    WipeText(password);
}

void SubmitTwoFactorCodeFromField(LauncherState& state)
{
    if (state.signInBusy)
    {
        return;
    }
    SignInFields& fields = LauncherSignInFields();
    std::u16string typed;
    if (!fields.readCode(typed, fields.windowVisible()))
    {
        SiteAccountPost(state, R"({"type":"auth","state":"error","message":"The sign-in fields are unavailable. Open sign-in again."})");
        return;
    }
    // Spaces a player types or pastes around the code are not part of it.
    const std::size_t first = typed.find_first_not_of(u" \t");
    const std::size_t last = typed.find_last_not_of(u" \t");
    std::string code;
    // Reserved up front for the same reason as in SecretJsonBody: growth during the loop would
    // leave parts of the code in freed buffers.
    code.reserve(kCodeFieldLimit * 3);
    // A blank field gives npos and leaves the code empty. For " 123456 " first is 1 and last is 6,
    // so the six digits are copied.
    if (first != std::u16string::npos)
    {
        for (std::size_t i = first; i <= last; ++i)
        {
            // A code is ASCII (digits, letters, "-"); anything else makes it one the site refuses.
            code += typed[i] < 0x80 ? static_cast<char>(typed[i]) : '?';
        }
    }
    WipeText(typed);
    const bool sent = !state.pendingChallenge.empty() && !code.empty();
    if (sent)
    {
        fields.setBusy(true); // the field's copy goes now; a wrong code is typed again
    }
    else
    {
        fields.focus(SignInField::Code);
    }
    // Called even when there is nothing to send, because this function posts the message for an
    // empty code or a closed step.
    SubmitTwoFactorCode(state, code);
}

// Reports a missing challenge before it looks at the code, since no code can help then. The
// challenge stays in state after sending, so a wrong code can be retried without the password.
// While another request is running nothing is posted.
void SubmitTwoFactorCode(LauncherState& state, std::string& code)
{
    if (!state.signInBusy)
    {
        if (state.pendingChallenge.empty())
        {
            SiteAccountPost(state, R"({"type":"auth","state":"error","field":"password","error":"challenge","message":"The code step timed out. Enter your password again."})");
        }
        else if (code.empty() || code.size() > 20)
        {
            SiteAccountPost(state, R"({"type":"auth","state":"error","step":"code","error":"code","message":"Enter the code from your authenticator app or a recovery code."})");
        }
        else
        {
            std::string quoted = JsonQuote(code);
            std::string quotedChallenge = JsonQuote(state.pendingChallenge);
            std::string body = SecretJsonBody({"{\"challenge\":", quotedChallenge, ",\"code\":", quoted, "}"});
            WipeText(quoted);
            WipeText(quotedChallenge);
            StartSignInRequest(state, JsonPost(state, u"/api/launcher/login/two-factor", std::move(body)),
                               state.codeStepRemember, true);
        }
    }
    // Reached on each path, the busy one included, so the caller's string comes back empty.
    WipeText(code);
}

// Marks the attempt busy and notes its generation before the worker exists, so a later cancel is
// sure to be noticed. The job is shared by the worker and the posted callback, whichever ends
// last. The worker keeps a plain pointer to state, so state has to outlive it.
void StartSignInRequest(LauncherState& state, HttpRequest request, bool remember, bool codeStep)
{
    state.signInBusy = true;
    request.headers = AddSiteRequestHeaders(state);
    request.headers.push_back({u"Content-Type", u"application/json"});
    auto job = std::make_shared<SignInResult>();
    job->generation = state.signInGeneration;
    job->remember = remember;
    job->codeStep = codeStep;
    LauncherState* target = &state;
    std::thread([target, job, request = std::move(request)]() mutable {
        job->answer = HttpFetch(request);
        WipeText(request.body); // it held the password or the code
        const bool posted = target->postToWindow && target->postToWindow([target, job] {
            HandleSignInResult(*target, *job);
        });
        // No handler will run in this case, so the answer, which may hold a session, is wiped
        // here.
        if (!posted)
        {
            WipeText(job->answer.body);
        }
    }).detach();
}

void HandleSignInResult(LauncherState& state, SignInResult& result)
{
    // Must come before anything is changed: a stale result must not clear the busy flag of a newer
    // attempt or store its session.
    if (result.generation != state.signInGeneration)
    {
        WipeText(result.answer.body); // stale: a cancel, a reload or a reset came first
        return;
    }
    state.signInBusy = false;
    SignInFields& fields = LauncherSignInFields();
    fields.setBusy(false);
    const HttpResponse& answer = result.answer;
    std::string session;
    {
        const ParsedAnswer parsed(answer);
        session = parsed.get("session");
    }
    // A 200 alone is not enough. Without 64 well-formed digits the answer is treated as a failure
    // of its step, and the token in use is kept.
    if (answer.status == 200 && IsSha256Hex(session))
    {
        bool saved = false;
        {
            std::lock_guard lock(state.stateMutex);
            WipeText(state.sessionToken);
            state.sessionToken = session;
            saved = result.remember && RememberToken(state, session);
            // Covers both a sign-in without remember and a failed save. Otherwise the file of an
            // earlier session would sign that account in again at the next start.
            if (!saved)
            {
                RemoveSessionFile(state);
            }
            state.remembered = saved;
        }
        ResetSignInState(state);
        SiteAccountPost(state, saved ? R"({"type":"auth","state":"signed-in","remembered":true})"
                          : R"({"type":"auth","state":"signed-in","remembered":false})");
    }
    else if (result.codeStep)
    {
        const int kind = ClassifyCodeAnswer(answer);
        if (kind == 0 || kind == 1)
        {
            fields.focus(SignInField::Code); // the code step stays: the player types the code again
        }
        switch (kind)
        {
        case 0:
            SiteAccountPost(state, "{\"type\":\"auth\",\"state\":\"error\",\"step\":\"code\",\"error\":\"code\",\"message\":" +
                            JsonQuote(SiteAnswerMessage(answer, "Check the code and try again.")) + "}");
            break;
        case 1:
            SiteAccountPost(state, "{\"type\":\"auth\",\"state\":\"error\",\"step\":\"code\"," + SiteErrorFields(answer) + "}");
            break;
        case 2:
            ClearPendingChallenge(state);
            SiteAccountPost(state, R"({"type":"auth","state":"error","field":"password","error":"challenge","message":"The code step timed out. Enter your password again."})");
            break;
        default:
            ClearPendingChallenge(state);
            SiteAccountPost(state, "{\"type\":\"auth\",\"state\":\"error\",\"field\":\"password\"," + SiteErrorFields(answer) + "}");
            break;
        }
    }
    else if (std::string challenge = ReadTwoFactorChallenge(answer); !challenge.empty())
    {
        // The password was accepted but a code is needed. The current token is left in place until
        // the code step succeeds.
        ClearPendingChallenge(state);
        state.pendingChallenge = challenge;
        WipeText(challenge);
        state.codeStepRemember = result.remember;
        fields.moveFocusToPage();
        SiteAccountPost(state, "{\"type\":\"auth\",\"state\":\"two-factor\",\"message\":" +
                        JsonQuote(SiteAnswerMessage(answer, "Enter the code from your authenticator app.")) + "}");
    }
    else
    {
        // Decides whether the page is pointed at the password field: yes for a 401 and for a 422
        // other than hwid, no for a 429, a ban or a server error, which retyping can't cure.
        bool passwordAtFault = answer.status == 401;
        if (answer.status == 422)
        {
            const ParsedAnswer parsed(answer);
            passwordAtFault = !parsed.is("error", "hwid");
        }
        if (passwordAtFault)
        {
            fields.focus(true);
        }
        SiteAccountPost(state, std::string("{\"type\":\"auth\",\"state\":\"error\",") +
                        (passwordAtFault ? "\"field\":\"password\"," : "") + SiteErrorFields(answer) + "}");
    }
    WipeText(session);
    // Comes last because answer is a reference to this result and the branches above read its
    // body.
    WipeText(result.answer.body);
}

void SignOut(LauncherState& state)
{
    // Done first, so that a sign-in still in flight can't store a new token after the sign-out.
    ResetSignInState(state);
    bool signedIn = false;
    {
        std::lock_guard lock(state.stateMutex);
        signedIn = !state.sessionToken.empty();
    }
    if (signedIn)
    {
        HttpRequest request = JsonPost(state, u"/api/launcher/logout", {});
        // The headers have to be built before the token is wiped below, since the logout request
        // names its session through them. The worker owns the request and does not touch state.
        request.headers = AddSiteRequestHeaders(state);
        std::thread([request = std::move(request)]() mutable {
            HttpFetch(request); // the answer does not matter: the launcher forgets the session anyway
            for (HttpHeader& header : request.headers)
            {
                WipeText(header.value);
            }
        }).detach();
    }
    {
        std::lock_guard lock(state.stateMutex);
        WipeText(state.sessionToken);
        state.remembered = false;
        RemoveSessionFile(state);
    }
    SiteAccountPost(state, R"({"type":"auth","state":"signed-out","remembered":false})");
}

// Sends the request on the calling thread and returns when it is over. A 500 gives false with
// answered false, so a caller can tell an outage from an account that is not staff; a 401 gives
// false with answered true, whatever its body says.
bool FetchAccountProfile(LauncherState& state, bool& answered)
{
    HttpRequest request;
    request.url = SiteRouteUrl(state, u"/api/launcher/me");
    request.headers = AddSiteRequestHeaders(state);
    const HttpResponse answer = HttpFetch(request);
    answered = answer.status == 200 || answer.status == 401 || answer.status == 403;
    if (answer.status != 200)
    {
        return false;
    }
    // The parsed member, so that a "staff":true inside another text never counts.
    const ParsedAnswer parsed(answer);
    return parsed.is("staff", "true");
}

} // namespace launcher
