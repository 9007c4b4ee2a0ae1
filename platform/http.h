#pragma once
// WinHTTP stand-in: one blocking HTTP(S) fetch over libcurl. Network trouble never throws: it
// comes back as status 0 with an English error text; every HTTP status, 4xx and 5xx included,
// comes back as an ordinary answer with its body. Requests carrying the account headers go
// over HTTPS (or plain HTTP to exactly 127.0.0.1 or localhost) and never follow redirects.

#include "platform/errors.h" // kErrorNotEnoughMemory

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// The WinHTTP error numbers that failure texts carry and retry rules test. Each libcurl
// failure maps onto one of them in http.cpp's one table.
inline constexpr std::uint32_t kWinHttpTimeout = 12002;
inline constexpr std::uint32_t kWinHttpInternalError = 12004;
inline constexpr std::uint32_t kWinHttpUnrecognizedScheme = 12006;
inline constexpr std::uint32_t kWinHttpNameNotResolved = 12007;
inline constexpr std::uint32_t kWinHttpCannotConnect = 12029;
inline constexpr std::uint32_t kWinHttpConnectionError = 12030;
inline constexpr std::uint32_t kWinHttpInvalidServerResponse = 12152;
inline constexpr std::uint32_t kWinHttpRedirectFailed = 12156;
inline constexpr std::uint32_t kWinHttpSecureFailure = 12175;

struct HttpHeader
{
    std::u16string name;
    std::u16string value;
};

// Takes the bytes of one read that belong to the wanted range (possibly none) and the number
// of bytes that read delivered in all; returning false stops the transfer.
using HttpSink = std::function<bool(const std::uint8_t* data, std::size_t size, std::uint64_t delivered)>;

struct HttpRequest
{
    // Inline, so a program that builds requests without sending them links no HTTP client.
    HttpRequest() : method(u"GET") {}

    std::u16string method;
    std::u16string url;
    std::vector<HttpHeader> headers;
    std::string body;
    std::uint64_t rangeStart = 0;
    std::uint64_t rangeEnd = 0; // inclusive
    bool useRange = false;
    bool publicRequest = false;    // no cookies, redirects or authentication
    std::uint64_t downloadLimit = 0; // 0: no limit
    HttpSink sink;                 // when set, the body streams to it and is not collected
};

struct HttpResponse
{
    std::uint32_t status = 0;
    std::string body;
    std::u16string contentType;
    std::u16string cacheControl;
    bool multiClient = false;
    std::string error; // UTF-8; empty on success
};

// Runs the request to its end on the calling thread.
HttpResponse HttpFetch(const HttpRequest& request);

// Percent-encodes a UTF-8 path for a URL: letters, digits and "-._~/" stay, every other byte
// becomes "%" and two upper-case hexadecimal digits.
std::u16string UrlEncodePath(std::string_view utf8Path);

// Time-outs of a fetch in milliseconds (name resolution is bounded by the connect time-out;
// receive is the longest wait for more bytes). Requests with a sink use the second set.
struct HttpTimeouts
{
    std::uint32_t connectMs = 15000;
    std::uint32_t sendMs = 30000;
    std::uint32_t receiveMs = 60000;
    std::uint32_t sinkConnectMs = 10000;
    std::uint32_t sinkReceiveMs = 10000;
};
// Test seam: replaces the process-wide time-outs (tests shorten them to see a time-out).
void SetHttpTimeouts(const HttpTimeouts& timeouts);
HttpTimeouts GetHttpTimeouts();

} // namespace platform
