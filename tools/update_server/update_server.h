#pragma once
// A test update server: a small HTTP/1.1 server on 127.0.0.1 that serves files from memory
// (channel pointers, releases, transfer plans, blobs and objects, with byte ranges) on one or
// more mirrors, each on a port chosen by the system, and produces the faults the updater must
// handle on demand. Every connection gets one answer and is closed, unless the server keeps
// connections alive as most servers do (then only a faulty answer closes it). The server stops
// by itself once its lifetime is over.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform
{
class Socket;
}

namespace update_server
{

enum class FaultKind
{
    NotFoundThenOk, // the first `count` requests of the path answer 404, later ones are served
    Status,         // every matching request answers `status` (403, 404, 410, 416, 500, ...)
    Portal,         // a captive portal: 200 with a web page in place of every file
    Slow,           // waits `delayMs` before answering
    Cut,            // announces the whole file, sends `cutAfter` bytes of it and closes
    IgnoreRange,    // answers 200 with the whole file even when a range was asked for
    Redirect,       // answers 302 with `location`
    Damage,         // the first `count` answers of the path carry one changed byte
    Throttle,       // sends the answer at `bytesPerSecond`
};

struct Fault
{
    FaultKind kind = FaultKind::Status;
    int mirror = -1;   // -1: every mirror
    std::string path;  // empty: every path; otherwise the exact path (no leading "/")
    std::uint32_t status = 404;
    int count = 1;
    std::uint32_t delayMs = 0;
    std::size_t cutAfter = 0;
    std::string location;
    std::uint64_t bytesPerSecond = 0;
};

// Parses the command-line form of a fault:
//   404-then-200[:count]  status:<code>  portal  slow:<ms>  cut:<bytes>  ignore-range
//   redirect:<url>  damage[:count]  throttle:<bytes per second>
// each optionally followed by "@<mirror>" and/or "=<path>" (in that order).
// Throws std::invalid_argument with a clear text.
Fault ParseFault(std::string_view text);

struct ServedRequest
{
    int mirror = 0;
    std::string method;
    std::string path;  // without the leading "/" and without a query
    std::string range; // the Range header's value, empty when absent
    std::string cacheControl;
    std::string head; // the request line and headers, as received
    std::string body; // read by its Content-Length (at most 1 MiB)
};

// An answer made by a handler in place of a served file (the test site's routes).
struct HandledAnswer
{
    std::uint32_t status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string extraHeaders; // whole header lines, each ending in CR LF
};
// nullopt: the request is served from the files as usual.
using RequestHandler = std::function<std::optional<HandledAnswer>(const ServedRequest&)>;

struct UpdateServerConfig
{
    int mirrors = 1;
    std::uint32_t lifetimeMs = 30000;
    std::vector<Fault> faults;
    bool keepAlive = false; // answers without a fault leave the connection open for the next request
};

class UpdateServer
{
  public:
    // Listens at once on 127.0.0.1; throws std::runtime_error when a port cannot be bound.
    explicit UpdateServer(UpdateServerConfig config = {});
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // Files served by every mirror, keyed by path without a leading "/".
    void put(const std::string& path, std::string bytes);
    void putAll(const std::map<std::string, std::string>& files);
    void remove(const std::string& path);
    void addFault(const Fault& fault);
    void clearFaults();
    void setHandler(RequestHandler handler);

    int mirrorCount() const { return static_cast<int>(mirrors_.size()); }
    std::uint16_t port(int mirror = 0) const;
    // "http://127.0.0.1:<port>/" followed by the folder (which should end in "/").
    std::string baseUrl(int mirror = 0, std::string_view folder = {}) const;
    std::vector<ServedRequest> requests() const;
    // The connections accepted so far, on every mirror.
    std::size_t connectionCount() const;

    // Stops accepting, ends open answers and joins every thread. Idempotent.
    void stop();
    // Blocks until the lifetime is over or stop() was called.
    void wait();

  private:
    struct Mirror;
    void acceptLoop(int mirror);
    void serve(int mirror, platform::Socket& socket);
    // Reads and answers one request (pending: bytes already read past the last one); true when
    // the connection stays open for the next.
    bool serveOne(int mirror, platform::Socket& socket, std::string& pending, std::string& answer);

    UpdateServerConfig config_;
    std::chrono::steady_clock::time_point end_;
    std::vector<std::unique_ptr<Mirror>> mirrors_;
    mutable std::mutex mutex_;
    // Shared so that an answer takes its bytes without copying the file under the lock.
    std::map<std::string, std::shared_ptr<const std::string>> files_;
    std::map<std::string, int> notFoundServed_;
    std::vector<ServedRequest> requests_;
    std::vector<std::thread> connections_;
    std::atomic<bool> stopping_{false};
    RequestHandler handler_;
};

} // namespace update_server
