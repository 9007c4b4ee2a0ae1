#include "tools/update_server/update_server.h"

#include "platform/net_socket.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace update_server
{
namespace
{

constexpr std::size_t kMaxRequestHead = 16384;
constexpr int kPollMs = 50;

const char* kPortalPage =
    "<!DOCTYPE html>\n<html><head><title>Network sign-in</title></head>"
    "<body><h1>Welcome to the guest network</h1><p>Accept the terms to continue.</p></body></html>\n";

const char* ReasonText(std::uint32_t status)
{
    switch (status)
    {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 410: return "Gone";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

unsigned long ParseNumber(std::string_view what, std::string_view text)
{
    unsigned long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
    {
        throw std::invalid_argument("Invalid " + std::string(what) + " in a fault: " + std::string(text));
    }
    return value;
}

bool SendAll(const platform::Socket& socket, std::string_view bytes)
{
    while (!bytes.empty())
    {
        std::uint32_t code = 0;
        const std::ptrdiff_t sent =
            platform::SendSome(socket, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), code);
        if (sent <= 0)
        {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string HeaderOf(std::string_view head, std::string_view name)
{
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos && pos + 2 < head.size())
    {
        const std::size_t start = pos + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
        const std::size_t colon = line.find(':');
        if (colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
        {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
            {
                value.remove_prefix(1);
            }
            return std::string(value);
        }
        pos = end;
    }
    return {};
}

// "bytes=a-b" or "bytes=a-": the inclusive range, none when the text is not such a range.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ParseRange(std::string_view value, std::uint64_t size)
{
    if (!value.starts_with("bytes="))
    {
        return std::nullopt;
    }
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos || dash == 0)
    {
        return std::nullopt;
    }
    std::uint64_t first = 0;
    std::uint64_t last = size == 0 ? 0 : size - 1;
    auto [end, error] = std::from_chars(value.data(), value.data() + dash, first);
    if (error != std::errc() || end != value.data() + dash)
    {
        return std::nullopt;
    }
    if (dash + 1 < value.size())
    {
        auto [end2, error2] = std::from_chars(value.data() + dash + 1, value.data() + value.size(), last);
        if (error2 != std::errc() || end2 != value.data() + value.size())
        {
            return std::nullopt;
        }
    }
    return std::make_pair(first, last);
}

} // namespace

Fault ParseFault(std::string_view text)
{
    Fault fault;
    if (const std::size_t eq = text.find('='); eq != std::string_view::npos)
    {
        fault.path = std::string(text.substr(eq + 1));
        text = text.substr(0, eq);
    }
    if (const std::size_t at = text.find('@'); at != std::string_view::npos)
    {
        fault.mirror = static_cast<int>(ParseNumber("mirror", text.substr(at + 1)));
        text = text.substr(0, at);
    }
    const std::size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const std::string_view value = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    if (kind == "404-then-200")
    {
        fault.kind = FaultKind::NotFoundThenOk;
        fault.count = value.empty() ? 1 : static_cast<int>(ParseNumber("count", value));
    }
    else if (kind == "status")
    {
        fault.kind = FaultKind::Status;
        fault.status = static_cast<std::uint32_t>(ParseNumber("status", value));
        if (fault.status < 100 || fault.status > 599)
        {
            throw std::invalid_argument("Invalid status in a fault: " + std::string(value));
        }
    }
    else if (kind == "portal")
    {
        fault.kind = FaultKind::Portal;
    }
    else if (kind == "slow")
    {
        fault.kind = FaultKind::Slow;
        fault.delayMs = static_cast<std::uint32_t>(ParseNumber("delay", value));
    }
    else if (kind == "cut")
    {
        fault.kind = FaultKind::Cut;
        fault.cutAfter = ParseNumber("byte count", value);
    }
    else if (kind == "damage")
    {
        fault.kind = FaultKind::Damage;
        fault.count = value.empty() ? 1 : static_cast<int>(ParseNumber("count", value));
    }
    else if (kind == "throttle")
    {
        fault.kind = FaultKind::Throttle;
        fault.bytesPerSecond = ParseNumber("rate", value);
        if (fault.bytesPerSecond == 0)
        {
            throw std::invalid_argument("A throttle needs a rate above 0.");
        }
    }
    else if (kind == "ignore-range")
    {
        fault.kind = FaultKind::IgnoreRange;
    }
    else if (kind == "redirect")
    {
        fault.kind = FaultKind::Redirect;
        fault.location = std::string(value);
    }
    else
    {
        throw std::invalid_argument("Unknown fault: " + std::string(kind));
    }
    return fault;
}

struct UpdateServer::Mirror
{
    platform::Socket listener;
    std::uint16_t port = 0;
    std::thread thread;
};

UpdateServer::UpdateServer(UpdateServerConfig config) : config_(std::move(config))
{
    if (config_.mirrors < 1 || config_.mirrors > 16)
    {
        throw std::runtime_error("The update server serves 1 to 16 mirrors.");
    }
    end_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.lifetimeMs);
    for (int i = 0; i < config_.mirrors; ++i)
    {
        auto mirror = std::make_unique<Mirror>();
        std::uint32_t code = 0;
        mirror->listener = platform::ListenTcp({127, 0, 0, 1}, 0, 64, code);
        const auto port = mirror->listener.valid() ? platform::LocalPort(mirror->listener) : std::nullopt;
        if (!port)
        {
            throw std::runtime_error("The update server cannot listen (Winsock " + std::to_string(code) + ").");
        }
        mirror->port = *port;
        mirrors_.push_back(std::move(mirror));
    }
    for (int i = 0; i < config_.mirrors; ++i)
    {
        mirrors_[static_cast<std::size_t>(i)]->thread = std::thread([this, i] { acceptLoop(i); });
    }
}

UpdateServer::~UpdateServer()
{
    stop();
}

void UpdateServer::put(const std::string& path, std::string bytes)
{
    std::lock_guard lock(mutex_);
    files_[path] = std::make_shared<const std::string>(std::move(bytes));
}

void UpdateServer::putAll(const std::map<std::string, std::string>& files)
{
    std::lock_guard lock(mutex_);
    for (const auto& [path, bytes] : files)
    {
        files_[path] = std::make_shared<const std::string>(bytes);
    }
}

void UpdateServer::remove(const std::string& path)
{
    std::lock_guard lock(mutex_);
    files_.erase(path);
}

void UpdateServer::addFault(const Fault& fault)
{
    std::lock_guard lock(mutex_);
    config_.faults.push_back(fault);
}

void UpdateServer::setHandler(RequestHandler handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void UpdateServer::clearFaults()
{
    std::lock_guard lock(mutex_);
    config_.faults.clear();
    notFoundServed_.clear();
}

std::uint16_t UpdateServer::port(int mirror) const
{
    return mirrors_.at(static_cast<std::size_t>(mirror))->port;
}

std::string UpdateServer::baseUrl(int mirror, std::string_view folder) const
{
    return "http://127.0.0.1:" + std::to_string(port(mirror)) + "/" + std::string(folder);
}

std::vector<ServedRequest> UpdateServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void UpdateServer::stop()
{
    stopping_ = true;
    for (auto& mirror : mirrors_)
    {
        if (mirror->thread.joinable())
        {
            mirror->thread.join();
        }
    }
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& thread : connections)
    {
        thread.join();
    }
}

void UpdateServer::wait()
{
    while (!stopping_ && std::chrono::steady_clock::now() < end_)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    stop();
}

void UpdateServer::acceptLoop(int index)
{
    Mirror& mirror = *mirrors_[static_cast<std::size_t>(index)];
    while (!stopping_ && std::chrono::steady_clock::now() < end_)
    {
        platform::SocketReadiness readiness;
        std::uint32_t code = 0;
        if (platform::WaitSocket(mirror.listener, false, kPollMs, readiness, code) <= 0 || !readiness.ready)
        {
            continue;
        }
        platform::Socket connection = platform::AcceptConnection(mirror.listener, code);
        if (!connection.valid())
        {
            continue;
        }
        std::lock_guard lock(mutex_);
        connections_.emplace_back(
            [this, index, socket = std::move(connection)]() mutable { serve(index, socket); });
    }
    mirror.listener.close();
}

std::size_t UpdateServer::connectionCount() const
{
    std::lock_guard lock(mutex_);
    return connections_.size();
}

void UpdateServer::serve(int mirror, platform::Socket& socket)
{
    std::string pending;
    // One answer buffer for the connection: a file's bytes are copied into memory that is
    // already there, as a server sending from its cache would, not into a new allocation each time.
    std::string answer;
    while (serveOne(mirror, socket, pending, answer) && config_.keepAlive)
    {
    }
}

bool UpdateServer::serveOne(int mirror, platform::Socket& socket, std::string& pending, std::string& answer)
{
    const auto stopped = [this] { return stopping_.load() || std::chrono::steady_clock::now() >= end_; };

    std::string head = std::move(pending);
    pending.clear();
    while (head.find("\r\n\r\n") == std::string::npos)
    {
        if (stopped() || head.size() > kMaxRequestHead)
        {
            return false;
        }
        platform::SocketReadiness readiness;
        std::uint32_t code = 0;
        if (platform::WaitSocket(socket, false, kPollMs, readiness, code) <= 0 || !readiness.ready)
        {
            continue;
        }
        std::uint8_t buffer[4096];
        const std::ptrdiff_t got = platform::ReceiveSome(socket, buffer, sizeof buffer, code);
        if (got <= 0)
        {
            return false;
        }
        head.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine(head.data(), lineEnd);
    const std::size_t firstBlank = requestLine.find(' ');
    const std::size_t secondBlank = requestLine.find(' ', firstBlank + 1);
    if (firstBlank == std::string_view::npos || secondBlank == std::string_view::npos)
    {
        SendAll(socket, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    ServedRequest request;
    request.mirror = mirror;
    request.method = std::string(requestLine.substr(0, firstBlank));
    std::string target(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1));
    if (const std::size_t query = target.find('?'); query != std::string::npos)
    {
        target.resize(query);
    }
    request.path = target.starts_with('/') ? target.substr(1) : target;
    request.range = HeaderOf(head, "Range");
    request.cacheControl = HeaderOf(head, "Cache-Control");
    const std::size_t headEnd = head.find("\r\n\r\n") + 4;
    request.head = head.substr(0, headEnd);
    request.body = head.substr(headEnd);
    // A body (the updater's requests have none; the test site's do) is read by its length.
    if (const std::string length = HeaderOf(request.head, "Content-Length"); !length.empty())
    {
        std::size_t wanted = 0;
        const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), wanted);
        wanted = error == std::errc() ? std::min<std::size_t>(wanted, 1 << 20) : 0;
        while (request.body.size() < wanted && !stopped())
        {
            platform::SocketReadiness readiness;
            std::uint32_t code = 0;
            if (platform::WaitSocket(socket, false, kPollMs, readiness, code) <= 0 || !readiness.ready)
            {
                continue;
            }
            std::uint8_t buffer[4096];
            const std::ptrdiff_t got = platform::ReceiveSome(socket, buffer, sizeof buffer, code);
            if (got <= 0)
            {
                break;
            }
            request.body.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
        }
    }
    const std::string closing = config_.keepAlive ? std::string() : std::string("Connection: close\r\n");
    if (config_.keepAlive)
    {
        // What follows the body (or the head, without a length) is the next request's.
        const std::string length = HeaderOf(request.head, "Content-Length");
        std::size_t wanted = 0;
        std::from_chars(length.data(), length.data() + length.size(), wanted);
        if (request.body.size() > wanted)
        {
            pending = request.body.substr(wanted);
            request.body.resize(wanted);
        }
    }
    RequestHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (handler)
    {
        if (const std::optional<HandledAnswer> handled = handler(request))
        {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            answer = "HTTP/1.1 " + std::to_string(handled->status) + " " + ReasonText(handled->status) + "\r\n";
            answer += "Content-Type: " + handled->contentType + "\r\n";
            answer += "Content-Length: " + std::to_string(handled->body.size()) + "\r\n";
            answer += handled->extraHeaders;
            answer += closing + "\r\n";
            answer += handled->body;
            return SendAll(socket, answer);
        }
    }

    std::optional<Fault> fault;
    std::shared_ptr<const std::string> file;
    bool notFoundNow = false;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        for (std::size_t i = 0; i < config_.faults.size(); ++i)
        {
            const Fault& candidate = config_.faults[i];
            if ((candidate.mirror >= 0 && candidate.mirror != mirror) ||
                (!candidate.path.empty() && candidate.path != request.path))
            {
                continue;
            }
            if (candidate.kind == FaultKind::NotFoundThenOk || candidate.kind == FaultKind::Damage)
            {
                if (candidate.kind == FaultKind::Damage)
                {
                    int& served = notFoundServed_[std::to_string(i) + " " + std::to_string(mirror) + " " + request.path];
                    if (served < candidate.count)
                    {
                        ++served;
                        fault = candidate;
                        break;
                    }
                    continue;
                }
                int& served = notFoundServed_[std::to_string(i) + " " + std::to_string(mirror) + " " + request.path];
                if (served < candidate.count)
                {
                    ++served;
                    notFoundNow = true;
                    break;
                }
                continue;
            }
            fault = candidate;
            break;
        }
        if (const auto found = files_.find(request.path); found != files_.end())
        {
            file = found->second;
        }
    }

    if (fault && fault->kind == FaultKind::Slow)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault->delayMs);
        while (!stopped() && std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (stopped())
        {
            return false;
        }
        fault.reset();
    }

    std::uint32_t status = 200;
    std::string body;
    std::string_view payload; // the answer's body: a file's bytes or body
    bool fromFile = false;
    std::string extraHeaders;
    std::string contentType = "application/octet-stream";
    if (notFoundNow || (fault && fault->kind == FaultKind::Status))
    {
        status = notFoundNow ? 404 : fault->status;
        body = "<html><body>" + std::to_string(status) + "</body></html>";
        contentType = "text/html";
    }
    else if (fault && fault->kind == FaultKind::Redirect)
    {
        status = 302;
        body = "<html><body>moved</body></html>";
        contentType = "text/html";
        extraHeaders = "Location: " + fault->location + "\r\n";
    }
    else if (fault && fault->kind == FaultKind::Portal)
    {
        body = kPortalPage;
        contentType = "text/html";
    }
    else if (!file)
    {
        status = 404;
        body = "<html><body>404</body></html>";
        contentType = "text/html";
    }
    else if (!request.range.empty() && !(fault && fault->kind == FaultKind::IgnoreRange))
    {
        const auto range = ParseRange(request.range, file->size());
        if (!range || range->first > range->second || range->first >= file->size())
        {
            status = 416;
            extraHeaders = "Content-Range: bytes */" + std::to_string(file->size()) + "\r\n";
        }
        else
        {
            const std::uint64_t last = std::min<std::uint64_t>(range->second, file->size() - 1);
            status = 206;
            fromFile = true;
            payload = std::string_view(*file).substr(static_cast<std::size_t>(range->first),
                                                      static_cast<std::size_t>(last - range->first + 1));
            extraHeaders = "Content-Range: bytes " + std::to_string(range->first) + "-" + std::to_string(last) + "/" +
                           std::to_string(file->size()) + "\r\n";
        }
    }
    else
    {
        fromFile = true;
        payload = *file;
    }
    // A file's bytes are copied only when the answer damages them.
    if (fromFile && fault && fault->kind == FaultKind::Damage)
    {
        body.assign(payload);
        fromFile = false;
    }
    if (!fromFile)
    {
        payload = body;
    }

    if (fault && fault->kind == FaultKind::Damage && !body.empty())
    {
        body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 0x5a);
    }

    answer.clear();
    answer.reserve(256 + extraHeaders.size());
    answer += "HTTP/1.1 " + std::to_string(status) + " " + ReasonText(status) + "\r\n";
    answer += "Content-Type: " + contentType + "\r\n";
    answer += "Content-Length: " + std::to_string(payload.size()) + "\r\n";
    answer += "Cache-Control: no-store\r\n";
    answer += extraHeaders;
    answer += fault ? std::string("Connection: close\r\n\r\n") : closing + "\r\n";
    if (request.method != "HEAD")
    {
        if (fault && fault->kind == FaultKind::Cut)
        {
            answer.append(payload.substr(0, std::min(fault->cutAfter, payload.size())));
        }
        else if (fault && fault->kind == FaultKind::Throttle)
        {
            // Slices of a twentieth of a second keep the rate even for small answers.
            const std::size_t slice = std::max<std::size_t>(1, static_cast<std::size_t>(fault->bytesPerSecond / 20));
            if (!SendAll(socket, answer))
            {
                return false;
            }
            for (std::size_t at = 0; at < payload.size() && !stopped(); at += slice)
            {
                if (!SendAll(socket, payload.substr(at, slice)))
                {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        }
        else
        {
            answer.reserve(answer.size() + payload.size());
            answer += payload;
        }
    }
    return SendAll(socket, answer) && !fault;
}

} // namespace update_server
