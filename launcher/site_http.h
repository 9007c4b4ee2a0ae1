#pragma once
// The launcher's one HTTP client. The fetch itself, with its account rule (account headers
// only over HTTPS, or plain HTTP to exactly 127.0.0.1 or localhost, and never a redirect
// followed), its pinned first attempt and its failure texts, is the platform's; the launcher
// and the supervisor call it under the launcher's names.

#include "platform/http.h"

namespace launcher
{

using HttpHeader = platform::HttpHeader;
using HttpRequest = platform::HttpRequest;
using HttpResponse = platform::HttpResponse;

using platform::HttpFetch;
using platform::UrlEncodePath;

} // namespace launcher
