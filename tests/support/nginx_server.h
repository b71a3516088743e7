#pragma once
// A real nginx serving a directory over TLS on 127.0.0.1, for as long as the
// object lives. One process (no workers), its own prefix, config, logs and
// temp paths under a TempDir.
//
//   TempDir tree;
//   tree.write("patch/latest.txt", "...");
//   NginxServer server(tree.path());                      // trusted certificate, free port
//   NginxServer fixed({.root = tree.path(), .certificate = TestCertificates::get().trusted(), .port = 8443});
//   getRemoteTextFile(server.baseUrl() + "/patch/latest.txt", &text,
//                     {.extraCaBundle = TestCertificates::get().demoCaPem()});
//   EXPECT_EQ(server.requestCount("/patch/latest.txt"), 1);
//
// It speaks HTTP/2 to clients that offer it (ALPN) and HTTP/1.1 otherwise
// (only HTTP/1.1 with Options::http2 false). `proxied` hands single paths to
// another server (a FaultServer, say), so that one file of a release tree can
// misbehave. A request whose query names a rate ("?rate=4096") is answered no
// faster than that many bytes a second (nginx's limit_rate), so that requests
// in flight at once overlap in the log. With `cachedUpstream` it is a caching
// proxy of another server (a CDN edge before an origin), and its responses
// say in X-Cache-Status whether the cache answered.
//
// File names with spaces or any other bytes are served when the URL carries
// them percent-encoded ("/files/a%20b%E9.gz" serves "files/a b\xE9.gz").

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/nginx_log.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace orvendal::test {

// A path answered by another server: requests for exactly `path` (decoded, as
// in ServedRequest::path) are passed to `upstream`, an "https://host:port/path"
// URL, and its response is streamed back as it arrives.
struct ProxiedPath {
    std::string path;
    std::string upstream;
};

// Files of one host name's own: requests for `host` (lower case, as in
// "patch1.localhost") are answered from `root` where it holds the file, so
// that two names of one server act as two servers that differ in a few files.
struct HostRoot {
    std::string host;
    std::filesystem::path root;
};

class NginxServer {
public:
    struct Options {
        std::filesystem::path root; // served as "/"; the release tree root holds patch/...
        CertificateFiles certificate = TestCertificates::get().trusted();
        std::uint16_t port = 0;     // 0: a free port; otherwise exactly this one
        std::vector<ProxiedPath> proxied = {};
        std::int64_t bytesPerSecond = 0; // each response sent no faster (nginx's limit_rate); 0: unlimited
        // A cache on the way: a request without "Cache-Control: no-cache" is
        // answered from this tree when it holds the file, from `root`
        // otherwise. Empty: every request is answered from `root`.
        std::filesystem::path cachedRoot = {};
        // Host names with files of their own (not together with cachedRoot).
        std::vector<HostRoot> hostRoots = {};
        // Offers HTTP/2; false: speaks only HTTP/1.1.
        bool http2 = true;
        // The Cache-Control it sends, as a host following the README's
        // table does: `shortLived` for latest.* and news.* (also a
        // channel's), `longLived` for everything else under /patch/. Empty:
        // no header.
        std::string shortLived = {};
        std::string longLived = {};
        // A CDN edge instead of an origin: every request is passed to this
        // "https://host:port" server and its responses are cached as its
        // Cache-Control and Expires say (nginx's proxy_cache; nothing without
        // them), whatever the client's own Cache-Control asks, as most CDNs
        // do by default. `root` is not served then.
        std::string cachedUpstream = {};
    };

    // Starts nginx and returns once it listens on its ports. Throws
    // std::runtime_error (with nginx's error log) when it cannot start, for
    // instance when a fixed port is taken.
    explicit NginxServer(Options options);
    // The trusted certificate on a free port.
    explicit NginxServer(std::filesystem::path root);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://" + host + ":" + port, e.g. baseUrl("patch1.localhost").
    std::string baseUrl(std::string_view host = "localhost") const;

    // Every request completed so far, in order. Waits until nginx has logged
    // each request whose response the caller has already received.
    std::vector<ServedRequest> requests() const;
    // How many completed requests had this decoded path.
    int requestCount(std::string_view path) const;
    // How many distinct connections the completed requests came in on.
    int connectionCount() const;
    // Forgets the requests logged so far.
    void clearRequests() const;

    // Ends nginx (the destructor does this too).
    void stop();

    // Where requests are logged (one line each, see parseAccessLog), and the
    // plain-HTTP port that answers only once every earlier request is logged:
    // what a test in another process needs to read the requests itself.
    std::filesystem::path accessLog() const { return prefix_.path() / "access.log"; }
    std::uint16_t barrierPort() const { return barrierPort_; }

private:
    void start(std::uint16_t port, std::uint16_t barrierPort);

    Options options_;
    TempDir prefix_;
    std::uint16_t port_ = 0;
    std::uint16_t barrierPort_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace orvendal::test
