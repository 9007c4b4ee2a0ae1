#include "tools/test_site/test_site.h"

#include "tools/test_site/demo_patch_list.h"
#include "tools/test_site/site_answers.h"

#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include "platform/crypto.h"
#include "platform/fs.h"

#include <array>
#include <chrono>
#include <span>
#include <thread>

namespace test_site
{
namespace
{

std::map<std::string, std::string> HeadersOf(const std::string& head)
{
    std::map<std::string, std::string> headers;
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size())
    {
        const std::size_t start = at + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (const std::size_t colon = line.find(':'); colon != std::string::npos)
        {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            headers[line.substr(0, colon)] = value;
        }
        at = end;
    }
    return headers;
}

// A one-time game code fits the game's 16-byte password field.
std::string GameCodeHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

update_server::HandledAnswer Json(std::uint32_t status, std::string body)
{
    update_server::HandledAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

} // namespace

TestSite::TestSite(std::uint32_t lifetimeMs) : server_(update_server::UpdateServerConfig{1, lifetimeMs, {}})
{
    server_.setHandler([this](const update_server::ServedRequest& request) { return answer(request); });
    // A launcher that checks for updates finds a list: without one its check fails and the
    // page offers a retry in place of Play.
    PublishDemoPatchList(server_, {});
}

void TestSite::publishPatchListOf(const std::filesystem::path& gameFolder)
{
    PublishDemoPatchList(server_, gameFolder);
}

TestSite::~TestSite()
{
    server_.stop();
}

void TestSite::addAccount(const std::string& name, Account account)
{
    std::lock_guard lock(mutex_);
    accounts_[name] = std::move(account);
}

void TestSite::script(const std::string& path, ScriptedAnswer answer)
{
    std::lock_guard lock(mutex_);
    scripted_[path].push_back(std::move(answer));
}

void TestSite::setCrashStatus(std::uint32_t status)
{
    std::lock_guard lock(mutex_);
    crashStatus_ = status;
}

void TestSite::logRequestsTo(std::FILE* out)
{
    std::lock_guard lock(mutex_);
    requestLog_ = out;
}

void TestSite::issueGameCodesTo(const std::filesystem::path& file)
{
    std::lock_guard lock(mutex_);
    gameCodes_ = file;
    gameCodeLines_.clear();
}

std::string TestSite::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(server_.port());
}

std::vector<SiteRequest> TestSite::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<SiteRequest> TestSite::requestsTo(const std::string& path) const
{
    std::vector<SiteRequest> out;
    for (SiteRequest& request : requests())
    {
        if (request.path == path)
        {
            out.push_back(std::move(request));
        }
    }
    return out;
}

std::vector<std::string> TestSite::crashReports() const
{
    std::lock_guard lock(mutex_);
    return crashReports_;
}

bool TestSite::sessionValid(const std::string& token) const
{
    std::lock_guard lock(mutex_);
    return sessions_.contains(token);
}

std::optional<update_server::HandledAnswer> TestSite::answer(const update_server::ServedRequest& served)
{
    SiteRequest request{served.method, "/" + served.path, served.body, HeadersOf(served.head)};
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    if (requestLog_ != nullptr)
    {
        std::fprintf(requestLog_, "request %s %s\n", request.method.c_str(), request.path.c_str());
        std::fflush(requestLog_);
    }
    if (auto found = scripted_.find(request.path); found != scripted_.end() && !found->second.empty())
    {
        const ScriptedAnswer scripted = found->second.front();
        found->second.pop_front();
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(scripted.delayMs));
        update_server::HandledAnswer answer = Json(scripted.status, scripted.body);
        answer.extraHeaders = scripted.extraHeaders;
        answer.contentType = scripted.contentType;
        return answer;
    }
    const auto fields = launcher::ReadJsonFields(request.body);
    const auto field = [&](const std::string& name) {
        const auto at = fields.find(name);
        return at == fields.end() ? std::string() : at->second;
    };
    const auto header = [&](const std::string& name) {
        const auto at = request.headers.find(name);
        return at == request.headers.end() ? std::string() : at->second;
    };
    const auto newToken = [&] { return launcher::Sha256HexOfText("session " + std::to_string(++counter_) + baseUrl()); };
    const std::string session = header("X-Launcher-Session");
    const auto account = sessions_.find(session);

    if (request.method == "POST" && request.path == "/api/launcher/login")
    {
        const auto user = accounts_.find(field("username"));
        if (user == accounts_.end() || user->second.password != field("password"))
        {
            return Json(422, CredentialsAnswer());
        }
        if (user->second.banned)
        {
            return Json(403, BannedAnswer());
        }
        if (!user->second.code.empty())
        {
            const std::string challenge = launcher::Sha256HexOfText("challenge " + std::to_string(++counter_));
            challenges_[challenge] = user->first;
            return Json(403, TwoFactorAnswer(challenge));
        }
        const std::string token = newToken();
        sessions_[token] = user->first;
        return Json(200, SessionAnswer(token));
    }
    if (request.method == "POST" && request.path == "/api/launcher/login/two-factor")
    {
        const auto challenge = challenges_.find(field("challenge"));
        if (challenge == challenges_.end())
        {
            return Json(401, ExpiredChallengeAnswer());
        }
        if (accounts_[challenge->second].code != field("code"))
        {
            return Json(422, WrongCodeAnswer());
        }
        const std::string token = newToken();
        sessions_[token] = challenge->second;
        challenges_.erase(challenge);
        return Json(200, SessionAnswer(token));
    }
    if (request.path == "/api/launcher/me")
    {
        if (account == sessions_.end())
        {
            return Json(401, R"({"error":"session"})");
        }
        const Account& profile = accounts_[account->second];
        return Json(200, ProfileAnswer(account->second, profile.displayName.empty() ? account->second : profile.displayName,
                                       profile.staff, profile.multiClient));
    }
    if (request.method == "GET" && request.path == "/api/launcher/roster")
    {
        if (account == sessions_.end())
        {
            return Json(401, R"({"error":"session"})");
        }
        const std::string& shown = accounts_[account->second].displayName;
        return Json(200, RosterAnswer(shown.empty() ? account->second : shown));
    }
    if (request.method == "POST" && request.path == "/api/launcher/logout")
    {
        sessions_.erase(session);
        return Json(200, "{}");
    }
    if (request.method == "POST" && request.path == "/api/launcher/play")
    {
        if (account == sessions_.end())
        {
            return Json(401, R"({"error":"session"})");
        }
        update_server::HandledAnswer answer;
        answer.contentType = "text/plain";
        if (gameCodes_.empty())
        {
            answer.body = account->second + "\tlumaris.grant/1 " +
                          launcher::Sha256HexOfText("grant " + std::to_string(++counter_));
        }
        else
        {
            std::array<std::uint8_t, 8> random{};
            if (!platform::RandomBytes(random))
            {
                return Json(503, R"({"error":"game_code"})");
            }
            const std::string code = GameCodeHex(random);
            if (!platform::WriteOwnerOnlyFileAtomically(gameCodes_, gameCodeLines_ + account->second + "\t" + code + "\n"))
            {
                return Json(503, R"({"error":"game_code"})");
            }
            gameCodeLines_ += account->second + "\t" + code + "\n";
            answer.body = account->second + "\t" + code;
        }
        if (accounts_[account->second].multiClient)
        {
            answer.extraHeaders = "X-Multi-Client: 1\r\n";
        }
        return answer;
    }
    if (request.method == "POST" && request.path == "/api/launcher/crash-report")
    {
        if (!fields.contains("report"))
        {
            return Json(422, R"({"error":"report"})");
        }
        if (crashStatus_ == 200)
        {
            crashReports_.push_back(field("report"));
        }
        return Json(crashStatus_, crashStatus_ == 200 ? R"({"stored":true})" : R"({"error":"later"})");
    }
    // The page's proxied routes.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    if (request.method == "GET" && request.path == "/api/launcher/feed")
    {
        return Json(200, FeedAnswer(now));
    }
    if (request.method == "GET" && request.path == "/api/chat")
    {
        return Json(200, ChatAnswer(now));
    }
    if (request.method == "GET" && request.path == "/events.ics")
    {
        update_server::HandledAnswer answer;
        answer.contentType = "text/calendar; charset=utf-8";
        answer.body = CalendarAnswer(now);
        return answer;
    }
    if (request.method == "GET" && (request.path == "/assets/game/model/body.3dc" || request.path == "/assets/game/model/body.dds"))
    {
        update_server::HandledAnswer answer;
        answer.contentType = "application/octet-stream";
        answer.body = request.path.ends_with(".3dc") ? ModelMeshFile() : ModelTextureFile();
        return answer;
    }
    if (request.method == "GET" && request.path.starts_with("/assets/game/unreal-roster/") &&
        request.path.ends_with(".glb"))
    {
        update_server::HandledAnswer answer;
        answer.contentType = "model/gltf-binary";
        answer.body = std::string("glTF\x02\0\0\0", 8);
        return answer;
    }
    if (request.method == "GET" && request.path.starts_with("/launcher/"))
    {
        return std::nullopt; // the published patch list and its files
    }
    return Json(404, R"({"error":"not_found"})");
}

} // namespace test_site
