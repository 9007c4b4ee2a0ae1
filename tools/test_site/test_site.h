#pragma once
// A test site for the launcher: the site's launcher API (sign-in with two-factor codes,
// profile, roster, sign-out, play grants or one-time game codes, crash reports) and every route the page reads
// through the launcher's proxy (feed, chat, calendar, model files), served on
// 127.0.0.1 from the test update server's HTTP code on a port the system chooses. It stops
// by itself after its lifetime. Scripted answers make it produce each answer the launcher
// handles (401, 422, 429, a banned PC, server errors, ...). It also publishes the launcher's
// patch list (demo_patch_list.h), of no file until a game folder is given.

#include "tools/update_server/update_server.h"

#include <cstdio>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace test_site
{

struct Account
{
    static Account WithPassword(std::string password, std::string code = {})
    {
        Account account;
        account.password = std::move(password);
        account.code = std::move(code);
        return account;
    }

    std::string password;
    std::string code;       // the two-factor code; empty: no second step
    std::string displayName; // empty: the account name
    bool staff = false;
    bool banned = false;    // the PC is banned: 403 "pc_banned"
    bool multiClient = false; // play answers carry "X-Multi-Client: 1"
};

// One answer given in place of the site's own to the next request of a route.
struct ScriptedAnswer
{
    ScriptedAnswer(std::uint32_t status, std::string body, std::string extraHeaders = {}, std::uint32_t delayMs = 0)
        : status(status), body(std::move(body)), extraHeaders(std::move(extraHeaders)), delayMs(delayMs)
    {
    }

    std::uint32_t status = 200;
    std::string body;
    std::string extraHeaders;
    std::uint32_t delayMs = 0; // waits this long before answering
    std::string contentType = "application/json";
};

struct SiteRequest
{
    std::string method;
    std::string path; // with its leading "/"
    std::string body;
    std::map<std::string, std::string> headers; // names as sent
};

class TestSite
{
  public:
    explicit TestSite(std::uint32_t lifetimeMs = 60000);
    ~TestSite();
    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;

    void addAccount(const std::string& name, Account account);
    // Answers the next request of path (with its leading "/") with answer, once.
    void script(const std::string& path, ScriptedAnswer answer);
    // Crash reports are answered with this status (200 stores them).
    void setCrashStatus(std::uint32_t status);
    // Writes "request <method> <path>" for each request as it arrives, flushed at once, so a
    // program driving a launcher from outside can wait on what the launcher asked for. Only
    // the method and path: bodies and headers carry passwords and sessions.
    void logRequestsTo(std::FILE* out);
    // Play answers carry a one-time code for our own game in place of a grant: 16 lower-case
    // hexadecimal digits, a password to the game, each also appended to file as a line
    // "account<TAB>code" where the test realm (--one-time-codes) takes it. The file is kept
    // open to its owner only.
    void issueGameCodesTo(const std::filesystem::path& file);
    // The patch list lists every file of this game folder from now on (PublishDemoPatchList).
    void publishPatchListOf(const std::filesystem::path& gameFolder);

    // "http://127.0.0.1:<port>" without a trailing "/".
    std::string baseUrl() const;
    std::vector<SiteRequest> requests() const;
    std::vector<SiteRequest> requestsTo(const std::string& path) const;
    // The "report" texts of the stored crash reports, in arrival order.
    std::vector<std::string> crashReports() const;
    bool sessionValid(const std::string& token) const;
    void wait() { server_.wait(); }
    void stop() { server_.stop(); }

  private:
    std::optional<update_server::HandledAnswer> answer(const update_server::ServedRequest& request);

    update_server::UpdateServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, std::string> sessions_;   // token -> account
    std::map<std::string, std::string> challenges_; // challenge -> account
    std::map<std::string, std::deque<ScriptedAnswer>> scripted_;
    std::vector<SiteRequest> requests_;
    std::vector<std::string> crashReports_;
    std::uint32_t crashStatus_ = 200;
    std::uint64_t counter_ = 0;
    std::FILE* requestLog_ = nullptr;
    std::filesystem::path gameCodes_;
    std::string gameCodeLines_; // every code issued, as the file holds them
};

} // namespace test_site
