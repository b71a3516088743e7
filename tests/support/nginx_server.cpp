#include "support/nginx_server.h"

#include "support/loopback_port.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace orvendal::test {
namespace {

std::string nginxProgram()
{
    return std::filesystem::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
}

// nginx builds differ in which proxy-like modules they carry; a temp path
// directive for a missing module is a configuration error.
bool nginxHasModule(const std::string& module)
{
    static const std::string configure = [] {
        std::string output;
        runCommand({nginxProgram(), "-V"}, &output);
        return output;
    }();
    return configure.find("--without-http_" + module + "_module") == std::string::npos;
}

std::string quoted(const std::filesystem::path& path)
{
    std::string text = path.string();
    if (text.find_first_of("\"\\$\n\r") != std::string::npos)
        throw std::runtime_error("path not usable in an nginx configuration: " + text);
    return "\"" + text + "\"";
}

std::string configuration(const std::filesystem::path& prefix, const NginxServer::Options& options,
                          std::uint16_t port, std::uint16_t barrierPort)
{
    auto temp = prefix / "temp";
    std::ostringstream conf;
    conf << "daemon off;\n"
            "master_process off;\n"
         << "pid " << quoted(prefix / "nginx.pid") << ";\n"
         << "error_log " << quoted(prefix / "error.log") << " info;\n"
         << "events { worker_connections 512; }\n"
            "http {\n"
            "  default_type application/octet-stream;\n"
            "  types { text/plain txt sig; }\n"
            "  sendfile on;\n"
         << "  client_body_temp_path " << quoted(temp / "body") << ";\n";
    for (const char* module : {"proxy", "fastcgi", "uwsgi", "scgi"})
        if (nginxHasModule(module))
            conf << "  " << module << "_temp_path " << quoted(temp / module) << ";\n";
    conf << "  log_format requests '$status $request_method $request_uri $body_bytes_sent $connection "
            "$connection_requests $server_protocol $msec $request_time';\n"
         << "  access_log " << quoted(prefix / "access.log") << " requests;\n";
    // Where a request looks first; what it does not find there comes from root.
    if (!options.cachedUpstream.empty() &&
        (!options.cachedRoot.empty() || !options.hostRoots.empty() || !options.proxied.empty()))
        throw std::runtime_error("a caching proxy serves no files of its own");
    if (!options.cachedRoot.empty() && !options.hostRoots.empty())
        throw std::runtime_error("a cache and hosts of their own do not combine");
    if (!options.cachedRoot.empty())
        conf << "  map $http_cache_control $overlay_root {\n"
             << "    no-cache " << quoted(std::filesystem::absolute(options.root)) << ";\n"
             << "    default " << quoted(std::filesystem::absolute(options.cachedRoot)) << ";\n"
             << "  }\n";
    if (!options.hostRoots.empty()) {
        conf << "  map $host $overlay_root {\n"
             << "    default " << quoted(std::filesystem::absolute(options.root)) << ";\n";
        for (const HostRoot& host : options.hostRoots) {
            if (host.host.empty() || host.host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") !=
                                         std::string::npos)
                throw std::runtime_error("host name not usable in an nginx configuration: " + host.host);
            conf << "    " << host.host << " " << quoted(std::filesystem::absolute(host.root)) << ";\n";
        }
        conf << "  }\n";
    }
    for (const std::string* value : {&options.shortLived, &options.longLived})
        if (value->find_first_of("\"\\$;{}\n\r") != std::string::npos)
            throw std::runtime_error("Cache-Control not usable in an nginx configuration: " + *value);
    // The first pattern that matches wins.
    conf << "  map $uri $cache_control {\n"
         << "    default \"\";\n"
         << "    ~^/patch/(channels/[^/]+/)?(latest|news)[._] \"" << options.shortLived << "\";\n"
         << "    ~^/patch/ \"" << options.longLived << "\";\n"
         << "  }\n";
    if (!options.cachedUpstream.empty()) {
        if (options.cachedUpstream.find_first_of("\"\\$;{} \n\r") != std::string::npos)
            throw std::runtime_error("upstream not usable in an nginx configuration: " + options.cachedUpstream);
        conf << "  proxy_cache_path " << quoted(prefix / "cache") << " levels=1:2 keys_zone=edge:4m inactive=1h;\n";
    }
    conf << "  map $arg_rate $response_rate {\n"
         << "    \"\" " << options.bytesPerSecond << ";\n"
         << "    default $arg_rate;\n"
         << "  }\n";
    conf
         << "  server {\n"
         << "    listen 127.0.0.1:" << port << " ssl" << (options.http2 ? " http2" : "") << ";\n"
         << "    ssl_certificate " << quoted(options.certificate.certificate) << ";\n"
         << "    ssl_certificate_key " << quoted(options.certificate.privateKey) << ";\n";
    if (options.cachedUpstream.empty())
        conf << "    root " << quoted(std::filesystem::absolute(options.root)) << ";\n";
    conf << "    limit_rate $response_rate;\n";
    if (!options.cachedUpstream.empty())
        conf << "    location / {\n"
             << "      proxy_pass " << options.cachedUpstream << ";\n"
             << "      proxy_ssl_verify off;\n"
             << "      proxy_ssl_server_name on;\n"
             << "      proxy_http_version 1.1;\n"
             << "      proxy_cache edge;\n"
             << "      proxy_cache_key $uri;\n"
             << "      add_header X-Cache-Status $upstream_cache_status always;\n"
             << "    }\n";
    else
        conf << "    add_header Cache-Control $cache_control;\n";
    if (!options.cachedRoot.empty() || !options.hostRoots.empty())
        conf << "    location / {\n"
             << "      root $overlay_root;\n"
             << "      try_files $uri @origin;\n"
             << "    }\n"
             << "    location @origin {}\n";
    for (const ProxiedPath& proxied : options.proxied) {
        if (proxied.path.find_first_of("\"\\$;{} \n\r") != std::string::npos ||
            proxied.upstream.find_first_of("\"\\$;{} \n\r") != std::string::npos)
            throw std::runtime_error("proxied path not usable in an nginx configuration: " + proxied.path);
        conf << "    location = " << proxied.path << " {\n"
             << "      proxy_pass " << proxied.upstream << ";\n"
             << "      proxy_buffering off;\n"
             << "      proxy_ssl_verify off;\n"
             << "    }\n";
    }
    conf << "  }\n"
         // Answered only after every earlier request has been logged: one
         // process handles events one after another.
         << "  server {\n"
         << "    listen 127.0.0.1:" << barrierPort << ";\n"
         << "    access_log off;\n"
         << "    return 204;\n"
         << "  }\n"
         << "}\n";
    return conf.str();
}

void passBarrier(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string_view request = "GET / HTTP/1.0\r\n\r\n";
    ok = ok && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    char buffer[256];
    while (ok && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
    if (!ok)
        throw std::runtime_error("nginx does not answer on its barrier port");
}

} // namespace

NginxServer::NginxServer(std::filesystem::path root) : NginxServer(Options{std::move(root)}) {}

NginxServer::NginxServer(Options options) : options_(std::move(options))
{
    std::filesystem::create_directories(prefix_.path() / "temp");
    for (int attempt = 1;; ++attempt) {
        try {
            start(options_.port != 0 ? options_.port : freeLoopbackPort(), freeLoopbackPort());
            return;
        } catch (const std::runtime_error& e) {
            // Another process may have taken a free port between probe and
            // bind (tests run side by side); a fixed port that is taken stays so.
            const bool fixedTaken =
                options_.port != 0 &&
                std::string_view(e.what()).find("127.0.0.1:" + std::to_string(options_.port) + " failed") !=
                    std::string_view::npos;
            if (attempt == 5 || fixedTaken)
                throw;
        }
    }
}

NginxServer::~NginxServer()
{
    stop();
}

void NginxServer::start(std::uint16_t port, std::uint16_t barrierPort)
{
    auto conf = prefix_.path() / "nginx.conf";
    writeFile(conf, configuration(prefix_.path(), options_, port, barrierPort));
    auto errorLog = prefix_.path() / "error.log";
    ChildProcess::Options output;
    output.stderrFile = errorLog;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{nginxProgram(), "-p", prefix_.path().string() + "/", "-c", conf.string(), "-e",
                                 errorLog.string()},
        output);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (process_->running() && std::chrono::steady_clock::now() < deadline) {
        // Both ports must be nginx's own: a port held by another server
        // accepts connections too.
        if (processListensOn(process_->pid(), port) && processListensOn(process_->pid(), barrierPort)) {
            port_ = port;
            barrierPort_ = barrierPort;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    process_.reset();
    throw std::runtime_error("nginx did not start on port " + std::to_string(port) + ":\n" + readFile(errorLog));
}

void NginxServer::stop()
{
    if (process_)
        process_->stop(SIGTERM);
    process_.reset();
}

std::string NginxServer::baseUrl(std::string_view host) const
{
    return "https://" + std::string(host) + ":" + std::to_string(port_);
}

std::vector<ServedRequest> NginxServer::requests() const
{
    if (process_)
        passBarrier(barrierPort_);
    return parseAccessLog(readFile(accessLog()));
}

int NginxServer::requestCount(std::string_view path) const
{
    return countRequests(requests(), path);
}

int NginxServer::connectionCount() const
{
    return countConnections(requests());
}

void NginxServer::clearRequests() const
{
    if (process_)
        passBarrier(barrierPort_);
    // nginx appends; a truncated log simply starts again.
    std::filesystem::resize_file(prefix_.path() / "access.log", 0);
}

} // namespace orvendal::test
