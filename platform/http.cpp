#include "platform/http.h"

#include "platform/codepage.h"
#include "platform/protected_memory.h"

#include <curl/curl.h>

#include <malloc.h>
#include <netdb.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace platform
{
namespace
{

constexpr std::size_t kMaxHostUnits = 255;  // the split buffers hold 256 and 4096 units,
constexpr std::size_t kMaxPathUnits = 4095; // terminator included
constexpr std::size_t kMaxSinkRead = 32768;
constexpr long kSinkBufferBytes = 262144;

std::mutex gTimeoutsMutex;
HttpTimeouts gTimeouts;

// libcurl copies what it sends into buffers of its own (a small request body joins the
// header block; a larger one passes through its upload buffer) and frees them unwiped: a
// sign-in's password or code would stay behind in freed memory. Every block libcurl frees or
// outgrows is overwritten first.
void CurlWipingFree(void* block)
{
    if (block != nullptr)
    {
        SecureZeroMemory(block, malloc_usable_size(block));
        std::free(block);
    }
}

void* CurlWipingMalloc(std::size_t size)
{
    return std::malloc(size);
}

void* CurlWipingRealloc(void* block, std::size_t size)
{
    if (block == nullptr)
    {
        return std::malloc(size);
    }
    void* grown = std::malloc(size == 0 ? 1 : size);
    if (grown == nullptr)
    {
        return nullptr; // the old block stays, as realloc leaves it
    }
    std::memcpy(grown, block, std::min(size, malloc_usable_size(block)));
    CurlWipingFree(block);
    return grown;
}

char* CurlWipingStrdup(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
    {
        std::memcpy(copy, text, size);
    }
    return copy;
}

void* CurlWipingCalloc(std::size_t count, std::size_t size)
{
    return std::calloc(count, size);
}

// libcurl's global state is set up once and kept for the process, as the WinHTTP session
// it stands in for is. This is the process's only libcurl set-up, so the allocation
// functions above are libcurl's for every transfer.
bool CurlReady()
{
    static const bool ready = curl_global_init_mem(CURL_GLOBAL_DEFAULT, &CurlWipingMalloc, &CurlWipingFree,
                                                   &CurlWipingRealloc, &CurlWipingStrdup, &CurlWipingCalloc) == CURLE_OK;
    return ready;
}

// The one table from libcurl failures to the WinHTTP numbers callers print and test.
std::uint32_t WinHttpCodeFromCurl(CURLcode code)
{
    switch (code)
    {
    case CURLE_OPERATION_TIMEDOUT:
        return kWinHttpTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kWinHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return kWinHttpCannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return kWinHttpConnectionError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return kWinHttpSecureFailure;
    case CURLE_TOO_MANY_REDIRECTS:
        return kWinHttpRedirectFailed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        return kWinHttpInvalidServerResponse;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kWinHttpUnrecognizedScheme;
    case CURLE_OUT_OF_MEMORY:
        return kErrorNotEnoughMemory;
    default:
        return kWinHttpInternalError;
    }
}

std::string StepFailure(const char* step, std::uint32_t code)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (error %lu)", step, static_cast<unsigned long>(code));
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct SplitUrl
{
    bool https = false;
    std::string host; // as written in the URL (no case folding)
    std::uint16_t port = 0;
};

// The WinHttpCrackUrl share of the work: scheme, host and port, with the same size limits.
std::optional<SplitUrl> CrackUrl(std::u16string_view url)
{
    SplitUrl split;
    const std::size_t schemeEnd = url.find(u"://");
    if (schemeEnd == std::u16string_view::npos)
    {
        return std::nullopt;
    }
    std::string scheme = Utf16ToUtf8(url.substr(0, schemeEnd));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme == "https")
    {
        split.https = true;
        split.port = 443;
    }
    else if (scheme == "http")
    {
        split.port = 80;
    }
    else
    {
        return std::nullopt;
    }
    const std::u16string_view rest = url.substr(schemeEnd + 3);
    const std::size_t authorityEnd = std::min(rest.find_first_of(u"/?#"), rest.size());
    std::u16string_view authority = rest.substr(0, authorityEnd);
    const std::u16string_view pathAndExtra = rest.substr(authorityEnd);
    if (const std::size_t at = authority.rfind(u'@'); at != std::u16string_view::npos)
    {
        authority = authority.substr(at + 1);
    }
    std::u16string_view host = authority;
    std::u16string_view port;
    if (!authority.empty() && authority.front() == u'[')
    {
        const std::size_t close = authority.find(u']');
        if (close == std::u16string_view::npos)
        {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const std::u16string_view after = authority.substr(close + 1);
        if (!after.empty())
        {
            if (after.front() != u':')
            {
                return std::nullopt;
            }
            port = after.substr(1);
        }
    }
    else if (const std::size_t colon = authority.find(u':'); colon != std::u16string_view::npos)
    {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || host.size() > kMaxHostUnits)
    {
        return std::nullopt;
    }
    for (const char16_t c : host)
    {
        if (c <= u' ' || c == 0x7F)
        {
            return std::nullopt;
        }
    }
    if (!port.empty())
    {
        std::uint32_t value = 0;
        for (const char16_t c : port)
        {
            if (c < u'0' || c > u'9' || value > 65535)
            {
                return std::nullopt;
            }
            value = value * 10 + static_cast<std::uint32_t>(c - u'0');
        }
        if (value == 0 || value > 65535)
        {
            return std::nullopt;
        }
        split.port = static_cast<std::uint16_t>(value);
    }
    const std::size_t extraStart = std::min(pathAndExtra.find_first_of(u"?#"), pathAndExtra.size());
    if (extraStart > kMaxPathUnits || pathAndExtra.size() - extraStart > kMaxPathUnits)
    {
        return std::nullopt;
    }
    for (const char16_t c : pathAndExtra)
    {
        if (c <= u' ' || c == 0x7F)
        {
            return std::nullopt; // WinHTTP would not send these either
        }
    }
    split.host = Utf16ToUtf8(host);

    // libcurl parses the URL again to connect: both readings must name the same scheme and
    // host, so the host the account rule checks is the host that is reached.
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
    {
        return std::nullopt;
    }
    const std::string text = Utf16ToUtf8(url);
    char* curlScheme = nullptr;
    char* curlHost = nullptr;
    const bool agreed = curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
                        curl_url_get(parsed, CURLUPART_SCHEME, &curlScheme, 0) == CURLUE_OK &&
                        curl_url_get(parsed, CURLUPART_HOST, &curlHost, 0) == CURLUE_OK &&
                        scheme == curlScheme && EqualsIgnoringCase(split.host, curlHost);
    curl_free(curlScheme);
    curl_free(curlHost);
    curl_url_cleanup(parsed);
    if (!agreed)
    {
        return std::nullopt;
    }
    return split;
}

// The client's own look-up for the pin: the first IPv4 address, or nothing.
std::string ResolvePin(const std::string& host)
{
    if (host.empty() || host.front() == '[')
    {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    {
        return {};
    }
    std::string pin;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
    {
        pin = text;
    }
    freeaddrinfo(found);
    return pin;
}

bool IsAccountRequest(const HttpRequest& request)
{
    return std::any_of(request.headers.begin(), request.headers.end(), [](const HttpHeader& header) {
        return header.name == u"X-Launcher-Hwid" || header.name == u"X-Launcher-Session";
    });
}


struct Transfer
{
    const HttpRequest* request = nullptr;
    HttpResponse response;
    std::uint32_t status = 0;
    bool inBody = false;         // a final answer's header block has ended
    bool stoppedQuietly = false; // a sink request met a status that reads no body
    bool sinkStopped = false;
    bool sinkComplete = false;
    bool limitExceeded = false;
    bool stalled = false;
    // Sink progress.
    bool sinkStarted = false;
    std::uint64_t sinkToRead = 0;
    std::uint64_t sinkSkip = 0;
    std::uint64_t sinkRead = 0;
    bool sinkUnbounded = false;
    // Stall watch (the receive time-out).
    std::uint32_t stallLimitMs = 0;
    std::uint64_t lastMoved = 0;
    std::chrono::steady_clock::time_point lastChange;
};

std::u16string HeaderValue(std::string_view line, std::size_t colon)
{
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    {
        value.remove_suffix(1);
    }
    return Utf8ToUtf16(value);
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t total = size * count;
    const std::string_view line(data, total);
    if (line.starts_with("HTTP/"))
    {
        // A new answer (an interim one, or the next one after a redirect) starts over.
        const std::size_t blank = line.find(' ');
        std::uint32_t status = 0;
        if (blank != std::string_view::npos)
        {
            for (std::size_t i = blank + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
            {
                status = status * 10 + static_cast<std::uint32_t>(line[i] - '0');
            }
        }
        transfer.status = status;
        transfer.response.contentType.clear();
        transfer.response.cacheControl.clear();
        transfer.response.multiClient = false;
        return total;
    }
    if (line == "\r\n" || line == "\n")
    {
        if (transfer.status >= 200)
        {
            transfer.inBody = true;
        }
        return total;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
    {
        return total;
    }
    const std::string_view name = line.substr(0, colon);
    if (EqualsIgnoringCase(name, "Content-Type"))
    {
        transfer.response.contentType = HeaderValue(line, colon);
    }
    else if (EqualsIgnoringCase(name, "Cache-Control"))
    {
        transfer.response.cacheControl = HeaderValue(line, colon);
    }
    else if (EqualsIgnoringCase(name, "X-Multi-Client"))
    {
        transfer.response.multiClient = HeaderValue(line, colon) == u"1";
    }
    return total;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const HttpRequest& request = *transfer.request;
    const std::size_t total = size * count;
    transfer.inBody = true;
    if (!request.sink)
    {
        const std::uint64_t limit = request.downloadLimit;
        if (limit != 0 && total > limit - transfer.response.body.size())
        {
            transfer.limitExceeded = true;
            return 0;
        }
        transfer.response.body.append(data, total);
        return total;
    }
    if (transfer.status != 200 && transfer.status != 206)
    {
        transfer.stoppedQuietly = true;
        return 0;
    }
    if (!transfer.sinkStarted)
    {
        transfer.sinkStarted = true;
        if (!request.useRange)
        {
            transfer.sinkUnbounded = true; // no range asked: the whole body is wanted
        }
        else if (transfer.status == 200)
        {
            // The server ignored the range: read up to its end and skip what lies before it.
            transfer.sinkToRead = request.rangeEnd + 1;
            transfer.sinkSkip = request.rangeStart;
        }
        else
        {
            transfer.sinkToRead = request.rangeEnd - request.rangeStart + 1;
        }
    }
    std::size_t offset = 0;
    while (offset < total)
    {
        std::size_t take = std::min(total - offset, kMaxSinkRead);
        if (!transfer.sinkUnbounded)
        {
            const std::uint64_t left = transfer.sinkToRead - transfer.sinkRead;
            if (left == 0)
            {
                break;
            }
            take = static_cast<std::size_t>(std::min<std::uint64_t>(take, left));
        }
        std::size_t skip = 0;
        if (transfer.sinkSkip > transfer.sinkRead)
        {
            skip = static_cast<std::size_t>(std::min<std::uint64_t>(take, transfer.sinkSkip - transfer.sinkRead));
        }
        transfer.sinkRead += take;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data + offset);
        if (!request.sink(bytes + skip, take - skip, take))
        {
            transfer.sinkStopped = true;
            return 0;
        }
        offset += take;
    }
    if (!transfer.sinkUnbounded && transfer.sinkRead == transfer.sinkToRead)
    {
        transfer.sinkComplete = true;
        return offset == total ? total : 0; // stop reading past the wanted bytes
    }
    return total;
}

// The receive time-out: libcurl has none of its own for a connection that goes quiet, so a
// transfer whose byte counts stop moving for the limit is given up as a time-out.
int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
               curl_off_t uploadNow)
{
    (void)downloadTotal;
    (void)uploadTotal;
    auto& transfer = *static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t moved = static_cast<std::uint64_t>(downloadNow) + static_cast<std::uint64_t>(uploadNow);
    if (moved != transfer.lastMoved)
    {
        transfer.lastMoved = moved;
        transfer.lastChange = now;
        return 0;
    }
    if (now - transfer.lastChange > std::chrono::milliseconds(transfer.stallLimitMs))
    {
        transfer.stalled = true;
        return 1;
    }
    return 0;
}

struct Attempt
{
    HttpResponse response;
    std::uint32_t recordedCode = 0;
};

// A request reuses a connection an earlier one left open to the same host, as requests of a
// WinHTTP session do: an easy handle that served a plain fetch (GET or HEAD, no body, no account
// headers) goes back to this pool with its connections (curl_easy_reset forgets options, not
// connections), and the next plain fetch takes the handle last given back. A handle serves one
// request at a time, so the parallel fetches of a patch run each hold their own; the pool keeps
// no more handles than those. Requests with a body or the account headers take a fresh handle
// that is cleaned up after them, so that what libcurl kept of them is overwritten at once.
constexpr std::size_t kMaxIdleHandles = 4;

class HandlePool
{
  public:
    CURL* take()
    {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty())
            {
                CURL* handle = idle_.back();
                idle_.pop_back();
                return handle;
            }
        }
        return curl_easy_init();
    }

    void give(CURL* handle)
    {
        curl_easy_reset(handle);
        {
            std::lock_guard lock(mutex_);
            if (idle_.size() < kMaxIdleHandles)
            {
                idle_.push_back(handle);
                return;
            }
        }
        curl_easy_cleanup(handle);
    }

  private:
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

// Kept for the whole process (never destroyed, so a fetch on a thread that outlives the exit
// handlers finds it), as the WinHTTP session is.
HandlePool& Pool()
{
    static HandlePool* const pool = new HandlePool;
    return *pool;
}

bool ReusesConnections(const HttpRequest& request)
{
    return (request.method == u"GET" || request.method == u"HEAD") && request.body.empty() &&
           !IsAccountRequest(request);
}

class EasyHandle
{
  public:
    explicit EasyHandle(bool pooled) : pooled_(pooled), handle_(pooled ? Pool().take() : curl_easy_init()) {}
    ~EasyHandle()
    {
        if (handle_ == nullptr)
        {
            return;
        }
        if (pooled_)
        {
            Pool().give(handle_);
        }
        else
        {
            curl_easy_cleanup(handle_);
        }
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* get() const { return handle_; }

  private:
    bool pooled_;
    CURL* handle_;
};

Attempt RunAttempt(const HttpRequest& request, const SplitUrl& split, const std::string& pin)
{
    Attempt attempt;
    const EasyHandle easy(ReusesConnections(request));
    if (easy.get() == nullptr)
    {
        attempt.response.error = StepFailure("Connect", kErrorNotEnoughMemory);
        attempt.recordedCode = kErrorNotEnoughMemory;
        return attempt;
    }
    const bool account = IsAccountRequest(request);
    if (account && !split.https && split.host != "127.0.0.1" && split.host != "localhost")
    {
        attempt.response.error = "Account requests require HTTPS.";
        return attempt;
    }

    const HttpTimeouts timeouts = GetHttpTimeouts();
    const bool withSink = static_cast<bool>(request.sink);
    Transfer transfer;
    transfer.request = &request;
    transfer.stallLimitMs = withSink ? timeouts.sinkReceiveMs : std::max(timeouts.receiveMs, timeouts.sendMs);
    transfer.lastChange = std::chrono::steady_clock::now();

    CURL* h = easy.get();
    const std::string url = Utf16ToUtf8(request.url);
    const std::string method = Utf16ToUtf8(request.method);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, "LumarisLauncher/1.0");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(withSink ? timeouts.sinkConnectMs : timeouts.connectMs));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (withSink)
    {
        // Downloads read the socket in large slices (fewer reads and wake-ups per byte); the
        // sink is still handed at most kMaxSinkRead bytes a call.
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kSinkBufferBytes);
    }

    // The local machine is never reached through a proxy, as the platform's proxy discovery
    // bypasses local addresses.
    if (split.host == "localhost" || split.host.starts_with("127.") || split.host == "[::1]")
    {
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    }
    // Redirects: never for account or public requests; otherwise followed as the platform
    // would, never from HTTPS down to plain HTTP.
    if (account || request.publicRequest)
    {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    }
    else
    {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, split.https ? "https" : "http,https");
    }
    // libcurl keeps no cookies and sends no credentials unless asked, so a public request
    // needs nothing more; no request here turns the cookie engine on.

    // The pin: the first attempt connects to the address the client looked up itself. A handle
    // keeps its pins, so one without a pin drops what an earlier request left for this host, and
    // it keeps no look-up of its own: each request resolves as a fresh handle would.
    const std::string hostAndPort = split.host + ":" + std::to_string(split.port);
    const std::string entry = pin.empty() ? "-" + hostAndPort : hostAndPort + ":" + pin;
    curl_slist* resolveList = curl_slist_append(nullptr, entry.c_str());
    curl_easy_setopt(h, CURLOPT_RESOLVE, resolveList);
    curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_slist* headerList = nullptr;
    for (const HttpHeader& header : request.headers)
    {
        const std::string line = Utf16ToUtf8(header.name) + ": " + Utf16ToUtf8(header.value);
        headerList = curl_slist_append(headerList, line.c_str());
    }
    if (request.useRange)
    {
        const std::string line =
            "Range: bytes=" + std::to_string(request.rangeStart) + "-" + std::to_string(request.rangeEnd);
        headerList = curl_slist_append(headerList, line.c_str());
    }
    headerList = curl_slist_append(headerList, "Expect:"); // send bodies at once, as WinHTTP does
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList);

    if (method == "HEAD")
    {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    }
    else if (method != "GET" || !request.body.empty())
    {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (!request.body.empty() || method == "POST")
    {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }

    const CURLcode code = curl_easy_perform(h);
    curl_slist_free_all(headerList);
    curl_slist_free_all(resolveList);

    HttpResponse& response = transfer.response;
    if (transfer.stoppedQuietly)
    {
        response.status = transfer.status;
        response.body.clear();
    }
    else if (transfer.sinkStopped)
    {
        response.status = 0;
        response.error = "Transfer stopped";
    }
    else if (transfer.limitExceeded)
    {
        response.status = 0;
        response.body.clear();
        response.error = "The response exceeded the download limit.";
    }
    else if (code != CURLE_OK && !transfer.sinkComplete)
    {
        const std::uint32_t winCode = transfer.stalled ? kWinHttpTimeout : WinHttpCodeFromCurl(code);
        response.status = 0;
        if (transfer.inBody)
        {
            response.error = StepFailure("Read", winCode);
        }
        else
        {
            response.error = StepFailure("Request", winCode);
            attempt.recordedCode = winCode;
        }
    }
    else
    {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<std::uint32_t>(status > 0 ? status : transfer.status);
    }
    attempt.response = std::move(response);
    return attempt;
}

} // namespace


void SetHttpTimeouts(const HttpTimeouts& timeouts)
{
    std::lock_guard lock(gTimeoutsMutex);
    gTimeouts = timeouts;
}

HttpTimeouts GetHttpTimeouts()
{
    std::lock_guard lock(gTimeoutsMutex);
    return gTimeouts;
}

HttpResponse HttpFetch(const HttpRequest& request)
{
    const std::optional<SplitUrl> split = CurlReady() ? CrackUrl(request.url) : std::nullopt;
    if (!split)
    {
        HttpResponse response;
        response.error = "Bad address";
        return response;
    }
    const std::string pin = ResolvePin(split->host);
    if (pin.empty())
    {
        return RunAttempt(request, *split, {}).response;
    }
    Attempt first = RunAttempt(request, *split, pin);
    if (first.response.status != 0)
    {
        return std::move(first.response);
    }
    const std::uint32_t code = first.recordedCode;
    const bool idempotent = request.method == u"GET" || request.method == u"HEAD";
    const bool retry = code == kWinHttpNameNotResolved || code == kWinHttpCannotConnect ||
                       code == kWinHttpSecureFailure ||
                       (idempotent && (code == kWinHttpTimeout || code == kWinHttpConnectionError));
    if (!retry)
    {
        return std::move(first.response);
    }
    return RunAttempt(request, *split, {}).response;
}

std::u16string UrlEncodePath(std::string_view utf8Path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::u16string out;
    out.reserve(utf8Path.size());
    for (const char c : utf8Path)
    {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                          byte == '-' || byte == '.' || byte == '/' || byte == '_' || byte == '~';
        if (keep)
        {
            out.push_back(static_cast<char16_t>(byte));
        }
        else
        {
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(kDigits[byte >> 4]));
            out.push_back(static_cast<char16_t>(kDigits[byte & 0x0F]));
        }
    }
    return out;
}

} // namespace platform
