#pragma once
// One HTTPS request as a system's library performs it: libcurl on Linux
// (curl/http_backend.cpp), WinHTTP on Windows (winhttp/http_backend.cpp).
// The backend sends one GET with the headers it is given, follows redirects
// (https only, at most 10), checks certificates, and hands the final
// response's status, headers and body to a ResponseSink. Everything else a
// transfer does (caps, counters, stalls, resume, retries, boxes) is the
// policy's (http_transfer.cpp), the same on both systems. For the transfer
// layer only.

#include "transfer/http_transfer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::backend {

struct Header {
    std::string name;
    std::string value;
};
using Headers = std::vector<Header>;

// The value of the first header named `name` (any case); nullopt when absent.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name);

// What the policy hears of one request. onResponse and onBody run on the
// thread that called performRequest, whichever thread of the backend's
// receives the bytes; shouldAbort may also be asked from another thread of
// the backend's, and must be thread-safe.
class ResponseSink {
public:
    // The final response (after redirects) has arrived; called once, before
    // its first body byte. `multiplexed`: it came on a connection that
    // carries many requests at once (HTTP/2 or later), not HTTP/1.x. False
    // aborts the request.
    virtual bool onResponse(long status, const Headers& headers, bool multiplexed) = 0;
    // The next block of the final response's body. False aborts the request.
    virtual bool onBody(const char* data, std::size_t size) = 0;
    // The request made headway without a byte of the body (connected, sent,
    // its server's certificate checked): silence is counted from now.
    virtual void onHeadway() = 0;
    // Asked at least about once a second while the request runs, also while
    // nothing arrives. True aborts the request.
    virtual bool shouldAbort() = 0;

protected:
    ~ResponseSink() = default;
};

enum class RequestEnd {
    Completed, // the final response arrived whole
    Aborted,   // the sink asked to stop (onResponse or onBody false, shouldAbort true)
    Failed,    // the network failed it and may not next time: refused or reset
               // connection, time-out, a host name that does not resolve, TLS
               // read error, body cut short
    Refused,   // it would fail again the same way: certificate, protocol,
               // malformed URL, redirect loop, unusable CA bundle
};

struct RequestOutcome {
    RequestEnd end = RequestEnd::Failed;
    long status = 0;     // of the last response; 0 when none arrived
    std::string message; // for Failed and Refused: what went wrong
    // For Failed and Refused: Unreachable, TimedOut, Tls or Refused.
    TransferFailureKind kind = TransferFailureKind::Unreachable;
};

// The library that performs requests, as a failure's text names it: "cURL"
// or "WinHTTP".
const char* libraryName();

// Performs one GET of `url` with `headers` (besides the library's own),
// using options.extraCaBundle and options.session; options.stallLimitMs only
// as a backstop for the library's own time-outs. Blocks until it ends. Any
// number of threads may perform requests through one session at once; with
// a server that offers HTTP/2 they share one connection, otherwise each
// takes a connection of the session's to itself.
RequestOutcome performRequest(const std::string& url, const Headers& headers, ResponseSink& sink,
                              const TransferOptions& options);

} // namespace orvendal::backend
