#pragma once
// The URLs a WinHTTP transfer takes apart and follows. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvendal::winhttp {

struct TransferUrl {
    std::string scheme;       // lower case: "https", "http", ...
    std::string host;         // without brackets for an IPv6 literal
    std::uint16_t port = 0;   // the scheme's default when the URL names none
    std::string pathAndQuery; // from the first '/' (at least "/"), fragment dropped
};

// Takes an absolute "scheme://host[:port][/path][?query]" URL apart. nullopt
// for anything else, and for user names or passwords in the authority.
std::optional<TransferUrl> parseTransferUrl(std::string_view url);

// The absolute URL a Location header leads to from `base`: absolute,
// scheme-relative ("//host/..."), absolute-path ("/...") or relative to the
// base's directory ("name", "?query").
std::string resolveLocation(const TransferUrl& base, std::string_view location);

// The request target as WinHTTP sends it: bytes that do not belong in a
// request line (controls, space, anything above 0x7E) percent-encoded, so
// that the server receives exactly the bytes of the URL.
std::wstring requestTarget(std::string_view pathAndQuery);

} // namespace orvendal::winhttp
